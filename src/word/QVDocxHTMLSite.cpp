// The HTML site of an HTML conversion: index.html with the viewer frame, the
// navigation bar and the thumbnail panel around the converted pages, the
// viewer's style sheet and script (inlined or beside it), the pictures and the
// thumbnails, delivered as a folder or a zip archive at the output path.
//
// Every write, move and copy is checked: a site that could not be made whole
// is reported, its work folder stays (unless the disk is full: then it goes)
// and an earlier output is left as it was.
#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVAppResource.h"
#include "foundation/QVCString.h"
#include "foundation/QVDataURI.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVHTMLFileWriter.h"
#include "foundation/QVHeldFiles.h"
#include "foundation/QVMarkupText.h"
#include "foundation/QVObject.h"
#include "foundation/QVOutputSpace.h"
#include "foundation/QVRef.h"
#include "foundation/QVString.h"
#include "platform/QVMessageSink.h"
#include "word/QVDocxDocument.h"
#include "word/QVDocxHTMLSite.h"
#include "word/QVDocxPackage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace qv {

namespace {

// Resource folder, with its closing slash: qv_htmlResourcePath appends a bare file name to it and
// adds no separator.
constexpr const char* kResourceFolder = "/Resources.bundle/QVPDF2HTML.bundle/";
// The viewer file names serve both as the names to read from the resource folder and as the names
// the page links to. finishHTMLSite copies the files into the site under the same names, so a link
// and its file stay in step.
constexpr const char* kStyleSheet = "qv-pdf-viewer.css";
constexpr const char* kScript = "qv-pdf-viewer.min.js";
constexpr const char* kExample = "example.html";
constexpr const char* kCompany = "Quillmoth";
constexpr const char* kGenerator = "Paperlane";
constexpr const char* kVersion = "1.8.6";
// Merge modes: 1 inlines the viewer files, 2 also the thumbnails and the
// small pictures, 3 every picture.
constexpr int32_t kMergeViewerFiles = 1;
// The modes are ordered, and parts of the code compare with >= or <: thumbnails are inlined from
// this mode upwards, so a new mode has to keep the order.
constexpr int32_t kMergeSmallPictures = 2;
constexpr int32_t kMergeAllPictures = 3;
constexpr const char* kButtonStyle = "display: flex; align-items: center; gap: 5px;";

// Logs the problem and notes it as the document's failure (the first one
// noted is the one the conversion reports).
bool fail(QVDocxDocument* document, const char* what, const std::string& detail)
{
    // The detail often holds a path, so it is passed as an argument; a percent sign in it is then
    // not read as a format.
    qv_log("HTML site: %s%s", what, detail.c_str());
    document->noteFailure(what + detail);
    // The fixed false lets a caller write "return fail(...)" to stop, or "complete = fail(...)" to
    // remember the problem and go on.
    return false;
}

std::string text(const QVString* string)
{
    // A null string or one without bytes becomes an empty string. The result is a copy of its own,
    // so it outlives the autorelease pool of the string it came from.
    return string && string->bytes ? string->bytes : "";
}

const RURIR2IzodOptions& optionsOf(const QVDocxDocument* document)
{
    // Static, because a reference to it is returned and has to stay valid after the call.
    static const RURIR2IzodOptions defaults;
    return document->htmlOptions ? *document->htmlOptions : defaults;
}

// The last path component of the output without its extension.
std::string documentTitle(const QVString* outputPath)
{
    std::string name = text(outputPath);
    // Both separators count, so "C:\out\report.v2.html" gives "report.v2.html" here, and
    // "report.v2" once the last extension is cut.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A dot in first place is no extension: ".html" stays whole instead of leaving an empty title.
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return name;
}

void writeResourceLines(QVHTMLFileWriter* writer, const char* name)
{
    QVAutoreleaseScope pool;
    const QVString* path = qv_htmlResourcePath(name);
    // Without a resource path the bare name is passed on, so the message about an unreadable file
    // can still name it.
    qv_htmlWriteFileLines(writer, path ? path->bytes : name);
}

} // namespace

