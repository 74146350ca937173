// Text between the interface (QString, UTF-16) and the object model
// (QVString, bytes in a code page), and a file's name from its path.
// Plain functions without state, safe on any thread. Text of any length
// converts.
#pragma once

#include "foundation/QVString.h"

#include <QString>

namespace qv {

// Code pages the interface passes: UTF-8 for paths, passwords and output
// paths; the system's ANSI code page for the format name.
constexpr unsigned kCP_ACP = 0;
constexpr unsigned kCP_UTF8 = 65001;

// New autoreleased string holding the text in that code page.
QVString* CStringToQVString(const QString& text, unsigned codePage);

// The same conversion into storage for one QVString (constructed there, not
// autoreleased: the caller destroys it).
QVString* QVStringInitWithCString(const QString& text, void* storage, unsigned codePage);

// The string's bytes read in that code page; empty for null.
QString QVStringToQString(const QVString* text, unsigned codePage);

// The text after the last "/" (or "\"); the whole path when it has none.
QString qv_fileNameFromPath(const QString& path);

} // namespace qv
