// The skinned push buttons, check boxes and radio buttons: each state draws
// one of four pictures stretched over the button, on a fill colour. A click
// in check-box mode toggles the check; otherwise a link address, when set,
// is opened.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace qv {

class CButtonST : public QAbstractButton {
public:
    // Longest link address kept, in characters.
    static constexpr int kMaxLinkLength = 259;

    explicit CButtonST(QWidget* parent = nullptr);

    // Full paths of the four state pictures; the disable path may be empty.
    void SetSkinImages(const QString& normal, const QString& hover, const QString& down, const QString& disable);
    void SetLinkAddress(const QString& address);
    const QString& linkAddress() const { return m_linkAddress; }
    // The tooltip "Quillmoth".
    void SetDefaultTooltip();

    // A click toggles the check (the check-box and radio pictures).
    void setCheckBoxMode(bool on);
    bool checkBoxMode() const { return isCheckable(); }

    void setFillColour(const QColor& colour);
    QColor fillColour() const { return m_fillColour; }

    bool isHovering() const { return m_hovering; }
    // The picture path this state paints: down when pressed or checked, else
    // hover under the pointer, else normal; disabled always the disable
    // picture, also when it is empty.
    QString currentImagePath() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void nextCheckState() override;

private:
    void setHovering(bool on);

    QString m_normalImage;
    QString m_hoverImage;
    QString m_downImage;
    QString m_disableImage;
    QString m_linkAddress;
    QColor m_fillColour;
    bool m_hovering = false;
};

// Every skinned button of the dialogs; it paints and clicks exactly as
// CButtonST.
class CButtonSTShading : public CButtonST {
public:
    using CButtonST::CButtonST;
    // Kept for the dialogs' set-up calls; changes nothing that shows.
    void BuildShading(int, int, int, int, int) {}
};

// Gives the box the check-box pictures under programFolder and, in check-box
// mode, the check state.
void SetupSkinCheckBox(const QString& programFolder, CButtonSTShading* box, bool checked);

} // namespace qv
