#include "settings/QVSettingsOptions.h"

#include "convert/QVPDFOptions.h"
#include "settings/QVOptionTables.h"

#include <cstdio>
#include <iterator>

namespace qv {

namespace {

// The OCR confidence the desktop program gives every conversion.
constexpr float kOCRConfidenceThreshold = 10.0f;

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

} // namespace

void qv_applySettingsToOptions(const QVSettingsValues& v, const QString& format, QVPDFOptions* options)
{
    pick(qv_threadCounts, v.threadMax_Index, &options->threadMax);
    // Stored unchanged: 36 and 48 dpi reach the exporters.
    pick(qv_imageDPIValues, v.imageDPI_Index, &options->imageDPI);
    pick(qv_imageQualityValues, v.imageQuality_Index, &options->imageQuality);
    options->isParserAnnots = v.isParserAnnots != 0 ? 1 : 0;

    if (format == QLatin1String("docx") || format == QLatin1String("txt")) {
        RURIR2IzodOptions* word = options->wordOptions;
        *word = RURIR2IzodOptions();
        word->isMergeParagraph = v.wordMergeParagraph != 0;
        word->isTrimBlankSpace = v.wordTrimBlankSpace != 0;
        word->isConvertShapes = v.wordConvertShapes != 0;
        word->isMergeImages = v.wordMergeImages != 0;
    } else if (format == QLatin1String("html")) {
        RURIR2IzodOptions* word = options->wordOptions;
        *word = RURIR2IzodOptions();
        word->isMergeParagraph = v.htmlMergeParagraph != 0;
        word->isTrimBlankSpace = v.htmlTrimBlankSpace != 0;
        word->isConvertShapes = v.htmlConvertShapes != 0;
        word->isMergeImages = v.htmlMergeImages != 0;
        if (inRange(v.htmlLayoutMode, 0, 1))
            word->htmlLayoutMode = v.htmlLayoutMode;
        if (inRange(v.htmlNavigationBar, 0, 1))
            word->htmlNavigationBar = v.htmlNavigationBar;
        if (inRange(v.htmlMergeResource, 0, 3))
            word->htmlMergeResource = v.htmlMergeResource;
        if (inRange(v.htmlTextFlowParagraph, 0, 1))
            word->htmlTextFlowParagraph = v.htmlTextFlowParagraph;
        if (v.htmlPackage > 0)
            word->htmlPackage = 1;
    } else if (format == QLatin1String("xlsx") || format == QLatin1String("csv")) {
        QVPDF2ExcelOptions* excel = options->excelOptions;
        *excel = QVPDF2ExcelOptions();
        // Indexes the dialog's tables do not know keep the record's defaults.
        if (inRange(v.excelFormatStyle, 0, 1))
            excel->formatStyle = v.excelFormatStyle;
        if (inRange(v.excelThousandSeparator, 0, 4))
            excel->thousandSeparator = v.excelThousandSeparator;
        if (inRange(v.excelOverlapText, 0, 2))
            excel->overlapText = v.excelOverlapText;
        if (inRange(v.excelCreatSheets, 0, 2)) {
            excel->isMergeToOneSheet = v.excelCreatSheets > 0;
            excel->isMergeByRow = v.excelCreatSheets == 1;
        }
        excel->isNumberRecognition = true;
    } else if (format == QLatin1String("image")) {
        QVPDF2ImageOptions* image = options->imageOptions;
        image->imageFormat = inRange(v.imageFormat, 0, 6) ? v.imageFormat : 0;
        image->dpi = 300;
        pick(qv_pageImageDPIValues, v.imageDPI, &image->dpi);
        image->quality = 1.0f;
        pick(qv_imageQualityValues, v.imageQuality, &image->quality);
        image->smooth = v.imageSmooth != 0 ? 1 : 0;
        if (v.imagePageTimeLimit >= 0)
            image->pageTimeLimit = v.imagePageTimeLimit;
    }
}

QVPDFOCROptions* qv_makeOCROptions(const QVSettingsValues& v, const QString& primaryLanguage)
{
    const int primary = qv_ocrLanguageIndex(primaryLanguage);
    QString language = QLatin1String(qv_ocrLanguageTable[primary].code);
    for (int position : {v.ocrLanguageSecondary, v.ocrLanguageThird}) {
        if (inRange(position, 1, kQVOCRLanguageCount))
            language += QLatin1Char('+') + QLatin1String(qv_ocrLanguageTable[position - 1].code);
    }
    auto* ocr = new QVPDFOCROptions();
    std::snprintf(ocr->language, sizeof(ocr->language), "%s", language.toUtf8().constData());
    ocr->dpi = 300;
    pick(qv_ocrDPIValues, v.ocrImageDPI, &ocr->dpi);
    ocr->isScanPreProcess = v.ocrScanPreProcess != 0 ? 1 : 0;
    ocr->confidenceThreshold = kOCRConfidenceThreshold;
    return ocr;
}

} // namespace qv
