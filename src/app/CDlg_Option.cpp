/*
 * Ties the controls of the options panel to two stores: the profile, which keeps the format, OCR
 * and folder choices, and the main window's list, whose cells hold each row's range, format and
 * status. User input runs through the On... handlers, which write to those stores; ShowRow goes
 * the other way and fills the controls from a row without setting the handlers off. Range edits go
 * to the selected row as they are typed and are checked when the field loses the focus. A change
 * that makes a row's output stale puts the row back to waiting, unless it is being converted.
 */
#include "app/CDlg_Option.h"

#include "app/CDlg_Main.h"
#include "app/QVAppServices.h"
#include "app/QVOptionDialogs.h"
#include "settings/QVGuiStringConversion.h"
#include "settings/QVOptionTables.h"
#include "ui/controls/CButtonST.h"
#include "ui/controls/CSkinComboBox.h"
#include "ui/controls/CSkinListCtrl.h"
#include "ui/controls/CSkinResources.h"
#include "ui/controls/QVClickLabel.h"

#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStandardPaths>

namespace qv {

namespace {

// Dialog units of the panel's layout to design pixels.
constexpr double kUnitX = 1.5;
constexpr double kUnitY = 1.45;
// The Browse and Reveal row, the panel's last: its top in dialog units, its
// height and the room below it in design pixels.
constexpr double kLastRowTop = 276;
constexpr int kLastRowHeight = 22;
constexpr int kBottomMargin = 12;
const QColor kEmptyFill(240, 240, 240);
const QColor kFilledFill(245, 245, 248);
const QColor kEdgeColour(216, 220, 224);
const QColor kLabelText(51, 51, 51);
const char kAllPages[] = "All Pages";

// Scales a rectangle in dialog units to pixels, each of the four values truncated on its own. At
// scale 1, (14, 181, 112, 14) becomes x 21, y 262, width 168, height 20. Callers that need just a
// position pass a zero size.
QRect unitRect(double x, double y, double width, double height)
{
    const double sx = kUnitX * g_scaleX;
    const double sy = kUnitY * g_scaleY;
    return QRect(static_cast<int>(x * sx), static_cast<int>(y * sy), static_cast<int>(width * sx),
                 static_cast<int>(height * sy));
}

} // namespace

QString qv_invalidRangeMessage(const QString& source, int pageCount)
{
    // The arg call binds to the last literal alone, before the pieces are joined, so a file name
    // that contains %1 is left as it is.
    return QLatin1Char('"') + qv_fileNameFromPath(source) + QStringLiteral("\", ") + qv_pagesText(pageCount)
           + QStringLiteral("\n\nThe page range is not valid. Enter pages such as 1,5,3-12; the highest page "
                            "number is %1.")
                 .arg(pageCount);
}

CDlg_Option::CDlg_Option(CDlg_Main* main)
    : QWidget(main)
    , m_main(main)
{
    // The default folder, then the one browsed to last.
    QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                         .filePath(QStringLiteral("Paperlane"));
    // Made even when a stored folder replaces it below, so the default is there to fall back on.
    QDir().mkpath(folder);
    const QString stored = qv_profileString(QStringLiteral("outputDir"), QString());
    if (!stored.isEmpty())
        folder = stored;
    // Every start begins with OCR off.
    qv_writeProfileString(QStringLiteral("enableOCRTextRecognition"), QStringLiteral("0"));

    m_previewHeading = addLabel(QStringLiteral("Preview"));
    m_rangeHeading = addLabel(QStringLiteral("Page Range:"));
    m_allPages = addPictureButton(QStringLiteral("Radio/"));
    m_allLabel = addClickLabel(QLatin1String(kAllPages), [this] { OnCheckAllPages(); });
    m_example = addLabel(QStringLiteral("E.g. 1,5,3-12"), true);
    m_custom = addPictureButton(QStringLiteral("Radio/"));
    m_customLabel = addClickLabel(QStringLiteral("Custom:"), [this] { OnCheckCustomPages(); });
    m_rangeEdit = new QLineEdit(this);
    // The focus changes of the field reach OnSetfocusPageRange and OnKillfocusPageRange through
    // eventFilter.
    m_rangeEdit->installEventFilter(this);
    m_formatHeading = addLabel(QStringLiteral("Output Format:"));
    m_format = new CSkinComboBox(this);
    m_formatOptions = addPictureButton(QStringLiteral("Option/Preference/"));
    m_formatOptions->setToolTip(QStringLiteral("Options of the output format"));
    m_ocr = addPictureButton(QStringLiteral("CheckBox/"));
    // setChecked does not emit clicked, so the label calls the handler itself after flipping the
    // box. A disabled box ignores its label too.
    m_ocrLabel = addClickLabel(QStringLiteral("OCR Text Recognition"), [this] {
        if (!m_ocr->isEnabled())
            return;
        m_ocr->setChecked(!m_ocr->isChecked());
        OnCheckOCR();
    });
    m_language = new CSkinComboBox(this);
    m_ocrOptions = addPictureButton(QStringLiteral("Option/Preference/"));
    m_ocrOptions->setToolTip(QStringLiteral("OCR options"));
    m_folderHeading = addLabel(QStringLiteral("Output Directory:"));
    m_outputEdit = new QLineEdit(folder, this);
    m_browse = addPictureButton(QStringLiteral("Option/Brown/"));
    m_browse->setToolTip(QStringLiteral("Browse"));
    m_reveal = addPictureButton(QStringLiteral("Option/Reveal/"));
    m_reveal->setToolTip(QStringLiteral("Reveal"));

    // The two range choices are check boxes to the button class; setRangeChoice makes them exclude
    // each other.
    for (CButtonSTShading* box : {m_allPages, m_custom, m_ocr})
        box->setCheckBoxMode(true);
    m_allPages->setChecked(true);
    // Reads back the 0 written above, which leaves the box unchecked; any text other than exactly
    // "1" counts as off.
    m_ocr->setChecked(qv_profileString(QStringLiteral("enableOCRTextRecognition"), QStringLiteral("0"))
                      == QLatin1String("1"));
    m_rangeEdit->setText(QLatin1String(kAllPages));

    SetupSkinComboBox(m_format);
    // The picture paths run parallel to kKinds, each file named after its kind in lower case.
    for (size_t kind = 0; kind < CSkinComboBox::kKinds.size(); ++kind)
        m_format->itemImagePaths[kind] = qv_skinImagePath(QStringLiteral("Option/ComboBox/%1.png")
                                                              .arg(QString::fromLatin1(CSkinComboBox::kKinds[kind]).toLower()));
    m_format->defaultImagePath = qv_skinImagePath(QStringLiteral("Option/ComboBox/docx.png"));
    // Items are added in table order, so a position in this combo is also an index into
    // kQVOutputFormats. OnSelchangeFormat and OnFormatOptions rely on that; sorting or filtering
    // the items would make them pick the wrong format.
    for (int index = 0; index < static_cast<int>(std::size(kQVOutputFormats)); ++index)
        m_format->addItem(QLatin1String(kQVOutputFormats[index].itemText), index);
    m_format->setCurrentIndex(qv_outputFormatIndex(
        qv_profileString(QStringLiteral("outputFormat"), QLatin1String(qv_defaultOutputFormat()))));

    SetupSkinComboBox(m_language);
    m_language->defaultImagePath = qv_skinImagePath(QStringLiteral("Option/ComboBox/earth.png"));
    for (int index = 0; index < kQVOCRLanguageCount; ++index)
        m_language->addItem(qv_ocrLanguageItemText(index), index);
    LoadOCRLanguage();

    // Connected after the combos are filled and the stored choices selected. Earlier, the filling
    // itself would run the handlers, overwrite the profile and reset the list's rows.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeFormat(); });
    connect(m_language, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            qv_writeProfileString(QStringLiteral("OCRLanguagePrimary"),
                                  QLatin1String(qv_ocrLanguageTable[m_language->itemData(index).toInt()].code));
    });
    // clicked reports the user's clicks and not setChecked, so the handlers can set the boxes
    // without calling themselves again.
    connect(m_ocr, &QAbstractButton::clicked, this, &CDlg_Option::OnCheckOCR);
    connect(m_allPages, &QAbstractButton::clicked, this, &CDlg_Option::OnCheckAllPages);
    connect(m_custom, &QAbstractButton::clicked, this, &CDlg_Option::OnCheckCustomPages);
    // textEdited, unlike textChanged, stays silent on setText: showing a row's range or putting
    // back All Pages does not count as typing.
    connect(m_rangeEdit, &QLineEdit::textEdited, this, &CDlg_Option::OnChangePageRange);
    connect(m_formatOptions, &QAbstractButton::clicked, this, &CDlg_Option::OnFormatOptions);
    connect(m_ocrOptions, &QAbstractButton::clicked, this, &CDlg_Option::OnOCROptions);
    connect(m_browse, &QAbstractButton::clicked, this, &CDlg_Option::OnBrowse);
    connect(m_reveal, &QAbstractButton::clicked, this, &CDlg_Option::OnReveal);
    // Brings the language combo and the OCR options button in line with the box, which was set
    // before its signal was connected.
    OnCheckOCR();
    setListEmpty(true);
}

