#include "layout/html/QVDocxHTMLStyles.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVMarkupText.h"
#include "layout/runs/QVDocxSharedContext.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

// Run text sizes the flowing layout keeps to (points).
constexpr float kFlowMinFontSize = 8.0f;
constexpr float kFlowMaxFontSize = 32.0f;
// A raised or lowered run is at least this large before CSS makes it
// smaller (points).
constexpr float kMinScriptFontSize = 8.0f;
// Colours whose every component is this close to 255 are darkened in the
// flowing layout (white text would vanish on the page colour).
constexpr int32_t kNearWhite = 32;
constexpr float kNearWhiteDarkening = 0.75f;
// Colours closer than this on every component count as the same.
constexpr int32_t kSameColour = 5;
// Share of the character spacing a letter spacing keeps.
constexpr float kLetterSpacingShare = 0.98f;
// The largest paragraph margin of the flowing layout (points).
constexpr float kFlowMaxParagraphMargin = 2.4f;
// The deepest hanging indent the flowing layout writes (points); a first
// line further out than kHangingIndent stands alone.
constexpr float kFlowMinIndent = -20.0f;
constexpr float kHangingIndent = -5.0f;

double rem(double points)
{
    return qv_pointsToRem(points);
}

bool nearlyEqual(const QVDocxColor& a, const QVDocxColor& b)
{
    return std::abs(a.red - b.red) < kSameColour && std::abs(a.green - b.green) < kSameColour &&
           std::abs(a.blue - b.blue) < kSameColour && std::abs(a.alpha - b.alpha) < kSameColour;
}

QVDocxColor flowColour(QVDocxColor c, int32_t layout)
{
    if (layout != QVHTMLLayoutTextFlow)
        return c;
    const auto near = [](int32_t v) { return std::abs(v - 255) < kNearWhite; };
    if (near(c.red) && near(c.green) && near(c.blue) && near(c.alpha)) {
        c.red = static_cast<int32_t>(static_cast<float>(c.red) * kNearWhiteDarkening);
        c.green = static_cast<int32_t>(static_cast<float>(c.green) * kNearWhiteDarkening);
        c.blue = static_cast<int32_t>(static_cast<float>(c.blue) * kNearWhiteDarkening);
    }
    return c;
}

int32_t layoutOf(const RURIR2IzodOptions* options)
{
    return options ? options->htmlLayoutMode : QVHTMLLayoutExactPage;
}

} // namespace

const RURIR2IzodOptions* qv_htmlOptions()
{
    static const RURIR2IzodOptions defaults;
    const QVPDFOptions* options = QVDocxSharedContext::sharedContext()->options;
    return options && options->wordOptions ? options->wordOptions : &defaults;
}

void qv_cssAppend(std::string& css, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    css += qv_formatMarkupText(format, args);
    va_end(args);
}

float qv_htmlTextWidth(const QVDocxSectionProperties& s)
{
    return s.pageWidth > kHTMLMinPageWidth ? s.pageWidth - s.marginLeft - s.marginRight : kHTMLDefaultTextWidth;
}

std::string qv_cssFontFamily(const char* name)
{
    std::string family;
    for (const char* p = name ? name : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || std::strchr("'\"\\;{}<>", c))
            continue;
        family += static_cast<char>(c);
    }
    return family;
}

std::string qv_cssFontFamilies(const char* name, const QVDocxRunProperties& r)
{
    const char* generic = r.fixedPitch ? "monospace" : r.serif ? "serif" : "sans-serif";
    std::string families = "'";
    families += qv_cssFontFamily(name);
    families += "', ";
    families += generic;
    return families;
}

