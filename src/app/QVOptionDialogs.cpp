/*
 * Builds the option dialogs and moves their choices between the controls and the stored settings.
 * A holder loads a group of values, and QVOptionDialog builds controls from them, remembering
 * which field each control stands for. The concrete dialogs only list their controls in their
 * constructors and end with finish(). OK runs accept(), which reads the controls back into the
 * holder and saves it; closing the dialog another way saves nothing. Most combo values are
 * positions in the item list, so the order of items is part of the stored format.
 */
#include "app/QVOptionDialogs.h"

#include "app/QVAppServices.h"
#include "convert/QVPDFOptions.h"
#include "settings/QVOptionTables.h"
#include "settings/QVSettingsOptions.h"
#include "ui/controls/CButtonST.h"
#include "ui/controls/CSkinComboBox.h"
#include "ui/controls/CSkinResources.h"
#include "ui/controls/QVClickLabel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

using V = QVSettingsValues;
// One more than the number of languages, because the secondary and third lists begin with "None".
// Valid positions are 0 to kQVOCRLanguageCount.
constexpr int kOCRLanguagePositions = kQVOCRLanguageCount + 1;
// A position in qv_ocrDPIValues, not a resolution.
constexpr int kOCRDefaultDPIIndex = 5;
const QColor kDialogFill(245, 245, 248);
const QColor kDarkText(25, 25, 25);
const QColor kGreyText(90, 90, 90);

// Asks for the texts in index order, so a combo position equals the table index that gets stored.
QStringList indexedTexts(int count, const std::function<QString(int)>& text)
{
    QStringList items;
    for (int index = 0; index < count; ++index)
        items << text(index);
    return items;
}

// Rounds to a whole percentage: 0.92 becomes "92%".
QString qualityText(float quality)
{
    return QString::asprintf("%0.0f%%", static_cast<double>(quality) * 100.0);
}

QStringList ocrLanguageItems(bool withNone)
{
    QStringList items;
    // "None" takes position 0 and moves each language up by one, so table entry 0 is then at
    // position 1.
    if (withNone)
        items << QStringLiteral("None");
    for (int index = 0; index < kQVOCRLanguageCount; ++index)
        items << qv_ocrLanguageItemText(index);
    return items;
}

