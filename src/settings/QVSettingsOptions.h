// A conversion's option records filled from the settings, as the conversion
// bar fills them: the preferences for every format, the format's own values,
// and the OCR values when the conversion recognises its pages.
#pragma once

#include "settings/QVSettingsFile.h"

#include <QString>

#include <string>

namespace qv {

class QVPDFOptions;
class QVPDFOCROptions;

// Value tables of the preferences and the option dialogs, indexed by the
// stored index.
inline constexpr int qv_threadCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
inline constexpr int qv_imageDPIValues[] = {36, 48, 72, 96, 120, 144, 216, 300, 600};
inline constexpr float qv_imageQualityValues[] = {0.30f, 0.60f, 0.83f, 0.92f, 1.0f};
inline constexpr int qv_pageImageDPIValues[] = {36, 48, 72, 96, 120, 144, 216, 300, 600, 900, 1200};
inline constexpr int qv_ocrDPIValues[] = {48, 72, 96, 144, 192, 300, 600};

// The values a key of the settings file takes: those its dialog offers (an
// index into its table or list, a flag 0 or 1). A value outside them in the
// file keeps the record's default; a --set of one is refused.
struct QVSettingsRange {
    int low;
    int high;
    // What the values mean, for the user: "0 to 8, the index of 36, 48, ...
    // or 600 dpi", "0 or 1".
    std::string text;
};
QVSettingsRange qv_settingsRange(const QVSettingsKey& key);

// format: the conversion's format text ("docx", "txt", "html", "xlsx",
// "csv", "image", "pptx"); other formats take the preferences only. An index
// outside its table keeps the record's default.
void qv_applySettingsToOptions(const QVSettingsValues& values, const QString& format, QVPDFOptions* options);

// New OCR options (owned by the caller) from the OCR values and the primary
// language code of the profile.
QVPDFOCROptions* qv_makeOCROptions(const QVSettingsValues& values, const QString& primaryLanguage);

} // namespace qv