void runStyleCSS(const RURIR2IzodOptions* options, std::string& css, QVDocxRunProperties r,
                 const QVDocxParagraphProperties* base)
{
    const int32_t layout = layoutOf(options);
    const QVDocxRunProperties* m = base ? &base->markRunProperties : nullptr;

    char name[QVDocxRunProperties::kFontNameBytes * 8];
    qv_docxRunFontName(r, name, sizeof name);
    if (!m || std::strcmp(r.fontNames[0], m->fontNames[0]) != 0)
        qv_cssAppend(css, "font-family: %s;", qv_cssFontFamilies(name, r).c_str());

    float size = r.size;
    if (r.vertAlign > kQVDocxBaseline)
        size = std::max(kMinScriptFontSize, size);
    if (layout == QVHTMLLayoutTextFlow)
        size = std::min(kFlowMaxFontSize, std::max(kFlowMinFontSize, size));
    if (!m || size != m->size)
        qv_cssAppend(css, "font-size: %0.3f%s;", rem(size), "rem");

    const QVDocxColor colour = flowColour(r.color, layout);
    if (!m || !nearlyEqual(colour, flowColour(m->color, layout)))
        qv_cssAppend(css, "color: #%02X%02X%02X;", colour.red & 0xFF, colour.green & 0xFF, colour.blue & 0xFF);

    if (!m) {
        if (r.bold)
            css += "font-weight: bold;";
        if (r.italic)
            css += "font-style: italic;";
    } else {
        if (r.bold != m->bold)
            css += r.bold ? "font-weight: bold;" : "font-weight: normal;";
        if (r.italic != m->italic)
            css += r.italic ? "font-style: italic;" : "font-style: normal;";
    }

    // Hidden text keeps its place on an exact page and none in the flow.
    if (r.hidden)
        css += layout == QVHTMLLayoutTextFlow ? "display: none;" : "visibility: hidden;";

    // Strike-through and underline go into one declaration: a second
    // text-decoration would replace the first. Each run states its own: a
    // paragraph's decoration is drawn under all of its text, and a run's
    // "none" cannot take it away.
    std::string decoration;
    if (r.strike > 0)
        decoration += "line-through ";
    if (r.underline > 0)
        decoration += "underline ";
    if (!decoration.empty()) {
        decoration.pop_back();
        qv_cssAppend(css, "text-decoration: %s;", decoration.c_str());
    }

    const QVDocxColor& h = r.highlightColor;
    const char* highlightName = qv_wmlHighlightName(h.red, h.green, h.blue, h.alpha);
    const auto writeHighlight = [&] {
        if (highlightName && highlightName[0])
            qv_cssAppend(css, "background-color: %s;", highlightName);
        else
            qv_cssAppend(css, "background-color: #%02X%02X%02X;", h.red & 0xFF, h.green & 0xFF, h.blue & 0xFF);
    };
    if (!m) {
        if (r.highlighted)
            writeHighlight();
        return;
    }
    if (r.highlighted && (!m->highlighted || !nearlyEqual(h, m->highlightColor)))
        writeHighlight();
    else if (!r.highlighted && m->highlighted)
        // The paragraph is highlighted and this run is not.
        css += "background-color: transparent;";

    if (r.vertAlign > kQVDocxBaseline) {
        // Raised or lowered from its place on the line rather than by
        // vertical-align, which makes the line taller than its line height:
        // the lines below slid down through the page's drawn rules.
        css += r.vertAlign == kQVDocxSuperscript ? "position: relative; top: -0.4em;" : "position: relative; top: 0.2em;";
        css += "line-height: 0;font-size: smaller;";
    }

    if (r.spacing != 0.0f) {
        const float v = r.spacing * kLetterSpacingShare;
        const float tenths = v * 10.0f;
        const float rounded = (v < 0.0f ? std::floor(tenths) : std::round(tenths)) / 10.0f;
        if (layout != QVHTMLLayoutTextFlow && rounded != 0.0f)
            qv_cssAppend(css, "letter-spacing: %0.3f%s;", rem(rounded), "rem");
    }

    if (r.scale != 100.0f) {
        qv_cssAppend(css, "transform: scaleX(%0.2f);", r.scale / 100.0);
        css += "transform-origin: left;";
    }
}