// Copies a text file into the page line by line through qv_htmlWriteLine. The caller opens the
// surrounding style or script element before the call and closes it afterwards.
void qv_htmlWriteFileLines(QVHTMLFileWriter* writer, const char* path)
{
    QVAutoreleaseScope pool;
    // The file's text is owned, not autoreleased.
    const auto content =
        QVRef<QVString>::adopt(path ? QVString::stringWithCString(path)->stringWithContentsOfFile() : nullptr);
    // An unreadable file shows a message ("cannot open file") and adds no line; nothing is
    // returned to the caller.
    if (!content || !content->bytes) {
        qv_showMessage(std::string("无法打开文件: ") + (path ? path : "(null)"));
        return;
    }
    std::string all(content->bytes, static_cast<size_t>(content->length));
    // A UTF-8 byte order mark is dropped, since in the middle of the page it would be a stray
    // character in front of the first rule or statement.
    if (all.compare(0, 3, "\xEF\xBB\xBF") == 0)
        all.erase(0, 3);
    size_t start = 0;
    // Splits at line feeds and drops one carriage return before each. "a\r\n\nb" gives "a", an
    // empty line and "b". A file ending in a line feed gets no extra empty line, because start
    // then equals the size; a last line without one is still written, as end falls back to the
    // size.
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        qv_htmlWriteLine(writer, line.c_str());
        start = end + 1;
    }
}

namespace {

// --- icons -----------------------------------------------------------------

void startIcon(QVHTMLFileWriter* w, bool outlined, const char* id = nullptr)
{
    // The svg element is left open: the caller adds the shapes and then ends it. More attributes
    // may follow the call as long as no shape was started, as the print button does with its fill.
    w->startElement("svg");
    if (id)
        w->writeAttribute("id", id);
    w->writeAttribute("width", "24");
    w->writeAttribute("height", "24");
    w->writeAttribute("viewBox", "0 0 24 24");
    // An outlined icon takes its stroke colour from a CSS custom property, so the page's styles
    // decide it. Without the outline no fill is written here, which leaves the caller free to set
    // one without writing the attribute twice.
    if (outlined) {
        w->writeAttribute("fill", "none");
        w->writeAttribute("stroke", "var(--color-svg-stroke)");
        w->writeAttribute("stroke-width", "2");
        w->writeAttribute("stroke-linecap", "round");
        w->writeAttribute("stroke-linejoin", "round");
    }
}

void shape(QVHTMLFileWriter* w, const char* name, std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    w->startElement(name);
    for (const auto& [key, value] : attributes)
        w->writeAttribute(key, value);
    w->endElement(false);
}

void line(QVHTMLFileWriter* w, const char* x1, const char* y1, const char* x2, const char* y2)
{
    shape(w, "line", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}});
}

// Opens a button and leaves it open for its icon; the caller ends it. A null class or onclick
// leaves that attribute out.
void startButton(QVHTMLFileWriter* w, const char* className, const char* onclick)
{
    w->startElement("button");
    if (className)
        w->writeAttribute("class", className);
    if (onclick)
        w->writeAttribute("onclick", onclick);
    w->writeAttribute("style", kButtonStyle);
}

// A circle with a minus, equals or plus sign.
void zoomButton(QVHTMLFileWriter* w, const char* onclick, char sign)
{
    startButton(w, "qv-pdf-navbar-item-button-zoom", onclick);
    startIcon(w, true);
    shape(w, "circle", {{"cx", "12"}, {"cy", "12"}, {"r", "9"}});
    // '=' draws two bars, at heights 10 and 14. Other signs draw one bar through the centre at 12,
    // and '+' crosses it with an upright one, so '-' is simply the case without the cross.
    if (sign == '=') {
        line(w, "8", "10", "16", "10");
        line(w, "8", "14", "16", "14");
    } else {
        line(w, "8", "12", "16", "12");
        if (sign == '+')
            line(w, "12", "8", "12", "16");
    }
    // The first call ends the svg, the second the button.
    w->endElement(false);
    w->endElement(false);
}

// A bold letter A with a small minus, equals or plus sign.
void fontSizeButton(QVHTMLFileWriter* w, const char* onclick, char sign)
{
    startButton(w, "qv-pdf-navbar-item-button-fontSize", onclick);
    startIcon(w, true);
    w->startElement("text");
    w->writeAttribute("x", "40%");
    w->writeAttribute("y", "55%");
    w->writeAttribute("text-anchor", "middle");
    w->writeAttribute("dominant-baseline", "middle");
    w->writeAttribute("font-size", "18");
    w->writeAttribute("fill", "var(--color-svg-fill)");
    w->writeAttribute("font-weight", "bold");
    w->writeAttribute("stroke", "none");
    w->writeText(false, "A", false);
    w->endElement(true);
    w->startElement("g");
    // Moves the origin to the upper right of the letter, so the sign can be drawn around 0,0: the
    // bar from -3 to 3 lands between x 14 and 20 at height 8.
    w->writeAttribute("transform", "translate(17,8)");
    if (sign == '=') {
        line(w, "-3", "-2", "3", "-2");
        line(w, "-3", "2", "3", "2");
    } else {
        line(w, "-3", "0", "3", "0");
        if (sign == '+')
            line(w, "0", "-3", "0", "3");
    }
    // Ends the group, the svg and the button, in that order; the text element was ended above.
    w->endElement(false);
    w->endElement(false);
    w->endElement(false);
}

} // namespace

