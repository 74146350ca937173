// The skinned drop-down box: read-only, a picture button at the right, a thin
// coloured frame, an icon before the text chosen from the text (the output
// kind it names, or a default), and list items drawn with the same icons and
// a picture behind the selected one. CPathDialog picks a folder.
#pragma once

#include "ui/controls/CSkinControl.h"

#include <QComboBox>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QFileDialog;

namespace qv {

class CImageEx;

class CSkinComboBox : public QComboBox, public CSkinControl {
    Q_OBJECT

public:
    static constexpr uint32_t kDisabledFrame = 0x8C8C8C;
    static constexpr uint32_t kSelectedItemFill = 0x6A240A;
    // The most rows the dropped list shows before it scrolls.
    static constexpr int kMaxVisibleItems = 12;
    // Kinds searched in an item's text, in this order, and their slots in
    // itemImagePaths.
    static constexpr std::array<const char*, 8> kKinds = {"docx", "xlsx", "pptx", "csv", "txt", "rtf", "html", "Image"};

    explicit CSkinComboBox(QWidget* parent = nullptr);
    ~CSkinComboBox() override;

    // Full path of the icon for an item text; empty when it has none.
    QString itemImagePath(const QString& text) const;
    void ReleasePictures();

    // normal, highlight, down, disable.
    std::array<CImageEx*, 4> buttonImages{};
    CImageEx* selectedItemImage = nullptr;
    // By kind, in kKinds order.
    std::array<QString, 8> itemImagePaths;
    QString defaultImagePath;
    int buttonWidth = 17;
    int itemHeight = 15;
    QColor listFrameColour;

    bool isHot() const { return m_hot; }
    bool isPressed() const { return m_pressed; }
    bool isOverButton() const { return m_overButton; }

    void showPopup() override;
    void hidePopup() override;
    // The width an item of the dropped list needs to show its text whole.
    int itemWidth(int index) const;
    // The text the last paint of the dropped list drew for each item (cut
    // with an ellipsis where it did not fit); empty for items not painted.
    QString paintedItemText(int index) const { return m_paintedItemTexts.value(index); }

signals:
    // A right click in the dropped list: the item under it, or -1.
    void itemRightClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool onButton(const QPoint& point) const;

    friend class CSkinComboDelegate;

    bool m_hot = false;
    bool m_pressed = false;
    bool m_overButton = false;
    QStringList m_paintedItemTexts;
};

// The dialog's set-up of a box: button pictures, sizes, frame colours and the
// selected-item picture of "Resources.bundle/Images/Option/ComboBox/".
void SetupSkinComboBox(CSkinComboBox* box);

// The options panel's folder picker.
class CPathDialog {
public:
    CPathDialog(QWidget* owner, const QString& title);
    virtual ~CPathDialog();
    // The chosen folder; nothing when cancelled or when the choice has no
    // local path.
    std::optional<QString> Browse();
    QFileDialog* dialog() const { return m_dialog; }

private:
    QFileDialog* m_dialog;
};

} // namespace qv