namespace {

// The label's colour while it is enabled; disabled, it greys as its
// control does.
void colourLabel(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

QLabel* CDlg_Option::addLabel(const QString& text, bool grey)
{
    auto* label = new QLabel(text, this);
    colourLabel(label, grey ? QColor(128, 128, 128) : kLabelText);
    return label;
}

QLabel* CDlg_Option::addClickLabel(const QString& text, std::function<void()> onClick)
{
    auto* label = new QVClickLabel(text, std::move(onClick), this);
    colourLabel(label, kLabelText);
    return label;
}

CButtonSTShading* CDlg_Option::addPictureButton(const QString& folder)
{
    auto* button = new CButtonSTShading(this);
    button->BuildShading(0, 0, 10, 0, 0);
    // The folder has to end with a slash, since the file names are appended to it directly.
    const QString path = qv_skinImagePath(folder);
    button->SetSkinImages(path + QStringLiteral("normal.png"), path + QStringLiteral("hover.png"),
                          path + QStringLiteral("down.png"), path + QStringLiteral("disable.png"));
    return button;
}

QRect CDlg_Option::previewFrame() const
{
    return unitRect(9, 16, 138, 94);
}

void CDlg_Option::resizeEvent(QResizeEvent*)
{
    m_previewHeading->setGeometry(unitRect(6, 2, 60, 10));
    m_rangeHeading->setGeometry(unitRect(12, 116, 71, 12));
    m_allPages->setGeometry(QRect(unitRect(13, 131, 0, 0).topLeft(), QSize(qv_scaleX(22), qv_scaleY(17))));
    m_allLabel->setGeometry(unitRect(28, 130, 52, 12));
    m_example->setGeometry(unitRect(84, 130, 70, 12));
    m_custom->setGeometry(QRect(unitRect(13, 147, 0, 0).topLeft(), QSize(qv_scaleX(22), qv_scaleY(17))));
    m_customLabel->setGeometry(unitRect(28, 146, 35, 12));
    m_rangeEdit->setGeometry(unitRect(63, 145, 80, 12));
    m_formatHeading->setGeometry(unitRect(13, 167, 90, 12));
    m_format->setGeometry(unitRect(14, 181, 112, 14));
    m_formatOptions->setGeometry(QRect(unitRect(129, 181, 0, 0).topLeft(), QSize(qv_scaleX(22), qv_scaleY(22))));
    // Held to the right edge instead of the unit grid: at scale 1 a panel 240 wide puts it at 240
    // - 20 - 22 = 198. The y from the line above is kept.
    m_formatOptions->move(width() - qv_scaleX(20) - m_formatOptions->width(), m_formatOptions->y());
    m_ocr->setGeometry(QRect(unitRect(15, 206, 0, 0).topLeft(), QSize(qv_scaleX(16), qv_scaleY(16))));
    m_ocrLabel->setGeometry(unitRect(30, 205, 111, 12));
    m_language->setGeometry(unitRect(14, 221, 112, 14));
    // Takes its x from the format's options button to line up below it, so that button has to be
    // moved first.
    m_ocrOptions->setGeometry(QRect(QPoint(m_formatOptions->x(), unitRect(0, 221, 0, 0).y()),
                                    QSize(qv_scaleX(22), qv_scaleY(22))));
    m_folderHeading->setGeometry(unitRect(15, 242, 100, 12));
    m_outputEdit->setGeometry(unitRect(15, 257, 132, 14));
    m_browse->setGeometry(QRect(unitRect(15, kLastRowTop, 0, 0).topLeft(), QSize(qv_scaleX(68), qv_scaleY(kLastRowHeight))));
    m_reveal->setGeometry(QRect(unitRect(88, kLastRowTop, 0, 0).topLeft(), QSize(qv_scaleX(68), qv_scaleY(kLastRowHeight))));
}

int CDlg_Option::neededHeight() const
{
    // Built from the same constants that place the last row in resizeEvent, so moving that row
    // moves this height along. At scale 1 the row's top is 276 * 1.45, truncated to 400, with the
    // row and its margin, 22 + 12, added.
    return unitRect(0, kLastRowTop, 0, 0).y() + qv_scaleY(kLastRowHeight + kBottomMargin);
}

void CDlg_Option::setListEmpty(bool empty)
{
    m_bListEmpty = empty ? 1 : 0;
    // The buttons' fill is the panel's own, set here and never while
    // painting: a change would schedule another paint of the panel.
    const QColor fill = m_bListEmpty ? kEmptyFill : kFilledFill;
    for (CButtonSTShading* button : {m_allPages, m_custom, m_ocr, m_formatOptions, m_ocrOptions})
        button->setFillColour(fill);
    update();
}

void CDlg_Option::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_bListEmpty ? kEmptyFill : kFilledFill);
    painter.setPen(kEdgeColour);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    const QRect frame = previewFrame();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(200, 200, 200), 2));
    painter.setBrush(m_bListEmpty ? QColor(227, 227, 227) : QColor(245, 245, 245));
    painter.drawRoundedRect(frame, 5.5, 5.5);
    // The image and its rectangle are set from outside this class, so they have to change
    // together. The image is scaled to fill previewRect, which is not clipped to the frame.
    if (!previewImage.isNull()) {
        painter.drawImage(previewRect, previewImage);
        return;
    }
    const QImage& eye = qv_skinPicture(qv_skinImagePath(QStringLiteral("NoItemUI/default_eye.png")));
    if (eye.isNull())
        return;
    const QRect inner = frame.adjusted(3, 3, -3, -3);
    // Drawn at its own size in the middle of the frame; with an odd remainder the extra pixel
    // falls to the right or below.
    painter.drawImage(inner.left() + (inner.width() - eye.width()) / 2,
                      inner.top() + (inner.height() - eye.height()) / 2, eye);
}