// Null when the resource folder has no path. A null name gives the folder itself.
QVString* qv_htmlResourcePath(const char* name)
{
    QVString* folder = qv_appResourcePath(QVString::stringWithCString(kResourceFolder));
    return folder ? QVString::stringByAppendingCString(folder, name ? name : "") : nullptr;
}

void qv_htmlWriteLine(void* context, const char* line)
{
    // The context must be a QVHTMLFileWriter, as the cast is not checked at run time. A null
    // writer or line writes nothing.
    auto* writer = static_cast<QVHTMLFileWriter*>(context);
    if (writer && line)
        writer->writeText(true, line, true);
}

// Writes the bar and the thumbnail panel inside the viewer element that writeHTMLIndexHead has
// opened. Each element started here is also ended here, so the caller goes on at the same nesting
// depth; an added startElement needs its own endElement.
void QVDocxDocument::writeHTMLNavigationBar()
{
    const RURIR2IzodOptions& options = optionsOf(this);
    if (!htmlWriter || options.htmlNavigationBar == 0)
        return;
    QVHTMLFileWriter* w = htmlWriter;
    const std::string title = documentTitle(outputPath);

    w->writeComment("=== PDF Navigation Bar ===");
    w->startElement("div");
    w->writeAttribute("class", "qv-pdf-navbar");
    w->writeAttribute("id", "qv-pdf-navbar");

    w->startElement("div");
    w->writeAttribute("class", "qv-pdf-navbar-item-left");
    startButton(w, "togglePreviewBtn", "pdfViewer.togglePagePreview()");
    startIcon(w, true);
    shape(w, "rect", {{"x", "3"}, {"y", "3"}, {"width", "18"}, {"height", "18"}, {"rx", "2"}, {"ry", "2"}});
    line(w, "9", "3", "9", "21");
    w->endElement(false);
    w->endElement(false);
    w->startElement("div");
    w->writeAttribute("class", "qv-pdf-navbar-title");
    w->startElement("p");
    w->writeAttribute("id", "qv-pdf-file-name");
    w->writeText(false, title.c_str(), false);
    w->endElement(true);
    w->endElement(false);
    w->endElement(false);

    w->startElement("div");
    w->writeAttribute("class", "qv-pdf-navbar-item-center");
    // Zoom buttons belong to the exact page layout only. The text-flow layout keeps an empty
    // centre element, while the font size buttons are written in both layouts.
    if (options.htmlLayoutMode == 0) {
        zoomButton(w, "pdfViewer.zoomOut()", '-');
        zoomButton(w, "pdfViewer.resetZoom()", '=');
        zoomButton(w, "pdfViewer.zoomIn()", '+');
    }
    w->endElement(false);

    w->startElement("div");
    w->writeAttribute("class", "qv-pdf-navbar-item-right");
    fontSizeButton(w, "pdfViewer.decreaseFontSize()", '-');
    fontSizeButton(w, "pdfViewer.resetFontSize()", '=');
    fontSizeButton(w, "pdfViewer.increaseFontSize()", '+');
    startButton(w, nullptr, "window.print()");
    startIcon(w, false);
    w->writeAttribute("fill", "var(--color-svg-fill)");
    shape(w, "path", {{"d", "M7 3h10v5H7zM5 9h14a2 2 0 0 1 2 2v6h-4v4H7v-4H3v-6a2 2 0 0 1 2-2zm4 7v3h6v-3z"}});
    w->endElement(false);
    w->endElement(false);
    // Written out instead of using startButton, because this button is given an id and no onclick.
    // Both icons are put in, each under an id of its own.
    w->startElement("button");
    w->writeAttribute("id", "qv-pdf-color-scheme");
    w->writeAttribute("style", kButtonStyle);
    startIcon(w, true, "qv-pdf-color-scheme-light");
    shape(w, "circle", {{"cx", "12"}, {"cy", "12"}, {"r", "4"}});
    line(w, "12", "2", "12", "4");
    line(w, "12", "20", "12", "22");
    line(w, "2", "12", "4", "12");
    line(w, "20", "12", "22", "12");
    line(w, "4.9", "4.9", "6.3", "6.3");
    line(w, "17.7", "17.7", "19.1", "19.1");
    line(w, "4.9", "19.1", "6.3", "17.7");
    line(w, "17.7", "6.3", "19.1", "4.9");
    w->endElement(false);
    startIcon(w, true, "qv-pdf-color-scheme-dark");
    shape(w, "path", {{"d", "M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z"}});
    w->endElement(false);
    w->endElement(false);
    w->endElement(false);
    w->endElement(false);

    w->writeComment("=== PDF Thumbnails Panel ===");
    w->startElement("div");
    w->writeAttribute("class", "qv-pdf-panel hidden");
    w->writeAttribute("id", "qv-pdf-panel");
    w->startElement("div");
    w->writeAttribute("class", "qv-pdf-panel-header");
    startIcon(w, true);
    shape(w, "path", {{"d", "M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z"}});
    shape(w, "path", {{"d", "M14 2v6h6"}});
    w->endElement(false);
    w->startElement("button");
    w->writeAttribute("class", "qv-pdf-panel-close-btn");
    w->writeAttribute("onclick", "pdfViewer.togglePagePreview()");
    w->writeAttribute("style", "font-weight: bold;");
    w->writeText(false, "\xC3\x97", false);
    w->endElement(true);
    w->endElement(false);

    w->startElement("div");
    w->writeAttribute("class", "qv-pdf-panel-content");
    w->writeAttribute("id", "qv-pdf-panel-content");
    // Runs over the page count, not over the pages written, so a page that failed still has its
    // entry. Numbers start at 1, and entry 3 asks the script to scroll to "qv-pdf-page-3".
    for (int32_t n = 1; n <= pageCount; ++n) {
        w->startElement("div");
        w->writeAttribute("class", "qv-pdf-panel-content-item-thumbnail");
        w->writeAttributeFormat("id", "qv-pdf-panel-content-item-%d", n);
        w->writeAttributeFormat("data-page-number", "%d", n);
        w->startElement("button");
        w->writeAttributeFormat("onclick", "pdfViewer.scrollPDFToPreviewPageSelected('qv-pdf-page-%d')", n);
        char path[1024];
        // Page 7 is looked up as IMG_P00007.JPEG. The file is still in tempMedia at this point,
        // while the link written below names images/thumbnails, where finishHTMLSite moves it
        // later. The two places and the number format have to change together.
        std::snprintf(path, sizeof path, "%s/tempMedia/thumbnails/IMG_P%05d.JPEG", text(workFolder).c_str(), n);
        // A thumbnail that could not be drawn (its page said why) is left
        // out: the entry keeps its page number and its link.
        bool isFolder = false;
        if (qv_fileExistsW(path, &isFolder) && !isFolder) {
            w->startElement("div");
            w->writeAttribute("class", "thumbnail-image");
            w->startElement("img");
            char* uri = nullptr;
            if (options.htmlMergeResource >= kMergeSmallPictures) {
                int length = 0;
                uri = qv_dataURIForFile(path, &length, true);
            }
            if (uri) {
                w->writeAttribute("src", uri);
                // The data URI is a heap buffer owned by this method and is released once the
                // attribute is written.
                std::free(uri);
            } else {
                w->writeAttributeFormat("src", "images/thumbnails/IMG_P%05d.JPEG", n);
            }
            w->endElement(false);
            w->endElement(false);
        }
        w->startElement("div");
        w->writeAttribute("class", "thumbnails-info");
        w->startElement("p");
        w->writeTextFormat(false, "Page %d", n);
        w->endElement(true);
        w->endElement(false);
        w->endElement(false);
        w->endElement(false);
    }
    w->endElement(false);
    w->endElement(false);
}

