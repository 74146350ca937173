// The parts of a .docx package beside word/document.xml, and the finishing
// step that writes them and zips the work folder into the output file.
//
// Every part is written with a QVXMLFileWriter: UTF-8 byte-order mark, the
// declaration with standalone "yes", no line breaks. Folders on a part's path
// are made when missing. The styles, theme and web settings parts are copied
// from the templates in Resources.bundle/RURIR2Izod.bundle/XML.
//
// Threads: everything here runs on the conversion thread after every page
// worker has finished.
#pragma once

#include <string>

namespace qv {

class QVDocxDocument;
class QVString;

// <program folder>/Resources.bundle/RURIR2Izod.bundle/XML/<name>; autoreleased.
QVString* qv_docxTemplatePath(const char* name);

// Finishes the package of a docx conversion whose document.xml is closed:
// moves the media in, writes the relationships, content types, properties,
// font table and settings, copies the templates, drops the page files and
// tempMedia, checks that every relationship names a part that exists, zips
// the folder beside the output and renames the archive onto the output path.
// True only when the output now holds the whole package; the work folder is
// removed then. On any failure the work folder stays as it is, an output
// file that was there before is left untouched, no partial archive remains,
// the reason is logged and false is returned.
bool qv_finishDocxPackage(QVDocxDocument* document);

// Zips the work folder beside `output` under a name of its own and renames
// the archive onto `output` once whole. On failure no partial archive
// remains, an earlier file at `output` is untouched, the reason goes to the
// message sink and into *failure (when given), and false is returned. The
// work folder is left as it is.
bool qv_zipWorkFolderOnto(const QVString* workFolder, const std::string& output, std::string* failure = nullptr);

// The part writers; each returns false when its part was not written whole.
bool qv_writeDocxPackageRelationships(const QVString* workFolder);
bool qv_writeDocxAppProperties(const QVString* workFolder);
bool qv_writeDocxCoreProperties(const QVDocxDocument* document, const QVString* workFolder);
// Lists a Default for every extension of the files in word/media as well.
bool qv_writeDocxContentTypes(const QVString* workFolder);
// Moves the registered images into word/media. False when an image that a
// relationship needs is neither moved nor already there.
bool qv_moveDocxMediaFiles(QVDocxDocument* document, const QVString* workFolder);
// One Relationship per entry of the document's relationship list. An entry
// whose id and target repeat an earlier one is written once; an id that an
// earlier entry uses for another target makes the part invalid: false.
bool qv_writeDocxDocumentRelationships(QVDocxDocument* document, const QVString* workFolder);
bool qv_writeDocxFontTable(QVDocxDocument* document, const QVString* workFolder);
// The settings part: the document's view and zoom, proofing marked clean, the
// tab stop, drawing grid and compatibility settings.
bool qv_writeDocxSettings(const QVDocxDocument* document, const QVString* workFolder);

// Checks the document part at path before it is zipped: it must be
// well-formed XML whose root is a WordprocessingML element. The part is
// never rewritten. False, with the reason in *problem, otherwise
// (kQVDocxPartCheckOutOfMemory when the check itself ran out of memory).
inline constexpr const char* kQVDocxPartCheckOutOfMemory = "there was not enough memory to check it";
bool qv_checkDocxDocumentPart(const QVString* path, std::string* problem);

// Whether every relationship of _rels/.rels and word/_rels/document.xml.rels
// points at a file of the work folder; the first missing target goes into
// *problem.
bool qv_docxRelationshipTargetsExist(const QVString* workFolder, std::string* problem);

} // namespace qv
