// The program's one top-level window, without a system frame: its own title
// bar, the file list with its rows, columns and context menu (or the
// empty-list view while it has no rows), the options panel with the preview
// of page 1 of the chosen file, the conversion bar with the queue, drag and
// drop of PDF files, progress from the conversion threads, and closing while
// a conversion runs. Where a compositor shows it, a shadow is painted in a
// translucent margin around the window.
#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>


namespace qv {

class CDlg_Caption;
class CDlg_NoItemUI;
class CDlg_Option;
class CDlg_StatusBar_MultiThread;
class CSkinListCtrl;
class CSkinMenu;
class QVFileAdder;

// Makes the background of one of the window's parts a handle that moves the
// whole window: a left press there, dragged past the desktop's drag
// distance, hands the window to the window manager. A click alone moves
// nothing, so the window is never left following the pointer after the
// button is up. Presses inside the part's keepOut area (in its own
// coordinates; a picture it draws) move nothing.
void qv_makeWindowDragHandle(QWidget* part, std::function<QRect()> keepOut = {});

// A row status that says the row's conversion is under way: converting, its
// pages all done, saving its output or being cancelled. Such a row keeps its
// place, format and range until it ends.
bool qv_isConvertingStatus(const QString& status);

// What the main window needs of the conversion queue.
class QVConversionQueue {
public:
    virtual ~QVConversionQueue() = default;
    // 0 idle, 1 converting, anything else on the way to idle.
    virtual int state() const = 0;
    virtual void CancelConversion() = 0;
    // While held (a question about the conversion is open), no page and no
    // row starts; a row that ends meanwhile starts the next on release.
    virtual void setHeld(bool held) = 0;
};

// A page of a row's conversion finished (sent from page worker threads).
// The row is the one whose source is source; without a source, row.
struct RowProgress {
    int row = 0;
    int pagesCompleted = 0;
    int pageTotal = 1;
    bool pageOk = true;
    QString message;
    QString source;
};

class CDlg_Main : public QWidget {
    Q_OBJECT

public:
    // Context menu commands.
    enum Command { kDelete = 32780, kOpenSourceFile = 32781, kOpenOutputFile = 32782,
                   kOpenOutputFolder = 32783, kOpenSourceFolder = 32790 };

    explicit CDlg_Main(QWidget* parent = nullptr);
    ~CDlg_Main() override;

    CSkinListCtrl* list() const { return m_list; }
    QVFileAdder* fileAdder() const { return m_adder.get(); }
    CDlg_Option* previewPanel() const { return m_panel; }
    CDlg_Option* optionPanel() const { return m_panel; }
    CDlg_NoItemUI* emptyListView() const { return m_emptyView; }
    CDlg_Caption* caption() const { return m_caption; }
    CDlg_StatusBar_MultiThread* conversionBar() const { return m_bar; }
    // The conversion bar unless another queue is set (tests).
    void setConversionQueue(QVConversionQueue* queue) { m_queue = queue; }
    // The window's area inside the shadow margin.
    QRect contentRect() const;
    int shadowMargin() const { return m_shadowMargin; }

    bool listEmpty() const { return m_listEmpty; }
    bool fileControlsEnabled() const { return m_fileControlsEnabled; }
    int isOpenFileAfterConversion = 1;
    QString programFolder;

    void RecalcLayout();
    void EnableFileControls(bool enable);
    void RenderPreview(const QString& path, const QString& password);
    void DeleteRow(int row);
    void ReloadSettings();
    // The list's rows changed from empty to filled or back.
    void OnListEmpty();
    void OnOpenPath(const QString& path, bool inFolder);
    void OnDropFiles(const QStringList& paths);
    void OnAddFiles();
    // Context menu: the menu for row (the caller deletes it with
    // deleteLater), and one of its commands.
    CSkinMenu* buildContextMenu(int row);
    void OnContextCommand(int command);
    int contextRow() const { return m_contextRow; }
    void setContextRow(int row) { m_contextRow = row; }
    // Shows the row (or row 0 when row is -1) as the chosen one.
    void ShowRowInPanel(int row);
    void OnPreferences();
    void OnFormatOptions(const QString& format);
    // Brings the window to the front, restored when minimised.
    void raiseWindow();

public slots:
    // GUI thread; other threads post through postProgress.
    void OnProgress(const qv::RowProgress& progress);

public:
    // From any thread.
    void postProgress(const RowProgress& progress);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetupFileList();
    void showListFilled();
    void selectRow(int row);
    // The panel follows the list's selection: the selected row's file, or
    // no preview when none is selected.
    void followSelection();
    void clearPreview();

    CSkinListCtrl* m_list = nullptr;
    CDlg_NoItemUI* m_emptyView = nullptr;
    CDlg_Option* m_panel = nullptr;
    CDlg_Caption* m_caption = nullptr;
    CDlg_StatusBar_MultiThread* m_bar = nullptr;
    int m_shadowMargin = 0;
    std::unique_ptr<QVFileAdder> m_adder;
    QVConversionQueue* m_queue = nullptr;
    QTimer m_closeWhenIdle;
    bool m_listEmpty = true;
    bool m_fileControlsEnabled = true;
    int m_contextRow = -1;
    bool m_selectingRow = false;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::RowProgress)
