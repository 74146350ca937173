/*
 * Builds the program's window and keeps its file list, options panel and conversion bar in step.
 * Dropped or picked files go through the file adder to showListFilled, which replaces the empty
 * view with the list; DeleteRow and OnListEmpty lead back. Clicks, selection changes and the
 * context menu meet in ShowRowInPanel, which fills the panel and renders the preview. Worker
 * threads call postProgress, which queues OnProgress on the window's thread. Closing during a
 * conversion holds the queue, asks, cancels and then polls until the queue is idle.
 */
#include "app/CDlg_Main.h"

#include "app/CDlg_Caption.h"
#include "app/CDlg_NoItemUI.h"
#include "app/CDlg_Option.h"
#include "app/CDlg_StatusBar_MultiThread.h"
#include "app/QVAppServices.h"
#include "app/QVFileAdder.h"
#include "app/QVOptionDialogs.h"
#include "image/QVPageRenderer.h"
#include "settings/QVOptionTables.h"
#include "settings/QVSettingsFile.h"
#include "ui/controls/CButtonST.h"
#include "ui/controls/CSkinComboBox.h"
#include "ui/controls/CSkinListCtrl.h"
#include "ui/controls/CSkinMenu.h"
#include "ui/controls/CSkinResources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>
#include <QPainter>
#include <QScopedValueRollback>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Sizes at scale 1. The constructor divides the real content size by the first two to get the
// scale factors, and RecalcLayout multiplies the panel and bar sizes by those factors.
constexpr int kDesignWidth = 765;
constexpr int kDesignHeight = 572;
constexpr int kPanelWidth = 240;
constexpr int kBarHeight = 56;
constexpr int kCaptionHeight = 38;
// Room for the shadow around the window, where a compositor shows it.
constexpr int kShadowMargin = 12;
// How often a confirmed close checks whether the queue has become idle.
constexpr int kCloseWaitMs = 20;
const QColor kEdgeColour(216, 220, 224);

const char kCloseQuestion[] = "The document is being converted. Canceling the conversion will lose the conversion "
                              "progress. Do you want to close the app?\n";
const char kCloseAnswer[] = "Cancel and Close";
const char kKeepAnswer[] = "Keep Converting";

// Goes by the end of the name alone, ignoring case: "Site.ZIP" is an archive, "site.zip.pdf" is
// not.
bool isArchivePath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".zip")) || lower.endsWith(QLatin1String(".rar"));
}

// The image scaled to fit the frame, centred.
QRect aspectFitRect(const QSize& image, const QRect& frame)
{
    // Also prevents a division by zero for a null image or a frame with no area.
    if (image.isEmpty() || frame.isEmpty())
        return QRect();
    // The smaller ratio makes both sides fit. A 400x800 image in a 200x200 frame has ratios 0.5
    // and 0.25, so it becomes 100x200 and starts 50 pixels in from the left.
    const double scale = std::min(static_cast<double>(frame.width()) / image.width(),
                                  static_cast<double>(frame.height()) / image.height());
    const int width = static_cast<int>(image.width() * scale);
    const int height = static_cast<int>(image.height() * scale);
    return QRect(frame.left() + (frame.width() - width) / 2, frame.top() + (frame.height() - height) / 2, width,
                 height);
}

} // namespace