void setLabelColour(QLabel* label, const QColor& colour)
{
    // Works on a copy of the label's palette, so its other colours stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

QVSettingsHolder::QVSettingsHolder(QVSettingsGroup groupArg, const QString& pathArg)
    : group(groupArg)
    , path(pathArg)
{
}

bool QVSettingsHolder::LoadSettings()
{
    // Starts again from the default values, so nothing from an earlier load or an unsaved edit
    // remains.
    values = QVSettingsValues();
    // Any result other than Loaded gives false. The dialogs do not test it and show whatever the
    // values then hold.
    return qv_loadSettings(path, group, &values) == QVSettingsLoadResult::Loaded;
}

// Passes problem on to qv_saveSettings(); QVOptionDialog::accept() shows that text to the user
// when the result is false.
bool QVSettingsHolder::SaveSettings(QString* problem)
{
    return qv_saveSettings(path, group, values, problem);
}

void QVSettingsHolder::CopyToOptions(const QString& format, QVPDFOptions* options) const
{
    qv_applySettingsToOptions(values, format, options);
}

QVOCRSettingsHolder::QVOCRSettingsHolder(const QString& pathArg)
    : QVSettingsHolder(QVSettingsGroup::OCR, pathArg)
{
}

// The primary language is kept in the profile as a code, unlike the other values, and is turned
// into a table index here. A code that gives no valid index selects the first language.
bool QVOCRSettingsHolder::LoadSettings()
{
    primaryLanguageIndex = qv_ocrLanguageIndex(qv_profileString(QStringLiteral("OCRLanguagePrimary"), QStringLiteral("eng")));
    if (primaryLanguageIndex < 0 || primaryLanguageIndex >= kQVOCRLanguageCount)
        primaryLanguageIndex = 0;
    // This call replaces all of values, so the range checks must come after it.
    const bool loaded = QVSettingsHolder::LoadSettings();
    // Both fields get the same check through their addresses. An invalid position becomes 0, which
    // is "None" in these two lists.
    for (int* position : {&values.ocrLanguageSecondary, &values.ocrLanguageThird}) {
        if (*position < 0 || *position >= kOCRLanguagePositions)
            *position = 0;
    }
    // An unknown resolution falls back to the recommended 300 dpi.
    if (values.ocrImageDPI < 0 || values.ocrImageDPI >= static_cast<int>(std::size(qv_ocrDPIValues)))
        values.ocrImageDPI = kOCRDefaultDPIIndex;
    return loaded;
}

// The primary language is saved as its code, so a change in the table's order does not change the
// choice. With an index outside the table the profile keeps its earlier code, and the other
// settings are still saved.
bool QVOCRSettingsHolder::SaveSettings(QString* problem)
{
    if (primaryLanguageIndex >= 0 && primaryLanguageIndex < kQVOCRLanguageCount)
        qv_writeProfileString(QStringLiteral("OCRLanguagePrimary"),
                              QLatin1String(qv_ocrLanguageTable[primaryLanguageIndex].code));
    return QVSettingsHolder::SaveSettings(problem);
}

QVPDFOCROptions* QVOCRSettingsHolder::MakeOCROptions() const
{
    // Tested before the table is read, because the index can be -1 when no language is selected.
    // English is then used.
    const bool known = primaryLanguageIndex >= 0 && primaryLanguageIndex < kQVOCRLanguageCount;
    return qv_makeOCROptions(values, QLatin1String(known ? qv_ocrLanguageTable[primaryLanguageIndex].code : "eng"));
}

// The settings are loaded before any control exists, because the add functions read their starting
// state from the holder. Derived constructors then add controls from top to bottom and call
// finish() last.
QVOptionDialog::QVOptionDialog(QVSettingsHolder* holderArg, const QString& caption, const QString& heading,
                               QWidget* parent)
    : QDialog(parent)
    , m_holder(holderArg)
{
    setWindowTitle(caption);
    m_holder->LoadSettings();
    m_layout = new QVBoxLayout(this);
    // Scaled sizes are cut to whole pixels: at a scale of 1.25 a margin of 30 becomes 37.
    m_layout->setContentsMargins(static_cast<int>(30 * g_scaleX), static_cast<int>(18 * g_scaleY),
                                 static_cast<int>(30 * g_scaleX), static_cast<int>(14 * g_scaleY));
    auto* title = new QLabel(heading, this);
    QFont font = title->font();
    font.setPixelSize(static_cast<int>(24 * g_scaleX));
    font.setWeight(QFont::ExtraBold);
    title->setFont(font);
    setLabelColour(title, kDarkText);
    m_layout->addWidget(title);
    m_layout->addSpacing(static_cast<int>(8 * g_scaleY));
}

QVOptionDialog::~QVOptionDialog() = default;

// A section is only a heading in the vertical layout. It belongs to the controls added after it by
// position alone, so the order of calls matters.
void QVOptionDialog::addSection(const QString& text)
{
    auto* label = new QLabel(text, this);
    QFont font = label->font();
    font.setPixelSize(static_cast<int>(14 * g_scaleX));
    font.setBold(true);
    label->setFont(font);
    setLabelColour(label, kDarkText);
    m_layout->addSpacing(static_cast<int>(6 * g_scaleY));
    m_layout->addWidget(label);
}

void QVOptionDialog::addHint(const QString& text)
{
    auto* label = new QLabel(text, this);
    // Long hints break into lines instead of forcing the dialog wider.
    label->setWordWrap(true);
    setLabelColour(label, kGreyText);
    m_layout->addWidget(label);
}

// The position of each item is the value stored in the field, so inserting or reordering items
// changes what existing settings mean. A caller that passes a null member must set the selection
// and read it back itself.
CSkinComboBox* QVOptionDialog::addCombo(const QStringList& items, int QVSettingsValues::*member)
{
    auto* box = new CSkinComboBox(this);
    SetupSkinComboBox(box);
    for (int index = 0; index < items.size(); ++index)
        box->insertItem(index, items[index], index);
    box->setMinimumWidth(static_cast<int>(260 * g_scaleX));
    // An index the table does not know selects nothing.
    // A combo with no settings member (member null) reads nothing.
    const int value = member ? m_holder->values.*member : -1;
    // With five items, a stored 4 selects the last one, while 5 or -1 selects nothing.
    box->setCurrentIndex(value >= 0 && value < items.size() ? value : -1);
    auto* row = new QHBoxLayout;
    row->addWidget(box);
    row->addStretch();
    m_layout->addLayout(row);
    // Only combos with a field are remembered, since readControls() uses each remembered member
    // without testing it.
    if (member)
        m_combos.push_back({member, box});
    return box;
}

// Any value other than 0 shows as checked, and readControls() writes back only 0 or 1.
void QVOptionDialog::addCheck(const QString& text, int QVSettingsValues::*member)
{
    auto* box = new CButtonSTShading(this);
    box->setCheckBoxMode(true);
    SetupSkinCheckBox(CSkinResources::Instance().programFolder(), box, m_holder->values.*member != 0);
    // Clicking the text toggles the box, as a click on the box itself does.
    auto* label = new QVClickLabel(text, [box] { box->toggle(); }, this);
    setLabelColour(label, kDarkText);
    auto* row = new QHBoxLayout;
    row->addWidget(box);
    row->addWidget(label);
    row->addStretch();
    m_layout->addLayout(row);
    m_checks.push_back({member, box});
}

// Two check boxes made to act as one choice, stored as 0 for the first and 1 for the second. A
// dialog can have one such pair, because m_radioMember and m_radios hold a single one.
void QVOptionDialog::addRadioPair(const QString& first, const QString& second, int QVSettingsValues::*member)
{
    m_radioMember = member;
    const QString radioFolder = QStringLiteral("Radio/");
    auto* row = new QHBoxLayout;
    for (int index = 0; index < 2; ++index) {
        auto* radio = new CButtonSTShading(this);
        radio->SetSkinImages(qv_skinImagePath(radioFolder + QStringLiteral("normal.png")),
                             qv_skinImagePath(radioFolder + QStringLiteral("hover.png")),
                             qv_skinImagePath(radioFolder + QStringLiteral("down.png")),
                             qv_skinImagePath(radioFolder + QStringLiteral("disable.png")));
        radio->setCheckBoxMode(true);
        // Exactly one starts checked. For a stored 0 that is index 0; for 1, index 0 compares
        // false with true and stays clear, while index 1 compares false with false and is checked.
        // Other non-zero values also select the second.
        radio->setChecked((m_holder->values.*member == 0) == (index == 0));
        m_radios[index] = radio;
        row->addWidget(radio);
        // The label sets its button instead of toggling it, so clicking the text of the current
        // choice changes nothing.
        auto* label = new QVClickLabel(index == 0 ? first : second, [radio] { radio->setChecked(true); }, this);
        setLabelColour(label, kDarkText);
        row->addWidget(label);
        row->addSpacing(static_cast<int>(20 * g_scaleX));
    }
    // Choosing one clears the other; a checked one stays checked.
    for (int index = 0; index < 2; ++index) {
        // Connected after both starting states are set, so the handlers do not run during setup.
        // Checking B clears A, and A's handler then finds B checked and does nothing. Clicking A
        // while it is checked clears it, its handler finds B clear too, and A is checked again.
        CButtonSTShading* self = m_radios[index];
        CButtonSTShading* other = m_radios[1 - index];
        connect(self, &QAbstractButton::toggled, this, [self, other](bool checked) {
            if (checked)
                other->setChecked(false);
            else if (!other->isChecked())
                self->setChecked(true);
        });
    }
    row->addStretch();
    m_layout->addLayout(row);
}

// Must be the last call of a constructor: the stretch takes up spare height, so the OK button
// stays at the bottom, below all the controls.
void QVOptionDialog::finish()
{
    m_layout->addStretch();
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setMinimumWidth(static_cast<int>(68 * g_scaleX));
    // accept() is virtual, so this connection runs QVOptionDialog::accept(), which saves before
    // closing.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(ok);
    m_layout->addLayout(row);
}

// Null when the dialog has no combo for the field. A combo added without a field, such as the
// primary OCR language, cannot be found this way.
CSkinComboBox* QVOptionDialog::comboFor(int QVSettingsValues::*member) const
{
    for (const Combo& combo : m_combos) {
        if (combo.member == member)
            return combo.box;
    }
    return nullptr;
}

// The same search among the check boxes, also null when the field has none.
CButtonSTShading* QVOptionDialog::checkFor(int QVSettingsValues::*member) const
{
    for (const Check& check : m_checks) {
        if (check.member == member)
            return check.box;
    }
    return nullptr;
}

// Copies the state of the controls into the holder in memory; nothing reaches the file until
// SaveSettings().
void QVOptionDialog::readControls()
{
    for (const Combo& combo : m_combos)
        m_holder->values.*(combo.member) = combo.box->currentIndex();
    for (const Check& check : m_checks)
        m_holder->values.*(check.member) = check.box->isChecked() ? 1 : 0;
    // Null in a dialog without a radio pair, where m_radios must not be used.
    if (m_radioMember)
        m_holder->values.*m_radioMember = m_radios[0]->isChecked() ? 0 : 1;
}

// Saves first and closes only if that worked. After a failure the holder already has the new
// values, and the next OK reads the controls again.
void QVOptionDialog::accept()
{
    readControls();
    QString problem;
    if (!m_holder->SaveSettings(&problem)) {
        // Path and cause go in through one arg() call, so a "%2" inside the path is not taken for
        // a place marker.
        qv_appServices()->showError(
            this, QStringLiteral("Paperlane"),
            QStringLiteral("The settings could not be saved to %1: %2.\n\nYour choices stay in the dialog: save "
                           "them with its OK once the file can be written, or close the dialog to leave them "
                           "unsaved.")
                .arg(QDir::toNativeSeparators(m_holder->path),
                     problem.isEmpty() ? QStringLiteral("the file cannot be written") : problem));
        // Leaving without QDialog::accept() keeps the dialog open, and its exec() goes on running.
        return;
    }
    QDialog::accept();
}

// Paints a fixed light background under the child controls, which goes with the fixed dark and
// grey label colours whatever the desktop theme.
void QVOptionDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kDialogFill);
}

