/*
 * Builds a pop-up menu whose rows are measured and painted from skin pictures instead of the
 * platform look. Qt's layout and painting call the proxy style, which asks measureItem for sizes
 * and hands each row to drawItem, with the icon looked up by the row's text. m_items holds one
 * picture reference per icon and the menu holds four more for its backgrounds; RemoveAllItems
 * gives them back to the shared cache. LoadSkin belongs before the menu is first shown, since it
 * sets the backgrounds and the font used for measuring.
 */
#include "ui/controls/CSkinMenu.h"

#include "ui/controls/CSkinResources.h"

#include <QPainter>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace qv {

namespace {

// Measures and paints the items through their menu; the menu has no panel,
// margins or border of its own.
class CSkinMenuStyle : public QProxyStyle {
public:
    explicit CSkinMenuStyle(CSkinMenu* menu) : m_menu(menu) {}

    // With these four metrics at zero the rows reach the window's edges, so the frame in
    // paintEvent is drawn over them rather than beside them.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_MenuPanelWidth:
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuDesktopFrameWidth:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type != CT_MenuItem)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        return m_menu->measureItem(item && item->menuItemType == QStyleOptionMenuItem::Separator,
                                   item ? item->text : QString());
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
        m_menu->drawItem(painter, item->rect, separator, (item->state & State_Selected) != 0,
                         (item->state & State_Enabled) != 0, item->text, m_menu->iconOf(item->text));
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameMenu || element == PE_PanelMenu)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    CSkinMenu* m_menu;
};

// Draws the picture when there is one and a flat colour otherwise, so a menu without a skin is
// still readable. An empty box is left alone.
void nineGridOr(QPainter* painter, CImageEx* image, const QRect& box, const QColor& fill)
{
    if (box.width() <= 0 || box.height() <= 0)
        return;
    if (image)
        image->DrawNineGrid(painter, box);
    else
        painter->fillRect(box, fill);
}

} // namespace

CSkinMenu::CSkinMenu(QWidget* parent) : QMenu(parent)
{
    auto* style = new CSkinMenuStyle(this);
    // setStyle does not take ownership, so the menu becomes the style's parent and deletes it.
    style->setParent(this);
    setStyle(style);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
}

CSkinMenu::~CSkinMenu()
{
    RemoveAllItems();
}

// The command travels in the action's data. An empty picture path gives a null icon, which
// drawItem skips.
QAction* CSkinMenu::AppendSkinItem(int command, const QString& text, const QString& picturePath)
{
    QAction* action = addAction(text);
    action->setData(command);
    m_items.push_back({action, CSkinResources::Instance().LoadImage(picturePath)});
    return action;
}

QAction* CSkinMenu::AppendSeparator()
{
    QAction* action = addSeparator();
    m_items.push_back({action, nullptr});
    return action;
}

// Pictures go back first, then m_items is emptied before clear() deletes the actions it points to,
// so iconOf never meets a dangling one.
void CSkinMenu::RemoveAllItems()
{
    CSkinResources& skin = CSkinResources::Instance();
    for (Item& item : m_items)
        skin.ReleaseImage(&item.icon);
    m_items.clear();
    clear();
    for (CImageEx** slot : {&leftImage, &rightImage, &selectedImage, &separatorImage})
        skin.ReleaseImage(slot);
}

void CSkinMenu::LoadSkin(const QString& folder)
{
    CSkinResources& skin = CSkinResources::Instance();
    const struct {
        CImageEx** slot;
        const char* file;
    } pictures[] = {{&leftImage, "menu_left_bg.png"},
                    {&rightImage, "menu_right_bg.png"},
                    {&selectedImage, "menu_selected.png"},
                    {&separatorImage, "menu_separtor.png"}};
    for (const auto& picture : pictures) {
        // Dropping the old reference first keeps the count right when a second skin is loaded.
        skin.ReleaseImage(picture.slot);
        *picture.slot = skin.LoadImage(folder + QLatin1String(picture.file));
        // The picture object is shared, so these margins hold for everyone who got the same path
        // from the cache.
        if (*picture.slot)
            (*picture.slot)->margins = QMargins(2, 2, 2, 2);
    }
    CSkinControl::font = skin.CreateSkinFont(qv_scaleX(12));
    QMenu::setFont(CSkinControl::font);
}

// The style option carries a row's text but not its action, hence the lookup by text; the first
// match wins.
CImageEx* CSkinMenu::iconOf(const QString& text) const
{
    for (const Item& item : m_items) {
        if (!item.action->isSeparator() && item.action->text() == text)
            return item.icon;
    }
    return nullptr;
}

QSize CSkinMenu::measureItem(bool separator, const QString& text) const
{
    // A separator takes no width of its own; one pixel keeps Qt from
    // dropping an empty size.
    if (separator)
        return QSize(1, qv_scaleY(kSeparatorHeight));
    // The 37 is the stripe of 24, the gap of 8 and the right margin of 5. At scale 1 a text 60
    // pixels wide gives a row of 97, and drawItem then places it from 32 to 92.
    const QFontMetrics metrics(CSkinControl::font);
    return QSize(qv_scaleX(kWidthBesideText) + metrics.horizontalAdvance(text), qv_scaleY(kItemHeight));
}

void CSkinMenu::drawItem(QPainter* painter, const QRect& rect, bool separator, bool selected, bool enabled,
                         const QString& text, CImageEx* icon) const
{
    const int stripe = qv_scaleX(kStripeWidth);
    const QRect left(rect.left(), rect.top(), stripe, rect.height());
    const QRect right(rect.left() + stripe, rect.top(), rect.width() - stripe, rect.height());
    nineGridOr(painter, leftImage, left, Qt::white);
    nineGridOr(painter, rightImage, right, Qt::white);
    // A disabled item is never highlighted.
    if (selected && enabled && !separator)
        nineGridOr(painter, selectedImage, rect.adjusted(2, 2, -2, -2), qv_colorFromCOLORREF(kHighlightFill));
    const int textLeft = rect.left() + stripe + qv_scaleX(kTextGap);
    const int textRight = rect.right() + 1 - qv_scaleX(kTextRightMargin);
    if (separator) {
        // A separator row of 3 pixels leaves a band 1 pixel high in the middle.
        const QRect band(textLeft, rect.top() + 1, textRight - textLeft, rect.height() - 2);
        if (separatorImage)
            separatorImage->DrawNineGrid(painter, band);
        return;
    }
    const int iconSize = qv_scaleX(kIconSize);
    if (icon)
        icon->Draw(painter, rect.left() + (stripe - iconSize) / 2, rect.top() + (rect.height() - iconSize) / 2,
                   iconSize, iconSize);
    painter->setFont(CSkinControl::font);
    painter->setPen(!enabled ? disabledTextColour : selected ? selectedTextColour : textColour);
    painter->drawText(QRect(textLeft, rect.top(), textRight - textLeft, rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

void CSkinMenu::paintEvent(QPaintEvent* event)
{
    // The base class must finish first, as its own painter has to be closed before another opens
    // on this widget.
    QMenu::paintEvent(event);
    // The light frame round the whole menu, over the items' edges.
    QPainter painter(this);
    painter.setPen(qv_colorFromCOLORREF(kFrameColour));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond a rectangle's width and height, so the box is made
    // smaller by 1 to stay inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace qv
