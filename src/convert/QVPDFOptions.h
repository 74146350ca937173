// The options of one conversion and the per-format records they own.
//
// The records are plain values: the caller fills them on its own thread before
// the driver starts, and the driver, the exporters and the page parsers only
// read them afterwards, without locks. Text fields are fixed-size byte arrays
// that always end with a NUL.
#pragma once

#include <cstdint>

namespace qv {

// The layouts of the HTML output (htmlLayoutMode): every page at its size
// with exact lengths, or the text flowing.
enum QVHTMLLayoutMode : int32_t {
    QVHTMLLayoutExactPage = 0,
    QVHTMLLayoutTextFlow = 1,
};

// Options of the Word, text and HTML exporters. The named flags and the HTML
// values are filled from the user's settings; the others keep their defaults.
class RURIR2IzodOptions {
public:
    RURIR2IzodOptions();
    explicit RURIR2IzodOptions(const RURIR2IzodOptions* source);

    bool isTrimBlankSpace = true;
    bool isMergeParagraph = true;
    bool reservedFlag1 = true;
    int32_t reservedInt1 = 1;
    bool reservedFlag2 = true;
    bool isConvertShapes = true;
    bool reservedFlag3 = false;
    bool isMergeImages = true;
    int32_t htmlLayoutMode = 0; // a QVHTMLLayoutMode
    int32_t htmlNavigationBar = 1;
    int32_t htmlMergeResource = 0;
    int32_t htmlPackage = 0;
    int32_t htmlTextFlowParagraph = 0;
};

// A record without fields; created, copied and deleted with the others.
class QVPDFEmptyOptions {
public:
    QVPDFEmptyOptions() = default;
};

// Options of the Excel and CSV exporter.
class QVPDF2ExcelOptions {
public:
    QVPDF2ExcelOptions();
    explicit QVPDF2ExcelOptions(const QVPDF2ExcelOptions* source);

    int32_t formatStyle = 0;
    // 0 none, 1 ",", 2 ".", 3 " ", 4 "'".
    int32_t thousandSeparator = 0;
    // All pages into one sheet.
    bool isMergeToOneSheet = false;
    // In that one sheet: pages below each other (true) or beside each other.
    bool isMergeByRow = true;
    // Numbers in single-run cells become number cells (read when formatStyle
    // is not 2).
    bool isNumberRecognition = true;
    // 0 automatic, 1 merge into one cell, 2 split into multiple cells.
    int32_t overlapText = 0;
    // Light font colours are kept only when both are set (nothing sets them).
    bool lightColorFlagA = false;
    bool lightColorFlagB = false;
    // Non-zero: the CSV folder is zipped (nothing sets it).
    int32_t isZipCSVFolder = 0;
};

// Options of the page-image exporter.
class QVPDF2ImageOptions {
public:
    QVPDF2ImageOptions();
    explicit QVPDF2ImageOptions(const QVPDF2ImageOptions* source);

    int32_t dpi = 300;
    // Non-zero: anti-aliased rendering.
    int32_t smooth = 1;
    // Index of the image format; above 6 means BMP.
    int32_t imageFormat = 0;
    // JPEG quality 0..1.
    float quality = 1.0f;
    // First part of every page image's file name.
    char fileNamePrefix[256];
    // Non-zero: the image folder is zipped at the end.
    int32_t isZipFolder = 0;
    // Seconds one page may take to draw before it fails; 0: no limit.
    int32_t pageTimeLimit = 120;
};

// Read by no exporter; kept so the record set stays complete.
class QVPDF2ElementOptions {
public:
    QVPDF2ElementOptions();
    explicit QVPDF2ElementOptions(const QVPDF2ElementOptions* source);

    int32_t reservedInt1 = 0;
    float reservedFloat1 = 1.0f;
    char reservedText1[256];
};

// Options of the OCR page parsers.
class QVPDFOCROptions {
public:
    QVPDFOCROptions();
    explicit QVPDFOCROptions(const QVPDFOCROptions* source);

    // Resolution at which pages are rendered for recognition.
    int32_t dpi = 300;
    int32_t isScanPreProcess = 0;
    int32_t reservedInt1 = 1;
    int32_t engineMode = 1;
    // Language codes, several joined with "+".
    char language[128];
    // Recognised blocks above this confidence are used, the others dropped.
    float confidenceThreshold = 50.0f;
};

// The options of one conversion. Owns its six records.
class QVPDFOptions {
public:
    QVPDFOptions();
    // With null: the defaults. A record missing in the source is made with
    // its defaults.
    explicit QVPDFOptions(const QVPDFOptions* source);
    ~QVPDFOptions();
    QVPDFOptions(const QVPDFOptions&) = delete;
    QVPDFOptions& operator=(const QVPDFOptions&) = delete;

    // Stores dpi clamped to 72..600.
    void setImageDPI(int32_t dpi);

    static constexpr int32_t kMinImageDPI = 72;
    static constexpr int32_t kMaxImageDPI = 600;

    // Greater than 0: annotations are drawn after the page content.
    int32_t isParserAnnots = 1;
    int32_t imageDPI = 300;
    // JPEG quality 0..1 of written images.
    float imageQuality = 0.92f;
    // Wanted number of page workers; the driver clamps it to 1..16.
    int32_t threadMax = 4;
    int32_t reservedInt1 = 0;
    RURIR2IzodOptions* wordOptions = nullptr;
    QVPDFEmptyOptions* emptyOptions = nullptr;
    QVPDF2ExcelOptions* excelOptions = nullptr;
    QVPDF2ImageOptions* imageOptions = nullptr;
    QVPDF2ElementOptions* elementOptions = nullptr;
    // Non-zero: pages are rendered and recognised instead of scanned.
    int32_t enableOCR = 0;
    QVPDFOCROptions* ocrOptions = nullptr;
};

} // namespace qv
