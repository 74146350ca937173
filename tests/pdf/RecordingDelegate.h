// A scanner delegate for tests: it records every callback with what the
// state said at that moment, so that a page's content can be listed and
// compared. Also: a small PDF writer whose catalog can carry extra entries,
// Poppler's error messages collected per test, and a one-call page scan.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <Object.h>
#include <Error.h>
#include <GfxState.h>
#include <PDFDoc.h>
#include <Page.h>

#include "PdfTestSupport.h"
#include "foundation/QVObject.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"
#include "pdf/XPDFScannerDelegate.h"
#include "pdf/XPDFXObject.h"

namespace scantest {

// One flat record serves all five kinds of callback, so fields that a kind does not set keep the
// defaults given here. A text event, for example, has hasPath false and image null.
struct Event {
    std::string kind;  // "text", "image", "path", "pattern", "shading"
    std::string text;
    float dx = 0, dy = 0;
    bool stroke = false, fill = false, eoFill = false;
    bool hasPath = false;
    qv::QVRect box{};
    int elementCount = 0;
    int fillMode = 0;
    int pathFillRule = 0;  // the state's current path's fillRule
    int clipPathCount = 0;
    float formFillOpacity = 1;
    double fillOpacity = 1, strokeOpacity = 1;
    double ctm[6] = {};
    // Stored as a bare pointer without a retain. It is there to compare addresses, that is, to
    // tell whether two events got the same picture object; the copied name, path, size and
    // transform below can be read at any later time.
    const qv::XPDFXObjectImage* image = nullptr;
    std::string imageName, imagePath;
    float imageWidth = 0, imageHeight = 0;
    qv::QVAffineTransform imageTransform{};
};

class RecordingDelegate : public qv::XPDFScannerDelegate {
public:
    std::vector<Event> events;
    // Called after each event is recorded (a test may cancel or throw here).
    std::function<void(const Event&)> onEvent;

    // One line per event, for listing a page and for readable failures.
    std::string listing() const
    {
        std::ostringstream out;
        for (const Event& e : events) {
            out << e.kind;
            if (e.kind == "text")
                out << " '" << e.text << "' " << e.dx << "," << e.dy;
            if (e.kind == "path" || e.kind == "pattern")
                out << (e.stroke ? " S" : "") << (e.fill ? " F" : "") << (e.eoFill ? " eo" : "") << " box "
                    << e.box.origin.x << "," << e.box.origin.y << " " << e.box.size.width << "x"
                    << e.box.size.height << " clips " << e.clipPathCount;
            if (e.kind == "image")
                out << " " << e.imageName << " " << e.imageWidth << "x" << e.imageHeight;
            out << "\n";
        }
        return out.str();
    }
    size_t count(const std::string& kind) const
    {
        size_t n = 0;
        for (const Event& e : events)
            n += e.kind == kind;
        return n;
    }

