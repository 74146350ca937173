// The options record of the Excel and CSV export: every Excel class reads
// the conversion's Excel options and the thousands separator through it.
//
// Each conversion holds a record of its own: the exporter makes one from
// its options as the conversion begins and keeps it to the end, and every
// call of the conversion, on the conversion thread and on each page worker,
// reads it through a QVExcelContextScope. Files converted side by side thus
// never see, or free, each other's record.
//
// Outside such a scope the readers see the process-wide record: made on
// first use with the separator "," and no options (the defaults of
// QVPDF2ExcelOptions), replaced by resetWithOptions and freed by
// releaseSharedContext only while nothing reads it (a single-threaded
// caller, as a test that lays out a page by itself).
#pragma once

#include <cstdint>

namespace qv {

class QVPDF2ExcelOptions;
class QVString;

class QVExcelSharedContext {
public:
    // The record of the calling thread's conversion, or the process-wide
    // record outside a conversion.
    static QVExcelSharedContext* sharedContext();
    // Frees the process-wide record; the next sharedContext() makes a new one.
    static void releaseSharedContext();
    // Replaces the process-wide record by one for these options.
    static void resetWithOptions(QVPDF2ExcelOptions* options);

    // With the separator "," and no options.
    QVExcelSharedContext();
    // For these options (not owned; may be null): the separator follows
    // options->thousandSeparator (0 automatic: empty, 1 ",", 2 ".", 3 " ",
    // 4 "'", anything else ",").
    explicit QVExcelSharedContext(QVPDF2ExcelOptions* options);
    ~QVExcelSharedContext();
    QVExcelSharedContext(const QVExcelSharedContext&) = delete;
    QVExcelSharedContext& operator=(const QVExcelSharedContext&) = delete;

    QVString* thousandSeparator = nullptr;
    QVPDF2ExcelOptions* options = nullptr;
};

// Makes a conversion's record (not owned; null leaves the thread as it is)
// the one sharedContext() gives on the calling thread while the scope
// lasts; the record must outlive the scope. Scopes nest.
class QVExcelContextScope {
public:
    explicit QVExcelContextScope(QVExcelSharedContext* context);
    ~QVExcelContextScope();
    QVExcelContextScope(const QVExcelContextScope&) = delete;
    QVExcelContextScope& operator=(const QVExcelContextScope&) = delete;

private:
    QVExcelSharedContext* m_previous;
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
