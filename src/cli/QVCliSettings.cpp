#include "cli/QVCliSettings.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVFileUtil.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>

namespace qv {

namespace {

enum class Kind { Flag, Integer, Real, Text };

struct Setting {
    const char* key;
    Kind kind;
    // Stores the parsed value; text values arrive in `text`.
    std::function<void(QVPDFOptions*, double value, const std::string& text)> apply;
};

template <size_t N>
void copyText(char (&target)[N], const std::string& text)
{
    std::memset(target, 0, N);
    std::memcpy(target, text.data(), std::min(text.size(), N - 1));
}

int32_t asInt(double value)
{
    return static_cast<int32_t>(value);
}

// Keys are the fields of the option records; the values Settings.xml holds
// are set through its own keys before these.
const std::vector<Setting>& settings()
{
    static const std::vector<Setting> table = {
        {"imageDPI", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->setImageDPI(asInt(v)); }},
        {"imageQuality", Kind::Real, [](QVPDFOptions* o, double v, const std::string&) { o->imageQuality = static_cast<float>(v); }},
        {"threadMax", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->threadMax = asInt(v); }},
        {"enableOCR", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->enableOCR = asInt(v); }},
        {"isTrimBlankSpace", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->isTrimBlankSpace = v != 0; }},
        {"isMergeParagraph", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->isMergeParagraph = v != 0; }},
        {"isConvertShapes", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->isConvertShapes = v != 0; }},
        {"isMergeImages", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->isMergeImages = v != 0; }},
        {"htmlLayoutMode", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->htmlLayoutMode = asInt(v); }},
        {"htmlNavigationBar", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->htmlNavigationBar = asInt(v); }},
        {"htmlMergeResource", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->htmlMergeResource = asInt(v); }},
        {"htmlPackage", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->htmlPackage = asInt(v); }},
        {"htmlTextFlowParagraph", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->wordOptions->htmlTextFlowParagraph = asInt(v); }},
        {"formatStyle", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->formatStyle = asInt(v); }},
        {"thousandSeparator", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->thousandSeparator = asInt(v); }},
        {"overlapText", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->overlapText = asInt(v); }},
        {"isMergeToOneSheet", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->isMergeToOneSheet = v != 0; }},
        {"isMergeByRow", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->isMergeByRow = v != 0; }},
        {"isNumberRecognition", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->excelOptions->isNumberRecognition = v != 0; }},
        {"image.dpi", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->imageOptions->dpi = asInt(v); }},
        {"image.smooth", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->imageOptions->smooth = asInt(v); }},
        {"image.quality", Kind::Real, [](QVPDFOptions* o, double v, const std::string&) { o->imageOptions->quality = static_cast<float>(v); }},
        {"image.fileNamePrefix", Kind::Text, [](QVPDFOptions* o, double, const std::string& t) { copyText(o->imageOptions->fileNamePrefix, t); }},
        {"image.isZipFolder", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->imageOptions->isZipFolder = asInt(v); }},
        {"ocr.dpi", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->ocrOptions->dpi = asInt(v); }},
        {"isScanPreProcess", Kind::Flag, [](QVPDFOptions* o, double v, const std::string&) { o->ocrOptions->isScanPreProcess = asInt(v); }},
        {"ocr.engineMode", Kind::Integer, [](QVPDFOptions* o, double v, const std::string&) { o->ocrOptions->engineMode = asInt(v); }},
        {"ocr.language", Kind::Text, [](QVPDFOptions* o, double, const std::string& t) { copyText(o->ocrOptions->language, t); }},
        {"ocr.confidenceThreshold", Kind::Real, [](QVPDFOptions* o, double v, const std::string&) { o->ocrOptions->confidenceThreshold = static_cast<float>(v); }},
    };
    return table;
}

bool parseNumber(const std::string& text, Kind kind, double* value)
{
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
        const auto result = std::from_chars(first, last, number);
        *value = number;
        return result.ec == std::errc() && result.ptr == last;
    }
    const auto result = std::from_chars(first, last, *value);
    return result.ec == std::errc() && result.ptr == last;
}

} // namespace

bool qv_cliApplySetting(const std::string& assignment, QVPDFOptions* options, std::string* error)
{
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
        if (setting.kind != Kind::Text && !parseNumber(text, setting.kind, &value)) {
            *error = "--set " + key + ": '" + text + "' is not "
                + (setting.kind == Kind::Flag ? "a flag (0 or 1)"
                   : setting.kind == Kind::Integer ? "an integer"
                                                   : "a number");
            return false;
        }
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
        if (lineLength > 0 && lineLength + length + 1 > 72) {
            keys += "\n";
            lineLength = 0;
        }
        keys += lineLength == 0 ? "    " : " ";
        keys += setting.key;
        lineLength += length + 1;
    }
    return keys;
}

} // namespace qv