bool CDlg_Option::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_rangeEdit) {
        if (event->type() == QEvent::FocusIn) {
            // The focus back with the window (a message closed, another
            // program left) is no choice of the user's: the range shown stays
            // chosen.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                OnSetfocusPageRange();
        } else if (event->type() == QEvent::FocusOut) {
            // Runs whatever took the focus away, a switch to another program included, so a bad
            // range is reported at that point as well.
            OnKillfocusPageRange();
        }
    }
    // The event is passed on, so the edit still handles its focus as usual.
    return QWidget::eventFilter(watched, event);
}

QString CDlg_Option::outputDirectory() const
{
    return m_outputEdit->text().trimmed();
}

int CDlg_Option::selectedRow() const
{
    // With several rows selected, the first one the selection model reports counts, which need not
    // be the topmost. The range handlers treat -1 as no row to write to.
    const QModelIndexList rows = m_main->list()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Writes a range to a row and, if it differs from the one there, resets the row's status,
// description and progress. A finished row changed from "1-3" to "1-5" becomes "Ready!" at 0%,
// while writing "1-3" again leaves it finished. A row being converted keeps its status but takes
// the new range text. Rows outside the list, -1 included, are ignored.
void CDlg_Option::setRowRange(int row, const QString& range)
{
    CSkinListCtrl* list = m_main->list();
    if (row < 0 || row >= list->rowCount())
        return;
    const QString status = list->itemText(row, CSkinListCtrl::Status);
    if (list->itemText(row, CSkinListCtrl::PageRange) != range && !qv_isConvertingStatus(status)) {
        // Other pages: the row's output no longer matches it, and it waits
        // to be converted again.
        list->setItemText(row, CSkinListCtrl::Status, QStringLiteral("Ready!"));
        list->setItemText(row, CSkinListCtrl::FileDes, QString());
        list->setItemText(row, CSkinListCtrl::Indicator, QStringLiteral("0%"));
    }
    list->setItemText(row, CSkinListCtrl::PageRange, range);
    list->viewport()->update();
}

// Sets both boxes outright, whatever a click has toggled before: clicking the choice already made
// leaves it made.
void CDlg_Option::setRangeChoice(bool all)
{
    m_allPages->setChecked(all);
    m_custom->setChecked(!all);
    m_allPages->update();
    m_custom->update();
}

// Fills the controls from a row. Without a valid row the range falls back to All Pages and the
// format combo keeps what it shows. m_nRangeRow is left alone; it changes when the field gets the
// focus.
void CDlg_Option::ShowRow(int row)
{
    m_showingRow = true;
    const bool known = row >= 0 && row < m_main->list()->rowCount();
    const QString range = known ? m_main->list()->itemText(row, CSkinListCtrl::PageRange) : QLatin1String(kAllPages);
    m_rangeEdit->setText(range);
    setRangeChoice(range.trimmed() == QLatin1String(kAllPages));
    if (known) {
        // Without the block, merely selecting a row would run OnSelchangeFormat, which gives that
        // row's format to the other rows and stores it. m_showingRow guards against the same from
        // inside the handler.
        const QSignalBlocker blocker(m_format);
        m_format->setCurrentIndex(qv_outputFormatIndex(m_main->list()->itemText(row, CSkinListCtrl::Format)));
    }
    m_showingRow = false;
}

void CDlg_Option::OnSelchangeFormat()
{
    const int index = m_format->currentIndex();
    if (index < 0 || m_showingRow)
        return;
    const QString format = QLatin1String(kQVOutputFormats[index].value);
    qv_writeProfileString(QStringLiteral("outputFormat"), format);
    // Every waiting and finished row takes the format; a converting one keeps
    // its own.
    CSkinListCtrl* list = m_main->list();
    // Updates are held back during the loop, so up to four cell changes a row end in one repaint
    // rather than many.
    list->setUpdatesEnabled(false);
    for (int row = 0; row < list->rowCount(); ++row) {
        if (qv_isConvertingStatus(list->itemText(row, CSkinListCtrl::Status)))
            continue;
        // There is no comparison with the old format, unlike setRowRange: a finished row returns
        // to "Ready!" even if it had this format already.
        list->setItemText(row, CSkinListCtrl::Format, format);
        list->setItemText(row, CSkinListCtrl::Status, QStringLiteral("Ready!"));
        list->setItemText(row, CSkinListCtrl::FileDes, QString());
        // As every waiting row shows.
        list->setItemText(row, CSkinListCtrl::Indicator, QStringLiteral("0%"));
    }
    list->setUpdatesEnabled(true);
    list->viewport()->update();
}

// Stores the state of the box and enables the controls that depend on it. It reads the box, so
// callers set the check first.
void CDlg_Option::OnCheckOCR()
{
    const bool on = m_ocr->isChecked();
    qv_writeProfileString(QStringLiteral("enableOCRTextRecognition"), on ? QStringLiteral("1") : QStringLiteral("0"));
    m_language->setEnabled(on);
    m_ocrOptions->setEnabled(on);
}

void CDlg_Option::LoadOCRLanguage()
{
    // Without a stored language the code "eng" is looked up.
    const int index = qv_ocrLanguageIndex(qv_profileString(QStringLiteral("OCRLanguagePrimary"), QStringLiteral("eng")));
    if (index < m_language->count()) {
        // Loading must not count as a choice: the connected handler would write the language
        // straight back to the profile.
        const QSignalBlocker blocker(m_language);
        m_language->setCurrentIndex(index);
    }
}

void CDlg_Option::OnCheckAllPages()
{
    // With no row selected just the boxes change; the text and the list stay as they are.
    setRangeChoice(true);
    const int row = selectedRow();
    if (row < 0)
        return;
    m_rangeEdit->setText(QLatin1String(kAllPages));
    setRowRange(row, QLatin1String(kAllPages));
}

void CDlg_Option::OnCheckCustomPages()
{
    setRangeChoice(false);
    const int row = selectedRow();
    if (row < 0)
        return;
    // Takes the field's text as it stands. Straight after All Pages that is still "All Pages",
    // which equals the row's cell, so the row's status stays until something else is typed.
    setRowRange(row, m_rangeEdit->text().trimmed());
    m_rangeEdit->setEnabled(true);
}

void CDlg_Option::OnChangePageRange()
{
    // A range typed is a custom one.
    const int row = selectedRow();
    if (row >= 0)
        setRangeChoice(false);
    // Runs on each keystroke, so typing "1-3" stores "1", "1-" and "1-3" in turn. Unfinished text
    // has to be accepted here; the check waits for OnKillfocusPageRange. With no row selected the
    // -1 makes this do nothing.
    setRowRange(row, m_rangeEdit->text().trimmed());
}

void CDlg_Option::OnSetfocusPageRange()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // Remembered for OnKillfocusPageRange, which checks the text against this row's page count
    // without asking for the selection again.
    m_nRangeRow = row;
    setRangeChoice(false);
    setRowRange(row, m_rangeEdit->text().trimmed());
}

