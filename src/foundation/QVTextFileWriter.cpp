/*
 * Owns one output file from opening to closing. The opening call gets m_writeFailed and close()
 * passes it on, so both ends share one failure flag. The destructor closes a file still open,
 * except stdout.
 */
#include "foundation/QVTextFileWriter.h"

#include "foundation/QVMarkupText.h"
#include "foundation/QVString.h"

#include <cerrno>

namespace qv {

QVTextFileWriter::QVTextFileWriter(QVString* path_) : path(qv_retain(path_)) {}

QVTextFileWriter::QVTextFileWriter(QVString* path_, bool writeBOM) : QVTextFileWriter(path_)
{
    file = qv_openMarkupFile(path, writeBOM, "QVTextFileWriter", &m_writeFailed);
    // Read at once, since a later library call may change errno.
    if (!file)
        m_closeError = errno; // why it could not be made, for the caller
}

QVTextFileWriter::~QVTextFileWriter()
{
    qv_log("QVTextFileWriter ~QVTextFileWriter()");
    qv_release(path);
    path = nullptr;
    if (file && file != stdout && !close())
        qv_log("QVTextFileWriter: writing the file failed");
}

QVObject* QVTextFileWriter::copy() const
{
    QVString* pathCopy = path ? path->copy() : nullptr;
    auto* writer = new QVTextFileWriter(pathCopy);
    // The writer retained the path itself, so the reference from copy() is given up here.
    qv_release(pathCopy);
    return writer;
}

const char* QVTextFileWriter::staticClassName() const
{
    return "QVTextFileWriter";
}

const char* QVTextFileWriter::description(int)
{
    return setDescriptionBuffer("(\n");
}

bool QVTextFileWriter::close()
{
    // m_closedCleanly starts false, so a writer without a file, such as a fresh copy, reports
    // failure.
    if (!file)
        return m_closedCleanly;
    m_closedCleanly = qv_closeMarkupFile(file, m_writeFailed, &m_closeError);
    return m_closedCleanly;
}

} // namespace qv
