/*
 * Applies one --set KEY=VALUE to the conversion options, driven by a table that holds a key's
 * kind, its bounds and a small function that stores the value. An assignment is split, looked up,
 * checked as text or parsed as a number, compared with the bounds and only then stored, so a
 * refused one leaves the options as they were and puts the reason in the error string. The list of
 * keys is built from the same table, so a new row is accepted and listed without further changes.
 */
#include "cli/QVCliSettings.h"

#include "convert/QVPDFOptions.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "foundation/QVFileUtil.h"
#include "settings/QVSettingsOptions.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace qv {

namespace {

// The kind picks the parser, the checks and the wording of the error. Flag, Integer and Real
// values travel as a double; Text skips number parsing and arrives as the string itself.
enum class Kind { Flag, Integer, Real, Text };

// One row of the table. The defaults of low, high and meaning suit a flag, so flag rows stop after
// the function. For Text only high is checked, against the length in bytes.
struct Setting {
    const char* key;
    Kind kind;
    // Stores the parsed value; text values arrive in `text`.
    std::function<void(QVPDFOptions*, double value, const std::string& text)> apply;
    // The values the field takes (flags 0 or 1; a text's most bytes in high),
    // and what they mean when the numbers alone do not say it.
    double low = 0;
    double high = 1;
    const char* meaning = "";
};

// Fills a fixed char array, whose size N is deduced from the argument. Clearing it first and
// copying at most N - 1 bytes keeps the result null-terminated and leaves nothing of a longer
// earlier value behind. Text rows set high to the same N - 1, so a longer value is refused before
// it could be cut here.
template <size_t N>
void copyText(char (&target)[N], const std::string& text)
{
    std::memset(target, 0, N);
    std::memcpy(target, text.data(), std::min(text.size(), N - 1));
}

// Used for Flag and Integer rows only. Their values were parsed as 0, 1 or an int32_t, which a
// double holds exactly, so the cast loses nothing.
int32_t asInt(double value)
{
    return static_cast<int32_t>(value);
}

// Keys are the fields of the option records; the values Settings.xml holds
// are set through its own keys before these.
const std::vector<Setting>& settings()
{
    // Built once, on the first call, and shared afterwards. The functions write straight through
    // the word, Excel, image and OCR records, so the options must already hold these. Bounds taken
    // from the first and last entry of a dpi list rely on that list being in ascending order.
    static const std::vector<Setting> table = {
        {"imageDPI", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->setImageDPI(asInt(v)); },
         QVPDFOptions::kMinImageDPI, QVPDFOptions::kMaxImageDPI, " dpi"},
        {"imageQuality", Kind::Real, [](QVPDFOptions* o, double v, const std::string&) { o->imageQuality = static_cast<float>(v); },
         0, 1, " (JPEG quality)"},
        {"threadMax", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->threadMax = asInt(v); },
         1, QVPaperlaneMultiThread::kMaxPageWorkers},
        {"enableOCR", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->enableOCR = asInt(v); }},
        {"isTrimBlankSpace", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->isTrimBlankSpace = v != 0; }},
        {"isMergeParagraph", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->isMergeParagraph = v != 0; }},
        {"isConvertShapes", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->isConvertShapes = v != 0; }},
        {"isMergeImages", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->isMergeImages = v != 0; }},
        {"htmlLayoutMode", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->htmlLayoutMode = asInt(v); },
         0, 1, ": 0 exact page layout, 1 text flow"},
        {"htmlNavigationBar", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->htmlNavigationBar = asInt(v); },
         0, 1, ": 0 no navigation bar, 1 a navigation bar"},
        {"htmlMergeResource", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->htmlMergeResource = asInt(v); },
         0, 3, ": 0 nothing merged, 1 CSS and JS merged, 2 CSS, JS and small images merged, 3 CSS, JS and all images merged"},
        {"htmlPackage", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->htmlPackage = asInt(v); },
         0, 1, ": 0 a folder, 1 a zip file"},
        {"htmlTextFlowParagraph", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->htmlTextFlowParagraph = asInt(v); },
         0, 1, ": 0 line breaks, 1 first-line indents"},
        {"formatStyle", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->formatStyle = asInt(v); },
         0, 2, ": 0 the original formatting, 1 the data structure, 2 plain cells"},
        {"thousandSeparator", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->thousandSeparator = asInt(v); },
         0, 4, ": 0 found by itself, 1 comma, 2 dot, 3 blank, 4 apostrophe"},
        {"overlapText", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->overlapText = asInt(v); },
         0, 2, ": 0 automatic, 1 merged into one cell, 2 split into cells"},
        {"isMergeToOneSheet", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->isMergeToOneSheet = v != 0; }},
        {"isMergeByRow", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->isMergeByRow = v != 0; }},
        {"isNumberRecognition", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->isNumberRecognition = v != 0; }},
        {"image.dpi", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->imageOptions->dpi = asInt(v); },
         qv_pageImageDPIValues[0], qv_pageImageDPIValues[std::size(qv_pageImageDPIValues) - 1], " dpi"},
        {"image.smooth", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->imageOptions->smooth = asInt(v); }},
        {"image.quality", Kind::Real, [](QVPDFOptions* o, double v, const std::string&) { o->imageOptions->quality = static_cast<float>(v); },
         0, 1, " (JPEG quality)"},
        {"image.fileNamePrefix", Kind::Text, [](QVPDFOptions* o, double, const std::string& t) { copyText(o->imageOptions->fileNamePrefix, t); },
         0, sizeof(QVPDF2ImageOptions::fileNamePrefix) - 1},
        {"image.isZipFolder", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->imageOptions->isZipFolder = asInt(v); }},
        {"ocr.dpi", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->ocrOptions->dpi = asInt(v); },
         qv_ocrDPIValues[0], qv_ocrDPIValues[std::size(qv_ocrDPIValues) - 1], " dpi"},
        {"isScanPreProcess", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->ocrOptions->isScanPreProcess = asInt(v); }},
        {"ocr.engineMode", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->ocrOptions->engineMode = asInt(v); },
         0, 3, ": 0 legacy, 1 LSTM, 2 both, 3 the engine's default"},
        {"ocr.language", Kind::Text, [](QVPDFOptions* o, double, const std::string& t) { copyText(o->ocrOptions->language, t); },
         0, sizeof(QVPDFOCROptions::language) - 1},
        {"ocr.confidenceThreshold", Kind::Real, [](QVPDFOptions* o, double v, const std::string&) { o->ocrOptions->confidenceThreshold = static_cast<float>(v); },
         0, 100},
    };
    return table;
}