// The general preferences. The counts given to indexedTexts() must not exceed the lengths of the
// tables that the lambdas index.
Dlg_Setting::Dlg_Setting(QWidget* parent, const QString& path)
    : QVOptionDialog(new QVSettingsHolder(QVSettingsGroup::Preferences, path), QStringLiteral("Preferences"),
                     QStringLiteral("General Setting"), parent)
{
    addSection(QStringLiteral("Conversion Threads:"));
    // Only a count of 1 gets the singular "thread". The "(Default)" mark is tied to position 3,
    // not to a number of threads, so it must move if the table's order changes.
    addCombo(indexedTexts(10, [](int i) {
                 return QStringLiteral("%1 %2%3")
                     .arg(qv_threadCounts[i])
                     .arg(qv_threadCounts[i] == 1 ? "thread" : "threads")
                     .arg(i == 3 ? " (Default)" : "");
             }),
             &V::threadMax_Index);
    addHint(QStringLiteral("More threads can reduce the conversion time, but they use more of the processor"));
    addSection(QStringLiteral("Image Element DPI:"));
    // The mark is at position 5 here, again independent of the dpi number found there.
    addCombo(indexedTexts(9, [](int i) {
                 return QStringLiteral("%1 dpi%2").arg(qv_imageDPIValues[i]).arg(i == 5 ? " (Default)" : "");
             }),
             &V::imageDPI_Index);
    addHint(QStringLiteral("A lower DPI makes the file smaller and lowers the image quality"));
    addSection(QStringLiteral("Image Element Quality - JPEG only:"));
    // Shows the table's fractions as percentages; what is stored is the position, not the quality.
    addCombo(indexedTexts(5, [](int i) {
                 return qualityText(qv_imageQualityValues[i]) + (i == 3 ? QStringLiteral(" (Default)") : QString());
             }),
             &V::imageQuality_Index);
    addHint(QStringLiteral("The higher the image quality, the larger the file"));
    addCheck(QStringLiteral("Convert PDF annotations"), &V::isParserAnnots);
    addCheck(QStringLiteral("Open file after conversion"), &V::isOpenFileAfterConversion);
    finish();
}

