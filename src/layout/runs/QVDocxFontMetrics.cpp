/*
 * Answers the layout's font questions from the installed-font catalogue, measuring a missing
 * standard face in its metric twin. Both QVSystemFontMetrics methods consult per-thread answers
 * about names, which need no lock and are dropped when the catalogue's generation changes; widths
 * themselves are measured on every call. The process-wide metrics object sits behind a mutex.
 */
#include "layout/runs/QVDocxFontMetrics.h"

#include "foundation/QVString.h"
#include "pdf/QVInstalledFonts.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qv {

namespace {

// The installed face of the same metrics when the named standard face is
// not installed; empty otherwise.
std::string metricTwinInstead(const QVString* fontName)
{
    // The check is for the exact name, so a face that is itself installed is never swapped for its
    // twin.
    if (!fontName || !fontName->bytes || SystemFont_IsFontNameExist(fontName, true))
        return {};
    return SystemFont_InstalledMetricTwin(std::string(fontName->bytes, static_cast<size_t>(fontName->length)));
}

// What the catalogue answered about each font name, for this thread: every
// run of a page asks about the same few names several times, and the
// catalogue answers the same until it is replaced.
struct NameAnswers {
    uint64_t generation = UINT64_MAX;
    std::unordered_map<std::string, bool> installed[2];  // by exactOnly
    std::unordered_map<std::string, std::string> twins;

    static NameAnswers& current()
    {
        thread_local NameAnswers answers;
        const uint64_t generation = qv_installedFontCatalogGeneration();
        // The fresh object resets generation to UINT64_MAX, so the current number must be stored
        // after the reset; otherwise every call would empty the maps again.
        if (answers.generation != generation) {
            answers = NameAnswers();
            answers.generation = generation;
        }
        return answers;
    }
};

std::string nameOf(const QVString* fontName)
{
    return fontName && fontName->bytes ? std::string(fontName->bytes, static_cast<size_t>(fontName->length))
                                       : std::string();
}

const std::string& rememberedTwin(NameAnswers& answers, const QVString* fontName)
{
    const std::string name = nameOf(fontName);
    auto found = answers.twins.find(name);
    // An empty answer is remembered too, so a name without a twin is looked up once per
    // generation.
    if (found == answers.twins.end())
        found = answers.twins.emplace(name, metricTwinInstead(fontName)).first;
    return found->second;
}

} // namespace

bool QVSystemFontMetrics::isFontInstalled(const QVString* fontName, bool exactOnly)
{
    NameAnswers& answers = NameAnswers::current();
    std::unordered_map<std::string, bool>& known = answers.installed[exactOnly ? 1 : 0];
    const std::string name = nameOf(fontName);
    auto found = known.find(name);
    if (found == known.end()) {
        const bool installed =
            SystemFont_IsFontNameExist(fontName, exactOnly) || !rememberedTwin(answers, fontName).empty();
        found = known.emplace(name, installed).first;
    }
    return found->second;
}

float QVSystemFontMetrics::widthOfString(const QVString* fontName, float fontSize, bool bold, const QVString* text)
{
    // The reference points into this thread's map: adding names leaves it valid, but a current()
    // call that finds a new catalogue destroys it.
    const std::string& twin = rememberedTwin(NameAnswers::current(), fontName);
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

std::shared_ptr<QVDocxFontMetrics>& metricsSlot()
{
    static std::shared_ptr<QVDocxFontMetrics> metrics;
    return metrics;
}

} // namespace

std::shared_ptr<QVDocxFontMetrics> qv_docxFontMetrics()
{
    std::lock_guard<std::mutex> lock(metricsMutex());
    // An empty slot, at first use or after null was set, is filled under the lock, so concurrent
    // callers share one object. The returned pointer keeps it alive for its caller even if it is
    // replaced meanwhile.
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
