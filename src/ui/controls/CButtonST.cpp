/*
 * Paints a button by stretching the picture for its current state over a fill colour, and turns a
 * click into a check toggle or an opened link. Pointer, focus and window events go through
 * setHovering, which repaints on a change, and paintEvent asks currentImagePath for the picture
 * each time, so no chosen picture is stored.
 */
#include "ui/controls/CButtonST.h"

#include "ui/controls/CSkinResources.h"

#include <QDesktopServices>
#include <QDir>
#include <QEnterEvent>
#include <QPainter>
#include <QUrl>

namespace qv {

namespace {

constexpr const char* kTooltip = "Quillmoth";

} // namespace

CButtonST::CButtonST(QWidget* parent)
    : QAbstractButton(parent), m_fillColour(palette().color(QPalette::Button))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // A click opens the link unless the button is a check box.
    connect(this, &QAbstractButton::clicked, this, [this] {
        setFocus(Qt::MouseFocusReason);
        // The mode is read at click time, so it may be set after construction.
        if (!isCheckable() && !m_linkAddress.isEmpty())
            QDesktopServices::openUrl(QUrl::fromUserInput(m_linkAddress));
    });
}

void CButtonST::SetSkinImages(const QString& normal, const QString& hover, const QString& down,
                              const QString& disable)
{
    m_normalImage = normal;
    m_hoverImage = hover;
    m_downImage = down;
    m_disableImage = disable;
    // Noted in the trimmed form that currentImagePath hands to painting; the members keep the
    // paths as given.
    for (const QString& path : {normal, hover, down, disable})
        qv_notePicture(path.trimmed());
    update();
}

void CButtonST::SetLinkAddress(const QString& address)
{
    m_linkAddress = address.left(kMaxLinkLength);
}

void CButtonST::SetDefaultTooltip()
{
    setToolTip(QString::fromLatin1(kTooltip));
}

// In Qt, changing this mode clears the check, and setChecked does nothing while it is off, so set
// the mode before the check state.
void CButtonST::setCheckBoxMode(bool on)
{
    setCheckable(on);
    update();
}

void CButtonST::setFillColour(const QColor& colour)
{
    if (colour == m_fillColour)
        return;
    m_fillColour = colour;
    update();
}

// The order of the tests decides: a checked box under the pointer shows the down picture, not the
// hover one.
QString CButtonST::currentImagePath() const
{
    QString path;
    if (!isEnabled())
        path = m_disableImage;
    else if (isDown() || (isCheckable() && isChecked()))
        path = m_downImage;
    else if (m_hovering)
        path = m_hoverImage;
    else
        path = m_normalImage;
    return path.trimmed();
}

QSize CButtonST::sizeHint() const
{
    const QImage& picture = qv_skinPicture(m_normalImage);
    // Without a picture the button still asks for some room in a layout.
    return picture.isNull() ? QSize(16, 16) : picture.size();
}

void CButtonST::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_fillColour);
    const QImage& picture = qv_skinPicture(currentImagePath());
    if (!picture.isNull())
        painter.drawImage(rect(), picture);
}

void CButtonST::setHovering(bool on)
{
    if (m_hovering == on)
        return;
    m_hovering = on;
    update();
}

void CButtonST::enterEvent(QEnterEvent* event)
{
    // A drag that started elsewhere does not light the button up.
    if (!(event->buttons() & Qt::LeftButton) || isDown())
        setHovering(true);
    QAbstractButton::enterEvent(event);
}

void CButtonST::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void CButtonST::changeEvent(QEvent* event)
{
    // A button that is disabled, or whose window loses activation, may get no leave event; without
    // these resets it could stay lit.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setHovering(false);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        setHovering(false);
    QAbstractButton::changeEvent(event);
}

void CButtonST::focusOutEvent(QFocusEvent* event)
{
    setHovering(false);
    QAbstractButton::focusOutEvent(event);
}

// Qt calls this on a click before it emits clicked. No mode test is needed, as setChecked ignores
// a button that is not checkable.
void CButtonST::nextCheckState()
{
    setChecked(!isChecked());
    update();
}

void SetupSkinCheckBox(const QString& programFolder, CButtonSTShading* box, bool checked)
{
    const QString folder = QDir(programFolder).filePath(QLatin1String(kSkinImagesFolder) + QStringLiteral("CheckBox/"));
    box->SetSkinImages(folder + QStringLiteral("normal.png"), folder + QStringLiteral("hover.png"),
                       folder + QStringLiteral("down.png"), folder + QStringLiteral("disable.png"));
    // Outside check-box mode the pictures are still set but the checked argument is dropped.
    if (box->checkBoxMode()) {
        box->setChecked(checked);
        box->update();
    }
}

} // namespace qv
