// libFuzzer target: the input is one page's content stream, scanned with the
// interpreter and the scanner over a page whose resources give the content
// fonts, graphics states, colour spaces, patterns and optional content to
// find. Built and run for a bounded time by InterpreterLibFuzzerTest.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <Object.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>

#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "pdf/XPDFScanner.h"
#include "pdf/XPDFScannerDelegate.h"

namespace {

// Turns arbitrary bytes into a small PDF held in memory and scans its single page, once per input.
// makePdf puts the bytes into two objects, the page's contents and a form, and both draw with the
// resource dictionary below, whose references such as 7 0 R rely on the order of makePdf's list.
// LLVMFuzzerTestOneInput parses the result and traps when the scan ends in any status but done.
const char* const kResources =
    "<< /ExtGState << /G0 << /ca 0.5 /CA 0.2 /LW 3 /D [[2 1] 0] /BM /Multiply /TR /Identity "
    "/SMask << /S /Alpha /G 4 0 R >> >> >> "
    "/ColorSpace << /CS0 [/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] "
    "/CS2 [/Pattern /DeviceRGB] >> "
    "/Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >> "
    "/Properties << /OC0 5 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
    "/XObject << /Fm0 7 0 R /Im1 8 0 R >> >>";

std::string makePdf(const uint8_t* data, size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);
    // An entry's object number is its position plus one, so /Root 1 0 R is the first string and
    // /Fm0 7 0 R the seventh. Inserting an entry before others means renumbering the references
    // here and in kResources.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources ") + kResources +
            " /Contents 6 0 R >>",
        "<< /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> /Length 0 >>\nstream\n\nendstream",
        "<< /Type /OCG /Name (L) >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        // 7: a form that runs the same content and may draw itself (/Fm0 Do)
        std::string("<< /Subtype /Form /BBox [0 0 100 100] /Resources ") + kResources + " /Length " +
            std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 4 >>\n"
        "stream\nabcd\nendstream",  // 8
    };
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at the start of its "N 0 obj"
        // line, as the cross-reference table needs.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // A cross-reference entry is exactly 20 bytes: ten digits, a space, five digits, a space,
        // the n, a space and the newline.
        std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

class NullDelegate : public qv::XPDFScannerDelegate {};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::string pdf = makePdf(data, size);
    // MemStream reads the bytes of pdf in place, so pdf is declared before doc and outlives it.
    // The document takes over the stream, so nothing deletes it here.
    auto* stream = new MemStream(pdf.data(), 0, static_cast<Goffset>(pdf.size()), Object(objNull));
    PDFDoc doc(stream);
    if (!doc.isOk())
        return 0;
    qv::QVAutoreleaseScope pool;
    static const char* const folder = std::getenv("FUZZ_OUTPUT_FOLDER");
    qv::QVString* output = qv::QVString::stringWithCString(folder ? folder : "/tmp/paperlane-content-fuzz");
    NullDelegate delegate;
    std::atomic<bool> cancel{false};
    qv::XPDFScanner scanner(&delegate, output, &cancel);
    const int status = scanner.scanPageAtIndex(doc.getPage(1), 0, false, true);
    // Nothing sets cancel here, so a cancelled scan cannot explain another status. The trap makes
    // libFuzzer report the input as a crash.
    if (status != qv::kXPDFScanDone)
        __builtin_trap();  // a page scan must end normally
    return 0;
}
