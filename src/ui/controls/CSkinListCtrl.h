// The main window's file list: one row per PDF file with its buttons, name,
// pages and size, progress bar, status picture and texts. A view over a
// model of the row's text columns; a delegate paints every row from the
// texts and the skin pictures. Presses on a row's four buttons become
// requests to the owner; they never change the selection.
//
// GUI thread only. Other threads change texts and the spinner frame through
// postItemText and setSpinnerFrame, which reach the list as queued calls.
#pragma once

#include "ui/controls/CSkinControl.h"

#include <QFont>
#include <QStandardItemModel>
#include <QTableView>

#include <array>
#include <atomic>
#include <vector>

namespace qv {

class CImageEx;

// A number of pages as the window writes it: "1 page", "12 pages".
QString qv_pagesText(int count);

class CSkinListCtrl : public QTableView, public CSkinControl {
    Q_OBJECT

public:
    // The row's text columns.
    enum Column {
        FileName = 0,
        FileSize = 1,
        PageCount = 2,
        PageRange = 3,
        Indicator = 4,
        Format = 5,
        Status = 6,
        FileSrc = 7,
        FileDes = 8,
        PDFPassword = 9,
        RowIndex = 10,
        Reserved = 11,
        PageIndex = 12,
        ColumnCount = 13,
    };
    // Output kinds of the result button, in picture-slot order.
    static constexpr std::array<const char*, 8> kKinds = {"docx", "xlsx", "pptx", "csv", "txt", "html", "rtf", "image"};
    static constexpr int kNormal = 0, kHover = 1, kDown = 2, kDisable = 3;

    explicit CSkinListCtrl(QWidget* parent = nullptr);
    ~CSkinListCtrl() override;

    // The main window's set-up: column widths (0, 3, 4 and 6 shown), 53-pixel
    // rows and the pictures under "Resources.bundle/Images/ListCtrl/".
    void SetupColumnsAndPictures();
    void ReleasePictures();

    int addRow(const QStringList& texts);
    QString itemText(int row, int column) const;
    void setItemText(int row, int column, const QString& text);
    // From any thread: the text reaches the list through the GUI thread's
    // queue.
    void postItemText(int row, int column, const QString& text);
    void setSpinnerFrame(int frame);
    int spinnerFrame() const { return m_spinnerFrame.load(); }

    int rowCount() const { return m_model.rowCount(); }
    // The width of the shown columns: what a row needs to be drawn whole.
    int shownColumnsWidth() const;
    void removeRow(int row);
    int hoverRow() const { return m_hoverRow; }
    // The name shown in the tooltip; empty while the pointer is off a name.
    QString tipText() const { return m_tipText; }

    // Picture slots; null when not loaded.
    CImageEx* selectedRowImage = nullptr;
    CImageEx* hoverRowImage = nullptr;
    CImageEx* convertingImage = nullptr;
    std::array<CImageEx*, 3> sourceImages{};
    std::array<std::array<CImageEx*, 4>, 8> formatImages{};
    std::array<CImageEx*, 4> folderImages{};
    std::array<CImageEx*, 3> removeImages{};
    // success, failure, waiting.
    std::array<CImageEx*, 3> statusImages{};
    std::array<CImageEx*, 6> spinnerImages{};

    QFont listFont;
    int rowHeight = 0;

    // What the last paint of the rows drew: each text (the extent of its
    // ink line as laid out) and each picture, with its row and column.
    struct PaintedItem {
        int row = -1;
        int column = -1;
        bool text = false;
        QRect rect;
        QString content;
    };
    const std::vector<PaintedItem>& paintedItems() const { return m_painted; }

signals:
    void removeRequested(int row);
    // kind 0: open the file; 1: open the folder that holds it.
    void openPathRequested(const QString& path, int kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class CSkinListDelegate;

    // Runs the row-button hit test at point; with fire, sends the request.
    bool hitTest(const QPoint& point, bool fire);
    void updateTip(const QPoint& point);

    QStandardItemModel m_model;
    int m_hoverRow = -1;
    bool m_mouseDown = false;
    QPoint m_pointer{-1, -1};
    int m_textOffset;
    std::atomic<int> m_spinnerFrame{0};
    int m_tipRow = -1;
    QString m_tipText;
    std::vector<PaintedItem> m_painted;
};

} // namespace qv
