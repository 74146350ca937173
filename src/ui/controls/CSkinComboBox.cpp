/*
 * Paints a combo box and its list with skin pictures while QComboBox keeps the items, the
 * selection and the popup. Mouse events set flags, paintEvent turns them into one of four button
 * pictures, and closing the list clears them. An item's icon is found from its text by
 * itemImagePath, which the box, the list delegate and the width measurement all use.
 * SetupSkinComboBox loads the pictures from CSkinResources, and they are released on a new set-up
 * or in the destructor. CPathDialog stands apart and wraps a folder chooser.
 */
#include "ui/controls/CSkinComboBox.h"

#include "ui/controls/CSkinResources.h"

#include <QAbstractItemView>

#include <algorithm>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

namespace qv {

namespace {

constexpr uint32_t kInitialFrame = 0xE5994D;
constexpr uint32_t kSkinFrame = 0x6289B4;
constexpr int kIconBox = 18;
constexpr int kTextWithIcon = 24;
constexpr int kTextWithoutIcon = 10;
constexpr int kListTextWithIcon = 25;
constexpr int kListTextWithoutIcon = 5;
constexpr int kListTextRight = 8;
constexpr int kTextPointSize = 8;
// Room between the icon and the text, and the text and the button.
constexpr int kIconTextGap = 4;

// Both painting and itemWidth use this font; if they differed, the measured widths would no longer
// fit the drawn names.
QFont itemFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei"), font.family()});
    font.setPointSize(kTextPointSize);
    return font;
}

// A picture that is not loaded draws nothing, so callers pass their pointers without a check.
void nineGrid(QPainter* painter, CImageEx* image, const QRect& box)
{
    if (image && !box.isEmpty())
        image->DrawNineGrid(painter, box);
}

// The text of an item from the left edge of its row: after the icon, or
// after a margin without one.
int listTextLeft(const QString& imagePath)
{
    // The path decides, not the loaded picture: an item whose picture cannot be read keeps the
    // icon's indent.
    return imagePath.isEmpty() ? kListTextWithoutIcon : kListTextWithIcon;
}

} // namespace

// Paints the dropped list's items.
class CSkinComboDelegate : public QStyledItemDelegate {
public:
    // The box is also the Qt parent, so the delegate is deleted along with it.
    explicit CSkinComboDelegate(CSkinComboBox* box) : QStyledItemDelegate(box), m_box(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        QRect box = option.rect;
        painter->fillRect(box, selected ? qv_colorFromCOLORREF(CSkinComboBox::kSelectedItemFill) : QColor(Qt::white));
        if (selected && m_box->selectedItemImage) {
            nineGrid(painter, m_box->selectedItemImage, QRect(box.topLeft(), QSize(box.width() - 2, box.height() - 2)));
            // Moves the content of a selected row one pixel inwards; itemWidth reserves two pixels
            // for this.
            box.adjust(1, 1, -1, -1);
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        const QString path = m_box->itemImagePath(text);
        const QImage& icon = qv_skinPicture(path);
        if (!icon.isNull()) {
            // Centred on the full row rather than the shrunken box, so selecting an item does not
            // change the icon's height or size. A 24-pixel row gives an 18-pixel icon, 3 pixels
            // from the top.
            const int size = std::min(kIconBox, option.rect.height() - 2);
            painter->drawImage(QRect(box.left() + 1, option.rect.top() + (option.rect.height() - size) / 2, size, size),
                               icon);
        }
        const int left = box.left() + listTextLeft(path);
        // The width is what remains of the row after the text's left edge and the right margin.
        // With an icon and a name 100 pixels wide, itemWidth gives 25 + 100 + 8 + 2 = 135, leaving
        // 102 for the text, or 101 when selected, so the name is not shortened.
        const QRect textBox(left, box.top(), option.rect.width() - kListTextRight - (left - option.rect.left()),
                            box.height());
        painter->setFont(itemFont());
        painter->setPen(selected ? m_box->selectedTextColour : m_box->textColour);
        const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, textBox.width());
        painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        painter->restore();
        QStringList& painted = m_box->m_paintedItemTexts;
        if (index.row() >= 0 && index.row() < m_box->count()) {
            // Rows are painted in no fixed order, so the list is first filled up to the item
            // count; a row not painted yet reads as an empty string. The stored text is the
            // shortened one, with its ellipsis.
            while (painted.size() < m_box->count())
                painted.append(QString());
            painted[index.row()] = shown;
        }
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return QSize(m_box->itemWidth(index.row()), m_box->itemHeight);
    }

private:
    CSkinComboBox* m_box;
};

CSkinComboBox::CSkinComboBox(QWidget* parent) : QComboBox(parent)
{
    frameColour = qv_colorFromCOLORREF(kInitialFrame);
    listFrameColour = frameColour;
    setEditable(false);
    setMouseTracking(true);
    setItemDelegate(new CSkinComboDelegate(this));
    // Mouse events of the list arrive at the view's viewport, not at the box, so the right click
    // can only be seen through a filter there.
    view()->viewport()->installEventFilter(this);
}

