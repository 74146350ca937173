/*
 * Queues text items in memory and streams them into xl/sharedStrings.xml while the workbook is
 * still being built. openWriter starts the part, appendPendingItems then hands out indexes,
 * flushPendingItems empties the queue as often as it is called, and closeWriter writes the rest
 * and ends the part. Writer, queue and count are shared between threads under one mutex.
 * openWriter has to come before the first append, because an item added without a writer is
 * counted but not kept.
 */
#include "excel/QVExcelSharedStrings.h"

#include "excel/QVExcelRun.h"
#include "excel/QVExcelSheet.h"
#include "foundation/QVArray.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"

#include <vector>


namespace qv {

namespace {

constexpr const char* kSpreadsheetML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A cell's part of a run as rich-text runs: its raised and lowered text
// other than marks and exponents (a raised "th", "*" or "a") as superscript
// and subscript, the bytes printed over in bold, the rest as it is.
bool writePiece(QVXMLFileWriter* writer, const QVExcelStringItem::TextPiece& piece)
{
    const int size = static_cast<int>(piece.text.size());
    // A piece may carry fewer places or bold flags than bytes; a byte without one counts as on the
    // line and not bold.
    auto placeOf = [&](int i) { return static_cast<size_t>(i) < piece.places.size() ? piece.places[i] : 0; };
    auto boldAt = [&](int i) { return static_cast<size_t>(i) < piece.bold.size() && piece.bold[i] != 0; };
    bool wrote = false;
    // Cuts the text into the longest stretches of one place and weight: "5th" with places 0, 1, 1
    // gives "5" as it is, then "th" as superscript.
    for (int start = 0; start < size;) {
        const int place = placeOf(start);
        const bool bold = boldAt(start);
        int end = start + 1;
        while (end < size && placeOf(end) == place && boldAt(end) == bold)
            ++end;
        const char* vertAlign = place > 0 ? "superscript" : place < 0 ? "subscript" : nullptr;
        // The call stands left of the ||, so a stretch is still written after an earlier one
        // succeeded.
        wrote = piece.run->writeRunText(writer, piece.text.data() + start, end - start, vertAlign, bold) || wrote;
        start = end;
    }
    return wrote;
}

} // namespace

QVExcelSharedStrings::QVExcelSharedStrings(QVString* folder)
    : workFolder(qv_retain(folder)), pendingItems(new QVArray())
{
}

QVExcelSharedStrings::~QVExcelSharedStrings()
{
    qv_release(writer);
    qv_release(pendingItems);
    qv_release(workFolder);
}

const char* QVExcelSharedStrings::staticClassName() const
{
    return "QVExcelSharedStrings";
}

bool QVExcelSharedStrings::openWriter()
{
    std::lock_guard<std::mutex> lock(mutex);
    QVAutoreleaseScope pool;
    qv_makeSureDirectoryExists(QVString::stringWithStringAndFormat(workFolder, "/xl"));
    QVString* path = QVString::stringWithStringAndFormat(workFolder, "/xl/sharedStrings.xml");
    auto* opened = new QVXMLFileWriter(path, true);
    if (!opened->file) {
        opened->release();
        return false;
    }
    writer = opened;
    // Stays set after closing: a second closeWriter then returns false, while a table that never
    // had a writer returns true.
    m_hadWriter = true;
    writer->startDocument("UTF-8", "1.0", "yes");
    writer->startElement("sst");
    writer->writeAttribute("xmlns", kSpreadsheetML);
    return true;
}

int32_t QVExcelSharedStrings::appendPendingItems(QVExcelStringItem* item)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (writer && item)
        pendingItems->addObject(item);
    // The first item gets 0, the zero-based position that a cell's value refers to.
    return total++;
}

int32_t QVExcelSharedStrings::totalCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return total;
}

int32_t QVExcelSharedStrings::pendingCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return pendingItems->count();
}

// The caller holds the mutex and has checked the writer; locking again here would deadlock, since
// std::mutex is not recursive.
void QVExcelSharedStrings::writePendingLocked()
{
    for (int32_t i = 0; i < pendingItems->count(); ++i) {
        auto* item = static_cast<QVExcelStringItem*>(pendingItems->objectAtIndex(i));
        writer->startElement("si");
        bool wroteAny = false;
        for (const QVExcelStringItem::TextPiece& piece : item->textPieces())
            wroteAny = writePiece(writer, piece) || wroteAny;
        // An entry needs text, even empty text.
        if (!wroteAny) {
            writer->startElement("t");
            writer->endElement();
        }
        writer->endElement();
    }
    pendingItems->removeAllObjects();
}

bool QVExcelSharedStrings::flushPendingItems()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!writer || pendingItems->count() == 0)
        return false;
    writePendingLocked();
    return true;
}

bool QVExcelSharedStrings::closeWriter()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!writer)
        return !m_hadWriter;
    writePendingLocked();
    // Ends the `sst` element that openWriter left open.
    writer->endElement();
    const bool written = writer->endDocument();
    writer->release();
    writer = nullptr;
    return written;
}

} // namespace qv
