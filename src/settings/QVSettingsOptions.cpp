/*
 * Copies stored settings into the option records a conversion reads, and states which integers
 * each settings key takes. qv_settingsRange matches a key's member pointer to a value table or
 * choice list and yields both the limits and the user's text. known() applies those same limits
 * while qv_applySettingsToOptions fills a record, so the range shown and the range accepted agree.
 * Table indexes go through pick(), which leaves its target alone on a bad index, so a default must
 * be in place before the call.
 */
#include "settings/QVSettingsOptions.h"

#include "convert/QVPDFOptions.h"
#include "settings/QVOptionTables.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <vector>

namespace qv {

namespace {

// The OCR confidence the desktop program gives every conversion.
constexpr float kOCRConfidenceThreshold = 10.0f;

// An index outside the table returns false and leaves *out as it was: index 9 in the nine-entry
// qv_imageDPIValues changes nothing.
template <typename T, size_t N>
bool pick(const T (&table)[N], int index, T* out)
{
    if (index < 0 || index >= static_cast<int>(N))
        return false;
    *out = table[index];
    return true;
}

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

using V = QVSettingsValues;

// "a, b or c".
std::string listed(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += i + 1 == items.size() ? " or " : ", ";
        text += items[i];
    }
    return text;
}

std::string shown(int value)
{
    return std::to_string(value);
}

// Adding 0.5 before the cast rounds to the nearest percent; a product a hair below 83 would
// otherwise be cut to 82.
std::string shown(float quality)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(quality * 100.0f + 0.5f));
    return text;
}

// An index into a table of values.
template <typename T, size_t N>
QVSettingsRange indexInto(const T (&table)[N], const char* unit)
{
    std::vector<std::string> values;
    for (const T& value : table)
        values.push_back(shown(value));
    // The highest index is one less than the entry count: the seven OCR resolutions give "0 to 6,
    // the index of 48, 72, 96, 144, 192, 300 or 600 dpi".
    const int high = static_cast<int>(N) - 1;
    return {0, high, "0 to " + std::to_string(high) + ", the index of " + listed(values) + unit};
}

// An index into a list of choices, named in order.
QVSettingsRange choiceOf(std::initializer_list<const char*> names)
{
    // The position of a name is the stored number, so inserting one in the middle renumbers those
    // after it. Two names read "0 or 1: 0 line breaks, 1 first-line indents".
    const int high = static_cast<int>(names.size()) - 1;
    std::string text = high == 1 ? "0 or 1" : "0 to " + std::to_string(high);
    int index = 0;
    for (const char* name : names) {
        text += (index == 0 ? ": " : ", ") + std::to_string(index) + " " + name;
        ++index;
    }
    return {0, high, text};
}

// Positions are one-based because 0 means no language; position p is table entry p - 1, and
// qv_makeOCROptions subtracts the same 1.
QVSettingsRange languageChoice()
{
    std::string text = "0 to " + std::to_string(kQVOCRLanguageCount) + ": 0 none";
    for (int i = 0; i < kQVOCRLanguageCount; ++i)
        text += ", " + std::to_string(i + 1) + " " + qv_ocrLanguageTable[i].code;
    return {0, kQVOCRLanguageCount, text};
}

// Whether the value of member is one its key takes.
bool known(int V::*member, const V& values)
{
    // A member that no key owns counts as unknown, and the caller then falls back to its default.
    for (const QVSettingsKey& key : qv_settingsKeys()) {
        if (key.member == member) {
            const QVSettingsRange range = qv_settingsRange(key);
            return inRange(values.*member, range.low, range.high);
        }
    }
    return false;
}

} // namespace

// A new key that is not a flag needs its own branch here; without one it takes any int, and
// known() rejects nothing for it.
QVSettingsRange qv_settingsRange(const QVSettingsKey& key)
{
    const auto member = key.member;
    if (key.isFlag || member == &V::htmlPackage)
        return {0, 1, "0 or 1"};
    if (member == &V::threadMax_Index)
        return indexInto(qv_threadCounts, " threads");
    if (member == &V::imageDPI_Index)
        return indexInto(qv_imageDPIValues, " dpi");
    if (member == &V::imageQuality_Index || member == &V::imageQuality)
        return indexInto(qv_imageQualityValues, " quality");
    if (member == &V::htmlLayoutMode)
        return choiceOf({"exact page layout", "text flow"});
    if (member == &V::htmlNavigationBar)
        return choiceOf({"no navigation bar", "a navigation bar"});
    if (member == &V::htmlMergeResource)
        return choiceOf({"nothing merged", "CSS and JS merged", "CSS, JS and small images merged",
                         "CSS, JS and all images merged"});
    if (member == &V::htmlTextFlowParagraph)
        return choiceOf({"line breaks", "first-line indents"});
    if (member == &V::excelFormatStyle)
        return choiceOf({"the original formatting", "the data structure"});
    if (member == &V::excelThousandSeparator)
        return choiceOf({"found by itself", "comma", "dot", "blank", "apostrophe"});
    if (member == &V::excelOverlapText)
        return choiceOf({"automatic", "merged into one cell", "split into cells"});
    if (member == &V::excelCreatSheets)
        return choiceOf({"a sheet per page", "one sheet by rows", "one sheet by columns"});
    if (member == &V::imageFormat)
        return choiceOf({"JPEG", "PNG", "BMP", "GIF", "TIFF", "TGA", "JPEG 2000"});
    if (member == &V::imageDPI)
        return indexInto(qv_pageImageDPIValues, " dpi");
    if (member == &V::imagePageTimeLimit)
        return {0, std::numeric_limits<int>::max(), "0 or more: the seconds a page image may take, 0 for no limit"};
    if (member == &V::ocrLanguageSecondary || member == &V::ocrLanguageThird)
        return languageChoice();
    if (member == &V::ocrImageDPI)
        return indexInto(qv_ocrDPIValues, " dpi");
    return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "any whole number"};
}

