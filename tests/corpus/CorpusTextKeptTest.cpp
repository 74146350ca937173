// No format loses text the PDF shows: every PDF of the shared corpus (of
// the hostile set, the two whose text went missing) is scanned for the characters its pages show, and
// converted by paperlane-cli to .txt, .docx, .xlsx, .csv, .pptx and .html
// (one call per format for all files). Each output must hold the scanner's
// characters, counted with their number, within a small allowance for what
// the layout may merge or split (ligatures, doubled letters at an edge).
//
// A character the page shows: one the scanner delivers whose glyph has its
// centre on the page (the crop box), lies inside its clips and is not
// white text before anything else is painted (the Word road's rules for
// what a reader cannot see); print of any size counts. Text painted
// invisibly (a scan's searchable layer) is expected in the text outputs
// (.txt, .docx, .xlsx, .csv) and not in the slides or the web page. Excel
// and CSV keep upright text only, and Excel writes numbers as values: the
// workbook is compared by its letters alone. A file a format fails to
// convert is left out of that format (failures have a test of their own).
//
// Skipped without the corpus folder; a run takes minutes, so it carries the
// corpus label with the other corpus tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Error.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <PDFDoc.h>
#include <Page.h>

#include "../pdf/PdfTestSupport.h"
#include "CorpusFiles.h"
#include "convert/QVExporterShared.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "foundation/QVTextBoxGeometry.h"
#include "image/XPDFClipVisibility.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"
#include "pdf/XPDFScannerDelegate.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using Counts = std::map<char32_t, int>;

// The rules of the Word road for what a reader cannot see.
constexpr int kWhite = 245;                  // each 8-bit component above this
// Glyphs of one character within this many points of each other, and
// within half the glyph's advance (the next of two equal small letters
// stands a whole advance on), are one glyph drawn twice (bold by
// overprinting).
constexpr float kSamePlace = 1.0f;
constexpr float kSamePlaceAdvanceShare = 0.5f;
// What a format may lose: this share of the characters, and at least this
// many (a few glyphs at the page's edge, merged ligatures).
constexpr double kAllowedShare = 0.03;
constexpr int kAllowedCount = 3;

std::u32string decodeUTF8(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + length > text.size())
            length = 1;
        char32_t cp = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(length);
    }
    return out;
}

bool isBlank(char32_t c)
{
    return c <= 0x20 || c == 0xA0 || c == 0xAD || c == 0xFEFF || (c >= 0x2000 && c <= 0x200F) || c == 0x3000;
}

bool isLetter(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

void count(const std::string& text, Counts& counts, bool lettersOnly = false)
{
    for (char32_t c : decodeUTF8(text))
        if (!isBlank(c) && (!lettersOnly || isLetter(c)))
            ++counts[c];
}

void appendUTF8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// XML and HTML character references. (No std::regex here or below: its
// matcher recurses once per character and overflows the stack on a long
// text.)
std::string unescape(const std::string& text)
{
    static const std::map<std::string, char32_t> named{{"amp", '&'},  {"lt", '<'},     {"gt", '>'},   {"quot", '"'},
                                                       {"apos", '\''}, {"nbsp", 0xA0}, {"shy", 0xAD}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (end == std::string::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        const std::string name = text.substr(i + 1, end - i - 1);
        char32_t cp = 0;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                                      std::string::npos) {
                out += text[i];
                continue;
            }
            cp = static_cast<char32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
        } else if (const auto found = named.find(name); found != named.end()) {
            cp = found->second;
        } else {
            out += text[i];
            continue;
        }
        appendUTF8(cp, out);
        i = end;
    }
    return out;
}

// The contents of every element `name` (its start tag `<name>` or
// `<name ...>`, not an empty one), blank-separated.
std::string elementTexts(const std::string& xml, const std::string& name)
{
    std::string joined;
    const std::string open = "<" + name;
    const std::string close = "</" + name + ">";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t after = at + open.size();
        if (after >= xml.size() || (xml[after] != '>' && xml[after] != ' '))
            continue;
        const size_t tagEnd = xml.find('>', after);
        if (tagEnd == std::string::npos || xml[tagEnd - 1] == '/')
            continue;
        const size_t end = xml.find(close, tagEnd);
        if (end == std::string::npos)
            break;
        joined += xml.substr(tagEnd + 1, end - tagEnd - 1) + " ";
    }
    return joined;
}

