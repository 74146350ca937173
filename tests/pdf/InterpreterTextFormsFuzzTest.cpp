// A bounded mutation run over content streams that show text, draw inline
// images and images, and call forms (one of which draws itself) and
// annotation appearances: damaged strings, TJ arrays, inline-image data,
// dictionaries and form content must never crash or hang the scan; every
// page answers -3. Mutations hit both the page's content and a form's.
//
// Deterministic (fixed seed), bounded by a count and a time budget; the last
// input stays on disk in the scratch folder (its path is printed).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "RecordingDelegate.h"
#include "image/XPDFImageKitScannerExporter.h"

namespace {

// The font, form and image references are bare object numbers, so they hold only while the test
// adds its objects in the same order. Fm0 and Me both name object 3, and that form is given these
// same resources, so a form running "/Me Do" calls itself.
const char* const kResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> /F2 5 0 R >> "
    "/XObject << /Fm0 3 0 R /Im1 4 0 R /Me 3 0 R >> "
    "/Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >> "
    "/ExtGState << /G0 << /ca 0.5 >> >> >>";

// Inline-image data matches its header until mutated: 4 x 2 RGB pixels at 8 bits need 24 bytes,
// the letters a to x. The hex image has the letters EI inside its data, ahead of the real end
// marker.
const char* const kSeeds[] = {
    "BT /F1 12 Tf 10 20 Td (Hello) Tj [(W) -120 (orld) 30 (!)] TJ 14 TL T* (next) ' 2 1 (q) \" ET",
    "BT /F2 10 Tf 1 0 0 1 5 5 Tm <00410042> Tj [<0043> -500 <0044>] TJ 3 Tr 50 Tz 2 Tc 1 Tw 1 Ts (x) Tj ET",
    "q 20 0 0 20 10 10 cm BI /W 4 /H 2 /BPC 8 /CS /RGB ID\nabcdefghijklmnopqrstuvwx\nEI Q "
    "BI /W 8 /H 1 /IM true /D [1 0] ID\nA\nEI BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID\nffEI00>\nEI",
    "/G0 gs /Fm0 Do q 2 0 0 2 0 0 cm /Fm0 Do Q /Im1 Do /Me Do",
    "/Pattern cs /P0 scn BT /F1 9 Tf (pat) Tj ET BI /W 8 /H 1 /IM true ID\nA\nEI /Fm0 Do",
};

// Operators, inline-image keys, unbalanced delimiters and extreme numbers. /F9 has no entry in
// kResources, so selecting it exercises a failed font lookup.
const char* const kTokens[] = {
    "BT", "ET", "Tf", "Tj", "TJ", "'", "\"", "Td", "TD", "Tm", "T*", "Tc", "Tw", "Tz", "TL", "Tr", "Ts",
    "BI", "ID", "EI", "Do", "q", "Q", "cm", "gs", "sh", "/F1", "/F2", "/F9", "/Fm0", "/Me", "/Im1", "/W", "/H",
    "/BPC", "/CS", "/IM", "/D", "/F", "/AHx", "/A85", "/Fl", "/DCT", "/G", "/RGB", "/I", "[", "]", "(", ")", "<",
    ">", "<<", ">>", "1", "0", "-1", "8", "1e30", "-2147483649", "(text)", "<FEFF00410042>", "\n", "null", "true",
};

// Applies one to four random edits to a copy. Plain modulo on mt19937 gives the same values with
// every standard library, which the distribution classes do not promise.
std::string mutate(const std::string& input, std::mt19937& rng)
{
    std::string out = input;
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int step = 0; step < steps; ++step) {
        // The range includes the end, so an insert can append. Erasing at the end is valid and
        // removes nothing.
        const size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
        switch (rng() % 5) {
        case 0:
            if (!out.empty())
                out[rng() % out.size()] = static_cast<char>(rng() % 256);
            break;
        case 1:
            out.insert(at, std::string(" ") + kTokens[rng() % (sizeof(kTokens) / sizeof(kTokens[0]))] + " ");
            break;
        case 2:
            if (!out.empty())
                out.erase(at, rng() % 16);
            break;
        case 3:
            if (!out.empty()) {
                const size_t from = rng() % out.size();
                out.insert(at, out.substr(from, rng() % 40));
            }
            break;
        default:
            // Truncation may leave an empty string; the empty checks in the other cases keep a
            // later step from taking a modulo by zero.
            out.resize(at);
            break;
        }
    }
    return out;
}

