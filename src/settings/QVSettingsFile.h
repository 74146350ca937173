// Settings.xml: the user's choices between runs. Nothing keeps the file open
// or cached: every reader loads the whole file into a fresh document, takes
// what it needs and drops it; every writer loads it, finds or adds its
// elements, sets their text and writes the whole document back.
//
// Layout: a declaration, one root (named Settings when the program makes the
// file; the first element whatever its name is taken as the root), the
// preferences as value elements of the root, and one element per output
// format holding that format's values. Flags are "1" or "0", indexes decimal
// text; both read as qv_xmlTextToInt reads them.
#pragma once

#include <QString>

#include <vector>

namespace qv {

// The values of the file, each at its default until read.
struct QVSettingsValues {
    int isOpenFileAfterConversion = 1;
    // Preferences dialog.
    int isParserAnnots = 1;
    int threadMax_Index = 3;
    int imageDPI_Index = 5;
    int imageQuality_Index = 3;
    // Options-Word.
    int wordMergeParagraph = 1;
    int wordTrimBlankSpace = 1;
    int wordConvertShapes = 1;
    int wordMergeImages = 1;
    // Options-HTML.
    int htmlMergeParagraph = 1;
    int htmlTrimBlankSpace = 1;
    int htmlConvertShapes = 1;
    int htmlMergeImages = 1;
    int htmlLayoutMode = 0;
    int htmlNavigationBar = 1;
    int htmlMergeResource = 0;
    int htmlPackage = 0;
    int htmlTextFlowParagraph = 0;
    // Options-Excel.
    int excelFormatStyle = 0;
    int excelThousandSeparator = 0;
    int excelOverlapText = 0;
    int excelCreatSheets = 0;
    // Options-Image.
    int imageFormat = 0;
    int imageDPI = 5;
    int imageQuality = 3;
    int imageSmooth = 1;
    // Seconds one page image may take to draw; 0: no limit.
    int imagePageTimeLimit = 120;
    // Options-OCR-Tesseract.
    int ocrLanguageSecondary = 0;
    int ocrLanguageThird = 0;
    int ocrImageDPI = 5;
    int ocrScanPreProcess = 0;
};

// Who reads or writes: the preferences (root values) or one format element.
enum class QVSettingsGroup { Preferences, Word, HTML, Excel, Image, OCR, PowerPoint };

// One value of the file.
struct QVSettingsKey {
    QVSettingsGroup group;
    // The format element, or null for a value of the root.
    const char* element;
    const char* name;
    bool isFlag;
    int QVSettingsValues::*member;
};

// Every value in the order the writers place them (isOpenFileAfterConversion
// first, then the preferences, then each format element's values).
const std::vector<QVSettingsKey>& qv_settingsKeys();

// The key of "name" (a root value) or "Options-Word/isMergeParagraph"; null
// when there is none.
const QVSettingsKey* qv_findSettingsKey(const QString& path);

// The user's data folder + "Quillmoth/Paperlane/Settings.xml".
QString qv_settingsFilePath();

enum class QVSettingsLoadResult {
    Loaded,
    // No file: the defaults stay.
    Missing,
    // A file that cannot be read or parsed: the defaults stay.
    Unreadable,
};

// Reads isOpenFileAfterConversion and the group's values; every value not in
// the file keeps what *values holds. Values are found wherever they stand
// among their siblings. *problem receives what went wrong for Unreadable.
QVSettingsLoadResult qv_loadSettings(const QString& path, QVSettingsGroup group, QVSettingsValues* values,
                                     QString* problem = nullptr);

// Reads every value of the file.
QVSettingsLoadResult qv_loadAllSettings(const QString& path, QVSettingsValues* values, QString* problem = nullptr);

// Writes isOpenFileAfterConversion and the group's values, creating the
// folders and the file when missing. A file that is present but cannot be
// parsed is kept beside it as "<name>.bak" (an earlier backup stays: then
// "<name>.bak.2", ...) and written anew. False when the
// file cannot be written ("Failed to save Settings.xml" goes to the log),
// with the cause in *problem (when given) as the system words it.
bool qv_saveSettings(const QString& path, QVSettingsGroup group, const QVSettingsValues& values,
                     QString* problem = nullptr);

} // namespace qv
