/*
 * Loads and saves the option values of Settings.xml, driven by the rows of qv_settingsKeys(),
 * which tie an element name to a member of QVSettingsValues. Loading and saving both start from a
 * fresh document, step into its first element as the root, and treat the root values before the
 * group's format element. The helpers share the document's current position as their cursor, so an
 * IntoElement() on a format element is paired with OutOfElement() to return to the root's level.
 * Saving changes the loaded document and writes it back whole, which carries the other groups'
 * elements along.
 */
#include "settings/QVSettingsFile.h"

#include "foundation/QVObject.h"
#include "settings/CXmlDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace qv {

namespace {

constexpr const char* kRootName = "Settings";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" ?>\r\n";
constexpr const char* kBackupSuffix = ".bak";
constexpr int kMaxBackups = 1000;

using G = QVSettingsGroup;
using V = QVSettingsValues;

// Null means the group has no element of its own and its values stand directly in the root.
// PowerPoint has an element name but no rows in the key table, so saving that group creates an
// Options-PPT element without values.
const char* groupElement(QVSettingsGroup group)
{
    switch (group) {
    case G::Word: return "Options-Word";
    case G::HTML: return "Options-HTML";
    case G::Excel: return "Options-Excel";
    case G::Image: return "Options-Image";
    case G::OCR: return "Options-OCR-Tesseract";
    case G::PowerPoint: return "Options-PPT";
    case G::Preferences: break;
    }
    return nullptr;
}

bool belongsTo(const QVSettingsKey& key, QVSettingsGroup group)
{
    return key.group == group;
}

// Finds name among the current level's children from the first one.
bool findFromStart(CXmlDocument* document, const QString& name)
{
    // The search starts over from the first sibling, which makes the order of elements in the file
    // irrelevant. A miss puts the cursor back where it was, so it moves just on success.
    const int before = document->currentPosition();
    document->ResetMainPosition();
    if (document->FindElement(name))
        return true;
    document->SetCurrentPosition(before);
    return false;
}

// Handles the root values first, then the format element. For a format group the first loop
// matches no row, and for Preferences the function ends before the second. A member whose element
// is missing is not touched, which is how defaults survive a partial file.
void readValues(CXmlDocument* document, QVSettingsGroup group, QVSettingsValues* values)
{
    for (const QVSettingsKey& key : qv_settingsKeys()) {
        if (!belongsTo(key, group) || key.element)
            continue;
        if (findFromStart(document, QLatin1String(key.name)))
            values->*key.member = qv_xmlTextToInt(document->GetElementText(document->currentPosition()));
    }
    const char* element = groupElement(group);
    if (!element || !findFromStart(document, QLatin1String(element)))
        return;
    // The search now sees the children of this format element. That keeps the isMergeParagraph of
    // Options-Word apart from the one of Options-HTML, since the names alone are equal.
    document->IntoElement();
    for (const QVSettingsKey& key : qv_settingsKeys()) {
        if (belongsTo(key, group) && key.element && findFromStart(document, QLatin1String(key.name)))
            values->*key.member = qv_xmlTextToInt(document->GetElementText(document->currentPosition()));
    }
    document->OutOfElement();
}

// Sets the value's element wherever it stands, or adds it after the value set
// before it.
void setOrAdd(CXmlDocument* document, const QVSettingsKey& key, int value, int* previous)
{
    // A flag is normalised on writing: 5 becomes "1", while an index of 5 stays "5".
    const QString text = QString::number(key.isFlag ? (value != 0 ? 1 : 0) : value);
    if (findFromStart(document, QLatin1String(key.name))) {
        document->SetElementText(document->currentPosition(), text);
    } else {
        // Moves to the value handled just before, so a missing threadMax_Index goes in after
        // isParserAnnots rather than wherever the cursor happens to be.
        document->SetCurrentPosition(*previous);
        document->AddElement(QLatin1String(key.name), text);
    }
    *previous = document->currentPosition();
}

void writeValues(CXmlDocument* document, QVSettingsGroup group, const QVSettingsValues& values)
{
    int previous = 0;
    for (const QVSettingsKey& key : qv_settingsKeys()) {
        // The open-after choice is a Preferences row, so the member test lets it through for
        // format groups as well. For Preferences the same row passes both tests but is still
        // written once. Saving a format group leaves the other root values as they were loaded.
        if (!key.element && (belongsTo(key, group) || key.member == &V::isOpenFileAfterConversion))
            setOrAdd(document, key, values.*key.member, &previous);
    }
    const char* element = groupElement(group);
    if (!element)
        return;
    if (!findFromStart(document, QLatin1String(element))) {
        // A format element is appended as the root's last child.
        document->ResetMainPosition();
        // Leaving before IntoElement() keeps the format's values from being written into some
        // other element.
        if (!document->AddElement(QLatin1String(element)))
            return;
    }
    document->IntoElement();
    // The position kept so far belongs to a child of the root and means nothing as a place among
    // this element's children.
    previous = 0;
    for (const QVSettingsKey& key : qv_settingsKeys()) {
        if (belongsTo(key, group) && key.element)
            setOrAdd(document, key, values.*key.member, &previous);
    }
    document->OutOfElement();
}

QVSettingsLoadResult load(const QString& path, CXmlDocument* document, QString* problem)
{
    // Tested apart from LoadFile() so that a first run without a file is neither logged nor
    // reported as a problem; *problem is set just for Unreadable.
    if (!QFileInfo::exists(path))
        return QVSettingsLoadResult::Missing;
    if (!document->LoadFile(path)) {
        qv_log("Failed to load Settings.xml");
        if (problem)
            *problem = document->GetResult();
        return QVSettingsLoadResult::Unreadable;
    }
    return QVSettingsLoadResult::Loaded;
}

// The system's words of the first file error among a document's events
// ("Permission denied"); empty when there is none.
QString fileErrorMessage(const QString& events)
{
    // The capture runs to the next quote character. The message is markup text, so entities in it
    // are turned back into characters before it is shown.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("<file_error msg=\"([^\"]*)\"")).match(events);
    return match.hasMatch() ? CXmlDocument::UnescapeText(match.captured(1)) : QString();
}

// A new document: the declaration and an empty Settings root.
void startDocument(CXmlDocument* document)
{
    document->SetDocument(QLatin1String(kDeclaration));
    document->AddElement(QLatin1String(kRootName));
    // Puts the cursor back before the root, so that the FindElement() in qv_saveSettings() finds
    // it just as it does in a loaded file.
    document->ResetPos();
}

} // namespace