namespace {

// Watches one part's own mouse events (and those its children leave to it).
class QVWindowDragHandle : public QObject {
public:
    // The part is also the QObject parent, so the filter is deleted with it. An empty keepOut
    // means the whole part is a handle.
    QVWindowDragHandle(QWidget* part, std::function<QRect()> keepOut)
        : QObject(part)
        , m_part(part)
        , m_keepOut(std::move(keepOut))
    {
        part->installEventFilter(this);
    }

protected:
    // A left press arms the handle, and a long enough move fires it once. A release, hiding the
    // part or a move without the left button disarms it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_part)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // keepOut is called at each press, so it reflects the part's current layout. A press
            // inside it is left to the part.
            if (mouse->button() != Qt::LeftButton
                || (m_keepOut && m_keepOut().contains(mouse->position().toPoint())))
                break;
            m_armed = true;
            m_pressedAt = mouse->globalPosition().toPoint();
            // Taken here: the press goes no further up to the window.
            mouse->accept();
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The release may have gone elsewhere, so a move with the button up ends the drag as
            // well.
            if (!m_armed || !(mouse->buttons() & Qt::LeftButton)) {
                m_armed = false;
                break;
            }
            // Adds horizontal and vertical travel: with a drag distance of 10, a move of 6 right
            // and 4 down is enough. Screen coordinates are used on both sides of the comparison.
            if ((mouse->globalPosition().toPoint() - m_pressedAt).manhattanLength()
                >= QApplication::startDragDistance()) {
                // Disarmed first, so that later moves of the same drag don't ask for another
                // window move.
                m_armed = false;
                qv_appServices()->startWindowMove(m_part->window());
            }
            break;
        }
        case QEvent::MouseButtonRelease:
        // A part hidden while the button is down may never get the release.
        case QEvent::Hide:
            m_armed = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_part;
    std::function<QRect()> m_keepOut;
    bool m_armed = false;
    QPoint m_pressedAt;
};

} // namespace

// Compares the exact texts in the Status column, so they must stay the same as those OnProgress
// writes. "Completed" counts as under way, since it only says that the pages are done; "Failed"
// does not count.
bool qv_isConvertingStatus(const QString& status)
{
    return status == QLatin1String("Converting") || status == QLatin1String("Completed")
           || status == QLatin1String("Saving") || status == QLatin1String("Canceling");
}

void qv_makeWindowDragHandle(QWidget* part, std::function<QRect()> keepOut)
{
    // Not leaked: the part becomes its parent and deletes it.
    new QVWindowDragHandle(part, std::move(keepOut));
}

