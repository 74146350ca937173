// The presentation being written: a hidden work folder beside the output
// (".<output name>") into which every page writes its slide part at once,
// the slide size (the largest page width and height), the list of image
// files the slides use, and at the end the rest of the PresentationML
// package, zipped into the output file.
//
// Threads: page workers call setPageSize, writeDocumentPage and
// collectImageWithPath at once; the page mutex guards the counters and the
// slide size, the media mutex the media list. The package is written on the
// conversion thread after the workers have joined.
#pragma once

#include "convert/QVPDFOutputWriter.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace qv {

class QVArray;
class QVPPTXPage;
class QVString;

class QVPPTXDocument : public QVPDFOutputWriter {
public:
    // Slide sides allowed by PresentationML, in EMU.
    static constexpr int64_t kSmallestSlideSide = 914400;
    static constexpr int64_t kLargestSlideSide = 51206400;

    // Makes the work folder (an old one of that name is removed first).
    QVPPTXDocument(QVString* outputPath, int32_t pageCount);
    ~QVPPTXDocument() override;
    QVPPTXDocument(const QVPPTXDocument&) = delete;
    QVPPTXDocument& operator=(const QVPPTXDocument&) = delete;

    void beginDocument();
    void setPageSize(float width, float height) override;
    // Writes the page's slide at its position; a null page only logs.
    bool writeDocumentPage(QVPPTXPage* page);
    // The relationship id under which the page's slide embeds the image file
    // (registered once per file name; the page gets the relationship when it
    // lacks it). Autoreleased; null for a null path or page.
    QVString* collectImageWithPath(QVString* imagePath, QVPPTXPage* page);
    // Writes every other part into the work folder, moves the images in and
    // zips it into the output path; the work folder goes when that worked.
    // False (with the reason in *error when given) when a part, copy, move
    // or the zip failed: the work folder then stays and the output path is
    // not touched.
    bool packetZipFileIfNeed(const char** error = nullptr);

    // "<work folder><suffix>", autoreleased.
    QVString* workFolderPath(const char* suffix) const;
    // The slide size in EMU as the package writes it: 9144000 × 6858000 for
    // a size of 0, else clamped to the schema's range.
    int64_t slideWidthEMU() const;
    int64_t slideHeightEMU() const;
    int32_t pageCounter() const;
    int32_t slidesWritten() const;
    // Positions whose slide was written, in order.
    std::set<int32_t> writtenSlideNumbers() const;

    QVString* outputPath = nullptr;
    // Null when it could not be made (why in setupError): no slide is then
    // converted.
    QVString* workFolder = nullptr;
    std::string setupError;
    int32_t pageCount = 0;
    QVArray* mediaList = nullptr;              // QVDictionary entries
    QVArray* slideRelationshipIds = nullptr;   // QVString "rId6"...

private:
    bool writePackageParts(const char** error);

    mutable std::mutex m_pageMutex;
    std::mutex m_mediaMutex;
    // mediaList's names with their ids, and its ids: a page of thousands of
    // pictures asked the whole list for each.
    std::unordered_map<std::string, QVString*> m_mediaIdsByName;
    std::unordered_set<std::string> m_mediaIds;
    int32_t m_pageCounter = 0;
    int32_t m_slidesWritten = 0;
    // The text *error points at when the zip failed; lives with the document.
    std::string m_zipFailure;
    std::set<int32_t> m_writtenSlides;
};

} // namespace qv