// Options for the spreadsheet formats: qv_runFormatOptionsDialog() opens this dialog for both xlsx
// and csv.
Dlg_MoreSetting_Excel::Dlg_MoreSetting_Excel(QWidget* parent, const QString& path)
    : QVOptionDialog(new QVSettingsHolder(QVSettingsGroup::Excel, path), QStringLiteral("Settings"),
                     QStringLiteral("Advanced Options of Excel:"), parent)
{
    addSection(QStringLiteral("Output Format Style:"));
    // Stored as 0 for keeping the original formatting and 1 for retaining the data structure.
    addRadioPair(QStringLiteral("Keep Original Formatting"), QStringLiteral("Retain Data Structure"),
                 &V::excelFormatStyle);
    addCheck(QStringLiteral("Open file after conversion"), &V::isOpenFileAfterConversion);
    addSection(QStringLiteral("Number recognition"));
    addHint(QStringLiteral("Thousands separator"));
    // Stored by position: 0 detects the separator, then 1 comma, 2 dot, 3 blank and 4 apostrophe.
    addCombo({QStringLiteral("Automatic detection"), QStringLiteral("Separate By Comma(,)"),
              QStringLiteral("Separate By Dot(.)"), QStringLiteral("Separate By Blank( )"),
              QStringLiteral("Separate By Apostrophe(')")},
             &V::excelThousandSeparator);
    addSection(QStringLiteral("Table Cell:"));
    addHint(QStringLiteral("Overlapping text"));
    addCombo({QStringLiteral("Automatic"), QStringLiteral("Merge into one cell"),
              QStringLiteral("Split into multiple cells")},
             &V::excelOverlapText);
    addSection(QStringLiteral("Excel Sheet:"));
    addHint(QStringLiteral("How sheets are made"));
    // Stored as 0 for a sheet per page, 1 for a single sheet by row and 2 for a single sheet by
    // column.
    addCombo({QStringLiteral("One sheet per PDF page"), QStringLiteral("All pages in one sheet, by row"),
              QStringLiteral("All pages in one sheet, by column")},
             &V::excelCreatSheets);
    finish();
}