// The values of attribute `attribute` of every element `name`.
std::string attributeValues(const std::string& xml, const std::string& name, const std::string& attribute)
{
    std::string joined;
    const std::string open = "<" + name + " ";
    const std::string key = " " + attribute + "=\"";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t tagEnd = xml.find('>', at);
        const size_t value = xml.find(key, at);
        if (value == std::string::npos || value > tagEnd)
            continue;
        const size_t start = value + key.size();
        const size_t end = xml.find('"', start);
        if (end != std::string::npos)
            joined += xml.substr(start, end - start) + " ";
    }
    return joined;
}

// A web page's text: its tags blanks, and the script, style and title
// elements left out.
std::string pageText(const std::string& html)
{
    std::string out;
    for (size_t i = 0; i < html.size();) {
        if (html[i] != '<') {
            out += html[i++];
            continue;
        }
        const size_t tagEnd = html.find('>', i);
        if (tagEnd == std::string::npos)
            break;
        size_t next = tagEnd + 1;
        for (const char* skipped : {"script", "style", "title"}) {
            const std::string open = std::string("<") + skipped;
            if (html.compare(i, open.size(), open) == 0 &&
                (html[i + open.size()] == '>' || html[i + open.size()] == ' ')) {
                const size_t end = html.find(std::string("</") + skipped + ">", tagEnd);
                next = end == std::string::npos ? html.size() : html.find('>', end) + 1;
            }
        }
        out += ' ';
        i = next;
    }
    return out;
}

// What a file's pages show, counted for each kind of output.
struct Shown {
    Counts seen;        // text a reader sees
    Counts hidden;      // text painted invisibly
    Counts seenUpright; // seen and upright (Excel, CSV)
    Counts hiddenUpright;
};

// Collects the characters of one page that it shows.
class ShownText : public qv::XPDFScannerDelegate {
public:
    ShownText(::Page* page, XRef* xref, Shown& shown) : m_xref(xref), m_shown(shown)
    {
        const int rotation = (page->getRotate() % 360 + 360) % 360;
        const qv::QVRect box = qv::qv_pageBoxRect(page, qv::QVPageBoxCrop, rotation);
        const bool quarter = rotation == 90 || rotation == 270;
        m_width = box.size.width;
        m_height = box.size.height;
        m_pageTransform = qv::QVAffineTransformConcat(
            qv::QVAffineTransformMakeTranslation(-(quarter ? box.origin.y : box.origin.x),
                                                 -(quarter ? box.origin.x : box.origin.y)),
            qv::qv_pageTransformForRotation(m_width, m_height, rotation));
        m_clips = std::make_unique<qv::XPDFClipVisibility>(m_width, m_height, m_pageTransform);
    }

