/*
 * Lays out a centred picture with two lines of text and a button below it, and passes the button's
 * click on as the addFilesRequested signal. pictureRect is the common anchor: paintEvent draws the
 * picture into it, and Relayout, run on each resize, hangs the labels and the button from its
 * lower edge, so both agree at any size. The two free functions share no state with the view: one
 * asks whether translucency can be shown, the other paints strips around a rectangle and leaves
 * that question to its caller.
 */
#include "app/CDlg_NoItemUI.h"

#include "app/CDlg_Main.h"
#include "ui/controls/CButtonST.h"
#include "ui/controls/CSkinResources.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>

#include <xcb/xcb.h>

#include <cstdlib>

namespace qv {

namespace {

const QColor kViewFill(245, 245, 245);
const QColor kLabelText(51, 51, 51);

// Drops the fraction toward zero rather than rounding: 22 * 1.25 = 27.5 gives 27.
int truncated(double value)
{
    return static_cast<int>(value);
}

} // namespace

CDlg_NoItemUI::CDlg_NoItemUI(QWidget* parent)
    : QWidget(parent)
    , m_picturePath(qv_skinImagePath(QStringLiteral("NoItemUI/default_pdf.png")))
    , m_buttonWidth(truncated(96 * g_scaleX))
    , m_buttonHeight(truncated(22 * g_scaleY))
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(11);
    m_drop = new QLabel(QStringLiteral("Drag files here to get started"), this);
    m_or = new QLabel(QStringLiteral("Or click here to"), this);
    // Where Tahoma is missing a wider face stands in: the second line stays
    // clear of the button beside it.
    while (font.pointSize() > 7 && QFontMetrics(font).horizontalAdvance(m_or->text()) > truncated(110 * g_scaleX))
        font.setPointSize(font.pointSize() - 1);
    for (QLabel* label : {m_drop, m_or}) {
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kLabelText);
        label->setPalette(palette);
    }
    // Created after the labels and so stacked above them: Relayout places the button inside the
    // second label's rectangle, where a label created later would cover it.
    m_add = new CButtonSTShading(this);
    m_add->BuildShading(0, 0, 10, 0, 0);
    const QString folder = qv_skinImagePath(QStringLiteral("NoItemUI/AddFiles/"));
    m_add->SetSkinImages(folder + QStringLiteral("normal_2.png"), folder + QStringLiteral("hover_2.png"),
                         folder + QStringLiteral("down_2.png"), QString());
    m_add->setToolTip(QStringLiteral("Add files..."));
    m_add->setAccessibleName(QStringLiteral("Add files..."));
    m_add->setCursor(Qt::PointingHandCursor);
    // The size comes from the scale as it was at construction; Relayout reuses it, while its
    // positions read the scale afresh.
    m_add->resize(m_buttonWidth, m_buttonHeight);
    connect(m_add, &QAbstractButton::clicked, this, &CDlg_NoItemUI::addFilesRequested);
}

QRect CDlg_NoItemUI::pictureRect() const
{
    const int pictureWidth = truncated(100 * g_scaleX);
    const int pictureHeight = truncated(100 * g_scaleY);
    const int x = (width() - pictureWidth) / 2;
    // Centred, then raised by 55 design pixels to leave room for the text: at scale 1 a height of
    // 400 gives 150 - 55 = 95. In a low view y turns negative and the picture's top is cut off.
    const int y = truncated((height() - pictureHeight) / 2 - 55 * g_scaleY);
    return QRect(x, y, pictureWidth, pictureHeight);
}

void CDlg_NoItemUI::Relayout()
{
    const QRect picture = pictureRect();
    // At scale 1, in a view of 700 by 400, x is 225 + 20 = 245, the first line spans 205 to 225,
    // the second starts at 230, and the button sits beside it at 245 + 115 = 360. Heights are
    // differences of truncated edges, so at a fractional scale the rows stay in step with each
    // other.
    const int x = truncated((width() - 250 * g_scaleX) * 0.5 + 20 * g_scaleX);
    const int labelWidth = truncated(250 * g_scaleX + x) - x;
    const int top1 = truncated(10 * g_scaleY + picture.top() + picture.height());
    const int bottom1 = truncated(20 * g_scaleY + top1);
    m_drop->setGeometry(x, top1, labelWidth, bottom1 - top1);
    const int top2 = truncated(5 * g_scaleY + bottom1);
    const int bottom2 = truncated(20 * g_scaleY + top2);
    m_or->setGeometry(x, top2, labelWidth, bottom2 - top2);
    m_add->setGeometry(truncated(115 * g_scaleX + x), top2, m_buttonWidth, m_buttonHeight);
}

void CDlg_NoItemUI::resizeEvent(QResizeEvent*)
{
    Relayout();
}

void CDlg_NoItemUI::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kViewFill);
    const QImage& picture = qv_skinPicture(m_picturePath);
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(pictureRect(), picture);
    }
}

bool qv_hasCompositor()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    int screen = 0;
    // The screen number is what follows a dot after the last colon: ":0.1" gives 1, ":0" gives 0.
    // A dot before the colon belongs to the host name and is ignored.
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.lastIndexOf('.');
    if (colon >= 0 && dot > colon)
        screen = display.mid(dot + 1).toInt();
    // A compositing manager owns the selection _NET_WM_CM_S<screen>.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 1 asks for the atom only if it exists already, so an unknown name comes back as
    // XCB_ATOM_NONE instead of being created. The reply is allocated by xcb and freed here once
    // its value is copied out; the connection belongs to Qt and stays open.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool composited = owner->owner != XCB_NONE;
    std::free(owner);
    return composited;
}

void qv_paintWindowShadow(QPainter* painter, const QRect& content, int margin)
{
    if (margin <= 0)
        return;
    // The return type is spelled out to hand on the reference; a deduced one would copy each
    // picture.
    const auto shadow = [](const char* name) -> const QImage& {
        return qv_skinPicture(qv_skinImagePath(QStringLiteral("Shadow/") + QLatin1String(name)));
    };
    const QImage& up = shadow("up.png");
    const QImage& down = shadow("down.png");
    const QImage& left = shadow("left.png");
    const QImage& right = shadow("right.png");
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The upper and lower strips take the full outer width, corners included, and the side strips
    // just the content's height, so no two overlap.
    const QRect outer = content.adjusted(-margin, -margin, margin, margin);
    if (!up.isNull())
        painter->drawImage(QRect(outer.left(), outer.top(), outer.width(), margin), up);
    // QRect::bottom() is the last row inside, hence the + 1: content from y 10 with height 50 ends
    // at 59, and the strip starts at 60. The right strip does the same with right().
    if (!down.isNull())
        painter->drawImage(QRect(outer.left(), content.bottom() + 1, outer.width(), margin), down);
    if (!left.isNull())
        painter->drawImage(QRect(outer.left(), content.top(), margin, content.height()), left);
    if (!right.isNull())
        painter->drawImage(QRect(content.right() + 1, content.top(), margin, content.height()), right);
}

} // namespace qv
