#include "excel/QVExcelSharedContext.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVString.h"

#include <cstring>

namespace qv {

namespace {

QVExcelSharedContext* g_context = nullptr;

const QVPDF2ExcelOptions& currentOptions()
{
    static const QVPDF2ExcelOptions defaults;
    const QVExcelSharedContext* context = QVExcelSharedContext::sharedContext();
    return context->options ? *context->options : defaults;
}

} // namespace

QVExcelSharedContext::QVExcelSharedContext()
    : thousandSeparator(new QVString(1, ","))
{
}

QVExcelSharedContext::~QVExcelSharedContext()
{
    qv_release(thousandSeparator);
}

QVExcelSharedContext* QVExcelSharedContext::sharedContext()
{
    if (!g_context)
        g_context = new QVExcelSharedContext();
    return g_context;
}

void QVExcelSharedContext::releaseSharedContext()
{
    delete g_context;
    g_context = nullptr;
}

void QVExcelSharedContext::resetWithOptions(QVPDF2ExcelOptions* options)
{
    const char* separator = ",";
    if (options) {
        switch (options->thousandSeparator) {
        case 0: separator = ""; break;
        case 2: separator = "."; break;
        case 3: separator = " "; break;
        case 4: separator = "'"; break;
        default: separator = ","; break;
        }
    }
    // Conversions that run side by side share their options: a record that
    // already says the same stays, as page workers of another file may be
    // reading it.
    if (g_context && g_context->options == options && g_context->thousandSeparator &&
        std::strcmp(g_context->thousandSeparator->bytes, separator) == 0)
        return;
    releaseSharedContext();
    QVExcelSharedContext* context = sharedContext();
    context->options = options;
    qv_release(context->thousandSeparator);
    context->thousandSeparator = new QVString(-1, separator);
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
