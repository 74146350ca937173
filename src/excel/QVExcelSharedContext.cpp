/*
 * Finds the options record that applies to the calling thread and answers the Excel settings from
 * it. The lookup tries the thread's own pointer, set by a scope, then a process-wide one made on
 * demand. The getters repeat it on every call, so their answers can change as scopes open and
 * close. The separator is fixed when a record is built, but other settings are read live from the
 * options object, which must stay alive meanwhile.
 */
#include "excel/QVExcelSharedContext.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVString.h"

#include <atomic>

namespace qv {

namespace {

std::atomic<QVExcelSharedContext*> g_context{nullptr};
// The record of the conversion whose call the thread runs.
thread_local QVExcelSharedContext* t_context = nullptr;

const QVPDF2ExcelOptions& currentOptions()
{
    // Static, so the returned reference outlives the call when the record has no options.
    static const QVPDF2ExcelOptions defaults;
    const QVExcelSharedContext* context = QVExcelSharedContext::sharedContext();
    return context->options ? *context->options : defaults;
}

const char* separatorFor(const QVPDF2ExcelOptions* options)
{
    if (!options)
        return ",";
    switch (options->thousandSeparator) {
    case 0: return "";
    case 2: return ".";
    case 3: return " ";
    case 4: return "'";
    // Mode 1 lands here with the unknown values: 1 and 9 both give ",".
    default: return ",";
    }
}

} // namespace

QVExcelSharedContext::QVExcelSharedContext()
    : thousandSeparator(new QVString(1, ","))
{
}

QVExcelSharedContext::QVExcelSharedContext(QVPDF2ExcelOptions* optionsArg)
    : thousandSeparator(new QVString(-1, separatorFor(optionsArg))), options(optionsArg)
{
}

QVExcelSharedContext::~QVExcelSharedContext()
{
    qv_release(thousandSeparator);
}

QVExcelSharedContext* QVExcelSharedContext::sharedContext()
{
    if (t_context)
        return t_context;
    QVExcelSharedContext* context = g_context.load();
    if (context)
        return context;
    auto* made = new QVExcelSharedContext();
    // On failure the exchange stores the winning thread's pointer in `context`, so the final
    // return is never null.
    if (g_context.compare_exchange_strong(context, made))
        return made;
    delete made; // another thread made it first
    return context;
}

void QVExcelSharedContext::releaseSharedContext()
{
    delete g_context.exchange(nullptr);
}

void QVExcelSharedContext::resetWithOptions(QVPDF2ExcelOptions* options)
{
    delete g_context.exchange(new QVExcelSharedContext(options));
}

QVExcelContextScope::QVExcelContextScope(QVExcelSharedContext* context)
    : m_previous(t_context)
{
    if (context)
        t_context = context;
}

QVExcelContextScope::~QVExcelContextScope()
{
    // After a null argument this puts back the same pointer; nested scopes must end in reverse
    // order, on the thread that opened them.
    t_context = m_previous;
}

int32_t qv_excelFormatStyle()
{
    return currentOptions().formatStyle;
}

int32_t qv_excelOverlapTextMode()
{
    return currentOptions().overlapText;
}

bool qv_excelNumberRecognition()
{
    return currentOptions().isNumberRecognition;
}

bool qv_excelKeepsLightColors()
{
    return currentOptions().lightColorFlagA && currentOptions().lightColorFlagB;
}

bool qv_excelMergesPages()
{
    return currentOptions().isMergeToOneSheet;
}

bool qv_excelMergesByRow()
{
    return currentOptions().isMergeByRow;
}

bool qv_excelZipsCSVFolder()
{
    return currentOptions().isZipCSVFolder != 0;
}

} // namespace qv
