/*
 * Checks the skinned menu, the combo box and the folder picker without a user. The menu and the
 * combo box are grabbed unshown and judged by the colour at chosen pixels, each picture having a
 * colour of its own. The menu test relies on exact item heights, because its later sample points
 * are sums of the heights above them. The picker test queues its own cancel before it opens the
 * dialog.
 */
#include "ui/controls/CSkinComboBox.h"
#include "ui/controls/CSkinMenu.h"
#include "ui/controls/CSkinResources.h"

#include "ui/SkinTestSupport.h"

#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Writes the menu pictures into a scratch folder and makes that the program folder, so short paths
// such as menu/icon.png resolve there.
class CSkinMenuComboTest : public testing::Test {
protected:
    void SetUp() override
    {
        skintest::application();
        folder = QString::fromStdString(scratch.path());
        qv::CSkinResources::Instance().setProgramFolder(folder);
        const QString menu = QStringLiteral("menu/");
        skintest::writePicture(folder, menu + QStringLiteral("menu_left_bg.png"), kLeft);
        skintest::writePicture(folder, menu + QStringLiteral("menu_right_bg.png"), kRight);
        skintest::writePicture(folder, menu + QStringLiteral("menu_selected.png"), kSelected);
        skintest::writePicture(folder, menu + QStringLiteral("menu_separtor.png"), kSeparator);
        skintest::writePicture(folder, menu + QStringLiteral("icon.png"), kIcon, 16, 16);
    }
    void TearDown() override { qv::CSkinResources::Instance().setProgramFolder(QString()); }

    const QColor kLeft{10, 200, 10}, kRight{20, 200, 20}, kSelected{30, 30, 200}, kSeparator{40, 40, 40},
        kIcon{250, 0, 250};
    qvtest::ScratchFolder scratch;
    QString folder;
};

} // namespace

TEST_F(CSkinMenuComboTest, MenuItemsMeasureAndPaintAsTheSkinSays)
{
    qv::CSkinMenu menu;
    for (int i = 0; i < 4; ++i)
        menu.AppendSkinItem(100 + i, QStringLiteral("Item %1").arg(i), QStringLiteral("menu/icon.png"));
    menu.AppendSeparator();
    QAction* disabled = menu.AppendSkinItem(200, QStringLiteral("Disabled"), QString());
    disabled->setEnabled(false);
    menu.LoadSkin(QStringLiteral("menu/"));
    // The menu is never shown, so it is polished and sized by hand before any geometry is read.
    menu.ensurePolished();
    menu.adjustSize();

    // The qualified name picks the data member of CSkinControl, as QWidget has a font() of its
    // own.
    const QFontMetrics metrics(menu.CSkinControl::font);
    const QRect first = menu.actionGeometry(menu.actions().at(0));
    EXPECT_EQ(first.height(), 24);
    // Index 4 is the separator: items 0 to 3 fill rows 0 to 95, the separator 96 to 98 and the
    // disabled item 99 to 122.
    EXPECT_EQ(menu.actionGeometry(menu.actions().at(4)).height(), 3);
    EXPECT_GE(menu.sizeHint().width(), 37 + metrics.horizontalAdvance(QStringLiteral("Disabled")));
    // Five items and a separator: 123 rows, the frame on the last one.
    ASSERT_EQ(menu.height(), 5 * 24 + 3);

    menu.setActiveAction(menu.actions().at(1));
    QImage image = menu.grab().toImage();
    const QColor frame = qv::qv_colorFromCOLORREF(qv::CSkinMenu::kFrameColour);
    EXPECT_EQ(image.pixelColor(menu.width() / 2, 122), frame);
    EXPECT_EQ(image.pixelColor(0, 60), frame);
    EXPECT_EQ(image.pixelColor(12, 12), kIcon);
    // The second item starts at row 24. Its highlight does not reach the top edge: one row down
    // the left background still shows, three rows down the selection does.
    EXPECT_EQ(image.pixelColor(5, 24 + 1), kLeft);
    EXPECT_EQ(image.pixelColor(5, 24 + 3), kSelected);
    EXPECT_EQ(image.pixelColor(menu.width() - 4, 24 + 12), kSelected);
    EXPECT_EQ(image.pixelColor(menu.width() - 4, 12), kRight);

    // A disabled item is never highlighted.
    menu.setActiveAction(disabled);
    image = menu.grab().toImage();
    EXPECT_EQ(image.pixelColor(menu.width() - 4, 99 + 12), kRight);

    menu.RemoveAllItems();
    // Emptying a menu that is already empty must do no harm.
    menu.RemoveAllItems();
    EXPECT_TRUE(menu.actions().isEmpty());
    // The items shared one icon, so zero means that each of the four gave its reference back.
    EXPECT_EQ(qv::CSkinResources::Instance().referenceCount(QStringLiteral("menu/icon.png")), 0);
}

