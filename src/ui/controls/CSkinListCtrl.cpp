/*
 * Keeps the texts of each row in a model and lets a delegate paint the row's buttons, pictures and
 * progress from them. SetupColumnsAndPictures has to run before rows are shown, as it sets the
 * column widths, the row height and the picture slots. The mouse handlers record the pointer, the
 * hovered row and the pressed state, which the delegate reads at the next paint. hitTest works out
 * the button boxes again from the design lengths that drawCell uses, so the two must change
 * together. Text changes from other threads are queued to the GUI thread.
 */
#include "ui/controls/CSkinListCtrl.h"

#include "ui/controls/CSkinResources.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace qv {

namespace {

// Design lengths, in pixels before scaling.
constexpr int kRowHeight = 53;
constexpr int kCellInset = 5;
constexpr int kRemoveBox = 15;
constexpr int kSourceBox = 36;
constexpr int kSourceGap = 2;
// Added to kSourceBox this moves the name 8 + 36 = 44 to the right: the gap of 2, the picture of
// 36 and 6 free before the text.
constexpr int kSourceAdvance = 8;
constexpr int kNameWidth = 170;
constexpr int kSecondLineDrop = 20;
constexpr int kBarLeft = 110;
constexpr int kBarDrop = 3;
constexpr int kBarWidth = 260;
constexpr int kBarHeight = 11;
constexpr int kBarCorner = 4;
constexpr int kStatusBox = 14;
constexpr int kStatusLeft = 56;
constexpr int kTextLeft = 40;
constexpr int kResultOffset = 90;
constexpr int kResultBox = 36;
constexpr int kResultLeft = 5;
constexpr int kFolderBox = 14;
constexpr int kFolderLeft = 45;
constexpr int kHoverInset = 3;
constexpr int kTipNameLeft = 56;
constexpr int kTipNameWidth = 200;
constexpr int kTipNameHeight = 36;
// A count of characters, not a length to scale: longer texts are cut to it before they are elided.
constexpr int kMaxDrawnText = 255;
constexpr int kTextOffset = 8;
// The least room between two texts of a row, or a text and a picture.
constexpr int kTextGap = 4;

// Windows colour values with red in the low byte: the bar fill 0x98DF99 is red 0x99, green 0xDF
// and blue 0x98.
constexpr uint32_t kGreyText = 0x808080;
constexpr uint32_t kBarPen = 0xC8C8C8;
constexpr uint32_t kBarTrack = 0xFEE1B6;
constexpr uint32_t kBarFill = 0x98DF99;

// Shown widths of the columns (others hidden): the name, the range (wide
// enough for "All Pages"), the percentage and the status with its buttons,
// together the list's width.
constexpr int kColumnWidths[CSkinListCtrl::ColumnCount] = {290, 0, 0, 78, 38, 0, 118, 0, 0, 0, 0, 0, 0};

// Centres the box on the row's height only; left is taken as given. A box 15 high in a row of 53
// starts (53 - 15) / 2 = 19 below the row's top.
QRect centredBox(int left, const QRect& row, int width, int height)
{
    return QRect(left, row.top() + (row.height() - height) / 2, width, height);
}

// Reads digits up to the first other character, so "45%" gives 45 and a text that starts with no
// digit gives 0.
int leadingNumber(const QString& text)
{
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        // The cap at each step keeps a long run of digits from overflowing the int.
        value = std::min(value * 10 + (c.unicode() - '0'), 1000000);
    }
    return value;
}

} // namespace

QString qv_pagesText(int count)
{
    // Just the exact count 1 is singular; 0 gives "0 pages".
    return count == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(count);
}