// Has to run before finishHTMLSite, which removes the page files read here and moves or deletes
// the thumbnails that the navigation bar looks for. The method also closes the writer, so nothing
// can be added to index.html afterwards.
bool QVDocxDocument::writeHTMLIndexHead()
{
    if (!htmlWriter)
        return fail(this, "the index page was never opened in ", text(workFolder));
    QVAutoreleaseScope pool;
    const RURIR2IzodOptions& options = optionsOf(this);
    QVHTMLFileWriter* w = htmlWriter;
    const std::string title = documentTitle(outputPath);

    w->startElement("head");
    w->startElement("title");
    w->writeText(false, title.c_str(), false);
    w->endElement(true);
    w->startElement("meta");
    w->writeAttribute("http-equiv", "Content-Type");
    w->writeAttribute("content", "text/html; charset=utf-8");
    w->endElement(false);
    w->startElement("meta");
    w->writeAttribute("name", "viewport");
    w->writeAttribute("content", "width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=0");
    w->endElement(false);
    // The first entry spells out std::pair so that the type of the list can be deduced; the others
    // are converted to it.
    for (const auto& [name, content] : {std::pair{"Company", kCompany}, {"Generator", kGenerator}, {"Version", kVersion}}) {
        w->startElement("link");
        w->writeAttribute("name", name);
        w->writeAttribute("content", content);
        w->endElement(false);
    }
    w->writeComment("=== PDF Viewer CSS Styles ===");
    // With a merge mode the style sheet's text goes into the page. In mode 0 only a link is
    // written, and finishHTMLSite copies the file beside index.html. The script below follows the
    // same choice.
    if (options.htmlMergeResource != 0) {
        w->startElement("style");
        w->writeAttribute("type", "text/css");
        writeResourceLines(w, kStyleSheet);
        w->endElement(false);
    } else {
        w->startElement("link");
        w->writeAttribute("rel", "stylesheet");
        w->writeAttribute("href", kStyleSheet);
        w->endElement(false);
    }
    w->writeComment("=== PDF Page CSS style for printing, updated after page loading ===");
    w->startElement("style");
    w->writeAttribute("type", "text/css");
    w->writeAttribute("id", "qv-pdf-css-style-print");
    w->writeAttribute("media", "print");
    qv_htmlWriteLine(w, "@media print { @page { size: auto; margin: 0; } body { margin: 0; padding: 0; } }");
    w->endElement(false);
    // Applies to the text-flow layout only: on a narrow screen its columns become plain blocks,
    // one below the other.
    if (options.htmlLayoutMode != 0) {
        w->writeComment("=== Hide Elements on screens smaller than or equal to 576px ===");
        w->startElement("style");
        w->writeAttribute("type", "text/css");
        qv_htmlWriteLine(w, "@media (max-width: 576px){ .qv-pdf-viewer div.column { display: block; } }");
        w->endElement(false);
    }
    w->endElement(false);

    w->startElement("body");
    w->writeComment("=== PDF Viewer ===");
    w->startElement("div");
    w->writeAttribute("class", options.htmlLayoutMode == 0 ? "qv-pdf-viewer exact-page-layout"
                                                           : "qv-pdf-viewer text-flow-layout");
    w->writeAttribute("id", "qv-pdf-viewer");
    if (options.htmlNavigationBar != 0)
        w->writeAttribute("style", "padding-top: 42px;");
    writeHTMLNavigationBar();

    w->writeComment("=== PDF Content ===");
    w->startElement("div");
    w->writeAttribute("class", "qv-pdf-container");
    w->writeAttribute("id", "qv-pdf-container");
    w->startElement("div");
    w->writeAttribute("class", "qv-pdf-content");
    w->writeAttribute("id", "qv-pdf-content");
    // Both sizes get two decimals: 595.276 is written as 595.28.
    w->writeAttributeFormat("qv-pdf-page-width", "%0.2f", pageWidth);
    w->writeAttributeFormat("qv-pdf-page-height", "%0.2f", pageHeight);
    w->writeText(false, "", true);
    // Pages go in by position, whatever order the workers finished them in. The key is the plain
    // decimal number, "12" for page 12, and must match the one the page was registered under. A
    // page without a file, or with an empty one, is skipped without failing the site. Each page's
    // text is released before the next is read, so only one is held at a time.
    for (int32_t n = 1; n <= pageCount; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", n);
        const auto* path = dynamic_cast<const QVString*>(pageTempFiles->objectForCKey(key));
        const auto page = QVRef<QVString>::adopt(path && path->length > 0 ? path->stringWithContentsOfFile() : nullptr);
        if (page && page->length > 0)
            w->writeRaw(page->bytes);
    }
    // The page files end with an element.
    w->lastWasMarkup = true;
    w->endElement(false);
    w->endElement(false);

    w->writeComment("=== Import scripts ===");
    // The script comes after the pages, so their elements already exist when it runs.
    w->startElement("script");
    if (options.htmlMergeResource != 0) {
        writeResourceLines(w, kScript);
        w->endElement(false);
    } else {
        w->writeAttribute("src", kScript);
        w->endElement(true);
    }
    // Ends whatever is still open: the viewer element, the body and the elements opened before
    // this method was called.
    while (w->depth > 0 && !w->elementNames.empty())
        w->endElement(false);
    w->writeRaw("\n");
    // The result of closing decides whether the page counts as written whole, so the site must not
    // be delivered when this returns false.
    if (!w->close())
        return fail(this, "", qv_writeFailureText(w->path ? w->path->bytes : nullptr, w->closeError()));
    return true;
}

