/*
 * Finds output formats and OCR languages by value, turns a page-range text into page numbers, and
 * keeps named strings in QSettings. The lookups fall back to index 0, so an unknown value selects
 * the first row. The two range functions share rangeItems() for the form check;
 * qv_parsePageRange() adds the checks that need the page count.
 */
#include "settings/QVOptionTables.h"

#include <QSettings>

#include <algorithm>
#include <climits>
#include <cstring>

namespace qv {

namespace {

constexpr const char* kAllPages = "All Pages";
constexpr const char* kRangeCharacters = "0123456789,-";
constexpr const char* kProfileOrganisation = "Quillmoth";
constexpr const char* kProfileApplication = "Paperlane";
constexpr const char* kProfileSection = "section";

// The digits at the start of text as a number, 0 when there are none;
// saturates at INT_MAX.
int64_t leadingNumber(QStringView text)
{
    int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        // Clamping at each digit keeps the next step, at most INT_MAX * 10 + 9, well inside
        // int64_t.
        value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), INT_MAX);
    }
    return value;
}

} // namespace

// Row 0 doubles as the fallback of qv_ocrLanguageIndex(). The count in the header must move with
// the rows: with too few rows the array still compiles and ends in null pointers.
const QVOCRLanguage qv_ocrLanguageTable[kQVOCRLanguageCount] = {
    {"English", "English", "eng"},
    {"French", "Français", "fra"},
    {"German", "Deutsch", "deu"},
    {"Italian", "Italiano", "ita"},
    {"Swedish", "Svenska", "swe"},
    {"Spanish", "Español", "spa"},
    {"Portuguese", "Português", "por"},
    {"Dutch", "Nederlands", "nld"},
    {"Polish", "Polski", "pol"},
    {"Russian", "Русский", "rus"},
    {"Simplified Chinese", "简体中文", "chi_sim"},
    {"Traditional Chinese", "繁體中文", "chi_tra"},
    {"Japanese", "日本語", "jpn"},
    {"Korean", "한국어", "kor"},
    {"Turkish", "Türkçe", "tur"},
    {"Arabic", "العربية", "ara"},
    {"Thai", "ภาษาไทย", "tha"},
    {"Hindi", "हिन्दी", "hin"},
    {"Vietnamese", "Tiếng Việt", "vie"},
    {"Indonesian", "Bahasa Indonesia", "ind"},
    {"Ukrainian", "Українська", "ukr"},
    {"Czech", "Čeština", "ces"},
};

const char* qv_defaultOutputFormat()
{
    // The same row that qv_outputFormatIndex() falls back to, so reordering the formats moves
    // both.
    return kQVOutputFormats[0].value;
}

int qv_outputFormatIndex(const QString& format)
{
    for (int i = 0; i < static_cast<int>(std::size(kQVOutputFormats)); ++i) {
        if (format == QLatin1String(kQVOutputFormats[i].value))
            return i;
    }
    return 0;
}

int qv_ocrLanguageIndex(const QString& code)
{
    for (int i = 0; i < kQVOCRLanguageCount; ++i) {
        if (code.compare(QLatin1String(qv_ocrLanguageTable[i].code), Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

QString qv_ocrLanguageItemText(int index)
{
    const QVOCRLanguage& language = qv_ocrLanguageTable[std::clamp(index, 0, kQVOCRLanguageCount - 1)];
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(language.nativeName),
                                         QString::fromUtf8(language.englishName));
}

namespace {

// The items of a range text of valid form; empty when the form is not valid.
QList<QStringView> rangeItems(QStringView range)
{
    if (range.isEmpty())
        return {};
    for (QChar c : range) {
        // Without the limit of 127 the cast would drop the high byte, and U+0131 would pass as "1"
        // (0x31).
        if (c.unicode() > 127 || !std::strchr(kRangeCharacters, static_cast<char>(c.unicode())))
            return {};
    }
    // "1,3," splits into "1", "3" and an empty item that is dropped below. A lone "," still leaves
    // one empty item and fails.
    QList<QStringView> items = range.split(u',');
    // A comma at the end closes the list; an empty item anywhere else is a
    // mistake, not page 0.
    if (items.size() > 1 && items.back().isEmpty())
        items.removeLast();
    for (QStringView item : items) {
        if (item.isEmpty())
            return {};
    }
    return items;
}

} // namespace

bool qv_pageRangeHasValidForm(const QString& text)
{
    return text == QLatin1String(kAllPages) || !rangeItems(QStringView(text).trimmed()).isEmpty();
}

int qv_parsePageRange(const QString& text, std::vector<int32_t>* pages, int32_t pageCount)
{
    // Cleared before the checks, so an invalid text leaves the list empty.
    pages->clear();
    // The match is exact and untrimmed. With a pageCount of 0 the result is still valid but the
    // list is empty.
    if (text == QLatin1String(kAllPages)) {
        for (int32_t n = 1; n <= pageCount; ++n)
            pages->push_back(n);
        return kQVPageRangeValid;
    }
    // The items are views into this string, so it needs a name that outlives the loop over them.
    const QString range = text.trimmed();
    const QList<QStringView> items = rangeItems(range);
    if (items.isEmpty() || pageCount <= 0)
        return kQVPageRangeInvalid;
    // One dash anywhere puts the whole list in range mode. There "1,5,3-12" reads its bare items
    // as first 0 with last 1 and 5, and yields pages 1 and 3 to 12.
    const bool hasDash = range.contains(u'-');
    // Pages are marked, never listed, so a range is checked against the
    // page count before it costs anything.
    std::vector<bool> chosen(static_cast<size_t>(pageCount) + 1, false);
    for (QStringView item : items) {
        if (!hasDash) {
            const int64_t page = leadingNumber(item);
            if (page > pageCount)
                return kQVPageRangeInvalid;
            // Slot 0 takes an item that reads 0. The collecting loop starts at 1, so "0,2" gives
            // page 2, while "0" alone ends up empty and invalid.
            chosen[static_cast<size_t>(page)] = true;
            continue;
        }
        const qsizetype dash = item.indexOf(u'-');
        const int64_t first = dash < 0 ? 0 : leadingNumber(item.left(dash));
        const int64_t last = leadingNumber(dash < 0 ? item : item.mid(dash + 1));
        // "4-" has last 0 and "5-5" has equal ends, so both fail here.
        if (first >= last || last > pageCount)
            return kQVPageRangeInvalid;
        // A first of 0 means a bare number or an open start, and marks last alone: "-4" is page 4,
        // not 1 to 4.
        for (int64_t page = first == 0 ? last : first; page <= last; ++page)
            chosen[static_cast<size_t>(page)] = true;
    }
    for (int32_t page = 1; page <= pageCount; ++page) {
        if (chosen[static_cast<size_t>(page)])
            pages->push_back(page);
    }
    return pages->empty() ? kQVPageRangeInvalid : kQVPageRangeValid;
}

QString qv_profileString(const QString& name, const QString& defaultValue)
{
    QSettings profile{QLatin1String(kProfileOrganisation), QLatin1String(kProfileApplication)};
    profile.beginGroup(QLatin1String(kProfileSection));
    return profile.value(name, defaultValue).toString();
}

void qv_writeProfileString(const QString& name, const QString& value)
{
    // The object lives for this one call; QSettings sees to storing the change, and a failure to
    // store it is not reported to the caller.
    QSettings profile{QLatin1String(kProfileOrganisation), QLatin1String(kProfileApplication)};
    profile.beginGroup(QLatin1String(kProfileSection));
    profile.setValue(name, value);
}

} // namespace qv