// The order matters. The shadow margin must be known before the size, the size before the scale
// factors, and all parts must exist before RecalcLayout and EnableFileControls, which use their
// pointers unchecked.
CDlg_Main::CDlg_Main(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // postProgress makes a queued call by name, which copies its argument through Qt's meta-type
    // system.
    qRegisterMetaType<RowProgress>();
    setWindowTitle(QStringLiteral("Paperlane"));
    setAcceptDrops(true);
    // Without a compositor the margin stays 0 and the window opaque, so no transparent border is
    // left around it.
    if (qv_hasCompositor()) {
        m_shadowMargin = kShadowMargin;
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // Qt holds back the resize event of a hidden widget until it is shown, so RecalcLayout doesn't
    // run here before the parts exist.
    resize(kDesignWidth + 2 * m_shadowMargin, kDesignHeight + 2 * m_shadowMargin);
    // With the 12 pixel margin the window is 789x596 and its content 765x572, so both factors come
    // out as 1. They are not recalculated on resizing: the bars and panel keep their size and the
    // list takes up the difference.
    g_scaleX = static_cast<double>(contentRect().width()) / kDesignWidth;
    g_scaleY = static_cast<double>(contentRect().height()) / kDesignHeight;
    programFolder = CSkinResources::Instance().programFolder();
    setFont(QFont(QStringLiteral("Tahoma"), 9));

    m_caption = new CDlg_Caption(this);
    m_list = new CSkinListCtrl(this);
    m_emptyView = new CDlg_NoItemUI(this);
    connect(m_emptyView, &CDlg_NoItemUI::addFilesRequested, this, &CDlg_Main::OnAddFiles);
    m_adder = std::make_unique<QVFileAdder>(m_list, this);
    SetupFileList();
    m_panel = new CDlg_Option(this);
    m_bar = new CDlg_StatusBar_MultiThread(this);
    m_queue = m_bar;
    // Dragging the background of these parts moves the window; the preview
    // picture is no background.
    for (QWidget* part : {static_cast<QWidget*>(m_caption), static_cast<QWidget*>(m_bar),
                          static_cast<QWidget*>(m_emptyView)})
        qv_makeWindowDragHandle(part);
    // The frame is asked for at each press, not stored, so it stays right after a new layout.
    qv_makeWindowDragHandle(m_panel, [this] { return m_panel->previewFrame(); });

    m_closeWhenIdle.setInterval(kCloseWaitMs);
    // Runs only after the user has confirmed closing. Once the queue is idle, closeEvent accepts
    // this second close without asking again.
    connect(&m_closeWhenIdle, &QTimer::timeout, this, [this] {
        if (m_queue && m_queue->state() != 0)
            return;
        m_closeWhenIdle.stop();
        close();
    });

    // Smaller than the list's columns beside the panel, or than the panel's
    // controls between the title and conversion bars, something would be
    // cut off.
    setMinimumSize(m_list->shownColumnsWidth() + 1 + static_cast<int>(kPanelWidth * g_scaleX) + 2 * m_shadowMargin,
                   static_cast<int>(kCaptionHeight * g_scaleY) + m_panel->neededHeight()
                       + static_cast<int>(kBarHeight * g_scaleY) + 2 * m_shadowMargin);
    // Puts the still empty window in its starting state. m_listEmpty is true here, so the empty
    // view shows and not the list.
    RecalcLayout();
    EnableFileControls(false);
    ReloadSettings();
}

QRect CDlg_Main::contentRect() const
{
    return rect().adjusted(m_shadowMargin, m_shadowMargin, -m_shadowMargin, -m_shadowMargin);
}

// Defined here because the header only declares QVFileAdder, and unique_ptr needs the complete
// type to delete it.
CDlg_Main::~CDlg_Main() = default;

void CDlg_Main::SetupFileList()
{
    m_list->SetupColumnsAndPictures();
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &CSkinListCtrl::removeRequested, this, &CDlg_Main::DeleteRow);
    connect(m_list, &CSkinListCtrl::openPathRequested, this,
            [this](const QString& path, int kind) { OnOpenPath(path, kind != 0); });
    // Needed beside selectionChanged: clicking a row that is already selected changes no
    // selection, yet should still show it in the panel.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { ShowRowInPanel(index.row()); });
    // Whatever changes the selection (a row removed, cleared or chosen), the
    // panel shows the selected row.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CDlg_Main::followSelection);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const int row = m_list->indexAt(point).row();
        // Empty space below the rows gives row -1, for which row 0 is shown and no menu opens.
        ShowRowInPanel(row);
        if (row < 0)
            return;
        CSkinMenu* menu = buildContextMenu(row);
        QAction* chosen = menu->exec(QCursor::pos());
        const int command = chosen ? chosen->data().toInt() : 0;
        // Deleted from the event loop: the menu's style still has events
        // queued for it when exec returns.
        menu->deleteLater();
        if (command)
            OnContextCommand(command);
    });
}

// Must run whenever m_listEmpty changes, not only on resizing, because it also switches between
// the list and the empty view.
void CDlg_Main::RecalcLayout()
{
    const QRect content = contentRect();
    const int captionHeight = static_cast<int>(kCaptionHeight * g_scaleY);
    const int barHeight = static_cast<int>(kBarHeight * g_scaleY);
    const int panelWidth = static_cast<int>(kPanelWidth * g_scaleX);
    const int top = content.top() + captionHeight;
    // QRect::bottom() is the last row inside, hence the + 1. For content 572 high starting at 12,
    // bottom is 583 + 1 - 56 = 528, and with top at 50 the list and panel are 478 high.
    const int bottom = content.bottom() + 1 - barHeight;
    m_caption->setGeometry(content.left(), content.top(), content.width(), captionHeight);
    m_bar->setGeometry(content.left(), bottom, content.width(), barHeight);
    m_panel->setGeometry(content.right() + 1 - panelWidth, top, panelWidth, bottom - top);
    // Starts one column in, so that the left edge line drawn by paintEvent stays visible; the
    // width is 1 less to match.
    const QRect listRect(content.left() + 1, top, content.width() - panelWidth - 1, bottom - top);
    m_list->setGeometry(listRect);
    m_emptyView->setGeometry(listRect);
    // Both share one rectangle, so exactly one of them may be visible.
    m_list->setVisible(!m_listEmpty);
    m_emptyView->setVisible(m_listEmpty);
}

