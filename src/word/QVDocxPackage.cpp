/*
 * Turns a work folder that already holds word/document.xml into a finished docx file: it checks
 * that part, moves the pictures in, writes the other parts, copies the templates, tests the
 * relationship targets, then zips the folder and renames the archive onto the output.
 * qv_finishDocxPackage drives this through finishPackage, whose steps carry on after a failure but
 * stop short of zipping. Each part writer takes a writer from openPart, fills it and hands it to
 * closePart. Failures go through fail, which keeps the first reason of the thread for the caller.
 */
#include "word/QVDocxPackage.h"

#include "convert/QVOfficeCoreProperties.h"
#include "convert/QVOfficeNamespaces.h"
#include "convert/QVZipFolder.h"
#include "foundation/QVAppResource.h"
#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVHeldFiles.h"
#include "foundation/QVObject.h"
#include "foundation/QVMarkupText.h"
#include "foundation/QVOutputSpace.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"
#include "platform/QVMessageSink.h"
#include "word/QVDocxDocument.h"
#include "word/QVDocxNamespaces.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

namespace {

constexpr const char* kTemplateFolder = "/Resources.bundle/RURIR2Izod.bundle/XML";
constexpr const char* kPackageRelationshipsNS = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kContentTypesNS = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char* kExtendedPropertiesNS =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char* kSchemaLibraryNS = "http://schemas.openxmlformats.org/schemaLibrary/2006/main";
constexpr const char* kRelTypeExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
constexpr const char* kRelTypeCoreProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/metadata/core-properties";
constexpr const char* kRelTypeOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// Texts of the core and app properties that are ours to choose.
constexpr const char* kCreator = "Paperlane";
constexpr const char* kLastModifiedBy = "Paperlane";
constexpr const char* kCompany = "Paperlane";

// A std::string cannot be built from a null pointer, so a null folder or null bytes become empty
// text here.
std::string folderText(const QVString* folder)
{
    return folder && folder->bytes ? folder->bytes : "";
}

// Both kinds of slash count as separators, so "a/b\c.png" gives "c.png". A path without one is
// returned whole, and a path ending in one gives an empty name.
std::string lastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lowercase(std::string text)
{
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which the
    // bytes of a UTF-8 name can be where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool exists(const std::string& path, bool* isFolder = nullptr)
{
    return qv_fileExistsW(path.c_str(), isFolder);
}

// The text of a dictionary value, or "" when it is missing or not a string.
std::string stringValue(const QVDictionary* dictionary, const char* key)
{
    const QVString* value = dictionary ? dynamic_cast<const QVString*>(dictionary->objectForCKey(key)) : nullptr;
    return value && value->bytes ? value->bytes : "";
}

// A part writer on workFolder + relative, its folder made first, with the
// declaration written.
QVXMLFileWriter* openPart(const std::string& workFolder, const char* relative)
{
    // The relative part path must begin with a slash, since it is joined as it stands:
    // "/word/_rels/document.xml.rels" makes the folder word/_rels before the file is opened.
    const std::string path = workFolder + relative;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        qv_makeSureDirectoryExistsW(path.substr(0, slash).c_str());
    // The caller owns this reference and gives it up through closePart, so every openPart needs
    // exactly one closePart.
    QVXMLFileWriter* writer = new QVXMLFileWriter(QVString::stringWithCString(path.c_str()), true);
    writer->startDocument("UTF-8", "1.0", "yes");
    return writer;
}

// The first problem met while the package of this thread is finished: the
// reason its conversion fails with.
thread_local std::string t_firstProblem;

// Returns false in every case, so a caller can write "return fail(...)". The reason is recorded
// even when the message is held back for lack of output space.
bool fail(const std::string& text)
{
    // Out of room, the conversion says the cause once.
    if (!qv_outputSpaceStopped())
        qv_showMessage("Error: " + text);
    // Only the first reason is kept, because later failures are often consequences of it; a
    // picture that could not be moved, for example, also leaves a relationship without its target.
    if (t_firstProblem.empty())
        t_firstProblem = text;
    return false;
}

bool fail(const char* what, const std::string& detail)
{
    return fail(what + detail);
}

// Ends the document and gives up the caller's reference, so the writer must not be used
// afterwards. The result tells whether the part was written whole.
bool closePart(QVXMLFileWriter* writer, const char* name)
{
    const bool written = writer->endDocument();
    // The error is read from the writer, so this has to come before the release.
    if (!written)
        fail(qv_writeFailureText(name, writer->closeError()));
    writer->release();
    return written;
}

void writeTextElement(QVXMLFileWriter* writer, const char* name, const char* text)
{
    writer->startElement(name);
    writer->writeCharacters(text);
    writer->endElement();
}

// Content type of an image file extension (lower case).
const char* imageContentType(const std::string& extension)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"png", "image/png"},
        {"gif", "image/gif"},   {"bmp", "image/bmp"},  {"tif", "image/tiff"},
        {"tiff", "image/tiff"}, {"emf", "image/x-emf"}, {"wmf", "image/x-wmf"},
    };
    // The comparison is exact, so the extension must already be in lower case and without its dot.
    // An unknown one gets the general binary type instead of failing.
    for (const auto& [name, type] : kTypes) {
        if (extension == name)
            return type;
    }
    return "application/octet-stream";
}

