// The pieces of the HTML site that live beside QVDocxDocument's own site
// operations (writeHTMLIndexHead, writeHTMLNavigationBar, finishHTMLSite):
// the path of the viewer's resource files and the writing of their lines.
//
// The resource folder is Resources.bundle/QVPDF2HTML.bundle beside the
// program. It holds qv-pdf-viewer.css (the viewer's style sheet),
// qv-pdf-viewer.min.js (its script, made from qv-pdf-viewer.js) and
// example.html.
#pragma once

#include <string>

namespace qv {

class QVHTMLFileWriter;
class QVString;

// The path of the named file in the resource folder (autoreleased); null
// when the program's folder cannot be read.
QVString* qv_htmlResourcePath(const char* name);

// Writes one line of a resource (context: the QVHTMLFileWriter) on a line of
// its own at the current indentation, unescaped, closing a pending start tag
// first.
void qv_htmlWriteLine(void* context, const char* line);

// Writes every line of the text file at path whole through
// qv_htmlWriteLine (a UTF-8 byte-order mark and the line ends dropped). A
// minified script may be one long line: cutting it would break it. A file
// that cannot be read writes nothing and is reported on stderr.
void qv_htmlWriteFileLines(QVHTMLFileWriter* writer, const char* path);

// Moves the folder to `output`, keeping its mode: the empty folder that
// holds the output's name is replaced at once; an earlier file or folder
// there steps aside first (under a name that fits beside it) and is removed
// only once the folder is in place. On failure it is put back, the folder
// stays, the reason goes into *failure (when given) and false is returned.
bool qv_replacePathWithFolder(const QVString* folder, const std::string& output, std::string* failure = nullptr);

} // namespace qv