void CDlg_Main::resizeEvent(QResizeEvent*)
{
    RecalcLayout();
}

void CDlg_Main::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect content = contentRect();
    if (m_shadowMargin > 0) {
        // Source mode replaces the pixels, which clears the old shadow. Blending a transparent
        // colour would change nothing, and shadows would build up with each repaint.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        qv_paintWindowShadow(&painter, content, m_shadowMargin);
    }
    painter.fillRect(content, Qt::white);
    painter.setPen(kEdgeColour);
    painter.drawLine(content.left(), content.top(), content.left(), content.bottom());
    painter.drawLine(content.right(), content.top(), content.right(), content.bottom());
}

// Expects the panel and the bar to exist. Callers pass true when the list gets its first row, and
// false when it is empty or the window is waiting to close.
void CDlg_Main::EnableFileControls(bool enable)
{
    m_fileControlsEnabled = enable;
    // Adding files, the preferences and the output folder need no files.
    const QList<QWidget*> controls = {m_panel->rangeEdit(),   m_panel->allPagesBox(), m_panel->allPagesLabel(),
                                      m_panel->customBox(),   m_panel->customLabel(), m_panel->formatCombo(),
                                      m_panel->ocrBox(),      m_panel->ocrLabel(),    m_bar->removeButton(),
                                      m_bar->clearButton()};
    for (QWidget* control : controls)
        control->setEnabled(enable);
    // The language and the OCR options follow the OCR box as well.
    const bool ocr = enable && m_panel->ocrBox()->isChecked();
    m_panel->languageCombo()->setEnabled(ocr);
    m_panel->ocrOptionsButton()->setEnabled(ocr);
    // Stays enabled while the bar is not idle, even when everything else is being switched off.
    m_bar->convertButton()->setEnabled(enable || m_bar->state() != 0);
}

void CDlg_Main::ReloadSettings()
{
    QVSettingsValues values;
    // The default, which stands unless the settings load. A loaded value is reduced to 0 or 1.
    isOpenFileAfterConversion = 1;
    if (qv_loadSettings(qv_settingsFilePath(), QVSettingsGroup::Preferences, &values) == QVSettingsLoadResult::Loaded)
        isOpenFileAfterConversion = values.isOpenFileAfterConversion != 0 ? 1 : 0;
    m_panel->LoadOCRLanguage();
}

// Needs an existing row. Clearing the selection first emits selectionChanged with nothing
// selected, so followSelection clears the preview before the new row brings it back, unless
// m_selectingRow is set.
void CDlg_Main::selectRow(int row)
{
    m_list->clearSelection();
    m_list->selectRow(row);
    m_list->setCurrentIndex(m_list->model()->index(row, 0));
    m_list->scrollTo(m_list->model()->index(row, 0));
}

// Shows a row even if it is already the chosen one, rendering its preview again. With an empty
// list it does nothing; a negative row means the first.
void CDlg_Main::ShowRowInPanel(int row)
{
    if (m_list->rowCount() == 0)
        return;
    if (row < 0)
        row = 0;
    // The row must be both current and selected, as either can be true without the other.
    if (m_list->currentIndex().row() != row || !m_list->selectionModel()->isRowSelected(row, QModelIndex())) {
        // Keeps followSelection quiet during the change. It would otherwise clear the preview and
        // call back into this method. The old value returns at the end of the block.
        const QScopedValueRollback<bool> selecting(m_selectingRow, true);
        selectRow(row);
    }
    m_panel->setListEmpty(false);
    m_panel->ShowRow(row);
    RenderPreview(m_list->itemText(row, CSkinListCtrl::FileSrc), m_list->itemText(row, CSkinListCtrl::PDFPassword));
}