// Options for HTML output. The "(default)" marks are fixed text, so they must be kept in step by
// hand with the defaults in QVSettingsValues.
Dlg_MoreSetting_HTML::Dlg_MoreSetting_HTML(QWidget* parent, const QString& path)
    : QVOptionDialog(new QVSettingsHolder(QVSettingsGroup::HTML, path), QStringLiteral("Settings"),
                     QStringLiteral("Advanced Options of HTML"), parent)
{
    addSection(QStringLiteral("Layout Mode"));
    addCombo({QStringLiteral("Exact page layout (default)"), QStringLiteral("Text Flow Layout")}, &V::htmlLayoutMode);
    addHint(QStringLiteral("The layout of each page, such as the original layout or text flow"));
    addSection(QStringLiteral("Text Flow Paragraphs"));
    addCombo({QStringLiteral("Insert line breaks (default)"), QStringLiteral("Indent first lines")},
             &V::htmlTextFlowParagraph);
    addHint(QStringLiteral("Paragraph indentation and line breaks in text flow layout mode"));
    addSection(QStringLiteral("Navigation Bar"));
    // The item marked as default is the second one here, stored as 1; in the other three lists it
    // is position 0.
    addCombo({QStringLiteral("No navigation bar"), QStringLiteral("Add a navigation bar for viewing (default)")},
             &V::htmlNavigationBar);
    addHint(QStringLiteral("The navigation bar has buttons for zoom, thumbnails, printing and more"));
    addSection(QStringLiteral("Merge Resources"));
    // The positions run from 0, nothing merged, to 3, all images merged, each taking in more than
    // the one before.
    addCombo({QStringLiteral("Do not merge (default)"), QStringLiteral("Merge CSS and JS files"),
              QStringLiteral("Merge CSS, JS and small image files"), QStringLiteral("Merge CSS, JS and all images")},
             &V::htmlMergeResource);
    addHint(QStringLiteral("CSS, JS, images and other resources can be merged into the HTML files"));
    addCheck(QStringLiteral("Package as a compressed ZIP file"), &V::htmlPackage);
    addCheck(QStringLiteral("Open file after conversion"), &V::isOpenFileAfterConversion);
    finish();
}