// The length is taken from the data after mutation, so damage stays inside the content and the PDF
// around it remains well formed.
std::string stream(const std::string& dict, const std::string& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Each pass builds a one-page PDF around a mutated page and a form, scans it, and may feed the
// page back into the corpus for later mutation.
TEST(InterpreterTextFormsFuzz, MutatedTextImagesAndFormsNeverCrashTheScan)
{
    pdftest::ensureGlobalParams();
    scantest::ErrorLog quiet;
    pdftest::ScratchFolder folder;
    const std::string path = folder.file("fuzz.pdf");
    std::printf("fuzz input: %s\n", path.c_str());
    std::mt19937 rng(91213);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> corpus(std::begin(kSeeds), std::end(kSeeds));
    qv::XPDFImageKitScannerExporter kit;
    int runs = 0;
    for (; runs < 2000 && std::chrono::steady_clock::now() < deadline; ++runs) {
        std::string page = mutate(corpus[rng() % corpus.size()], rng);
        // The 5 is the number of entries in kSeeds. About half the passes use the fixed form,
        // which always recurses through /Me.
        std::string form = rng() % 2 ? mutate(kSeeds[rng() % 5], rng) : std::string("0 0 5 5 re f /Me Do");
        // Capping before a page can join the corpus stops growth from compounding over
        // generations.
        if (page.size() > 4096)
            page.resize(4096);
        if (form.size() > 4096)
            form.resize(4096);
        scantest::PdfWriter writer;
        writer.add(stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources " + std::string(kResources),
                          form));  // 3: a form that may draw itself
        writer.add(stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceGray /SMask 6 0 R",
                          "abcd"));  // 4
        // Identity-H reads two bytes per code, so <00410042> in the seeds is two characters, 0041
        // and 0042.
        writer.add("<< /Type /Font /Subtype /Type0 /BaseFont /Courier /Encoding /Identity-H "
                   "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Courier "
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 >>] >>");  // 5
        writer.add(stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceGray",
                          "wxyz"));  // 6
        writer.add(stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources " + std::string(kResources),
                          form));  // 7: an annotation appearance
        writer.addPage(page, kResources,
                       "/MediaBox [0 0 200 200] /Annots [<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] "
                       "/AP << /N 7 0 R >> >> << /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Border [0 0 1] >>]");
        // Written before the scan, so a crash leaves the input that caused it.
        ASSERT_TRUE(writer.write(path));
        auto doc = pdftest::openPdf(path);
        ASSERT_TRUE(doc);
        qv::QVAutoreleaseScope pool;
        scantest::RecordingDelegate delegate;
        std::atomic<bool> cancel{false};
        // Locals die in reverse order, so the scanner goes before the delegate and cancel flag it
        // points to.
        qv::XPDFScanner scanner(&delegate, qv::QVString::stringWithCString(folder.file("out").c_str()), &cancel);
        scanner.setImageExporter(&kit);
        const int status = scanner.scanPageAtIndex(doc->getPage(1), 0, false, true);
        ASSERT_EQ(status, qv::kXPDFScanDone) << page << "\n--- form ---\n" << form;
        // Pages that produced more than one event become new starting points. The five seeds stay,
        // so at most 59 are added. Later picks depend on the corpus size, so a change in scanner
        // events alters the inputs that follow.
        if (delegate.events.size() > 1 && corpus.size() < 64)
            corpus.push_back(page);
    }
    // Guards against a run cut short by the deadline: 20 seconds must cover at least 101 passes,
    // roughly 0.2 seconds each.
    EXPECT_GT(runs, 100);
}

} // namespace