void qv_applySettingsToOptions(const QVSettingsValues& v, const QString& format, QVPDFOptions* options)
{
    pick(qv_threadCounts, v.threadMax_Index, &options->threadMax);
    // Stored unchanged: 36 and 48 dpi reach the exporters.
    pick(qv_imageDPIValues, v.imageDPI_Index, &options->imageDPI);
    pick(qv_imageQualityValues, v.imageQuality_Index, &options->imageQuality);
    options->isParserAnnots = v.isParserAnnots != 0 ? 1 : 0;

    if (format == QLatin1String("docx") || format == QLatin1String("txt")) {
        // The fresh record drops values left from an earlier conversion, so a setting passed over
        // below ends up at the record's default.
        RURIR2IzodOptions* word = options->wordOptions;
        *word = RURIR2IzodOptions();
        word->isMergeParagraph = v.wordMergeParagraph != 0;
        word->isTrimBlankSpace = v.wordTrimBlankSpace != 0;
        word->isConvertShapes = v.wordConvertShapes != 0;
        word->isMergeImages = v.wordMergeImages != 0;
    } else if (format == QLatin1String("html")) {
        // HTML fills the same record as docx and txt, but from the html values; the reset keeps
        // Word choices from carrying over.
        RURIR2IzodOptions* word = options->wordOptions;
        *word = RURIR2IzodOptions();
        word->isMergeParagraph = v.htmlMergeParagraph != 0;
        word->isTrimBlankSpace = v.htmlTrimBlankSpace != 0;
        word->isConvertShapes = v.htmlConvertShapes != 0;
        word->isMergeImages = v.htmlMergeImages != 0;
        if (known(&V::htmlLayoutMode, v))
            word->htmlLayoutMode = v.htmlLayoutMode;
        if (known(&V::htmlNavigationBar, v))
            word->htmlNavigationBar = v.htmlNavigationBar;
        if (known(&V::htmlMergeResource, v))
            word->htmlMergeResource = v.htmlMergeResource;
        if (known(&V::htmlTextFlowParagraph, v))
            word->htmlTextFlowParagraph = v.htmlTextFlowParagraph;
        if (v.htmlPackage > 0)
            word->htmlPackage = 1;
    } else if (format == QLatin1String("xlsx") || format == QLatin1String("csv")) {
        QVPDF2ExcelOptions* excel = options->excelOptions;
        *excel = QVPDF2ExcelOptions();
        // Indexes the dialog's tables do not know keep the record's defaults.
        if (known(&V::excelFormatStyle, v))
            excel->formatStyle = v.excelFormatStyle;
        if (known(&V::excelThousandSeparator, v))
            excel->thousandSeparator = v.excelThousandSeparator;
        if (known(&V::excelOverlapText, v))
            excel->overlapText = v.excelOverlapText;
        if (known(&V::excelCreatSheets, v)) {
            // One setting drives two flags: 0 gives false and false, 1 (by rows) true and true, 2
            // (by columns) true and false.
            excel->isMergeToOneSheet = v.excelCreatSheets > 0;
            excel->isMergeByRow = v.excelCreatSheets == 1;
        }
        excel->isNumberRecognition = true;
    } else if (format == QLatin1String("image")) {
        // This record is not reset, so format, dpi and quality get their fallbacks here: 0 (JPEG),
        // 300 and 1.0. Each fallback must come before its pick(), or it would overwrite the user's
        // choice.
        QVPDF2ImageOptions* image = options->imageOptions;
        image->imageFormat = known(&V::imageFormat, v) ? v.imageFormat : 0;
        image->dpi = 300;
        pick(qv_pageImageDPIValues, v.imageDPI, &image->dpi);
        image->quality = 1.0f;
        pick(qv_imageQualityValues, v.imageQuality, &image->quality);
        image->smooth = v.imageSmooth != 0 ? 1 : 0;
        if (known(&V::imagePageTimeLimit, v))
            image->pageTimeLimit = v.imagePageTimeLimit;
    }
}

QVPDFOCROptions* qv_makeOCROptions(const QVSettingsValues& v, const QString& primaryLanguage)
{
    const int primary = qv_ocrLanguageIndex(primaryLanguage);
    QString language = QLatin1String(qv_ocrLanguageTable[primary].code);
    // The order is kept: secondary, then third, each joined to the primary code with '+'. A
    // position of 0 or beyond the table adds nothing, so two zeros leave the primary code alone.
    for (int position : {v.ocrLanguageSecondary, v.ocrLanguageThird}) {
        if (inRange(position, 1, kQVOCRLanguageCount))
            language += QLatin1Char('+') + QLatin1String(qv_ocrLanguageTable[position - 1].code);
    }
    auto* ocr = new QVPDFOCROptions();
    // snprintf cuts a list longer than the record's array and still ends it with a zero byte.
    std::snprintf(ocr->language, sizeof(ocr->language), "%s", language.toUtf8().constData());
    ocr->dpi = 300;
    pick(qv_ocrDPIValues, v.ocrImageDPI, &ocr->dpi);
    ocr->isScanPreProcess = v.ocrScanPreProcess != 0 ? 1 : 0;
    ocr->confidenceThreshold = kOCRConfidenceThreshold;
    return ocr;
}

} // namespace qv