// Paints the cells of a row the way the list's rows look.
class CSkinListDelegate : public QStyledItemDelegate {
public:
    // The list is also the delegate's parent, so it owns the delegate and m_list stays valid as
    // long as the delegate is in use.
    explicit CSkinListDelegate(CSkinListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cells share one painter; save and restore keep the font, pen, brush and antialiasing
        // set here from reaching the next cell.
        painter->save();
        // The background spans the whole row, so column 0 has to be painted before the others or
        // it would wipe out what they drew.
        if (index.column() == 0)
            paintRowBackground(painter, option, index.row());
        painter->setFont(m_list->listFont);
        drawCell(painter, index.row(), index.column(), option.rect);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(0, m_list->rowHeight);
    }

private:
    // The button picture for a box: down while pressed in it, hover under the
    // pointer, else normal.
    CImageEx* pick(CImageEx* normal, CImageEx* hover, CImageEx* down, const QRect& box) const
    {
        // Once the pointer leaves the list, m_pointer is (-1, -1), which lies in no button box, so
        // the normal picture comes back.
        if (!box.contains(m_list->m_pointer))
            return normal;
        return m_list->m_mouseDown ? down : hover;
    }

    void paintRowBackground(QPainter* painter, const QStyleOptionViewItem& option, int row) const
    {
        // As wide as the viewport rather than the cell, because texts and pictures of one column
        // reach into its neighbours.
        const QRect whole(0, option.rect.top(), m_list->viewport()->width(), option.rect.height());
        painter->fillRect(whole, m_list->backColour);
        const bool selected = m_list->selectionModel()->isRowSelected(row, QModelIndex());
        if (selected && m_list->selectedRowImage)
            m_list->selectedRowImage->DrawNineGrid(painter, whole.adjusted(1, 0, 0, 0));
    }

