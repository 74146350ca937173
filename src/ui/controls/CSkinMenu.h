// The pop-up menus of the title bar and the file list: items with a 16-pixel
// icon in a picture stripe on the left, a background picture behind the
// text, a picture behind the highlighted item and a picture for separators,
// in a borderless window with a thin light frame. A QMenu whose proxy style
// measures and paints the items.
#pragma once

#include "ui/controls/CSkinControl.h"

#include <QMenu>

#include <vector>

namespace qv {

class CImageEx;

class CSkinMenu : public QMenu, public CSkinControl {
public:
    // Design lengths (pixels before scaling).
    static constexpr int kItemHeight = 24;
    static constexpr int kSeparatorHeight = 3;
    static constexpr int kStripeWidth = 24;
    static constexpr int kTextGap = 8;
    static constexpr int kTextRightMargin = 5;
    static constexpr int kIconSize = 16;
    static constexpr int kWidthBesideText = 37;
    static constexpr uint32_t kFrameColour = 0xEEEFED;
    static constexpr uint32_t kHighlightFill = 0xF2E9D5;

    explicit CSkinMenu(QWidget* parent = nullptr);
    ~CSkinMenu() override;

    // An item with its command id, text and icon (a path relative to the
    // program folder, or empty).
    QAction* AppendSkinItem(int command, const QString& text, const QString& picturePath);
    QAction* AppendSeparator();
    // Empties the menu and releases every picture; safe to call again.
    void RemoveAllItems();
    // The four backgrounds from a folder below the program folder, each with
    // nine-grid margins 2, and the skin font of 12 pixels times the scale.
    void LoadSkin(const QString& folder);

    CImageEx* leftImage = nullptr;
    CImageEx* rightImage = nullptr;
    CImageEx* selectedImage = nullptr;
    CImageEx* separatorImage = nullptr;

    // What the style asks of the menu.
    QSize measureItem(bool separator, const QString& text) const;
    void drawItem(QPainter* painter, const QRect& rect, bool separator, bool selected, bool enabled,
                  const QString& text, CImageEx* icon) const;
    CImageEx* iconOf(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Item {
        QAction* action;
        CImageEx* icon;
    };
    std::vector<Item> m_items;
};

} // namespace qv