void CDlg_Main::followSelection()
{
    if (m_selectingRow)
        return;
    // If several rows are selected, the first one listed is shown.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        clearPreview();
        return;
    }
    const int row = rows.first().row();
    // A change that leaves the same file chosen, such as removing another row, needs no new
    // rendering.
    if (m_panel->previewPath != m_list->itemText(row, CSkinListCtrl::FileSrc))
        ShowRowInPanel(row);
}

// Clearing the path as well makes followSelection render again for the next selected file, even if
// it is the same one.
void CDlg_Main::clearPreview()
{
    m_panel->previewImage = QImage();
    m_panel->previewPath.clear();
    m_panel->update();
}

void CDlg_Main::RenderPreview(const QString& path, const QString& password)
{
    if (path.isEmpty())
        return;
    // Named variables keep the bytes alive while the renderer uses the pointers from constData().
    const QByteArray file = path.toUtf8();
    const QByteArray secret = password.toUtf8();
    QVPagePixmap* pixmap = mupdf_RenderToBMP(file.constData(), 1, 100.0, 0, secret.constData(), false);
    if (!pixmap) {
        // A page that can't be drawn shows no picture rather than another
        // file's.
        clearPreview();
        // Set after clearPreview, which empties it. Recording the path of a failed file stops
        // followSelection from trying it again at each selection change.
        m_panel->previewPath = path;
        return;
    }
    // This QImage only wraps the renderer's memory. The conversion on the next line makes the
    // panel's own copy, so it must come before qv_freePagePixmap.
    QImage image(pixmap->samples, pixmap->w, pixmap->h, pixmap->w * pixmap->n, QImage::Format_RGBA8888);
    m_panel->previewImage = image.convertToFormat(QImage::Format_RGB32);
    m_panel->previewPath = path;
    qv_freePagePixmap(pixmap);
    // Keeps 8 pixels free between the picture and its frame on each side.
    const QRect frame = m_panel->previewFrame().adjusted(8, 8, -8, -8);
    m_panel->previewRect = aspectFitRect(m_panel->previewImage.size(), frame);
    m_panel->update();
}

// Called after every attempt to add files. If the list is still empty it does nothing; otherwise
// it shows the last row, even when this attempt added none.
void CDlg_Main::showListFilled()
{
    if (m_list->rowCount() == 0)
        return;
    if (m_listEmpty) {
        // Set before RecalcLayout, which reads it to choose the visible view.
        m_listEmpty = false;
        RecalcLayout();
        EnableFileControls(true);
    }
    ShowRowInPanel(m_list->rowCount() - 1);
}

void CDlg_Main::OnDropFiles(const QStringList& paths)
{
    int row = m_list->rowCount();
    for (const QString& path : paths) {
        // The position advances only for files that were added, so a refused one leaves no gap.
        // With 3 rows and A, B, C dropped, A goes to 3; if B is refused at 4, C is tried at 4.
        if (m_adder->AddFile(row, path))
            ++row;
    }
    showListFilled();
}

void CDlg_Main::OnAddFiles()
{
    m_adder->AddPickedFiles();
    showListFilled();
}

void CDlg_Main::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CDlg_Main::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // dragEnterEvent accepts any URLs, so web links are sorted out here.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    event->acceptProposedAction();
    OnDropFiles(paths);
}