    void didScanText(qv::XPDFScanner* scanner, qv::GfxStateExtension* state, qv::QVString* text, float dx,
                     float dy) override
    {
        ::GfxState* gfx = state->state();
        ::GfxFont* font = gfx->getFont().get();
        if (!text || !font)
            return;
        const bool hidden = qv::qv_textIsInvisible(gfx);
        if (!hidden && !m_painted && gfx->getFillColorSpace()) {
            GfxRGB rgb{};
            gfx->getFillColorSpace()->getRGB(gfx->getFillColor(), &rgb);
            auto byte = [](GfxColorComp c) { return static_cast<int>((static_cast<int64_t>(c) * 255 + 0x8000) >> 16); };
            if (byte(rgb.r) > kWhite && byte(rgb.g) > kWhite && byte(rgb.b) > kWhite)
                return;
        }
        const float size = qv::qv_textEmSize(gfx, &scanner->fontExtensionTable()->extensionFor(*font, m_xref));
        const qv::QVAffineTransform start = qv::qv_textDisplayTransform(gfx, m_pageTransform, 0, 0);
        const qv::QVAffineTransform end = qv::qv_textDisplayTransform(gfx, m_pageTransform, dx, dy);
        qv::QVTextBoxGeometry g{};
        qv::qv_textBoxCorners(&g, start, size, static_cast<float>(font->getAscent()),
                              static_cast<float>(font->getDescent()));
        // The middle of the glyph: halfway along its advance, halfway up.
        const qv::QVPoint up{0.5f * (g.ascentPoint.x + g.descentPoint.x) - g.baseline[0],
                             0.5f * (g.ascentPoint.y + g.descentPoint.y) - g.baseline[2]};
        const qv::QVPoint middle{0.5f * (start.tx + end.tx) + up.x, 0.5f * (start.ty + end.ty) + up.y};
        if (!(middle.x >= 0 && middle.x <= m_width && middle.y >= 0 && middle.y <= m_height))
            return;
        if (state->clipPathCount() > 0 && !m_clips->isContentVisible(*state, g.frame))
            return;
        const std::string bytes(text->bytes, static_cast<size_t>(text->length));
        // A glyph drawn again over itself is one glyph.
        const float advance = std::hypot(end.tx - start.tx, end.ty - start.ty);
        for (const Placed& placed : m_placed) {
            const float apart = std::fabs(placed.x - middle.x);
            if (placed.text == bytes && apart < kSamePlace &&
                apart <= kSamePlaceAdvanceShare * std::max(advance, placed.advance) &&
                std::fabs(placed.y - middle.y) < kSamePlace)
                return;
        }
        m_placed.push_back({bytes, middle.x, middle.y, advance});
        const bool upright = !g.mirrored && (g.angle < 5.0f || g.angle > 355.0f);
        count(bytes, hidden ? m_shown.hidden : m_shown.seen);
        if (upright)
            count(bytes, hidden ? m_shown.hiddenUpright : m_shown.seenUpright);
    }
    void didScanImage(qv::XPDFScanner*, qv::GfxStateExtension*, qv::XPDFXObjectImage*) override { m_painted = true; }
    void didScanPath(qv::XPDFScanner*, qv::GfxStateExtension*, qv::QVPath*, bool, bool, bool) override
    {
        m_painted = true;
    }
    void didScanPathPattern(qv::XPDFScanner*, qv::GfxStateExtension*, qv::QVPath*, bool, bool, bool) override
    {
        m_painted = true;
    }
    bool didScanShadingFill(qv::XPDFScanner*, qv::GfxStateExtension*, GfxShading*) override
    {
        m_painted = true;
        return false;
    }

private:
    struct Placed {
        std::string text;
        float x, y;
        float advance;
    };
    XRef* m_xref;
    Shown& m_shown;
    float m_width = 0, m_height = 0;
    qv::QVAffineTransform m_pageTransform{};
    std::unique_ptr<qv::XPDFClipVisibility> m_clips;
    std::vector<Placed> m_placed;
    bool m_painted = false;
};

Shown scanFile(const std::string& path, const std::string& work)
{
    Shown shown;
    auto doc = corpustest::openDocument(path);
    if (!doc->isOk())
        return shown;
    for (int number = 1; number <= doc->getNumPages(); ++number) {
        ::Page* page = doc->getPage(number);
        if (!page || !page->isOk())
            continue;
        qv::QVAutoreleaseScope pool;
        ShownText delegate(page, doc->getXRef(), shown);
        std::atomic<bool> cancel{false};
        qv::XPDFScanner scanner(&delegate, qv::QVString::stringWithCString(work.c_str()), &cancel);
        // Graphics are told of (white text after them shows) but no picture
        // is made.
        scanner.scanPageAtIndex(page, number - 1, true, true);
    }
    return shown;
}

std::string unzipped(const std::string& package, const std::string& pattern)
{
    return qvtest::runAndRead("unzip -p " + qvtest::quoted(package) + " " + qvtest::quoted(pattern) +
                              " 2>/dev/null");
}

// The text of an output, or nullopt when the format made none.
std::optional<std::string> outputText(const std::string& folder, const std::string& stem, const std::string& format)
{
    const std::string base = folder + "/" + stem + "." + format;
    std::error_code ec;
    if (!fs::exists(base, ec))
        return std::nullopt;
    if (format == "txt")
        return qvtest::readFile(base);
    if (format == "docx") {
        const std::string xml = unzipped(base, "word/document.xml");
        return unescape(elementTexts(xml, "w:t") + attributeValues(xml, "v:textpath", "string"));
    }
    if (format == "xlsx") {
        const std::string strings = unzipped(base, "xl/sharedStrings.xml") + unzipped(base, "xl/worksheets/*.xml");
        return unescape(elementTexts(strings, "t"));
    }
    if (format == "csv")
        return qvtest::runAndRead("cat " + qvtest::quoted(base) + "/*.csv 2>/dev/null | iconv -f UTF-16 -t UTF-8");
    if (format == "pptx")
        return unescape(elementTexts(unzipped(base, "ppt/slides/slide*.xml"), "a:t"));
    // The web page: the pages' text without the viewer's own.
    return unescape(pageText(qvtest::readFile(base + "/index.html")));
}