CSkinComboBox::~CSkinComboBox()
{
    ReleasePictures();
}

void CSkinComboBox::ReleasePictures()
{
    CSkinResources& skin = CSkinResources::Instance();
    // Goes through the address of each member, in the same way as SetupSkinComboBox does before it
    // loads a replacement.
    for (CImageEx*& image : buttonImages)
        skin.ReleaseImage(&image);
    skin.ReleaseImage(&selectedItemImage);
}

// The first kind in kKinds that occurs anywhere in the text wins, with case respected, so the
// order of kKinds matters when one name contains another. The paths are held at the same indexes
// as the kinds.
QString CSkinComboBox::itemImagePath(const QString& text) const
{
    for (size_t kind = 0; kind < kKinds.size(); ++kind) {
        if (text.contains(QLatin1String(kKinds[kind]), Qt::CaseSensitive))
            return itemImagePaths[kind];
    }
    return defaultImagePath;
}

// Tests a strip at the right edge, without the topmost pixel row. With a width of 100 and a
// buttonWidth of 17, x from 82 to 99 counts.
bool CSkinComboBox::onButton(const QPoint& point) const
{
    const int w = width();
    const int h = height();
    return point.y() > 0 && point.y() <= h - 1 && point.x() >= w - buttonWidth - 1 && point.x() <= w - 1;
}

void CSkinComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    const bool enabled = isEnabled();
    painter.fillRect(client, enabled ? QColor(Qt::white) : palette().color(QPalette::Button));

    QRect button = client;
    if (buttonImages[0]) {
        button = client.adjusted(2, 2, -2, -2);
        // Makes the button a square at the right end, since right() is the last pixel inside. A
        // box of 100 by 24 gives a button 20 pixels wide starting at x = 78.
        button.setLeft(button.right() + 1 - button.height());
    }
    // Disabled is tested first, then pressed, then hover, so flags left by the mouse do not show
    // on a disabled box.
    nineGrid(&painter, !enabled ? buttonImages[3] : m_pressed ? buttonImages[2] : m_overButton ? buttonImages[1] : buttonImages[0],
             button);

    // The selection with its icon, as the read-only edit shows it, both
    // inside the frame; a name too long for the box ends with an ellipsis.
    const QRect inside = client.adjusted(2, 2, -3, -3);
    const QString text = currentText();
    const QString path = itemImagePath(text);
    const int iconSize = std::min(kIconBox, inside.height());
    const QRect icon(inside.left() + 1, inside.top() + (inside.height() - iconSize) / 2, iconSize, iconSize);
    const QImage& picture = qv_skinPicture(path);
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(icon, picture);
    }
    // The text normally starts at 24 but moves right when a tall box has a larger icon. At height
    // 24 the icon's last pixel is 20, so the text starts at 20 + 1 + 4 = 25; at height 20 the icon
    // is 15 pixels wide and 24 holds.
    const int textLeft = path.isEmpty() ? kTextWithoutIcon : std::max(kTextWithIcon, icon.right() + 1 + kIconTextGap);
    const QRect textBox(textLeft, inside.top(), button.left() - kIconTextGap - textLeft, inside.height());
    painter.setFont(itemFont());
    painter.setPen(enabled ? QColor(Qt::black) : palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, textBox.width()));

    painter.setPen(enabled ? frameColour : qv_colorFromCOLORREF(kDisabledFrame));
    painter.setBrush(Qt::NoBrush);
    // Drawn last, over the fill and the button. The outline lies one pixel inside the widget's
    // edge on every side.
    painter.drawRect(client.adjusted(1, 1, -2, -2));
}

void CSkinComboBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Must be set before the list is closed or opened: hidePopup clears it, so setting it
    // afterwards would leave the down picture showing on a closed box.
    m_pressed = true;
    if (view()->isVisible())
        hidePopup();
    else
        // Qt's own press opens the list (through showPopup) and keeps the
        // release of this click from closing it again where the list drops
        // below the box.
        QComboBox::mousePressEvent(event);
    update();
}

void CSkinComboBox::mouseMoveEvent(QMouseEvent* event)
{
    m_hot = true;
    const bool over = onButton(event->position().toPoint());
    // Repaints only when the pointer crosses the button's border, not on each move.
    if (over != m_overButton) {
        m_overButton = over;
        update();
    }
    QComboBox::mouseMoveEvent(event);
}

void CSkinComboBox::enterEvent(QEnterEvent* event)
{
    m_hot = true;
    update();
    QComboBox::enterEvent(event);
}

void CSkinComboBox::leaveEvent(QEvent* event)
{
    // With the list open, the pointer usually leaves the box to reach an item, so the state stays
    // until hidePopup resets it.
    if (!view()->isVisible()) {
        m_hot = false;
        m_overButton = false;
        update();
    }
    QComboBox::leaveEvent(event);
}