    void drawText(QPainter* painter, int row, int column, const QRect& box, const QString& text,
                  const QColor& colour) const
    {
        painter->setPen(colour);
        const QFontMetrics metrics = painter->fontMetrics();
        // Shortens the text to the box with an ellipsis. A box without room can leave nothing at
        // all, and then no item is recorded below.
        const QString elided = metrics.elidedText(text.left(kMaxDrawnText), Qt::ElideRight, box.width());
        painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, elided);
        // The recorded rectangle is as wide as the elided text, not as the box it was given.
        if (!elided.isEmpty())
            m_list->m_painted.push_back({row, column, true,
                                         QRect(box.left(), box.top(), metrics.horizontalAdvance(elided), metrics.height()),
                                         elided});
    }

    void drawIn(QPainter* painter, int row, int column, CImageEx* image, const QRect& box) const
    {
        // A picture that was not loaded is skipped and leaves no record, so callers need no check
        // of their own.
        if (!image)
            return;
        image->Draw(painter, box);
        m_list->m_painted.push_back({row, column, false, box, QString()});
    }

    // Where the status picture of every row starts: left of the range
    // column by the design's offset.
    int statusPictureLeft() const
    {
        // The same sum that places the picture in drawCell. At scale 1 the range column starts at
        // 290, so the picture starts at 290 + 5 - 56 = 239.
        return m_list->columnViewportPosition(CSkinListCtrl::PageRange) + qv_scaleX(kCellInset)
               - qv_scaleX(kStatusLeft);
    }

    // Draws one cell from the row's texts, whichever column holds them: the name cell also draws
    // the page count, size and progress bar, and the status cell draws the result and folder
    // buttons.
    void drawCell(QPainter* painter, int row, int column, const QRect& rect) const
    {
        const CSkinListCtrl& list = *m_list;
        const QString kind = list.itemText(row, CSkinListCtrl::Format).trimmed().left(kMaxDrawnText);
        const QString progress = list.itemText(row, CSkinListCtrl::Indicator).trimmed().left(kMaxDrawnText);
        // Lower case lets the word searches below match whatever the case of the status text.
        const QString status = list.itemText(row, CSkinListCtrl::Status).trimmed().left(kMaxDrawnText).toLower();
        const QString output = list.itemText(row, CSkinListCtrl::FileDes).trimmed();
        const bool hoverRow = row == list.m_hoverRow;
        QRect cell = rect;
        cell.setLeft(cell.left() + qv_scaleX(kCellInset));

        if (column == CSkinListCtrl::FileName) {
            if (list.removeImages[0]) {
                if (hoverRow) {
                    const QRect box = centredBox(cell.left(), rect, qv_scaleX(kRemoveBox), qv_scaleY(kRemoveBox));
                    drawIn(painter, row, column, pick(list.removeImages[0], list.removeImages[1], list.removeImages[2], box), box);
                }
                // The room of the remove button is kept in rows that don't show it, so the name
                // does not jump when the pointer enters the row.
                cell.setLeft(cell.left() + qv_scaleX(kRemoveBox));
            }
            if (list.sourceImages[0]) {
                const QRect box = centredBox(cell.left() + qv_scaleX(kSourceGap), rect, qv_scaleX(kSourceBox),
                                             qv_scaleY(kSourceBox));
                drawIn(painter, row, column, pick(list.sourceImages[0], list.sourceImages[1], list.sourceImages[2], box), box);
                cell.setLeft(cell.left() + qv_scaleX(kSourceAdvance + kSourceBox));
            }
            cell.setTop(cell.top() + list.m_textOffset);
            const QString name = list.itemText(row, CSkinListCtrl::FileName);
            // A name wider than 170 is held to that width; a shorter one keeps the cell's right
            // edge until the status picture limits it below.
            if (painter->fontMetrics().horizontalAdvance(name) > qv_scaleX(kNameWidth))
                cell.setRight(cell.left() + qv_scaleX(kNameWidth) - 1);
            // The name ends before the status picture of the range column.
            const int statusLeft = statusPictureLeft();
            // At scale 1 the name starts at 64 and may reach 239 - 4 - 1 = 234. The check avoids a
            // box that ends before it starts.
            if (statusLeft > cell.left())
                cell.setRight(std::min(cell.right(), statusLeft - qv_scaleX(kTextGap) - 1));
            drawText(painter, row, column, cell, name, Qt::black);
            // Moved down as a whole, so the second line keeps the name's left and right limits.
            QRect second = cell.translated(0, qv_scaleY(kSecondLineDrop));
            const int percent = leadingNumber(progress);
            // The text must end in a percent sign and reach 1: "45%" shows a bar, while "0%" and
            // "45" show none.
            const bool showBar = progress.endsWith(u'%') && percent >= 1;
            const QRect bar(cell.left() + qv_scaleX(kBarLeft), second.top() + qv_scaleY(kBarDrop),
                            qv_scaleX(kBarWidth), qv_scaleY(kBarHeight));
            // The pages and size end before the progress bar that follows them.
            if (showBar)
                second.setRight(std::min(second.right(), bar.left() - qv_scaleX(kTextGap) - 1));
            bool counted = false;
            const QString pageCount = list.itemText(row, CSkinListCtrl::PageCount);
            // A page count that is not a number is shown as it stands with " pages" after it.
            const int pages = pageCount.toInt(&counted);
            drawText(painter, row, column, second,
                     (counted ? qv_pagesText(pages) : pageCount + QStringLiteral(" pages")) + QStringLiteral(", ")
                         + list.itemText(row, CSkinListCtrl::FileSize),
                     qv_colorFromCOLORREF(kGreyText));
            if (showBar) {
                painter->setRenderHint(QPainter::Antialiasing, true);
                painter->setPen(QPen(qv_colorFromCOLORREF(kBarPen), 1));
                painter->setBrush(qv_colorFromCOLORREF(kBarTrack));
                painter->drawRoundedRect(bar, kBarCorner, kBarCorner);
                painter->setBrush(qv_colorFromCOLORREF(kBarFill));
                // Multiplying before dividing keeps the fraction in whole numbers: 45% of a bar
                // 260 wide is 260 * 45 / 100 = 117. Values above 100 fill the bar and no more.
                painter->drawRoundedRect(QRect(bar.left(), bar.top(), bar.width() * std::min(percent, 100) / 100,
                                               bar.height()),
                                         kBarCorner, kBarCorner);
                m_list->m_painted.push_back({row, column, false, bar, QStringLiteral("progress")});
            }
            return;
        }

        if (column == CSkinListCtrl::PageRange) {
            // The spinner stands for any status not named below, an empty one included. The
            // remainder wraps the frame over the six pictures: frame 7 shows picture 1.
            CImageEx* picture = list.spinnerImages[static_cast<size_t>(list.spinnerFrame() % 6)];
            if (status.contains(QLatin1String("success")))
                picture = list.statusImages[0];
            else if (status.contains(QLatin1String("failed")))
                picture = list.statusImages[1];
            else if (status.contains(QLatin1String("ready")) || status.contains(QLatin1String("cancel")))
                picture = list.statusImages[2];
            drawIn(painter, row, column, picture,
                   QRect(cell.left() - qv_scaleX(kStatusLeft), cell.top() + list.m_textOffset,
                         qv_scaleX(kStatusBox), qv_scaleY(kStatusBox)));
        }
        // The text starts left of its column, under the end of the column
        // before, and stops as far left of its column's end, a gap before
        // the next text; the status stops a gap before the result button.
        const int designLeft = cell.left() - qv_scaleX(kTextLeft);
        // At scale 1 the status column starts at 406, so its text starts at 406 + 5 - 40 = 371 and
        // this is 371 + 90 = 461. hitTest must arrive at the same place.
        const int resultLeft = designLeft + qv_scaleX(kResultOffset);
        // The range follows its status picture.
        const int textLeft = column == CSkinListCtrl::PageRange
                                 ? std::max(designLeft, statusPictureLeft() + qv_scaleX(kStatusBox + kTextGap))
                                 : designLeft;
        const int textEnd = column == CSkinListCtrl::Status
                                ? resultLeft + qv_scaleX(kResultLeft)
                                : rect.right() + 1 - qv_scaleX(kTextLeft - kCellInset);
        // The width stops at 0 when the column leaves no room. At scale 1 the range text starts at
        // 257, clear of its picture, and is 333 - 4 - 257 = 72 wide.
        const QRect text(textLeft, cell.top() + list.m_textOffset,
                         std::max(textEnd - qv_scaleX(kTextGap) - textLeft, 0), cell.height() - list.m_textOffset);
        drawText(painter, row, column, text, list.itemText(row, column), qv_colorFromCOLORREF(kGreyText));

        if (column != CSkinListCtrl::Status)
            return;
        const int left = resultLeft;
        // The match is exact, case included. An unknown or empty kind gives the size of kKinds,
        // and the result button is then left out.
        const qsizetype kindIndex = std::find(CSkinListCtrl::kKinds.begin(), CSkinListCtrl::kKinds.end(),
                                              kind.toStdString()) - CSkinListCtrl::kKinds.begin();
        // Without an output path the disabled picture is used, and the pointer makes no difference
        // to it.
        auto drawButton = [&](const std::array<CImageEx*, 4>& set, const QRect& box) {
            if (output.isEmpty())
                drawIn(painter, row, column, set[CSkinListCtrl::kDisable], box);
            else
                drawIn(painter, row, column, pick(set[0], set[1], set[2], box), box);
        };
        if (kindIndex < static_cast<qsizetype>(CSkinListCtrl::kKinds.size())) {
            const auto& set = list.formatImages[static_cast<size_t>(kindIndex)];
            if (set[0])
                drawButton(set, centredBox(left + qv_scaleX(kResultLeft), rect, qv_scaleX(kResultBox),
                                           qv_scaleY(kResultBox)));
        }
        // Does not depend on the kind, so the folder button also appears in rows without a result
        // button.
        if (list.folderImages[0])
            drawButton(list.folderImages, centredBox(left + qv_scaleX(kFolderLeft), rect, qv_scaleX(kFolderBox),
                                                     qv_scaleY(kFolderBox)));
    }

    CSkinListCtrl* m_list;
};

