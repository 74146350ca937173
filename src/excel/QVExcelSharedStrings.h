// The shared-string table of a workbook: every text cell adds its own item
// (no de-duplication), and its index is its position in the running count.
// For .xlsx output the items are streamed to xl/sharedStrings.xml as rich
// text `si` entries each time a page finishes, in the order they were added,
// so an index always matches its entry's place in the file.
//
// Threads: one mutex covers adding (with the index taken in the same step),
// flushing and closing.
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>
#include <mutex>

namespace qv {

class QVArray;
class QVExcelStringItem;
class QVString;
class QVXMLFileWriter;

class QVExcelSharedStrings : public QVObject {
public:
    explicit QVExcelSharedStrings(QVString* workFolder);
    ~QVExcelSharedStrings() override;
    const char* staticClassName() const override;

    // Opens workFolder + "/xl/sharedStrings.xml" and starts its `sst`
    // element; false when the file could not be opened (no writer then).
    bool openWriter();
    // Adds the item and returns its index. Without a writer (CSV output) the
    // item is only counted: nothing would ever write it.
    int32_t appendPendingItems(QVExcelStringItem* item);
    // Writes and forgets the pending items; false without a writer or
    // without pending items.
    bool flushPendingItems();
    // Writes what is pending, ends the part and closes it; true when the
    // whole part reached the file (also true without a writer).
    bool closeWriter();

    int32_t totalCount();
    int32_t pendingCount();

    QVString* workFolder = nullptr;
    QVArray* pendingItems = nullptr;
    QVXMLFileWriter* writer = nullptr;
    int32_t total = 0;
    std::mutex mutex;

private:
    void writePendingLocked();
    bool m_hadWriter = false;
};

} // namespace qv