// Joins the names found on disk with those that qv_heldFileNamesIn reports for the same folder.
// Subfolders are not filtered out, and a folder that cannot be opened gives an empty list.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    const std::vector<std::string> held = qv_heldFileNamesIn(folder.c_str());
    names.insert(names.end(), held.begin(), held.end());
    // std::unique drops only neighbouring equals, so the sort must come first; a name both on disk
    // and held is then listed once. It also makes the order independent of the directory's own.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The (Target) attribute values of the Relationship elements of a .rels
// part, read with a plain scan: the parts are our own, written above.
std::vector<std::string> relationshipTargets(const std::string& relsPath)
{
    std::vector<std::string> targets;
    FILE* file = qv_fopen(relsPath.c_str(), "rb");
    if (!file)
        return targets;
    std::string text;
    char chunk[4096];
    for (size_t n = std::fread(chunk, 1, sizeof chunk, file); n > 0; n = std::fread(chunk, 1, sizeof chunk, file))
        text.append(chunk, n);
    std::fclose(file);
    // The leading space and the closing equals sign and quote make this match the whole attribute
    // name, so an attribute such as TargetMode is passed over.
    const std::string marker = " Target=\"";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const size_t begin = at + marker.size();
        const size_t end = text.find('"', begin);
        // A value without its closing quote ends the scan; the targets found before it are still
        // returned.
        if (end == std::string::npos)
            break;
        targets.push_back(text.substr(begin, end - begin));
    }
    return targets;
}

// The temporary files are looked up by page number written as text, from "1" to pageCount. A page
// without an entry, or with an empty path, is passed over.
void removePageFiles(QVDocxDocument* document)
{
    for (int32_t n = 1; n <= document->pageCount; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", n);
        const QVString* path =
            document->pageTempFiles ? dynamic_cast<const QVString*>(document->pageTempFiles->objectForCKey(key)) : nullptr;
        if (path && path->length > 0)
            qv_removePath(path);
    }
}

} // namespace

// A null name gives the folder's path with a slash after it; null comes back only when the
// resource folder cannot be resolved.
QVString* qv_docxTemplatePath(const char* name)
{
    QVString* folder = qv_appResourcePath(QVString::stringWithCString(kTemplateFolder), 65001);
    if (!folder)
        return nullptr;
    return QVString::stringWithFormat("%s/%s", folder->bytes, name ? name : "");
}