const std::vector<QVSettingsKey>& qv_settingsKeys()
{
    // Built on first use and constant afterwards, so the pointers handed out by
    // qv_findSettingsKey() stay valid. The order of rows decides where missing elements are added.
    // A row's element text must equal what groupElement() gives for its group: loading and saving
    // search by the latter, qv_findSettingsKey() compares the former.
    static const std::vector<QVSettingsKey> keys = {
        {G::Preferences, nullptr, "isOpenFileAfterConversion", true, &V::isOpenFileAfterConversion},
        {G::Preferences, nullptr, "isParserAnnots", true, &V::isParserAnnots},
        {G::Preferences, nullptr, "threadMax_Index", false, &V::threadMax_Index},
        {G::Preferences, nullptr, "imageDPI_Index", false, &V::imageDPI_Index},
        {G::Preferences, nullptr, "imageQuality_Index", false, &V::imageQuality_Index},
        {G::Word, "Options-Word", "isMergeParagraph", true, &V::wordMergeParagraph},
        {G::Word, "Options-Word", "isTrimBlankSpace", true, &V::wordTrimBlankSpace},
        {G::Word, "Options-Word", "isConvertShapes", true, &V::wordConvertShapes},
        {G::Word, "Options-Word", "isMergeImages", true, &V::wordMergeImages},
        {G::HTML, "Options-HTML", "isMergeParagraph", true, &V::htmlMergeParagraph},
        {G::HTML, "Options-HTML", "isTrimBlankSpace", true, &V::htmlTrimBlankSpace},
        {G::HTML, "Options-HTML", "isConvertShapes", true, &V::htmlConvertShapes},
        {G::HTML, "Options-HTML", "isMergeImages", true, &V::htmlMergeImages},
        {G::HTML, "Options-HTML", "htmlLayoutMode", false, &V::htmlLayoutMode},
        {G::HTML, "Options-HTML", "htmlNavigationBar", false, &V::htmlNavigationBar},
        {G::HTML, "Options-HTML", "htmlMergeResource", false, &V::htmlMergeResource},
        {G::HTML, "Options-HTML", "htmlPackage", false, &V::htmlPackage},
        {G::HTML, "Options-HTML", "htmlTextFlowParagraph", false, &V::htmlTextFlowParagraph},
        {G::Excel, "Options-Excel", "m_formatStyle", false, &V::excelFormatStyle},
        {G::Excel, "Options-Excel", "m_thousandSeparator", false, &V::excelThousandSeparator},
        {G::Excel, "Options-Excel", "m_overlapText", false, &V::excelOverlapText},
        {G::Excel, "Options-Excel", "m_creatSheets", false, &V::excelCreatSheets},
        {G::Image, "Options-Image", "m_imageFormat", false, &V::imageFormat},
        {G::Image, "Options-Image", "m_imageDPI", false, &V::imageDPI},
        {G::Image, "Options-Image", "m_imageQuality", false, &V::imageQuality},
        {G::Image, "Options-Image", "m_imageSmooth", true, &V::imageSmooth},
        {G::Image, "Options-Image", "m_pageTimeLimit", false, &V::imagePageTimeLimit},
        {G::OCR, "Options-OCR-Tesseract", "m_LanguageSecondary", false, &V::ocrLanguageSecondary},
        {G::OCR, "Options-OCR-Tesseract", "m_LanguageThird", false, &V::ocrLanguageThird},
        {G::OCR, "Options-OCR-Tesseract", "m_ImageDPI", false, &V::ocrImageDPI},
        {G::OCR, "Options-OCR-Tesseract", "isScanPreProcess", true, &V::ocrScanPreProcess},
    };
    return keys;
}