// The text offset is scaled once, here; the delegate scales the other lengths at each paint.
CSkinListCtrl::CSkinListCtrl(QWidget* parent)
    : QTableView(parent), m_textOffset(qv_scaleY(kTextOffset))
{
    m_model.setColumnCount(ColumnCount);
    setModel(&m_model);
    setItemDelegate(new CSkinListDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is held, and the hovered row and the
    // tooltip could not follow the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The class name is needed because QWidget has a font() of its own, which makes the bare name
    // ambiguous.
    listFont = CSkinControl::font;
    listFont.setPointSize(8);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, backColour);
    // The delegate paints the selected row; the view adds no highlight.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Highlight, Qt::transparent);
    setPalette(colours);
}

CSkinListCtrl::~CSkinListCtrl()
{
    ReleasePictures();
}

void CSkinListCtrl::SetupColumnsAndPictures()
{
    for (int column = 0; column < ColumnCount; ++column) {
        // Columns without width hold data and are never painted.
        setColumnHidden(column, kColumnWidths[column] == 0);
        if (kColumnWidths[column] > 0)
            setColumnWidth(column, qv_scaleX(kColumnWidths[column]));
    }
    // Zero until this runs; the delegate's size hint returns it too.
    rowHeight = qv_scaleY(kRowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(1);

    // Frees what an earlier call loaded before the slots are filled again. On the first call the
    // slots are still null.
    ReleasePictures();
    CSkinResources& skin = CSkinResources::Instance();
    const QString base = QLatin1String(kSkinImagesFolder) + QStringLiteral("ListCtrl/");
    auto load = [&](const QString& relative) { return skin.LoadImage(base + relative); };
    const QMargins rowMargins(2, 2, 2, 2);
    if ((selectedRowImage = load(QStringLiteral("bk/item_bg_selected.png"))))
        selectedRowImage->margins = rowMargins;
    if ((hoverRowImage = load(QStringLiteral("bk/item_bg_hover.png"))))
        hoverRowImage->margins = rowMargins;
    // In the order of kNormal to kDisable, which are the slot numbers. The source and remove
    // buttons have three slots and stop before the disabled picture.
    const char* states[] = {"normal.png", "hover.png", "down.png", "disable.png"};
    for (size_t i = 0; i < 3; ++i) {
        sourceImages[i] = load(QStringLiteral("pdf/") + QLatin1String(states[i]));
        removeImages[i] = load(QStringLiteral("remove/") + QLatin1String(states[i]));
    }
    for (size_t kind = 0; kind < kKinds.size(); ++kind) {
        // Its slots stay null, which makes drawCell leave out the result button for this kind.
        // QLatin1String compares the characters, where plain pointers would compare addresses.
        if (QLatin1String(kKinds[kind]) == QLatin1String("rtf"))
            continue;
        for (size_t i = 0; i < 4; ++i)
            formatImages[kind][i] = load(QLatin1String(kKinds[kind]) + QLatin1Char('/') + QLatin1String(states[i]));
    }
    for (size_t i = 0; i < 4; ++i)
        folderImages[i] = load(QStringLiteral("search/") + QLatin1String(states[i]));
    // drawCell picks these by number, so the order has to stay success, failure, waiting.
    const char* statuses[] = {"success.png", "failure.png", "waiting.png"};
    for (size_t i = 0; i < 3; ++i)
        statusImages[i] = load(QStringLiteral("status/") + QLatin1String(statuses[i]));
    // The files are numbered from 1 and the slots from 0: slot 0 holds "1.png" and slot 5 holds
    // "6.png".
    for (size_t i = 0; i < 6; ++i)
        spinnerImages[i] = load(QStringLiteral("status/%1.png").arg(i + 1));
    convertingImage = load(QStringLiteral("status/converting.png"));
}

int CSkinListCtrl::shownColumnsWidth() const
{
    // With the widths of the set-up at scale 1 this is 290 + 78 + 38 + 118 = 524.
    int width = 0;
    for (int column = 0; column < ColumnCount; ++column)
        width += isColumnHidden(column) ? 0 : columnWidth(column);
    return width;
}

// Runs from the destructor and before each load. A new picture slot has to be added here as well
// as in SetupColumnsAndPictures.
void CSkinListCtrl::ReleasePictures()
{
    CSkinResources& skin = CSkinResources::Instance();
    for (CImageEx** slot : {&selectedRowImage, &hoverRowImage, &convertingImage})
        skin.ReleaseImage(slot);
    for (auto* set : {&sourceImages, &removeImages, &statusImages})
        for (CImageEx*& image : *set)
            skin.ReleaseImage(&image);
    for (auto& set : formatImages)
        for (CImageEx*& image : set)
            skin.ReleaseImage(&image);
    for (CImageEx*& image : folderImages)
        skin.ReleaseImage(&image);
    for (CImageEx*& image : spinnerImages)
        skin.ReleaseImage(&image);
}

int CSkinListCtrl::addRow(const QStringList& texts)
{
    QList<QStandardItem*> items;
    // Each column gets an item even when texts is shorter, as setItemText changes existing items
    // and creates none. Texts past the last column are ignored.
    for (int column = 0; column < ColumnCount; ++column)
        items.append(new QStandardItem(column < texts.size() ? texts[column] : QString()));
    m_model.appendRow(items);
    return m_model.rowCount() - 1;
}

QString CSkinListCtrl::itemText(int row, int column) const
{
    // A row or column outside the model has no item and reads as an empty text.
    const QStandardItem* item = m_model.item(row, column);
    return item ? item->text() : QString();
}

void CSkinListCtrl::setItemText(int row, int column, const QString& text)
{
    // Does nothing for a row that no longer exists, which can happen when a posted text arrives
    // after a removal.
    if (QStandardItem* item = m_model.item(row, column))
        item->setText(text);
}

void CSkinListCtrl::postItemText(int row, int column, const QString& text)
{
    // The row is looked up when the queued call runs, so the number must still mean the same row
    // by then. The text is copied into the call, and Qt drops the call if the list is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this, row, column, text] { setItemText(row, column, text); },
                              Qt::QueuedConnection);
}

