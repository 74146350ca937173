// The process-wide options record of the Excel and CSV export: every Excel
// class reads the conversion's Excel options and the thousands separator
// through it.
//
// It is replaced only between conversions (resetWithOptions, from the thread
// that starts the conversion) and read without a lock while pages run;
// conversions that run side by side with the same options keep it.
// Without options the readers see the defaults of QVPDF2ExcelOptions.
#pragma once

#include <cstdint>

namespace qv {

class QVPDF2ExcelOptions;
class QVString;

class QVExcelSharedContext {
public:
    // The record, made on first use with the separator "," and no options.
    static QVExcelSharedContext* sharedContext();
    // Frees the record; the next sharedContext() makes a new one.
    static void releaseSharedContext();
    // Replaces the record by one for these options (not owned; may be null):
    // the separator follows options->thousandSeparator (0 automatic: empty,
    // 1 ",", 2 ".", 3 " ", 4 "'", anything else ",").
    static void resetWithOptions(QVPDF2ExcelOptions* options);

    QVExcelSharedContext();
    ~QVExcelSharedContext();
    QVExcelSharedContext(const QVExcelSharedContext&) = delete;
    QVExcelSharedContext& operator=(const QVExcelSharedContext&) = delete;

    QVString* thousandSeparator = nullptr;
    QVPDF2ExcelOptions* options = nullptr;
};

// The options as the Excel classes read them (defaults without options).
int32_t qv_excelFormatStyle();
int32_t qv_excelOverlapTextMode();
bool qv_excelNumberRecognition();
// Light font colours are kept only when both flags are set.
bool qv_excelKeepsLightColors();
bool qv_excelMergesPages();
bool qv_excelMergesByRow();
bool qv_excelZipsCSVFolder();

} // namespace qv