// Works in two stages: it first completes the site inside the work folder, then puts it at the
// output path in one go. A failed picture or viewer file does not stop the first stage, so the log
// names each one, but it does prevent the second.
bool QVDocxDocument::finishHTMLSite()
{
    QVAutoreleaseScope pool;
    const RURIR2IzodOptions& options = optionsOf(this);
    const int32_t merge = options.htmlMergeResource;
    const std::string folder = text(workFolder);
    const std::string images = folder + "/images";
    if (!qv_makeSureDirectoryExists(workFolder) || !qv_makeSureDirectoryExistsW(images.c_str()))
        return fail(this, "cannot make the site's folders in ", folder);

    // Pictures that are not inlined go into images/.
    bool complete = true;
    int32_t moved = 0;
    // A picture registered more than once is moved once. A second move would find its file gone
    // and wrongly mark the site as incomplete.
    std::set<std::string> seen;
    std::unique_lock<std::mutex> lock(mediaMutex);
    for (int32_t i = 0; imagePaths && i < imagePaths->count(); ++i) {
        const std::string path = text(dynamic_cast<const QVString*>(imagePaths->objectAtIndex(i)));
        if (path.empty() || !seen.insert(path).second)
            continue;
        bool inlined = merge >= kMergeAllPictures;
        // Mode 2 decides by file size, and a picture of exactly the limit still counts as inlined.
        // When the size cannot be read, the picture is treated as linked, so the move below is
        // tried and a failure gets reported.
        if (merge == kMergeSmallPictures) {
            struct stat status {};
            inlined = ::stat(path.c_str(), &status) == 0 && status.st_size <= kDataURIMaxFileSize;
        }
        if (inlined)
            continue;
        const size_t slash = path.rfind('/');
        // Only the file name is kept: "/w/a/pic.png" becomes "pic.png" in the images folder.
        const std::string target = images + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
        if (qv_moveFile(QVString::stringWithCString(path.c_str()), QVString::stringWithCString(target.c_str())))
            ++moved;
        else
            complete = fail(this, "cannot move a picture into the site: ", path);
    }
    // Released before the page files are removed: that step concerns the page table, which
    // pageMutex guards, and the two locks are never held together.
    lock.unlock();

    bool thumbnailsMoved = false;
    // Thumbnails are needed as files only when the bar links to them, in modes 0 and 1. In the
    // higher modes they stay in tempMedia and are deleted with it.
    if (options.htmlNavigationBar > 0 && merge < kMergeSmallPictures) {
        const std::string thumbnails = folder + "/tempMedia/thumbnails";
        // A missing thumbnail folder is no failure, since the bar leaves out the images it does
        // not find.
        if (qv_isDirectoryW(thumbnails.c_str())) {
            thumbnailsMoved = qv_moveFile(QVString::stringWithCString(thumbnails.c_str()),
                                          QVString::stringWithCString((images + "/thumbnails").c_str()));
            if (!thumbnailsMoved)
                complete = fail(this, "cannot move the thumbnails into ", images);
        }
    }
    // Nothing was moved in, so the site is delivered without an empty images folder.
    if (moved == 0 && !thumbnailsMoved)
        qv_removePathW(images.c_str());

    // The example page goes along in every mode. The style sheet and script are copied only in
    // mode 0, as the other modes have them inside index.html.
    std::vector<const char*> copies{kExample};
    if (merge == 0)
        copies.insert(copies.begin(), {kStyleSheet, kScript});
    for (const char* name : copies) {
        const QVString* source = qv_htmlResourcePath(name);
        if (!source || !qv_fileExists(source)) {
            // A program installed without its viewer files still delivers
            // the pages.
            qv_log("HTML site: the viewer file %s is missing", name);
            continue;
        }
        if (!qv_copyFileW(source->bytes, (folder + "/" + name).c_str()))
            complete = fail(this, "cannot copy the viewer file into the site: ", name);
    }

    // The page files and tempMedia go before delivery, or they would end up in the finished folder
    // or archive. The pages themselves are already part of index.html.
    removeRegisteredPageFiles();
    qv_removePathW((folder + "/tempMedia").c_str());
    // The first cause noted stays, so this general message does not replace the specific one from
    // the step that failed.
    if (!complete)
        return fail(this, "the site is incomplete; its files stay in ", folder);

    const std::string output = text(outputPath);
    std::string failure;
    const bool delivered = options.htmlPackage != 0 ? qv_zipWorkFolderOnto(workFolder, output, &failure)
                                                    : qv_replacePathWithFolder(workFolder, output, &failure);
    if (!delivered) {
        // Noted without going through fail, since qv_replacePathWithFolder has logged its cause
        // already.
        noteFailure(failure);
        return false;
    }
    // After zipping, the work folder is still there and has to go. In the other case the folder
    // itself has become the output, so there is nothing left to remove.
    if (options.htmlPackage != 0)
        qv_removePath(workFolder);
    return true;
}

