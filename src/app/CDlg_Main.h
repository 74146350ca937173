// The program's one top-level window: the file list with its rows, columns
// and context menu, the preview of page 1 of the chosen file, drag and drop
// of PDF files, progress from the conversion threads, and closing while a
// conversion runs. The conversion queue itself is attached through
// QVConversionQueue; without one the window never converts.
#pragma once

#include <QImage>
#include <memory>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qv {

class CSkinListCtrl;
class CSkinMenu;
class QVFileAdder;

// What the main window needs of the conversion queue.
class QVConversionQueue {
public:
    virtual ~QVConversionQueue() = default;
    // 0 idle, 1 converting, anything else on the way to idle.
    virtual int state() const = 0;
    virtual void CancelConversion() = 0;
};

// A page of a row's conversion finished (sent from page worker threads).
struct RowProgress {
    int row = 0;
    int pagesCompleted = 0;
    int pageTotal = 1;
    bool pageOk = true;
    QString message;
};

// The preview panel: the picture of page 1 fitted into its frame.
class QVPreviewPanel : public QWidget {
public:
    using QWidget::QWidget;
    QImage previewImage;
    QRect previewRect;

protected:
    void paintEvent(QPaintEvent* event) override;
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
    QVPreviewPanel* previewPanel() const { return m_preview; }
    QWidget* emptyListView() const { return m_emptyView; }
    void setConversionQueue(QVConversionQueue* queue) { m_queue = queue; }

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

    CSkinListCtrl* m_list = nullptr;
    QWidget* m_emptyView = nullptr;
    QVPreviewPanel* m_preview = nullptr;
    QWidget* m_bar = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_preferencesButton = nullptr;
    QToolButton* m_optionsButton = nullptr;
    std::unique_ptr<QVFileAdder> m_adder;
    QVConversionQueue* m_queue = nullptr;
    QTimer m_closeWhenIdle;
    bool m_listEmpty = true;
    bool m_fileControlsEnabled = true;
    int m_contextRow = -1;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::RowProgress)