TEST_F(CSkinMenuComboTest, ComboBoxIconsButtonAndFrame)
{
    qv::CSkinComboBox box;
    for (size_t kind = 0; kind < box.itemImagePaths.size(); ++kind)
        box.itemImagePaths[kind] = QStringLiteral("/icons/%1.png").arg(QLatin1String(qv::CSkinComboBox::kKinds[kind]));
    box.defaultImagePath = QStringLiteral("/icons/earth.png");
    // A text naming both txt and docx gets the docx icon although txt comes first in it, and the
    // lower-case image files falls back to the default, so case counts. The split literal ends the
    // hex escape; otherwise the a of ais would be read as a third digit.
    const struct {
        const char* text;
        const char* icon;
    } icons[] = {
        {"Microsoft Word(.docx)", "/icons/docx.png"},
        {"Fran\xC3\xA7" "ais (French)", "/icons/earth.png"},
        {"txt then docx", "/icons/docx.png"},
        {"Image Files(JPEG, PNG etc.)", "/icons/Image.png"},
        {"image files", "/icons/earth.png"},
    };
    for (const auto& c : icons)
        EXPECT_EQ(box.itemImagePath(QString::fromUtf8(c.text)), QLatin1String(c.icon)) << c.text;

    const QString combo = QStringLiteral("Resources.bundle/Images/Option/ComboBox/");
    const QColor normal(1, 100, 1), down(2, 100, 2), disable(3, 100, 3);
    skintest::writePicture(folder, combo + QStringLiteral("inputbtn_normal.png"), normal);
    skintest::writePicture(folder, combo + QStringLiteral("inputbtn_highlight.png"), QColor(4, 100, 4));
    skintest::writePicture(folder, combo + QStringLiteral("inputbtn_down.png"), down);
    skintest::writePicture(folder, combo + QStringLiteral("inputbtn_disable.png"), disable);
    qv::SetupSkinComboBox(&box);
    box.addItems({QStringLiteral("one"), QStringLiteral("two")});
    box.resize(160, 24);
    // Grabs anew on each call, so a check sees the state the box has at that moment.
    auto pixel = [&box](int x, int y) { return box.grab().toImage().pixelColor(x, y); };
    EXPECT_EQ(pixel(160 - 12, 12), normal);
    EXPECT_EQ(pixel(1, 12), qv::qv_colorFromCOLORREF(0x6289B4));

    box.setEnabled(false);
    EXPECT_EQ(pixel(1, 12), qv::qv_colorFromCOLORREF(qv::CSkinComboBox::kDisabledFrame));
    EXPECT_EQ(pixel(160 - 12, 12), disable);
}

TEST_F(CSkinMenuComboTest, FolderPickerCancelledGivesNoPath)
{
    qv::CPathDialog picker(nullptr, QStringLiteral("Choose a folder"));
    picker.dialog()->setOption(QFileDialog::DontUseNativeDialog, true);
    // Queued before Browse, which blocks until the dialog ends; the reject then runs inside the
    // dialog's own event loop. Qt's own dialog is forced above, as a native one would depend on
    // the platform.
    QTimer::singleShot(0, picker.dialog(), &QDialog::reject);
    EXPECT_FALSE(picker.Browse().has_value());
}