// Names the three parts a reader starts from. The targets have no leading slash and are resolved
// against the package root, which is how qv_docxRelationshipTargetsExist looks them up later.
bool qv_writeDocxPackageRelationships(const QVString* workFolder)
{
    QVAutoreleaseScope pool;
    QVXMLFileWriter* writer = openPart(folderText(workFolder), "/_rels/.rels");
    writer->startElement("Relationships");
    writer->writeAttribute("xmlns", kPackageRelationshipsNS);
    const std::pair<const char*, const char*> relationships[] = {
        {kRelTypeExtendedProperties, "docProps/app.xml"},
        {kRelTypeCoreProperties, "docProps/core.xml"},
        {kRelTypeOfficeDocument, "word/document.xml"},
    };
    // Ids follow the table's order: rId1 is the app properties, rId2 the core properties and rId3
    // the main document.
    long id = 1;
    for (const auto& [type, target] : relationships) {
        writer->startElement("Relationship");
        writer->writeAttributeFormat("Id", "rId%ld", id++);
        writer->writeAttribute("Type", type);
        writer->writeAttribute("Target", target);
        writer->endElement();
    }
    return closePart(writer, "_rels/.rels");
}

bool qv_writeDocxAppProperties(const QVString* workFolder)
{
    QVAutoreleaseScope pool;
    QVXMLFileWriter* writer = openPart(folderText(workFolder), "/docProps/app.xml");
    writer->declareNamespace("vt", qv_nsDocPropsVTypes());
    writer->startElement("Properties");
    writer->writeAttribute("xmlns", kExtendedPropertiesNS);
    writeTextElement(writer, "Template", "Normal.dotm");
    writeTextElement(writer, "TotalTime", "0");
    writeTextElement(writer, "Application", "Microsoft Office Word");
    writeTextElement(writer, "DocSecurity", "0");
    writeTextElement(writer, "ScaleCrop", "false");
    writeTextElement(writer, "Manager", "Microsoft");
    writeTextElement(writer, "Company", kCompany);
    writeTextElement(writer, "LinksUpToDate", "false");
    writeTextElement(writer, "SharedDoc", "false");
    writeTextElement(writer, "HyperlinksChanged", "false");
    return closePart(writer, "docProps/app.xml");
}

// The title comes from the output path, so the document should have that path before this runs;
// without a document or path the title is empty.
bool qv_writeDocxCoreProperties(const QVDocxDocument* document, const QVString* workFolder)
{
    QVAutoreleaseScope pool;
    QVXMLFileWriter* writer = openPart(folderText(workFolder), "/docProps/core.xml");
    const char* cp = qv_nsCoreProperties();
    const char* dc = qv_nsDublinCore();
    const char* dcterms = qv_nsDCTerms();
    const char* xsi = qv_nsXMLSchemaInstance();
    writer->declareNamespace("cp", cp);
    writer->declareNamespace("dc", dc);
    writer->declareNamespace("dcterms", dcterms);
    writer->declareNamespace("dcmitype", qv_nsDCMIType());
    writer->declareNamespace("xsi", xsi);
    writer->startElementNS(cp, "coreProperties");

    // The output's file name without its last extension.
    std::string title = lastComponent(document && document->outputPath ? folderText(document->outputPath) : "");
    // Only the last extension goes: "report.v2.docx" becomes "report.v2". A name whose only dot
    // comes first, such as ".docx", is kept whole, since cutting there would leave nothing.
    const size_t dot = title.rfind('.');
    if (dot != std::string::npos && dot > 0)
        title.resize(dot);
    writer->startElementNS(dc, "title");
    writer->writeCharacters(title.c_str());
    writer->endElement();
    // An empty constant leaves the element out altogether instead of writing it empty;
    // lastModifiedBy below follows the same rule.
    if (kCreator[0]) {
        writer->startElementNS(dc, "creator");
        writer->writeCharacters(kCreator);
        writer->endElement();
    }
    if (kLastModifiedBy[0]) {
        writer->startElementNS(cp, "lastModifiedBy");
        writer->writeCharacters(kLastModifiedBy);
        writer->endElement();
    }
    writer->startElementNS(cp, "revision");
    writer->writeCharacters("3");
    writer->endElement();

    qv_writeCoreCreatedAndModified(writer);
    return closePart(writer, "docProps/core.xml");
}