void CDlg_Main::DeleteRow(int row)
{
    if (row < 0 || row >= m_list->rowCount())
        return;
    // A row being converted keeps its place; a beep tells the user that the request was refused.
    if (m_bar->isRowInConversion(row)) {
        qv_appServices()->beep();
        return;
    }
    // Read before the removal, which can shift the current index.
    const int selected = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
    m_list->removeRow(row);
    m_list->viewport()->update();
    // Moves the selection only if the removed row was current or there was no current row.
    // Removing current row 4 of 5 rows (0 to 4) selects row 3; removing current row 1 selects the
    // row that moved up into 1.
    if ((selected < 0 || selected == row) && m_list->rowCount() > 0)
        selectRow(std::min(std::max(selected, 0), m_list->rowCount() - 1));
    OnListEmpty();
}

// Can be called after any removal, since it returns while rows remain. It undoes what
// showListFilled did and also empties the panel.
void CDlg_Main::OnListEmpty()
{
    if (m_list->rowCount() > 0)
        return;
    m_listEmpty = true;
    RecalcLayout();
    EnableFileControls(false);
    m_panel->setListEmpty(true);
    clearPreview();
    m_panel->ShowRow(-1);
}

void CDlg_Main::OnOpenPath(const QString& pathArg, bool inFolder)
{
    const QString path = pathArg.trimmed();
    if (path.isEmpty())
        return;
    // An archive has no program to open it with here: show it in its folder.
    if (inFolder || isArchivePath(path)) {
        qv_appServices()->openPath(path, true);
        return;
    }
    // A web site is a folder: its first page opens in the browser.
    const QFileInfo site(QDir(path).filePath(QStringLiteral("index.html")));
    // A plain file, or a folder without an index.html, is opened as it is.
    qv_appServices()->openPath(QFileInfo(path).isDir() && site.isFile() ? site.filePath() : path, false);
}

// Stores the row, because the menu's entries carry only a command; OnContextCommand reads it back
// from m_contextRow.
CSkinMenu* CDlg_Main::buildContextMenu(int row)
{
    m_contextRow = row;
    auto* menu = new CSkinMenu(nullptr);
    const QString pictures = QStringLiteral("Resources.bundle/Images/ListCtrl/Menu/");
    menu->AppendSkinItem(kDelete, QStringLiteral("Delete"), pictures + QStringLiteral("delete.png"));
    menu->AppendSeparator();
    menu->AppendSkinItem(kOpenSourceFile, QStringLiteral("Open Source File"), pictures + QStringLiteral("pdf.png"));
    menu->AppendSkinItem(kOpenSourceFolder, QStringLiteral("Open Source Directory"),
                         pictures + QStringLiteral("dir.png"));
    menu->AppendSkinItem(kOpenOutputFile, QStringLiteral("Open Output File"), pictures + QStringLiteral("docx.png"));
    menu->AppendSkinItem(kOpenOutputFolder, QStringLiteral("Open Output Directory"),
                         pictures + QStringLiteral("dir-output.png"));
    menu->LoadSkin(QStringLiteral("Resources.bundle/Images/ListCtrl/Menu/"));
    return menu;
}

void CDlg_Main::OnContextCommand(int command)
{
    const int row = m_contextRow;
    // The menu runs its own event loop, so the list may have become shorter while it was open.
    if (row < 0 || row >= m_list->rowCount())
        return;
    switch (command) {
    case kDelete:
        DeleteRow(row);
        break;
    case kOpenSourceFile:
    case kOpenSourceFolder:
        // Both source commands share this call, and the comparison supplies the "show in folder"
        // flag. The output pair below works the same way.
        OnOpenPath(m_list->itemText(row, CSkinListCtrl::FileSrc), command == kOpenSourceFolder);
        break;
    case kOpenOutputFile:
    case kOpenOutputFolder:
        OnOpenPath(m_list->itemText(row, CSkinListCtrl::FileDes), command == kOpenOutputFolder);
        break;
    default:
        break;
    }
}

