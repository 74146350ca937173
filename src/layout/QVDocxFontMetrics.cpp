#include "layout/QVDocxFontMetrics.h"

#include "pdf/QVInstalledFonts.h"

#include <mutex>

namespace qv {

bool QVSystemFontMetrics::isFontInstalled(const QVString* fontName, bool exactOnly)
{
    return SystemFont_IsFontNameExist(fontName, exactOnly);
}

float QVSystemFontMetrics::widthOfString(const QVString* fontName, float fontSize, bool bold, const QVString* text)
{
    return SystemFont_GetFontWidthForString(fontName, fontSize, bold, text);
}

namespace {

std::mutex& metricsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<QVDocxFontMetrics>& metricsSlot()
{
    static std::shared_ptr<QVDocxFontMetrics> metrics;
    return metrics;
}

} // namespace

std::shared_ptr<QVDocxFontMetrics> qv_docxFontMetrics()
{
    std::lock_guard<std::mutex> lock(metricsMutex());
    if (!metricsSlot())
        metricsSlot() = std::make_shared<QVSystemFontMetrics>();
    return metricsSlot();
}

void qv_setDocxFontMetrics(std::shared_ptr<QVDocxFontMetrics> metrics)
{
    std::lock_guard<std::mutex> lock(metricsMutex());
    metricsSlot() = std::move(metrics);
}

} // namespace qv
