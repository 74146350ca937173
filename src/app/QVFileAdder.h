// Adding one PDF file to the file list: the duplicate check, the size text,
// the page count read with the PDF parser, and the row's first texts. The
// conversion bar's Add button and the main window's drop both use it.
#pragma once

#include <QString>

#include <map>
#include <memory>

class QWidget;

namespace qv {

class CSkinListCtrl;
class QVRepairedCopy;

// The size text of a file of length bytes: whole kilobytes up to 1 MB
// ("900 bytes" is "0 KB", 1048576 "1024 KB"), else megabytes with one
// decimal ("5.0 MB").
QString qv_fileSizeText(qint64 length);

class QVFileAdder {
public:
    explicit QVFileAdder(CSkinListCtrl* list, QWidget* owner);

    // Adds path as a row at row; false (after telling the user why) when it
    // is listed already or cannot be opened as a PDF. A damaged file is read
    // from a repaired copy, kept while the file is listed so its conversion
    // reads the same copy.
    bool AddFile(int row, const QString& path);
    // Adds the PDF files the user picks; the number added.
    int AddPickedFiles();

    bool IsFileListed(const QString& path) const;
    int addCounter() const { return m_addCounter; }

private:
    CSkinListCtrl* m_list;
    QWidget* m_owner;
    int m_addCounter = 0;
    std::map<QString, std::shared_ptr<const QVRepairedCopy>> m_repairedCopies;
};

} // namespace qv