    void didScanText(qv::XPDFScanner*, qv::GfxStateExtension* state, qv::QVString* text, float dx,
                     float dy) override
    {
        Event e = base("text", state);
        // The length is passed along with the bytes, so a zero byte inside the text would not cut
        // it short. A null text is recorded as an empty string.
        e.text = text && text->bytes ? std::string(text->bytes, text->length) : std::string();
        e.dx = dx;
        e.dy = dy;
        record(e);
    }
    void didScanImage(qv::XPDFScanner*, qv::GfxStateExtension* state, qv::XPDFXObjectImage* image) override
    {
        Event e = base("image", state);
        e.image = image;
        // The image is read without a check, so it must not be null here, unlike the state and the
        // path, which may be.
        e.imageName = image->name;
        e.imagePath = image->imagePath && image->imagePath->bytes ? image->imagePath->bytes : "";
        e.imageWidth = image->width;
        e.imageHeight = image->height;
        e.imageTransform = image->transform;
        record(e);
    }
    void didScanPath(qv::XPDFScanner*, qv::GfxStateExtension* state, qv::QVPath* path, bool stroke, bool fill,
                     bool eoFill) override
    {
        Event e = base("path", state);
        setPath(e, path, stroke, fill, eoFill);
        record(e);
    }
    void didScanPathPattern(qv::XPDFScanner*, qv::GfxStateExtension* state, qv::QVPath* path, bool stroke,
                            bool fill, bool eoFill) override
    {
        Event e = base("pattern", state);
        setPath(e, path, stroke, fill, eoFill);
        record(e);
    }
    bool didScanShadingFill(qv::XPDFScanner*, qv::GfxStateExtension* state, GfxShading*) override
    {
        // Only the snapshot from base() is kept; the shading itself is not looked at, so two
        // shadings under the same state give equal events.
        record(base("shading", state));
        return true;
    }

private:
    // Takes the values out of the state during the callback, because the state goes on changing as
    // the page is drawn. With a null state the event keeps its defaults: opacities of 1 and a
    // matrix of six zeros.
    static Event base(const char* kind, qv::GfxStateExtension* state)
    {
        Event e;
        e.kind = kind;
        if (state) {
            e.pathFillRule = state->path()->fillRule;
            e.clipPathCount = state->clipPathCount();
            e.formFillOpacity = state->formFillOpacity;
            e.fillOpacity = state->state()->getFillOpacity();
            e.strokeOpacity = state->state()->getStrokeOpacity();
            // The six numbers are copied, so a later concatCTM on the state leaves recorded events
            // as they were.
            for (int i = 0; i < 6; ++i)
                e.ctm[i] = state->state()->getCTM()[i];
        }
        return e;
    }
    static void setPath(Event& e, qv::QVPath* path, bool stroke, bool fill, bool eoFill)
    {
        e.stroke = stroke;
        e.fill = fill;
        e.eoFill = eoFill;
        // This tells a null path from an empty one, since elementCount is 0 for both.
        e.hasPath = path != nullptr;
        if (path) {
            e.box = path->boundingBox();
            e.elementCount = path->count;
            e.fillMode = path->fillMode;
        }
    }
    void record(const Event& e)
    {
        // The event is stored before onEvent runs, so a callback that throws still leaves its own
        // event in the list. The callback gets a reference into the vector, which ends if the
        // callback adds to or clears events.
        events.push_back(e);
        if (onEvent)
            onEvent(events.back());
    }
};

// Poppler's error messages while an ErrorLog lives (one at a time).
class ErrorLog {
public:
    // All logs share one static list and Poppler has one callback. A second log made while the
    // first lives would empty the first one's messages, and whichever ends first would stop
    // collecting for both.
    ErrorLog()
    {
        messages().clear();
        setErrorCallback(&ErrorLog::collect);
    }
    ~ErrorLog() { setErrorCallback(nullptr); }
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    const std::vector<std::string>& all() const { return messages(); }
    // Compares whole messages, so a part of a message does not match; use joined() to search for a
    // fragment.
    bool contains(const std::string& text) const
    {
        for (const std::string& message : messages())
            if (message == text)
                return true;
        return false;
    }
    std::string joined() const
    {
        std::string text;
        for (const std::string& message : messages())
            text += message + "\n";
        return text;
    }

private:
    // The list is static because collect() is handed to Poppler as a plain function pointer and
    // has no object to write to.
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> list;
        return list;
    }
    static void collect(ErrorCategory, Goffset, const char* message) { messages().push_back(message); }
};

// A PDF written object by object; its catalog can carry extra entries.
using PdfWriter = pdftest::MiniPdf;

// Scans page `pageNumber` (1-based) of the file with a recording delegate.
struct ScanRun {
    // Holds what must outlive the scan: the caller sets delegate.onEvent or cancel before
    // scanFile, and reads the status and events after it.
    int status = 0;
    RecordingDelegate delegate;
    std::unique_ptr<PDFDoc> doc;
    std::atomic<bool> cancel{false};
};

// Leaves the result in run.status and returns it too. The value -100 is this helper's own and
// means that the file did not open, in which case no scanner was made and no event recorded.
inline int scanFile(ScanRun& run, const std::string& path, const std::string& outputFolder, int pageNumber = 1,
                    bool skipGraphics = false, qv::XPDFScannerImageExporter* exporter = nullptr)
{
    run.doc = pdftest::openPdf(path);
    if (!run.doc)
        return run.status = -100;
    // The scope comes before the folder string and the scanner, so it ends last, after the scanner
    // that was given the folder.
    qv::QVAutoreleaseScope pool;
    qv::QVString* folder = qv::QVString::stringWithCString(outputFolder.c_str());
    qv::XPDFScanner scanner(&run.delegate, folder, &run.cancel);
    scanner.setImageExporter(exporter);
    // Poppler counts pages from 1 and the scanner's index from 0: pageNumber 1 asks for getPage(1)
    // with index 0.
    run.status = scanner.scanPageAtIndex(run.doc->getPage(pageNumber), pageNumber - 1, skipGraphics, false);
    return run.status;
}

} // namespace scantest