void paragraphStyleCSS(const RURIR2IzodOptions* options, std::string& css, const QVDocxParagraphProperties& p,
                       const QVDocxRunProperties& /*r*/, const QVDocxSectionProperties& s)
{
    static const char* const kAlignments[] = {nullptr, "right", "center", "justify", "justify"};
    if (p.justification > kQVDocxJustifyLeft && p.justification <= kQVDocxJustifyDistribute)
        qv_cssAppend(css, "text-align: %s;", kAlignments[p.justification]);

    const int32_t layout = layoutOf(options);
    if (layout == QVHTMLLayoutExactPage) {
        qv_cssAppend(css, "min-height: %0.3f%s;", rem(p.lineSpacing), "rem");
        qv_cssAppend(css, "line-height: %0.3f%s;", rem(p.lineSpacing), "rem");
        if (p.spaceBefore > 0.0f)
            qv_cssAppend(css, "margin-top: %0.3f%s;", rem(p.spaceBefore), "rem");
        if (p.spaceAfter > 0.0f)
            qv_cssAppend(css, "margin-bottom: %0.3f%s;", rem(p.spaceAfter), "rem");
        if (p.firstLineIndent != 0.0f)
            qv_cssAppend(css, "text-indent: %0.3f%s;", rem(p.firstLineIndent), "rem");
        if (p.leftIndent != 0.0f)
            qv_cssAppend(css, "margin-left: %0.3f%s;", rem(p.leftIndent), "rem");
        if (p.rightIndent != 0.0f)
            qv_cssAppend(css, "margin-right: %0.3f%s;", rem(p.rightIndent), "rem");
        return;
    }
    if (layout != QVHTMLLayoutTextFlow)
        return;
    const float pageWidth = s.pageWidth > kHTMLMinPageWidth ? s.pageWidth : kHTMLDefaultPageWidth;
    const int32_t flowParagraph = options ? options->htmlTextFlowParagraph : 0;
    if (flowParagraph != 0 && flowParagraph != 1)
        return;
    if (p.spaceBefore > 0.0f)
        qv_cssAppend(css, "margin-top: %0.3f%s;", rem(std::min(p.spaceBefore, kFlowMaxParagraphMargin)), "rem");
    if (flowParagraph == 0)
        return;
    if (p.spaceAfter > 0.0f)
        qv_cssAppend(css, "margin-bottom: %0.3f%s;", rem(std::min(p.spaceAfter, kFlowMaxParagraphMargin)), "rem");
    if (p.leftIndent != 0.0f || p.firstLineIndent != 0.0f) {
        float v = p.firstLineIndent < kHangingIndent ? p.firstLineIndent : p.leftIndent + p.firstLineIndent;
        v = std::max(v, kFlowMinIndent);
        qv_cssAppend(css, "text-indent: %0.3f%%;", v * 100.0 / pageWidth);
    }
    if (p.rightIndent != 0.0f)
        qv_cssAppend(css, "margin-right: %0.3f%%;", p.rightIndent * 100.0 / pageWidth);
}

void qv_htmlFlowPlacement(std::string& css, float x, float width, bool frameRelative, QVRect frame,
                          const QVDocxSectionProperties* owner)
{
    if (frameRelative && frame.size.width > 0.0f) {
        qv_cssAppend(css, "margin-left: %0.2f%%;", (x - frame.origin.x) * 100.0 / frame.size.width);
        qv_cssAppend(css, "width: %0.2f%%;", width * 100.0 / frame.size.width);
        return;
    }
    const float pageWidth = owner ? owner->pageWidth : kHTMLDefaultPageWidth;
    const float marginLeft = owner ? owner->marginLeft : kHTMLDefaultMarginLeft;
    if (pageWidth <= 0.0f)
        return;
    qv_cssAppend(css, "margin-left: %0.2f%%;", (x - marginLeft) * 100.0 / pageWidth);
    qv_cssAppend(css, "width: %0.2f%%;", width * 100.0 / pageWidth);
}

} // namespace qv