// Options for page images. Its resolution and quality use fields of their own, separate from the
// image element fields in Dlg_Setting.
Dlg_MoreSetting_Image::Dlg_MoreSetting_Image(QWidget* parent, const QString& path)
    : QVOptionDialog(new QVSettingsHolder(QVSettingsGroup::Image, path), QStringLiteral("Settings"),
                     QStringLiteral("Advanced Options of Image:"), parent)
{
    addSection(QStringLiteral("Image Format:"));
    // Stored by position, from 0 for JPEG to 6 for JPEG2000, so a new format belongs at the end of
    // the list.
    addCombo({QStringLiteral("JPEG Image File(.jpeg)"), QStringLiteral("PNG Image File(.png)"),
              QStringLiteral("BMP Image File(.bmp)"), QStringLiteral("GIF Image File(.gif)"),
              QStringLiteral("TIFF Image File(.tiff)"), QStringLiteral("TGA Image File(.tga)"),
              QStringLiteral("JPEG2000 Image File(.jp2)")},
             &V::imageFormat);
    addHint(QStringLiteral("Default is JPEG. PNG images keep transparency; the other formats do not"));
    addSection(QStringLiteral("Image DPI:"));
    // The count comes from the table itself, so an added resolution appears here without another
    // change.
    addCombo(indexedTexts(static_cast<int>(std::size(qv_pageImageDPIValues)),
                          [](int i) { return QStringLiteral("%1 dpi").arg(qv_pageImageDPIValues[i]); }),
             &V::imageDPI);
    addHint(QStringLiteral("Default is 144 dpi; 300 dpi suits printing on paper and 600 dpi gives high quality."));
    addSection(QStringLiteral("Image Quality - JPEG only:"));
    // Uses the same table as the preferences dialog but another field, so the two choices are
    // independent.
    addCombo(indexedTexts(5, [](int i) { return qualityText(qv_imageQualityValues[i]); }), &V::imageQuality);
    addHint(QStringLiteral("Default is 92%. The higher the image quality, the larger the file"));
    addCheck(QStringLiteral("Smooth text, graphics, etc."), &V::imageSmooth);
    addCheck(QStringLiteral("Open file after conversion"), &V::isOpenFileAfterConversion);
    finish();
}

// PowerPoint has a single option, but it goes through the same holder, loading and saving as the
// larger dialogs.
Dlg_MoreSetting_PPT::Dlg_MoreSetting_PPT(QWidget* parent, const QString& path)
    : QVOptionDialog(new QVSettingsHolder(QVSettingsGroup::PowerPoint, path), QStringLiteral("Settings"),
                     QStringLiteral("Advanced Options of PowerPoint:"), parent)
{
    addCheck(QStringLiteral("Open file after conversion"), &V::isOpenFileAfterConversion);
    finish();
}

// Opened for docx and also for txt, so both formats share this group of settings.
Dlg_MoreSetting_Word::Dlg_MoreSetting_Word(QWidget* parent, const QString& path)
    : QVOptionDialog(new QVSettingsHolder(QVSettingsGroup::Word, path), QStringLiteral("Settings"),
                     QStringLiteral("Advanced Options of Word"), parent)
{
    addCheck(QStringLiteral("Open file after conversion"), &V::isOpenFileAfterConversion);
    addCheck(QStringLiteral("Merge paragraphs where needed"), &V::wordMergeParagraph);
    addHint(QStringLiteral("Default is Yes: lines of text are merged into continuous paragraphs"));
    addCheck(QStringLiteral("Trim blank space characters"), &V::wordTrimBlankSpace);
    addHint(QStringLiteral("Default is Yes: blank spaces of the original that serve no purpose are removed"));
    addCheck(QStringLiteral("Convert shapes to images"), &V::wordConvertShapes);
    addHint(QStringLiteral("Default is Yes: shapes are merged into a single image"));
    addCheck(QStringLiteral("Merge intersecting images"), &V::wordMergeImages);
    addHint(QStringLiteral("Default is Yes: images that intersect are merged into a single image"));
    finish();
}