// The characters of `wanted` missing from `have`, counted.
int missing(const Counts& wanted, const Counts& have, std::string* sample)
{
    int lost = 0;
    for (const auto& [c, n] : wanted) {
        const auto found = have.find(c);
        const int shortBy = n - (found == have.end() ? 0 : found->second);
        if (shortBy > 0) {
            lost += shortBy;
            if (sample->size() < 80) {
                appendUTF8(c, *sample);
                *sample += 'x';
                *sample += std::to_string(shortBy);
                *sample += ' ';
            }
        }
    }
    return lost;
}

int total(const Counts& counts)
{
    int n = 0;
    for (const auto& entry : counts)
        n += entry.second;
    return n;
}

Counts merged(const Counts& a, const Counts& b)
{
    Counts sum = a;
    for (const auto& [c, n] : b)
        sum[c] += n;
    return sum;
}

Counts lettersOf(const Counts& counts)
{
    Counts letters;
    for (const auto& [c, n] : counts)
        if (isLetter(c))
            letters[c] = n;
    return letters;
}

// Losses not mended yet, by file stem and format, with what is lost: each
// is an open fault, checked again once it is mended (the test then fails
// until the entry goes).
struct KnownLoss {
    const char* stem;
    const char* format;
    const char* what;
};
// None is open now; an entry goes here when a loss is found and not yet
// mended.
const std::vector<KnownLoss> kKnownLosses = {};

const KnownLoss* knownLoss(const std::string& stem, const std::string& format)
{
    for (const KnownLoss& loss : kKnownLosses)
        if (stem == loss.stem && format == loss.format)
            return &loss;
    return nullptr;
}

TEST(CorpusTextKept, EveryFormatKeepsTheTextThePagesShow)
{
    const fs::path corpus = PAPERLANE_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus folder at " << corpus;
    std::vector<std::string> files = corpustest::pdfsUnder(corpus);
    // Of the hostile files, those whose text went missing; the others are
    // damaged or bombs whose limits the runner sets, not this scan.
    for (const char* hostile : {"issue14627.pdf", "endchar.pdf"})
        if (fs::exists(corpus / "hostile" / hostile))
            files.push_back((corpus / "hostile" / hostile).string());
    ASSERT_FALSE(files.empty());

    pdftest::ensureGlobalParams();
    setErrorCallback(&corpustest::ignoreError);
    qvtest::ScratchFolder scratch("paperlane-corpus-text");
    std::map<std::string, Shown> shown;
    for (const std::string& file : files)
        shown[file] = scanFile(file, scratch.file("scan"));
    setErrorCallback(nullptr);

    std::string arguments;
    for (const std::string& file : files) {
        arguments += ' ';
        arguments += qvtest::quoted(file);
    }
    const std::string cli = std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli";
    int checked = 0;
    for (const std::string format : {"txt", "docx", "xlsx", "csv", "pptx", "html"}) {
        const std::string out = scratch.file(format);
        qvtest::runCommand("HOME=" + qvtest::quoted(scratch.path()) + " XDG_DATA_HOME=" +
                           qvtest::quoted(scratch.file("data")) + " timeout 1200 " + qvtest::quoted(cli) +
                           " -t 4 --password " + corpustest::kCorpusPassword + " -f " + format + " -o " +
                           qvtest::quoted(out) + arguments + " > /dev/null 2>&1");
        const bool textFormat = format != "pptx" && format != "html";
        const bool sheet = format == "xlsx" || format == "csv";
        for (const std::string& file : files) {
            const std::optional<std::string> text = outputText(out, fs::path(file).stem().string(), format);
            if (!text)
                continue;
            const Shown& s = shown[file];
            Counts wanted = sheet ? s.seenUpright : s.seen;
            if (textFormat)
                wanted = merged(wanted, sheet ? s.hiddenUpright : s.hidden);
            Counts have;
            count(*text, have, format == "xlsx");
            if (format == "xlsx")
                wanted = lettersOf(wanted);
            std::string sample;
            const int lost = missing(wanted, have, &sample);
            const int allowed = std::max(kAllowedCount, static_cast<int>(kAllowedShare * total(wanted)));
            const std::string stem = fs::path(file).stem().string();
            if (const KnownLoss* known = knownLoss(stem, format)) {
                EXPECT_GT(lost, allowed) << format << " " << file << " no longer loses " << known->what
                                         << ": take it off the known losses";
                continue;
            }
            EXPECT_LE(lost, allowed) << format << " " << file << ": " << lost << " of " << total(wanted)
                                     << " characters the pages show are missing (" << sample << ")";
            ++checked;
        }
    }
    std::printf("compared %d outputs of %zu files\n", checked, files.size());
    EXPECT_GT(checked, 0);
}

} // namespace
