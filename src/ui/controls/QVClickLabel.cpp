/*
 * Runs a callback for a left press and release over the label, keeping the press in m_pressed
 * between the two events.
 */
#include "ui/controls/QVClickLabel.h"

#include <QMouseEvent>

namespace qv {

QVClickLabel::QVClickLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
    : QLabel(text, parent)
    , m_onClick(std::move(onClick))
{
    setCursor(Qt::PointingHandCursor);
}

void QVClickLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void QVClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Runs last, with the press already reset and the event accepted.
    if (clicked && m_onClick)
        m_onClick();
}

} // namespace qv
