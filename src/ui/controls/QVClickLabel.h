// A label that acts as the control beside it: a left click on it (pressed
// and released over it) runs the action. The press is its own, so it never
// reaches the window behind the label (which would start moving the window).
#pragma once

#include <QLabel>

#include <functional>

namespace qv {

class QVClickLabel : public QLabel {
public:
    QVClickLabel(const QString& text, std::function<void()> onClick, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onClick;
    bool m_pressed = false;
};

} // namespace qv