// A bound as the user types it: "600", "0.5".
std::string shown(double value)
{
    char text[32];
    // Without a format argument std::to_chars writes the shortest text that reads back as the same
    // double, at most 24 characters, so the buffer suffices. It adds no terminating null; the end
    // comes from result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool parseNumber(const std::string& text, Kind kind, double* value)
{
    // The words are matched exactly and in lower case: "on" is accepted, while "On", "2" and an
    // empty value are not flags.
    if (kind == Kind::Flag) {
        if (text == "1" || text == "true" || text == "yes" || text == "on") {
            *value = 1;
            return true;
        }
        if (text == "0" || text == "false" || text == "no" || text == "off") {
            *value = 0;
            return true;
        }
        return false;
    }
    const char* first = text.data();
    const char* last = first + text.size();
    if (kind == Kind::Integer) {
        int32_t number = 0;
        // std::from_chars skips no leading blanks and takes no plus sign. Requiring it to stop at
        // last refuses "300dpi", and a number past int32_t, such as 99999999999, sets an error
        // code and is reported as not an integer.
        const auto result = std::from_chars(first, last, number);
        *value = number;
        return result.ec == std::errc() && result.ptr == last;
    }
    // The decimal sign is a dot whatever the locale. "nan" and "inf" parse successfully here and
    // are refused by the range check in qv_cliApplySetting: it negates "within both bounds", which
    // also catches NaN, where a plain "below low or above high" would let it through.
    const auto result = std::from_chars(first, last, *value);
    return result.ec == std::errc() && result.ptr == last;
}

} // namespace

// Returns true once the value is stored. On failure the error string is written without a null
// check, so callers must pass one; on success it is left untouched.
bool qv_cliApplySetting(const std::string& assignment, QVPDFOptions* options, std::string* error)
{
    // Only the first equals sign separates, so "image.fileNamePrefix=a=b" sets the prefix to
    // "a=b". An equals sign at position 0 means the key is missing.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
        *error = "--set needs KEY=VALUE, got '" + assignment + "'";
        return false;
    }
    const std::string key = assignment.substr(0, equals);
    const std::string text = assignment.substr(equals + 1);
    for (const Setting& setting : settings()) {
        if (key != setting.key)
            continue;
        double value = 0;
        // Text settings become parts of file names (page images, language
        // data): they must not lead out of their folder.
        if (setting.kind == Kind::Text && !qv_isSafeNamePart(text.c_str())) {
            *error = "--set " + key + ": '" + text + "' may not hold '/', '\\' or '..'";
            return false;
        }
        // size() counts bytes, not characters: an accented letter in UTF-8 takes two or more of
        // the limit.
        if (setting.kind == Kind::Text && static_cast<double>(text.size()) > setting.high) {
            *error = "--set " + key + ": '" + text + "' is longer than the " + shown(setting.high) + " bytes it takes";
            return false;
        }
        if (setting.kind != Kind::Text && !parseNumber(text, setting.kind, &value)) {
            *error = "--set " + key + ": '" + text + "' is not "
                + (setting.kind == Kind::Flag ? "a flag (0 or 1)"
                   : setting.kind == Kind::Integer ? "an integer"
                                                   : "a number");
            return false;
        }
        // A value past the field's range would be clamped, ignored or read
        // as another choice without a word.
        if (setting.kind != Kind::Text && !(value >= setting.low && value <= setting.high)) {
            *error = "--set " + key + ": " + text + " is out of range; it takes " + shown(setting.low)
                + (setting.kind == Kind::Flag ? " or " : " to ") + shown(setting.high) + setting.meaning;
            return false;
        }
        // Reached only after the checks above have passed, since the functions in the table store
        // what they get without testing it. For Text, value is still 0 and the function ignores
        // it.
        setting.apply(options, value, text);
        return true;
    }
    *error = "--set: unknown option '" + key + "'";
    return false;
}

std::string qv_cliSettingKeys()
{
    std::string keys;
    size_t lineLength = 0;
    for (const Setting& setting : settings()) {
        const size_t length = std::strlen(setting.key);
        // A line's first key is never wrapped, so a very long one cannot cause an empty line. The
        // count leaves out the indent: after isTrimBlankSpace it is 59, and isMergeParagraph would
        // make it 59 + 16 + 1 = 76, so that key starts the second line.
        if (lineLength > 0 && lineLength + length + 1 > 72) {
            keys += "\n";
            lineLength = 0;
        }
        keys += lineLength == 0 ? "    " : " ";
        keys += setting.key;
        // The extra 1 stands for the blank between keys. The last line gets no newline, which is
        // left to the caller.
        lineLength += length + 1;
    }
    return keys;
}

} // namespace qv
