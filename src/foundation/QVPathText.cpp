// Text forms of QVPath: VML path text, SVG path data and the debug text.
// The numbers are written with std::to_chars, so they don't change with the
// process locale (a decimal comma would break the Office and HTML output).
#include "foundation/QVPath.h"

#include "foundation/QVString.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace qv {

namespace {

// Appends the value as printf's "%0.<precision>f" would in the C locale.
void appendFixed(std::string& out, float value, int precision)
{
    // The largest float has 39 digits before the point, so with a sign, the point and 4 decimals
    // it takes 45 characters at most. If the conversion fails, nothing is appended. A tie rounds
    // to even: 2.5 with precision 0 gives "2".
    char buffer[128];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, precision);
    if (r.ec == std::errc())
        out.append(buffer, r.ptr);
}

// Appends the values with `separator` between them.
void appendNumbers(std::string& out, std::initializer_list<float> values, int precision, const char* separator)
{
    bool first = true;
    for (float v : values) {
        if (!first)
            out += separator;
        appendFixed(out, v, precision);
        first = false;
    }
}

QVString* newString(const std::string& text)
{
    // The caller owns the result. An empty text still gets a buffer, so `bytes` is not null for
    // it.
    return new QVString(static_cast<int>(text.size()), text.c_str());
}

} // namespace

QVString* qv_pathVMLString(const QVPath* path, float scale)
{
    std::string text;
    // A move is held back until a line or curve needs it: of several moves in a row only the last
    // is written, and one with nothing drawn after it leaves no trace.
    bool pending = false;
    float moveX = 0, moveY = 0;
    auto flushMove = [&]() {
        if (!pending)
            return;
        text += 'm';
        appendNumbers(text, {moveX * scale, moveY * scale}, 0, ",");
        pending = false;
    };
    // A null path runs the loop zero times and gives an empty string, not null. With scale 10,
    // moveTo(1, 2) and lineTo(3, 4) become "m10,20l30,40".
    for (int32_t i = 0; path && i < path->count; ++i) {
        const QVPathElement& e = path->elements[i];
        switch (e.type) {
        case QVPathElementMoveTo:
            pending = true;
            moveX = e.x1;
            moveY = e.y1;
            break;
        case QVPathElementLineTo:
            flushMove();
            text += 'l';
            appendNumbers(text, {e.x1 * scale, e.y1 * scale}, 0, ",");
            break;
        case QVPathElementQuadCurveTo:
            flushMove();
            text += 'c';
            appendNumbers(text, {e.x1 * scale, e.y1 * scale, e.x2 * scale, e.y2 * scale}, 0, ",");
            break;
        case QVPathElementCurveTo:
            flushMove();
            text += 'c';
            appendNumbers(text,
                          {e.x1 * scale, e.y1 * scale, e.x2 * scale, e.y2 * scale, e.x3 * scale, e.y3 * scale}, 0,
                          ",");
            break;
        case QVPathElementClose:
            text += 'x';
            break;
        default:
            break;
        }
    }
    return newString(text);
}

QVString* qv_pathSVGString(const QVPath* path, float scale)
{
    std::string text;
    bool pending = false;
    float moveX = 0, moveY = 0;
    // Before a curve the move is written without its trailing blank.
    auto flushMove = [&](bool trailingBlank) {
        if (!pending)
            return;
        text += "M ";
        appendNumbers(text, {moveX * scale, moveY * scale}, 4, " ");
        if (trailingBlank)
            text += ' ';
        pending = false;
    };
    // At scale 1, moveTo(1, 2) and lineTo(3, 4) give "M 1.0000 2.0000 L 3.0000 4.0000 ", with the
    // last blank left in the result. When a cubic curve follows, the move's last number runs
    // straight into the "C".
    for (int32_t i = 0; path && i < path->count; ++i) {
        const QVPathElement& e = path->elements[i];
        switch (e.type) {
        case QVPathElementMoveTo:
            pending = true;
            moveX = e.x1;
            moveY = e.y1;
            break;
        case QVPathElementLineTo:
            flushMove(true);
            text += "L ";
            appendNumbers(text, {e.x1 * scale, e.y1 * scale}, 4, " ");
            text += ' ';
            break;
        case QVPathElementQuadCurveTo:
            flushMove(true);
            text += "Q ";
            appendNumbers(text, {e.x1 * scale, e.y1 * scale, e.x2 * scale, e.y2 * scale}, 0, " ");
            text += ' ';
            break;
        case QVPathElementCurveTo:
            flushMove(false);
            text += "C ";
            appendNumbers(text,
                          {e.x1 * scale, e.y1 * scale, e.x2 * scale, e.y2 * scale, e.x3 * scale, e.y3 * scale}, 4,
                          " ");
            text += ' ';
            break;
        case QVPathElementClose:
            text += "Z ";
            break;
        default:
            break;
        }
    }
    return newString(text);
}

const char* QVPath::pathDescription() const
{
    constexpr size_t kBufferSize = 10240;
    // The 1024 bytes kept back hold one last element and the two closing parts. A float takes at
    // most 47 characters with %f, so the longest element, a curve of six numbers, needs about 300
    // bytes and the bounding box about 210.
    constexpr size_t kElementTextLimit = 9216; // stop adding elements past this
    // One buffer per thread serves every path, so the returned text lasts only until the next call
    // on the same thread. The caller must not free it.
    thread_local char buffer[kBufferSize];

    size_t used = 0;
    buffer[0] = '\0';
    auto add = [&](const char* format, auto... values) {
        if (used >= kBufferSize - 1)
            return;
        // snprintf returns the length it wanted, not what it stored, so the sum is capped at the
        // index of the last byte, where the closing NUL sits.
        const int written = std::snprintf(buffer + used, kBufferSize - used, format, values...);
        if (written > 0)
            used = std::min(kBufferSize - 1, used + static_cast<size_t>(written));
    };
    // These numbers go through snprintf, so here the decimal point follows the process locale.
    auto d = [](float v) { return static_cast<double>(v); };

    for (int32_t i = 0; i < count && used <= kElementTextLimit; ++i) {
        const QVPathElement& e = elements[i];
        const char* blank = used == 0 ? "" : " ";
        switch (e.type) {
        case QVPathElementMoveTo:
            add("%smoveTo(%f, %f)", blank, d(e.x1), d(e.y1));
            break;
        case QVPathElementLineTo:
            add("%slineTo(%f, %f)", blank, d(e.x1), d(e.y1));
            break;
        case QVPathElementQuadCurveTo:
            add("%squadCurveTo(%f, %f)(%f, %f)", blank, d(e.x1), d(e.y1), d(e.x2), d(e.y2));
            break;
        case QVPathElementCurveTo:
            add("%scurveTo(%f, %f)(%f, %f)(%f, %f)", blank, d(e.x1), d(e.y1), d(e.x2), d(e.y2), d(e.x3), d(e.y3));
            break;
        case QVPathElementClose:
            add("%sclose()", blank);
            break;
        default:
            break;
        }
    }
    // Reached by an empty path and by one with only unknown element types; the fill mode and the
    // box still follow.
    if (used == 0)
        add("%s", "(null path)");
    add("%s", fillMode == 1 ? " fillMode(EO)" : " fillMode(Normal)");
    const QVRect box = boundingBox();
    add(" boundingBox(%f, %f, %f, %f)", d(box.origin.x), d(box.origin.y), d(box.size.width), d(box.size.height));
    return buffer;
}

} // namespace qv
