// The output file of the plain-text writers: it opens the file and holds the
// line-break and indentation texts; the writers put their text through `file`
// with the C library directly.
#pragma once

#include "foundation/QVObject.h"

#include <cstdio>

namespace qv {

class QVString;

class QVTextFileWriter : public QVObject {
public:
    // Opens `path` for binary writing and writes EF BB BF first when
    // writeBOM is true and the file opened. The path is retained.
    QVTextFileWriter(QVString* path, bool writeBOM);
    ~QVTextFileWriter() override;
    // A writer with a copy of the path and no file: two writers never share
    // (and both close) one file.
    QVObject* copy() const override;
    const char* staticClassName() const override;
    // "(" and a line feed, whatever the level.
    const char* description(int indentLevel) override;

    // Flushes and closes the file. False when the file never opened or any
    // write through `file`, the flush or the close failed (a full disk, for
    // one). The destructor closes a file left open and can only log that.
    bool close();
    // The system's error number of a failed close (ENOSPC on a full disk);
    // 0 when it succeeded or no number is known.
    int closeError() const { return m_closeError; }

    QVString* path = nullptr;
    FILE* file = nullptr;
    const char* indentText = "\t";
    const char* lineBreakText = "\n";

private:
    explicit QVTextFileWriter(QVString* path);

    bool m_writeFailed = false;
    bool m_closedCleanly = false;
    int m_closeError = 0;
};

} // namespace qv