void CDlg_Main::OnProgress(const RowProgress& progress)
{
    // The row may be gone (deleted or cleared) by the time the page's report
    // arrives, or have moved.
    int row = progress.row;
    if (!progress.source.isEmpty()) {
        // With a source given, the row number is ignored and the first row with that path is used.
        // If none matches, row stays -1 and the report is dropped.
        row = -1;
        for (int candidate = 0; candidate < m_list->rowCount() && row < 0; ++candidate) {
            if (m_list->itemText(candidate, CSkinListCtrl::FileSrc).trimmed() == progress.source)
                row = candidate;
        }
    }
    if (row < 0 || row >= m_list->rowCount())
        return;
    // A page's report sent before a cancel and handled after it: the row
    // keeps showing that it is being cancelled.
    if (m_list->itemText(row, CSkinListCtrl::Status) == QLatin1String("Canceling"))
        return;
    // Prevents a division by zero when no page total is known.
    const int total = std::max(progress.pageTotal, 1);
    float percent = static_cast<float>(progress.pagesCompleted) / static_cast<float>(total) * 100.0f;
    // Kept between 1 and 100: 3 of 4 pages show as 75%, while 0 of 200 already show as 1%.
    percent = std::max(std::min(percent, 100.0f), 1.0f);
    m_list->setItemText(row, CSkinListCtrl::PageIndex, QString::number(progress.pagesCompleted));
    m_list->setItemText(row, CSkinListCtrl::Indicator, QString::asprintf("%.0f%%", percent));
    QString status = QStringLiteral("Converting");
    // The report that reaches the total decides between "Completed" and "Failed". Until then the
    // row stays at "Converting".
    if (progress.pagesCompleted >= total)
        status = progress.pageOk ? QStringLiteral("Completed") : QStringLiteral("Failed");
    m_list->setItemText(row, CSkinListCtrl::Status, status);
    m_list->viewport()->update();
}

// Returns at once: the report is copied into the window's event queue and handled later on its
// thread. The slot is found by its name as text, so renaming OnProgress means changing the string
// too.
void CDlg_Main::postProgress(const RowProgress& progress)
{
    QMetaObject::invokeMethod(this, "OnProgress", Qt::QueuedConnection, Q_ARG(qv::RowProgress, progress));
}

void CDlg_Main::closeEvent(QCloseEvent* event)
{
    // Only state 1, converting, leads to the question. An idle queue, or one already on its way to
    // idle, lets the window close at once.
    if (!m_queue || m_queue->state() != 1) {
        event->accept();
        return;
    }
    if (m_closeWhenIdle.isActive()) {
        // A second close while waiting for the queue: end now.
        event->accept();
        return;
    }
    qv_appServices()->beep();
    // Nothing goes on behind the question.
    m_queue->setHeld(true);
    if (!qv_appServices()->askQuestion(this, QStringLiteral("Warning"), QLatin1String(kCloseQuestion),
                                       QLatin1String(kCloseAnswer), QLatin1String(kKeepAnswer))) {
        m_queue->setHeld(false);
        event->ignore();
        return;
    }
    // Cancelled before the hold is lifted. In the other order, the release could start the next
    // page or row.
    m_queue->CancelConversion();
    m_queue->setHeld(false);
    // Nothing may be changed while the window stays open waiting for the queue.
    m_list->setEnabled(false);
    EnableFileControls(false);
    m_closeWhenIdle.start();
    // The window stays for now; the timer calls close() again when the queue is idle.
    event->ignore();
}

void CDlg_Main::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape never close the window.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CDlg_Main::raiseWindow()
{
    // Removes only the minimised flag, so a window that was maximised before comes back maximised.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void CDlg_Main::OnPreferences()
{
    Dlg_Setting dialog(this);
    // ReloadSettings reads the settings file, so it picks up only what the dialog has already
    // saved. A cancelled dialog changes nothing here.
    if (dialog.exec() == QDialog::Accepted)
        ReloadSettings();
}

void CDlg_Main::OnFormatOptions(const QString& format)
{
    if (qv_runFormatOptionsDialog(format, this))
        ReloadSettings();
}

} // namespace qv
