// The page-image output: every requested page rendered and written as one
// image file "<outputPath>/<prefix>_P<order>.<FORMAT>", the order being the
// page's 1-based position in the request (five digits), the format the one
// the image options name. With the options' isZipFolder set, the folder is
// replaced at the end by a ZIP archive at the same path.
//
// Pages are written in place as they finish, so there is nothing to merge and
// no counter to keep; workers never share a file. A cancelled conversion
// removes the page images it wrote, and the folder when it made it.
#pragma once

#include "convert/QVPDFExporter.h"

#include <mutex>
#include <string>
#include <vector>

namespace qv {

class QVImagePDFExporter : public QVPDFExporter {
public:
    QVImagePDFExporter();
    ~QVImagePDFExporter() override;

    int32_t numberOfPagesWritten() override;
    int32_t numberOfPagesCompleted() override;
    bool mergeDocumentPageTempFileInOrderIfReady() override;
    void convertPDFBegin(QVString* format, QVString* outputPath, int32_t pageCount) override;
    bool convertPDFPage(::Page* page, int32_t pageNumber, int32_t order, int32_t total,
                        const std::atomic<bool>* cancelFlag, int32_t reserved) override;
    void convertPDFEnd(int32_t reserved) override;
    bool convertPDFAllPages() override;
    void convertPDFCancel() override;

    // The password the source document is opened with (empty: none). The
    // renderer opens the file itself and Poppler's document does not keep
    // its password, so the creator hands it over with the options.
    void setDocumentPassword(const char* password);

private:
    void discardPageImages();

    std::string m_password;
    // The output folder was there before the conversion began.
    bool m_folderExisted = false;
    std::mutex m_writtenMutex;
    std::vector<std::string> m_writtenFiles;
};

// The file of one page image: "%s/%s_P%05d.%s" with the folder, the prefix,
// the 1-based order and the format name.
std::string qv_pageImageFilePath(const char* folder, const char* prefix, int32_t order,
                                 const char* formatName);

} // namespace qv
