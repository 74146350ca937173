/*
 * Answers font questions from the system's fonts, measuring with a face of equal metrics where the
 * named one is missing. One metrics object serves the whole process; it is made on first use, can
 * be replaced, and is guarded by a mutex.
 */
#include "layout/QVDocxFontMetrics.h"

#include "foundation/QVString.h"
#include "pdf/QVInstalledFonts.h"

#include <mutex>
#include <string>

namespace qv {

namespace {

// The installed face of the same metrics when the named standard face is
// not installed; empty otherwise.
std::string metricTwinInstead(const QVString* fontName)
{
    if (!fontName || !fontName->bytes || SystemFont_IsFontNameExist(fontName, true))
        return {};
    return SystemFont_InstalledMetricTwin(std::string(fontName->bytes, static_cast<size_t>(fontName->length)));
}

} // namespace

bool QVSystemFontMetrics::isFontInstalled(const QVString* fontName, bool exactOnly)
{
    // A twin counts as installed even when exactOnly is set, which agrees with widthOfString
    // measuring by that twin.
    return SystemFont_IsFontNameExist(fontName, exactOnly) || !metricTwinInstead(fontName).empty();
}

float QVSystemFontMetrics::widthOfString(const QVString* fontName, float fontSize, bool bold, const QVString* text)
{
    const std::string twin = metricTwinInstead(fontName);
    if (twin.empty())
        return SystemFont_GetFontWidthForString(fontName, fontSize, bold, text);
    QVString face(static_cast<int>(twin.size()), twin.data());
    return SystemFont_GetFontWidthForString(&face, fontSize, bold, text);
}

namespace {

std::mutex& metricsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns the slot itself by reference, so callers must hold metricsMutex while they use it.
std::shared_ptr<QVDocxFontMetrics>& metricsSlot()
{
    static std::shared_ptr<QVDocxFontMetrics> metrics;
    return metrics;
}

} // namespace

// The caller gets its own shared pointer, so the object outlives a later replacement for as long
// as it is in use.
std::shared_ptr<QVDocxFontMetrics> qv_docxFontMetrics()
{
    std::lock_guard<std::mutex> lock(metricsMutex());
    if (!metricsSlot())
        metricsSlot() = std::make_shared<QVSystemFontMetrics>();
    return metricsSlot();
}

// Setting null brings the system metrics back at the next qv_docxFontMetrics call.
void qv_setDocxFontMetrics(std::shared_ptr<QVDocxFontMetrics> metrics)
{
    std::lock_guard<std::mutex> lock(metricsMutex());
    metricsSlot() = std::move(metrics);
}

} // namespace qv