void CSkinListCtrl::setSpinnerFrame(int frame)
{
    // The frame is stored at once from the calling thread. The repaint is queued because widgets
    // may be updated only on the GUI thread.
    m_spinnerFrame.store(frame);
    QMetaObject::invokeMethod(viewport(), qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CSkinListCtrl::removeRow(int row)
{
    m_model.removeRow(row);
}

bool CSkinListCtrl::hitTest(const QPoint& point, bool fire)
{
    // Repaints even when nothing is hit, so that the button pictures follow the pressed state.
    viewport()->update();
    // The boxes below count on the remove button's width, which the paint leaves out when this
    // picture is not loaded.
    if (!removeImages[0])
        return false;
    // The left edge of the status column: 290 + 78 + 38 = 406 at scale 1.
    int shownBefore = 0;
    for (int column = 0; column < Status; ++column)
        shownBefore += isColumnHidden(column) ? 0 : columnWidth(column);
    for (int row = 0; row < rowCount(); ++row) {
        // visualRect follows the vertical scroll position, so the boxes lie where the row is now.
        const QRect bounds = visualRect(m_model.index(row, 0));
        const QRect rowRect(0, bounds.top(), viewport()->width(), bounds.height());
        const QRect remove = centredBox(qv_scaleX(kCellInset), rowRect, qv_scaleX(kRemoveBox), qv_scaleY(kRemoveBox));
        if (remove.contains(point)) {
            if (fire)
                emit removeRequested(row);
            // Leaves the loop right after the signal, as the owner may have removed the row in
            // answer to it.
            return true;
        }
        const QRect source = centredBox(qv_scaleX(kCellInset) + qv_scaleX(kRemoveBox) + qv_scaleX(kSourceGap), rowRect,
                                        qv_scaleX(kSourceBox), qv_scaleY(kSourceBox));
        // The column start, the inset of 5, the text shift of 40 back and the result offset of 90
        // in one sum: 406 + 55 = 461 at scale 1, as in drawCell.
        const int resultLeft = shownBefore + qv_scaleX(kResultOffset - kTextLeft + kCellInset);
        const QRect result = centredBox(resultLeft + qv_scaleX(kResultLeft), rowRect, qv_scaleX(kResultBox),
                                        qv_scaleY(kResultBox));
        const QRect folder = centredBox(resultLeft + qv_scaleX(kFolderLeft), rowRect, qv_scaleX(kFolderBox),
                                        qv_scaleY(kFolderBox));
        // Ties each box to the column that holds its path and to the kind sent with it: the source
        // and result open a file, the folder button opens the folder of the result.
        const struct {
            QRect box;
            int column;
            int kind;
        } buttons[] = {{source, FileSrc, 0}, {result, FileDes, 0}, {folder, FileDes, 1}};
        for (const auto& button : buttons) {
            if (!button.box.contains(point))
                continue;
            if (fire)
                emit openPathRequested(itemText(row, button.column), button.kind);
            return true;
        }
    }
    return false;
}

void CSkinListCtrl::paintEvent(QPaintEvent* event)
{
    // The record covers this paint alone, so after a partial repaint it lacks the rows that were
    // not touched.
    m_painted.clear();
    // A row's first cell paints the background of the whole row, and its
    // pictures and texts reach into the cells beside theirs: every cell of
    // a row is painted again with any part of it (the view asks for single
    // cells when the selection, the pointer or a text changes), else what
    // the others draw there would be lost. Only the part asked for changes
    // on the screen.
    QRegion rows;
    for (const QRect& rect : event->region())
        rows += QRect(0, rect.top(), std::max(viewport()->width(), rect.right() + 1), rect.height());
    QPaintEvent whole(rows);
    QTableView::paintEvent(&whole);
}

void CSkinListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // A right press selects the row under it, nothing else.
        if (indexAt(event->position().toPoint()).isValid())
            QTableView::mousePressEvent(event);
        return;
    }
    m_mouseDown = true;
    m_pointer = event->position().toPoint();
    // The first call only asks whether a button lies there; the second sends the request.
    if (hitTest(m_pointer, false)) {
        // The button acts at once; the release that follows finds nothing
        // to do, and the selection stays.
        hitTest(m_pointer, true);
        m_mouseDown = false;
        return;
    }
    // A press below the last row is not passed on to the view.
    if (indexAt(m_pointer).isValid())
        QTableView::mousePressEvent(event);
}

void CSkinListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // Set only by a left press that missed the buttons; after a button press the flag is already
    // cleared and the release ends here.
    if (!m_mouseDown)
        return;
    hitTest(event->position().toPoint(), true);
    m_mouseDown = false;
    QTableView::mouseReleaseEvent(event);
}

void CSkinListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->position().toPoint();
    m_hoverRow = -1;
    for (int row = 0; row < rowCount(); ++row) {
        const QRect bounds = visualRect(m_model.index(row, 0));
        const QRect rowRect(0, bounds.top(), viewport()->width(), bounds.height());
        // The outer three pixels of a row don't count, so between two rows there is a strip where
        // no row is hovered and no remove button shows.
        if (rowRect.adjusted(kHoverInset, kHoverInset, -kHoverInset, -kHoverInset).contains(m_pointer)) {
            m_hoverRow = row;
            break;
        }
    }
    updateTip(m_pointer);
    viewport()->update();
    // The view hears of moves only during a left press; plain hovering is handled here alone.
    if (m_mouseDown)
        QTableView::mouseMoveEvent(event);
}

void CSkinListCtrl::leaveEvent(QEvent* event)
{
    m_hoverRow = -1;
    m_pointer = QPoint(-1, -1);
    viewport()->update();
    QTableView::leaveEvent(event);
}

void CSkinListCtrl::updateTip(const QPoint& point)
{
    const QModelIndex index = indexAt(point);
    int row = -1;
    if (index.isValid()) {
        const QRect bounds = visualRect(m_model.index(index.row(), 0));
        // The area that brings up the tooltip, about where the name stands. In a row 53 high at
        // scale 1 it starts 2 + (53 - 36) / 2 = 10 below the top.
        const QRect name(qv_scaleX(kTipNameLeft), bounds.top() + qv_scaleX(2) + (bounds.height() - kTipNameHeight) / 2,
                         kTipNameWidth, kTipNameHeight);
        if (name.contains(point))
            row = index.row();
    }
    // Moves within the same name change nothing, so the tooltip is set only when the pointer
    // enters or leaves one.
    if (row == m_tipRow)
        return;
    m_tipRow = row;
    m_tipText = row < 0 ? QString() : itemText(row, FileName);
    viewport()->setToolTip(m_tipText);
}

} // namespace qv