const QVSettingsKey* qv_findSettingsKey(const QString& path)
{
    // The first slash splits the path. "Options-Word/isMergeParagraph" finds the Word row, whereas
    // plain "isMergeParagraph" gives null, because no root row has that name.
    const qsizetype slash = path.indexOf(u'/');
    const QString element = slash < 0 ? QString() : path.left(slash);
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    for (const QVSettingsKey& key : qv_settingsKeys()) {
        const bool sameElement = key.element ? element == QLatin1String(key.element) : element.isEmpty();
        if (sameElement && name == QLatin1String(key.name))
            return &key;
    }
    return nullptr;
}

QString qv_settingsFilePath()
{
    // GenericDataLocation carries no organisation or application name, hence the two folders
    // spelled out below.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("Quillmoth/Paperlane/Settings.xml"));
}

QVSettingsLoadResult qv_loadSettings(const QString& path, QVSettingsGroup group, QVSettingsValues* values,
                                     QString* problem)
{
    CXmlDocument document;
    const QVSettingsLoadResult result = load(path, &document, problem);
    if (result != QVSettingsLoadResult::Loaded)
        return result;
    // A document without an element still counts as Loaded, with *values unchanged.
    if (!document.FindElement())
        return result;
    document.IntoElement();
    // Preferences are left out because readValues() covers this value there through its own row.
    if (group != G::Preferences) {
        // Every reader takes the open-after choice with its own values.
        if (findFromStart(&document, QStringLiteral("isOpenFileAfterConversion")))
            values->isOpenFileAfterConversion = qv_xmlTextToInt(document.GetElementText(document.currentPosition()));
    }
    readValues(&document, group, values);
    return result;
}

QVSettingsLoadResult qv_loadAllSettings(const QString& path, QVSettingsValues* values, QString* problem)
{
    QVSettingsLoadResult result = QVSettingsLoadResult::Missing;
    // The file is loaded anew for each of the six groups. If it vanishes or breaks midway, the
    // loop returns that result while the groups already read keep their new values. PowerPoint is
    // absent because it has no rows to read.
    for (QVSettingsGroup group : {G::Preferences, G::Word, G::HTML, G::Excel, G::Image, G::OCR}) {
        result = qv_loadSettings(path, group, values, problem);
        if (result != QVSettingsLoadResult::Loaded)
            return result;
    }
    return result;
}

bool qv_saveSettings(const QString& path, QVSettingsGroup group, const QVSettingsValues& values, QString* problem)
{
    // Logs a fixed text, passes the cause to the caller and returns false, so a failing step can
    // end with "return fail(...)".
    const auto fail = [problem](const char* log, const QString& cause) {
        qv_log("%s", log);
        if (problem)
            *problem = cause;
        return false;
    };
    // The result is not tested: if the folder cannot be made, WriteFile() below fails and supplies
    // the cause.
    QDir().mkpath(QFileInfo(path).absolutePath());
    CXmlDocument document;
    if (!QFileInfo::exists(path)) {
        startDocument(&document);
    } else if (!document.LoadFile(path)) {
        // A file that could not be read, for want of permission for instance, may be perfectly
        // good. Saving stops here instead of moving it aside and replacing it with a new document.
        if (document.GetResult().contains(QLatin1String("<file_error")))
            return fail("Failed to load Settings.xml", fileErrorMessage(document.GetResult()));
        // Present but not parseable: keep it for the user and start anew.
        // An earlier backup is the user's too and stays: this one takes the
        // next free name ("Settings.xml.bak", "Settings.xml.bak.2", ...);
        // rename never replaces a file.
        bool kept = false;
        QFile unreadable(path);
        // A taken name makes rename() fail and the loop tries the next number. Other failures look
        // the same, so they run through all kMaxBackups names before giving up, and errorString()
        // then tells of the last attempt.
        for (int n = 1; n <= kMaxBackups && !kept; ++n) {
            QString backup = path + QLatin1String(kBackupSuffix);
            if (n > 1)
                backup += QLatin1Char('.') + QString::number(n);
            kept = unreadable.rename(backup);
        }
        // Nothing has been written yet, so the user's file is still at its path when saving gives
        // up here.
        if (!kept)
            return fail("Failed to keep the unreadable Settings.xml aside",
                        QStringLiteral("the unreadable file cannot be kept aside (%1)").arg(unreadable.errorString()));
        startDocument(&document);
    }
    if (document.FindElement()) {
        document.IntoElement();
        writeValues(&document, group, values);
        document.OutOfElement();
    }
    // WriteFile() is static and knows nothing of this document, so it is handed the text and the
    // flags the document carries. Its events go to a string of their own for the same reason, and
    // the cause is taken from there, not from GetResult().
    int flags = document.GetDocFlags();
    QString events;
    if (!CXmlDocument::WriteFile(document.GetDocument(), &events, path, &flags))
        return fail("Failed to save Settings.xml", fileErrorMessage(events));
    return true;
}

} // namespace qv