void CSkinComboBox::showPopup()
{
    // Texts from the last opening may belong to items that have since changed.
    m_paintedItemTexts.clear();
    // Every choice of a short list shows at once; a longer one scrolls.
    setMaxVisibleItems(std::clamp(count(), 1, kMaxVisibleItems));
    // The frame is set before the list is measured and placed: set after, it
    // takes room from the rows and hides the last one.
    if (QWidget* container = view()->parentWidget()) {
        const QString frame = QStringLiteral("border: 1px solid %1;").arg(listFrameColour.name());
        // Skipped when the frame is unchanged, because setting a style sheet makes Qt style the
        // widget again.
        if (container->styleSheet() != frame)
            container->setStyleSheet(frame);
    }
    QComboBox::showPopup();
    // The list is as wide as its longest item, though the box is narrower:
    // it grows to the right, or to the left where the screen ends.
    QWidget* container = view()->parentWidget();
    int widest = 0;
    for (int index = 0; index < count(); ++index)
        widest = std::max(widest, itemWidth(index));
    // Measured after the base call, which lays out the list. A viewport of 120 and a widest item
    // of 150 make the container 30 pixels wider; a list that already fits keeps its place.
    const int missing = widest - view()->viewport()->width();
    if (!container || missing <= 0)
        return;
    QRect place = container->geometry();
    place.setWidth(place.width() + missing);
    if (const QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        if (place.right() > area.right())
            place.moveRight(area.right());
        // Checked after the right edge, so a list wider than the screen keeps its left side, where
        // icons and names begin, in view.
        if (place.left() < area.left())
            place.moveLeft(area.left());
    }
    container->setGeometry(place);
}

// Must add up the same margins as the delegate's paint; a change to one needs the same change in
// the other.
int CSkinComboBox::itemWidth(int index) const
{
    const QString text = itemText(index);
    // The selected item's picture takes one more pixel at each side.
    return listTextLeft(itemImagePath(text)) + QFontMetrics(itemFont()).horizontalAdvance(text) + kListTextRight + 2;
}

// Qt also calls this when an item is chosen or the list is dismissed, so the flags are reset in
// those cases as well as on a second press.
void CSkinComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // The list closed: the button shows its normal picture again.
    m_hot = m_overButton = m_pressed = false;
    update();
}

bool CSkinComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QModelIndex index = view()->indexAt(mouse->position().toPoint());
            // Reports -1 for a click below the last item. Returning true afterwards keeps Qt's
            // popup from taking the release as a choice.
            emit itemRightClicked(index.isValid() ? index.row() : -1);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void SetupSkinComboBox(CSkinComboBox* box)
{
    CSkinResources& skin = CSkinResources::Instance();
    const QString folder = QLatin1String(kSkinImagesFolder) + QStringLiteral("Option/ComboBox/");
    const char* buttons[] = {"inputbtn_normal.png", "inputbtn_highlight.png", "inputbtn_down.png", "inputbtn_disable.png"};
    // The indexes must match those paintEvent uses: 0 normal, 1 under the pointer, 2 pressed, 3
    // disabled. Releasing first lets the set-up run again on the same box.
    for (size_t i = 0; i < 4; ++i) {
        skin.ReleaseImage(&box->buttonImages[i]);
        box->buttonImages[i] = skin.LoadImage(folder + QLatin1String(buttons[i]));
    }
    box->buttonWidth = qv_scaleX(17);
    box->setMinimumHeight(qv_scaleY(20));
    box->frameColour = qv_colorFromCOLORREF(kSkinFrame);
    box->itemHeight = qv_scaleY(24);
    skin.ReleaseImage(&box->selectedItemImage);
    box->selectedItemImage = skin.LoadImage(folder + QStringLiteral("listitem_select.png"));
    // The picture may be missing, in which case the delegate paints only the plain fill. The
    // margins mark the border that the nine-part drawing treats apart from the middle.
    if (box->selectedItemImage)
        box->selectedItemImage->margins = QMargins(3, 3, 3, 3);
    // Takes effect at the next showPopup, which builds the list's frame from this colour.
    box->listFrameColour = qv_colorFromCOLORREF(kSkinFrame);
    box->update();
}

CPathDialog::CPathDialog(QWidget* owner, const QString& title)
    : m_dialog(new QFileDialog(owner, title))
{
    m_dialog->setFileMode(QFileDialog::Directory);
    m_dialog->setOption(QFileDialog::ShowDirsOnly, true);
}

CPathDialog::~CPathDialog()
{
    delete m_dialog;
}

// Blocks until the dialog closes. Cancelling, an empty choice and a folder that is not a local
// file path all give nullopt, so a caller has one case to handle.
std::optional<QString> CPathDialog::Browse()
{
    if (m_dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<QUrl> chosen = m_dialog->selectedUrls();
    if (chosen.isEmpty() || !chosen.front().isLocalFile())
        return std::nullopt;
    return chosen.front().toLocalFile();
}

} // namespace qv
