// The empty-list view that stands in for the file list while it has no rows
// (a PDF picture, the drop hint and an "Add files..." button), and the
// window's shadow, painted in a translucent margin around the main window
// where a compositor can show it.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QPainter;

namespace qv {

class CButtonSTShading;

class CDlg_NoItemUI : public QWidget {
    Q_OBJECT

public:
    explicit CDlg_NoItemUI(QWidget* parent = nullptr);

    QLabel* dropLabel() const { return m_drop; }
    QLabel* orLabel() const { return m_or; }
    CButtonSTShading* addButton() const { return m_add; }
    // Where the picture is drawn at the current size.
    QRect pictureRect() const;
    // Places the labels and the button below the picture.
    void Relayout();

signals:
    void addFilesRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_picturePath;
    CButtonSTShading* m_add;
    QLabel* m_drop;
    QLabel* m_or;
    int m_buttonWidth;
    int m_buttonHeight;
};

// Whether the display composites translucent windows (always on Wayland;
// on X11 when a compositing manager runs; never offscreen).
bool qv_hasCompositor();

// Paints the four shadow pictures around content, in a margin of margin
// pixels.
void qv_paintWindowShadow(QPainter* painter, const QRect& content, int margin);

} // namespace qv