void CDlg_Option::OnKillfocusPageRange()
{
    const int row = m_nRangeRow;
    CSkinListCtrl* list = m_main->list();
    if (row < 0 || row >= list->rowCount())
        return;
    bool number = false;
    const int pageCount = list->itemText(row, CSkinListCtrl::PageCount).toInt(&number);
    // Without a known page count there is nothing to check against, and the text stays as typed.
    if (!number || pageCount <= 0)
        return;
    // The parser needs somewhere to put the pages; just its verdict is used here.
    std::vector<int32_t> scratch;
    if (qv_parsePageRange(m_rangeEdit->text(), &scratch, pageCount) == kQVPageRangeValid)
        return;
    qv_appServices()->showError(m_main, QStringLiteral("Paperlane"),
                                qv_invalidRangeMessage(list->itemText(row, CSkinListCtrl::FileSrc), pageCount));
    // The row converts all its pages: the panel shows that choice.
    m_rangeEdit->setText(QLatin1String(kAllPages));
    setRangeChoice(true);
    // Replaces the rejected text that typing had already stored in the row. The row number is
    // checked once more inside, in case the list changed while the message was up.
    setRowRange(row, QLatin1String(kAllPages));
}

void CDlg_Option::OnBrowse()
{
    QString folder = qv_appServices()->pickFolder(this, QStringLiteral("Please select the output directory:"));
    // An empty answer means no folder was picked, and the field and the profile keep their values.
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    m_outputEdit->setText(folder);
    // Within this panel a folder is stored here alone: one typed into the field counts for
    // outputDirectory but is not written to the profile.
    qv_writeProfileString(QStringLiteral("outputDir"), folder);
}

void CDlg_Option::OnReveal()
{
    // Opens what the field says now, typed or browsed, with the closing slash that OnBrowse also
    // adds: "/home/docs" becomes "/home/docs/".
    QString folder = outputDirectory();
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    qv_appServices()->openPath(folder, false);
}

void CDlg_Option::OnFormatOptions()
{
    const int index = m_format->currentIndex();
    // No current item gives -1, which must not reach the table.
    if (index < 0)
        return;
    m_main->OnFormatOptions(QLatin1String(kQVOutputFormats[index].value));
}

void CDlg_Option::OnOCROptions()
{
    // The word "ocr" takes the place of a format's value, so both option buttons go through the
    // same method of the main window.
    m_main->OnFormatOptions(QStringLiteral("ocr"));
}

} // namespace qv
