// The output formats and OCR languages the interface offers, the page-range
// rule, and the profile that keeps the options panel's choices.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace qv {

struct QVOutputFormat {
    const char* itemText;
    const char* value;
    const char* picture;
};

inline constexpr QVOutputFormat kQVOutputFormats[] = {
    {"Microsoft Word(.docx)", "docx", "docx.png"},
    {"Microsoft Excel(.xlsx)", "xlsx", "xlsx.png"},
    {"Microsoft PowerPoint(.pptx)", "pptx", "pptx.png"},
    {"UTF-8 Plain Text(.txt)", "txt", "txt.png"},
    {"Comma-Separated Values(.csv)", "csv", "csv.png"},
    {"Image Files(JPEG, PNG etc.)", "image", "image.png"},
    {"Web Source Files(.html)", "html", "html.png"},
};

struct QVOCRLanguage {
    const char* englishName;
    // UTF-8.
    const char* nativeName;
    const char* code;
};

inline constexpr int kQVOCRLanguageCount = 22;
extern const QVOCRLanguage qv_ocrLanguageTable[kQVOCRLanguageCount];

// "docx".
const char* qv_defaultOutputFormat();
// The combo index of a format value; exact comparison, anything else 0.
int qv_outputFormatIndex(const QString& format);
// The table index of a language code, ignoring case; empty or unknown 0.
int qv_ocrLanguageIndex(const QString& code);
// "Français (French)": the combo text of a language.
QString qv_ocrLanguageItemText(int index);

constexpr int kQVPageRangeValid = 0;
constexpr int kQVPageRangeInvalid = 3;

// Turns a range text ("All Pages", or items such as "1,5,3-12") into the
// chosen page numbers of a document of pageCount pages, ascending and without
// duplicates. kQVPageRangeValid or kQVPageRangeInvalid. An empty item, an
// item that reads 0 in a range list, a reversed or single-page range, and a
// page beyond pageCount are invalid; ranges are checked before they are
// expanded, and long digit runs saturate.
int qv_parsePageRange(const QString& text, std::vector<int32_t>* pages, int32_t pageCount);

// Whether the text has the form of a range whatever the page count: "All
// Pages", or after trimming only digits, "," and "-" without empty items.
bool qv_pageRangeHasValidForm(const QString& text);

// The profile: QSettings of organisation "Quillmoth" and application
// "Paperlane", group "section"; every value a string.
QString qv_profileString(const QString& name, const QString& defaultValue);
void qv_writeProfileString(const QString& name, const QString& value);

} // namespace qv