// Puts the folder at the output path. A free path takes a single rename; an occupied one takes
// three steps: the earlier output moves aside, the folder moves in, the earlier output is deleted.
// After success the folder no longer exists under its old path. failure may be null; it is set
// only when the result is false.
bool qv_replacePathWithFolder(const QVString* folder, const std::string& output, std::string* failure)
{
    const auto failWith = [](std::string* out, const std::string& why) {
        qv_log("HTML site: %s", why.c_str());
        if (out)
            *out = why;
        return false;
    };
    QVAutoreleaseScope pool;
    const std::string source = text(folder);
    if (source.empty())
        return failWith(failure, "the site has no work folder");
    // The empty folder that holds the output's name gives way to the site in
    // one step (a rename replaces an empty folder), as nothing is there yet.
    if (std::rename(source.c_str(), output.c_str()) == 0) {
        // The rename moves only what is on disk. Files below the work folder that are still held
        // in memory must be carried over to the new path separately, or the site would lack them.
        if (!qv_moveHeldFilesBelow(source.c_str(), output.c_str()))
            return failWith(failure, "cannot move the site to " + output);
        return true;
    }
    // Saved at once, because later calls may overwrite errno.
    const int renameError = errno;
    qv_noteFailedWrite(renameError);
    // These four codes can mean that something already stands at the output path: a folder with
    // content, or a file. Other causes, such as a full disk, end here, before the earlier output
    // has been touched.
    if (renameError != EEXIST && renameError != ENOTEMPTY && renameError != ENOTDIR && renameError != EISDIR)
        return failWith(failure, "cannot move the site to " + output + ": " + std::strerror(renameError));
    QVString* target = QVString::stringWithCString(output.c_str());
    // An earlier output steps aside until the new one is in place, under a
    // name that fits beside it.
    std::string aside;
    bool movedAside = false;
    // Each attempt uses a fresh random name, so a name already taken only costs one try. After 16
    // failed moves the earlier output is still in its place.
    for (int attempt = 0; attempt < 16 && !movedAside; ++attempt) {
        // Eight characters and the closing zero, which the initialiser provides.
        char suffix[9] = "";
        qv_randomAlphanumericString(suffix, 8);
        aside = qv_pathWithSuffix(output, std::string(".old-") + suffix);
        movedAside = qv_moveFile(target, QVString::stringWithCString(aside.c_str()));
    }
    if (!movedAside)
        return failWith(failure, "cannot replace the earlier output " + output);
    if (!qv_moveFile(folder, target)) {
        // Read before the earlier output is moved back, since that move may change errno and hide
        // the real reason.
        const int moveError = errno;
        qv_noteFailedWrite(moveError);
        qv_moveFile(QVString::stringWithCString(aside.c_str()), target);
        return failWith(failure, "cannot move the site to " + output + ": " + std::strerror(moveError));
    }
    // The earlier output is deleted only now that the new one is in place. The result is not
    // checked, so a leftover under the aside name does not turn a delivered site into a failure.
    qv_removePathW(aside.c_str());
    return true;
}

} // namespace qv