// Lists the media folder to learn which extensions need a type, so the pictures must have been
// moved in before this is called.
bool qv_writeDocxContentTypes(const QVString* workFolder)
{
    QVAutoreleaseScope pool;
    const std::string folder = folderText(workFolder);
    QVXMLFileWriter* writer = openPart(folder, "/[Content_Types].xml");
    writer->startElement("Types");
    writer->writeAttribute("xmlns", kContentTypesNS);
    auto writeDefault = [writer](const char* extension, const char* type) {
        writer->startElement("Default");
        writer->writeAttribute("Extension", extension);
        writer->writeAttribute("ContentType", type);
        writer->endElement();
    };
    // A Default gives the type for an extension, and an Override below replaces it for one named
    // part. The .rels parts need only their Default, while word/document.xml would count as plain
    // XML without its Override.
    writeDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
    writeDefault("xml", "application/xml");
    const std::pair<const char*, const char*> overrides[] = {
        {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
        {"/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
        {"/word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
        {"/word/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
        {"/word/fontTable.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"},
        {"/word/webSettings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.webSettings+xml"},
    };
    for (const auto& [part, type] : overrides) {
        writer->startElement("Override");
        writer->writeAttribute("PartName", part);
        writer->writeAttribute("ContentType", type);
        writer->endElement();
    }
    // Extensions match case-insensitively, so each is listed once, in lower
    // case; a jpg is a JPEG ("image/jpg" is no registered type).
    std::set<std::string> listed = {"rels", "xml"};
    for (const char* extension : {"jpeg", "jpg", "png"}) {
        writeDefault(extension, imageContentType(extension));
        listed.insert(extension);
    }
    for (const std::string& name : filesIn(folder + "/word/media")) {
        const size_t dot = name.rfind('.');
        // A name with no dot, or with a dot at its very end, has no extension to declare.
        if (dot == std::string::npos || dot + 1 == name.size())
            continue;
        const std::string extension = lowercase(name.substr(dot + 1));
        // The insert succeeds only for an extension not yet listed. With "a.EMF" and "b.emf" in
        // the folder, the first adds "emf" as image/x-emf and the second adds nothing; "c.JPG"
        // adds nothing either, as "jpg" was listed above.
        if (listed.insert(extension).second)
            writeDefault(extension.c_str(), imageContentType(extension));
    }
    return closePart(writer, "[Content_Types].xml");
}

// Moves each registered picture into word/media and returns false if one could be neither moved
// nor copied. The loop goes on after such a failure, so the other pictures still arrive and each
// failure is reported. Without a document it only makes the folder.
bool qv_moveDocxMediaFiles(QVDocxDocument* document, const QVString* workFolder)
{
    QVAutoreleaseScope pool;
    const std::string media = folderText(workFolder) + "/word/media";
    qv_makeSureDirectoryExistsW(media.c_str());
    if (!document)
        return true;
    if (!document->imagePaths)
        document->imagePaths = new QVArray();
    bool complete = true;
    std::set<std::string> moved;
    // The names the media folder holds, listed once and kept as files move
    // in: asking the file system about each of thousands of pictures cost
    // two calls apiece.
    const std::vector<std::string> listed = filesIn(media);
    std::set<std::string> present(listed.begin(), listed.end());
    for (int32_t i = 0; i < document->imagePaths->count(); ++i) {
        const QVString* path = dynamic_cast<const QVString*>(document->imagePaths->objectAtIndex(i));
        if (!path || !path->bytes || path->length == 0)
            continue;
        const std::string source = path->bytes;
        // After the first move the source is normally gone, so a repeated path must be dropped
        // here before it is handled as a new picture.
        if (!moved.insert(source).second)
            continue; // the same file registered twice
        // A name registered with the document wins over the file's own. Relationship targets have
        // to agree with the name chosen here, or the later check finds them missing.
        const std::string registered = document->mediaNameForPath(source.c_str());
        const std::string name = registered.empty() ? lastComponent(source) : registered;
        const std::string target = media + "/" + name;
        // The insert both tests and reserves the name. A file already there is never overwritten,
        // and the call does not count this as a failure; it is logged only if the source still
        // exists.
        if (!present.insert(name).second) {
            if (exists(source))
                qv_log("docx package: %s is already in the package under its name", source.c_str());
            continue;
        }
        if (!qv_moveFile(QVString::stringWithCString(source.c_str()), QVString::stringWithCString(target.c_str()))) {
            // Moving keeps no second copy; copying is the fallback.
            if (!qv_copyFileW(source.c_str(), target.c_str())) {
                // Clears whatever a failed copy left at the target, then frees the name, so that a
                // later picture with the same name can still be moved in.
                qv_removePathW(target.c_str());
                present.erase(name);
                fail("cannot move an image into the package: ", source);
                complete = false;
            }
        }
    }
    return complete;
}

// Writes one Relationship for each distinct id and returns false if two entries give the same id
// different targets. Entries that are not dictionaries are skipped, and no relationships at all
// gives a part with an empty root.
bool qv_writeDocxDocumentRelationships(QVDocxDocument* document, const QVString* workFolder)
{
    QVAutoreleaseScope pool;
    QVXMLFileWriter* writer = openPart(folderText(workFolder), "/word/_rels/document.xml.rels");
    writer->startElement("Relationships");
    writer->writeAttribute("xmlns", kPackageRelationshipsNS);
    bool unique = true;
    // Id to target of the relationships written: a page of thousands of
    // pictures compared each id with every one before it.
    std::unordered_map<std::string, std::string> written;
    const QVArray* relationships = document ? document->imageRelationships : nullptr;
    // k counts from 1 because it also numbers entries without an id: the third entry of the list
    // becomes "rId_3". Skipped entries still use up their number, so an id reflects the position
    // in the list.
    for (int32_t k = 1; relationships && k <= relationships->count(); ++k) {
        const QVDictionary* relationship = dynamic_cast<const QVDictionary*>(relationships->objectAtIndex(k - 1));
        if (!relationship)
            continue;
        std::string id = stringValue(relationship, "relationID");
        if (id.empty()) {
            char numbered[32];
            std::snprintf(numbered, sizeof numbered, "rId_%ld", static_cast<long>(k));
            id = numbered;
        }
        const std::string target = stringValue(relationship, "Target");
        // An id must be unique within the part. A repeat with the same target is harmless and
        // dropped; with another target the first stays, and the package fails, because references
        // to that id would be ambiguous.
        const auto same = written.find(id);
        if (same != written.end()) {
            if (same->second != target) {
                fail("two relationships share the id ", id);
                unique = false;
            }
            continue;
        }
        written.emplace(id, target);
        writer->startElement("Relationship");
        writer->writeAttribute("Id", id.c_str());
        // Every string entry becomes an attribute under its own key, Target included. relationID
        // is left out because it was already written as Id, and values that are not strings are
        // ignored.
        relationship->enumerateKeysAndObjects([writer](QVString* key, QVObject* value, bool*) {
            const QVString* text = dynamic_cast<const QVString*>(value);
            if (key && key->bytes && text && !key->isEqualToCString("relationID"))
                writer->writeAttribute(key->bytes, text->bytes ? text->bytes : "");
        });
        writer->endElement();
    }
    // closePart stands first so that the writer is ended and released even when a clash of ids has
    // already decided the result.
    return closePart(writer, "word/_rels/document.xml.rels") && unique;
}

// Writes one w:font element for each dictionary in the document's font table. Without a document
// or table the part still gets its empty w:fonts root, since the content types name it in any
// case.
bool qv_writeDocxFontTable(QVDocxDocument* document, const QVString* workFolder)
{
    QVAutoreleaseScope pool;
    QVXMLFileWriter* writer = openPart(folderText(workFolder), "/word/fontTable.xml");
    const char* w = qv_nsWordprocessingML();
    writer->declareNamespace("r", qv_nsOfficeRelationships());
    writer->declareNamespace("w", w);
    writer->startElementNS(w, "fonts");
    const QVArray* fonts = document ? document->fontTable : nullptr;
    for (int32_t i = 0; fonts && i < fonts->count(); ++i) {
        const QVDictionary* font = dynamic_cast<const QVDictionary*>(fonts->objectAtIndex(i));
        if (!font)
            continue;
        writer->startElementNS(w, "font");
        writer->writeAttributeNS(w, "name", stringValue(font, "altName").c_str());
        // Each string entry becomes a child element named after its key, with the text as its
        // w:val. An entry "family" holding "roman" gives a w:family element with w:val "roman".
        // The keys must therefore be valid element names; altName serves both as the font's name
        // above and as a child here.
        font->enumerateKeysAndObjects([writer, w](QVString* key, QVObject* value, bool*) {
            const QVString* text = dynamic_cast<const QVString*>(value);
            if (!key || !key->bytes || !text)
                return;
            writer->startElementNS(w, key->bytes);
            writer->writeAttributeNS(w, "val", text->bytes ? text->bytes : "");
            writer->endElement();
        });
        writer->endElement();
    }
    return closePart(writer, "word/fontTable.xml");
}

bool qv_writeDocxSettings(const QVDocxDocument* document, const QVString* workFolder)
{
    QVAutoreleaseScope pool;
    QVXMLFileWriter* writer = openPart(folderText(workFolder), "/word/settings.xml");
    const char* w = qv_nsWordprocessingML();
    writer->declareNamespace("o", qv_nsOffice());
    writer->declareNamespace("r", qv_nsOfficeRelationships());
    writer->declareNamespace("m", qv_nsOfficeMath());
    writer->declareNamespace("v", qv_nsVML());
    writer->declareNamespace("w10", qv_nsWordVML());
    writer->declareNamespace("w", w);
    writer->declareNamespace("sl", kSchemaLibraryNS);
    writer->startElementNS(w, "settings");
    // The document's view and zoom, then the rest, in the schema's order.
    if (document->view[0]) {
        writer->startElementNS(w, "view");
        // The precision limits the read to the size of the view array, so text that fills it
        // without a closing null is not read past its end.
        writer->writeAttributeNSFormat(w, "val", "%.*s", static_cast<int>(sizeof document->view), document->view);
        writer->endElement();
    }
    writer->startElementNS(w, "zoom");
    // The zoom is written as a whole number, so 124.6 becomes "125".
    writer->writeAttributeNSFormat(w, "percent", "%0.0f", static_cast<double>(document->zoom));
    writer->endElement();
    writer->startElementNS(w, "proofState");
    writer->writeAttributeNS(w, "spelling", "clean");
    writer->writeAttributeNS(w, "grammar", "clean");
    writer->endElement();
    writer->startElementNS(w, "defaultTabStop");
    writer->writeAttributeNS(w, "val", "720");
    writer->endElement();
    writer->startElementNS(w, "drawingGridHorizontalSpacing");
    writer->writeAttributeNS(w, "val", "110");
    writer->endElement();
    writer->startElementNS(w, "displayHorizontalDrawingGridEvery");
    writer->writeAttributeNS(w, "val", "2");
    writer->endElement();
    writer->startElementNS(w, "compat");
    writer->writeEmptyElementNS(w, "ulTrailSpace");
    writer->writeEmptyElementNS(w, "useFELayout");
    writer->endElement();
    return closePart(writer, "word/settings.xml");
}

// Checks both .rels parts and stops at the first target that is missing or is a folder, putting
// its path into *problem when given. A missing .rels part fails in the same way.
bool qv_docxRelationshipTargetsExist(const QVString* workFolder, std::string* problem)
{
    const std::string folder = folderText(workFolder);
    // Each .rels part is paired with the folder its targets are relative to: "media/a.png" in the
    // document's part means word/media/a.png, while "word/document.xml" in the package's part
    // starts at the root.
    const std::pair<std::string, std::string> parts[] = {
        {folder + "/_rels/.rels", folder},
        {folder + "/word/_rels/document.xml.rels", folder + "/word"},
    };
    // The regular files of the media folder, from one listing: a page of
    // thousands of pictures asked about each of them.
    std::set<std::string> mediaFiles;
    if (DIR* dir = opendir((folder + "/word/media").c_str())) {
        while (const dirent* entry = readdir(dir)) {
            // The listing is only a shortcut. An entry the file system does not report as a
            // regular file is left out, and a target naming it goes through the slower test below.
            if (entry->d_type == DT_REG)
                mediaFiles.insert(std::string("media/") + entry->d_name);
        }
        closedir(dir);
    }
    // Held files are added to the set as well, so a target naming one is found without asking
    // about it singly.
    for (const std::string& name : qv_heldFileNamesIn((folder + "/word/media").c_str()))
        mediaFiles.insert("media/" + name);
    for (const auto& [rels, base] : parts) {
        if (!exists(rels)) {
            if (problem)
                *problem = rels;
            return false;
        }
        // The names in the set begin with "media/", which is right only relative to the word
        // folder, so the package's own targets must not be looked up there.
        const bool inWord = base == folder + "/word";
        for (const std::string& target : relationshipTargets(rels)) {
            if (inWord && mediaFiles.count(target) > 0)
                continue;
            bool isFolder = false;
            if (!exists(base + "/" + target, &isFolder) || isFolder) {
                if (problem)
                    *problem = base + "/" + target;
                return false;
            }
        }
    }
    return true;
}

namespace {

bool zipOnto(const QVString* workFolder, const std::string& output);

// Relies on qv_finishDocxPackage having checked the document, its work folder and its output path;
// none of them is tested again here.
bool finishPackage(QVDocxDocument* document)
{
    QVAutoreleaseScope pool;
    QVString* workFolder = document->workFolder;
    const std::string folder = folderText(workFolder);
    const std::string output = document->outputPath->bytes;
    if (!qv_makeSureDirectoryExists(workFolder))
        return fail("cannot make the work folder ", folder);

    std::string problem;
    bool complete = qv_checkDocxDocumentPart(QVString::stringWithCString((folder + "/word/document.xml").c_str()),
                                                 &problem);
    // A check that ran out of memory says nothing about the part's validity, so it gets a message
    // of its own. Either way the package counts as incomplete.
    if (!complete)
        fail(problem == kQVDocxPartCheckOutOfMemory ? "the document part could not be checked: "
                                                    : "the document part is not valid: ",
             problem);
    // Media first, so the content types see every image extension.
    complete = qv_moveDocxMediaFiles(document, workFolder) && complete;
    // The call stands to the left of && on purpose: with "complete && ..." an earlier failure
    // would skip the step, and its own problems would go unreported.
    complete = qv_writeDocxPackageRelationships(workFolder) && complete;
    complete = qv_writeDocxAppProperties(workFolder) && complete;
    complete = qv_writeDocxCoreProperties(document, workFolder) && complete;
    complete = qv_writeDocxContentTypes(workFolder) && complete;
    complete = qv_writeDocxDocumentRelationships(document, workFolder) && complete;
    complete = qv_writeDocxFontTable(document, workFolder) && complete;
    complete = qv_writeDocxSettings(document, workFolder) && complete;

    qv_makeSureDirectoryExistsW((folder + "/word/theme").c_str());
    const std::pair<const char*, const char*> templates[] = {
        {"styles-2006.xml", "/word/styles.xml"},
        {"theme1-2006.xml", "/word/theme/theme1.xml"},
        {"webSettings-2006.xml", "/word/webSettings.xml"},
    };
    // These parts are copied unchanged from the resource folder. They must be in place before the
    // archive is made, because the content types already name them.
    for (const auto& [name, part] : templates) {
        const QVString* source = qv_docxTemplatePath(name);
        if (!source || !qv_copyFileW(source->bytes, (folder + part).c_str())) {
            fail("cannot copy the template ", source ? source->bytes : name);
            complete = false;
        }
    }

    removePageFiles(document);
    // tempMedia lies inside the work folder, so it has to go before the folder is zipped.
    qv_removePathW((folder + "/tempMedia").c_str());

    std::string missing;
    // Runs after the media, the written parts and the templates are in place; any earlier, a
    // target could be reported missing merely because its step had not run yet.
    if (!qv_docxRelationshipTargetsExist(workFolder, &missing)) {
        fail("a relationship points at a missing part: ", missing);
        complete = false;
    }
    // The message repeats the first problem, and the recorded reason stays that problem, because
    // fail does not replace one already set.
    if (!complete)
        return fail("the package is incomplete: ", t_firstProblem);

    if (!zipOnto(workFolder, output))
        return false;
    // Reached only once the output is in place. After a failure the work folder is left where it
    // is.
    qv_removePath(workFolder);
    return true;
}

bool zipOnto(const QVString* workFolder, const std::string& output)
{
    QVAutoreleaseScope pool;
    const std::string folder = folderText(workFolder);
    // The archive is made beside the output under a name of its own and
    // renamed onto the output only when whole, so a failure leaves an
    // earlier file at the output path as it was.
    char suffix[9] = "";
    std::string partial;
    // The empty name makes the first round run; further rounds follow only while the name is
    // taken, sixteen in all. A work folder "/out/w" gives names such as "/out/w.zip-" and eight
    // characters.
    for (int attempt = 0; attempt < 16 && (partial.empty() || exists(partial)); ++attempt) {
        qv_randomAlphanumericString(suffix, 8);
        partial = folder + ".zip-" + suffix;
    }
    if (exists(partial))
        return fail("cannot name the archive beside ", output);
    std::string zipFailure;
    if (!qv_zipFolder(workFolder, QVString::stringWithCString(partial.c_str()), &zipFailure)) {
        qv_removePathW(partial.c_str());
        return fail("cannot zip the package: ", zipFailure);
    }
    // A rename replaces an existing file in one step on POSIX systems, but only within one file
    // system, so the work folder must share the output's.
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        // errno is saved first because removing the archive may change it before the message is
        // built.
        const int error = errno;
        qv_removePathW(partial.c_str());
        return fail("cannot rename the package onto " + output + ": " + std::strerror(error));
    }
    return true;
}

} // namespace

// Returns false at once, with no failure noted, when the document, its work folder or its output
// path is missing. Otherwise a failure's first reason is handed to the document.
bool qv_finishDocxPackage(QVDocxDocument* document)
{
    if (!document || !document->workFolder || !document->outputPath || !document->outputPath->bytes)
        return false;
    // Cleared before the run so that a reason left on this thread cannot pass for this package's,
    // since fail keeps only the first.
    t_firstProblem.clear();
    const bool finished = finishPackage(document);
    if (!finished)
        document->noteFailure(t_firstProblem);
    t_firstProblem.clear();
    return finished;
}

// Does the zip and rename alone: no part is checked or written, and the work folder stays for the
// caller to remove. *failure is set only when false is returned, and a null pointer is accepted.
bool qv_zipWorkFolderOnto(const QVString* workFolder, const std::string& output, std::string* failure)
{
    t_firstProblem.clear();
    const bool zipped = zipOnto(workFolder, output);
    if (!zipped && failure)
        *failure = t_firstProblem;
    t_firstProblem.clear();
    return zipped;
}

} // namespace qv