// Options for text recognition. The primary language lives in the holder's primaryLanguageIndex
// and not in its values, so its combo is filled and read by hand, while the other controls use the
// common path.
Dlg_MoreSetting_OCRTesseract::Dlg_MoreSetting_OCRTesseract(QWidget* parent, const QString& path)
    : QVOptionDialog(new QVOCRSettingsHolder(path), QStringLiteral("Settings"),
                     QStringLiteral("OCR Recognition Options:"), parent)
{
    addHint(QStringLiteral("Please manually enable OCR text recognition when converting scanned documents, and "
                           "select the correct language for recognition."));
    addSection(QStringLiteral("Primary Language:"));
    m_primary = addCombo(ocrLanguageItems(false), nullptr);
    // Needed because addCombo() selects nothing when it gets no field.
    m_primary->setCurrentIndex(ocrHolder()->primaryLanguageIndex);
    addSection(QStringLiteral("Secondary Language:"));
    // These lists begin with "None", so a language at position 3 in the primary list is at
    // position 4 here. The two kinds of index must not be mixed.
    addCombo(ocrLanguageItems(true), &V::ocrLanguageSecondary);
    addSection(QStringLiteral("Third Language:"));
    addCombo(ocrLanguageItems(true), &V::ocrLanguageThird);
    addHint(QStringLiteral("Please select different recognition languages, and only languages that the document "
                           "contains."));
    addSection(QStringLiteral("Image Resolution:"));
    addCombo(indexedTexts(static_cast<int>(std::size(qv_ocrDPIValues)),
                          [](int i) { return QStringLiteral("%1 dpi").arg(qv_ocrDPIValues[i]); }),
             &V::ocrImageDPI);
    addHint(QStringLiteral("A resolution of 300 dpi is recommended: lower is faster, higher is more accurate but "
                           "slower. Reduce it for large PDF pages."));
    addCheck(QStringLiteral("Pre-process scanned pages"), &V::ocrScanPreProcess);
    addCheck(QStringLiteral("Open file after conversion"), &V::isOpenFileAfterConversion);
    finish();
}

// The base class reads only the controls it remembers, and the primary language combo is not among
// them. Without the second step a changed primary language would not be saved.
void Dlg_MoreSetting_OCRTesseract::readControls()
{
    QVOptionDialog::readControls();
    ocrHolder()->primaryLanguageIndex = m_primary->currentIndex();
}

// Shows the dialog that belongs to a format key and waits for it. False means either that the user
// closed it without saving or that the key has no dialog.
bool qv_runFormatOptionsDialog(const QString& format, QWidget* parent)
{
    // Owned here although it also has a parent: it is deleted on return, and Qt then takes it off
    // the parent's list of children, so it is not deleted twice.
    std::unique_ptr<QDialog> dialog;
    if (format == QLatin1String("docx") || format == QLatin1String("txt"))
        dialog = std::make_unique<Dlg_MoreSetting_Word>(parent);
    else if (format == QLatin1String("xlsx") || format == QLatin1String("csv"))
        dialog = std::make_unique<Dlg_MoreSetting_Excel>(parent);
    else if (format == QLatin1String("pptx"))
        dialog = std::make_unique<Dlg_MoreSetting_PPT>(parent);
    else if (format == QLatin1String("html"))
        dialog = std::make_unique<Dlg_MoreSetting_HTML>(parent);
    else if (format == QLatin1String("image"))
        dialog = std::make_unique<Dlg_MoreSetting_Image>(parent);
    else if (format == QLatin1String("ocr"))
        dialog = std::make_unique<Dlg_MoreSetting_OCRTesseract>(parent);
    else
        return false;
    // Accepted is reached only after a successful save, so true means that the new settings have
    // been stored.
    return dialog->exec() == QDialog::Accepted;
}

} // namespace qv
