/*
 * Covers the picture cache, the nine-part drawing of a picture and the buttons that choose a
 * picture by their state. The fixture points the shared cache at a scratch folder and clears the
 * folder afterwards. Drawing is checked through single pixels, on a white image or on a grabbed
 * button, where a distinct colour tells which part or picture was used. Cache entries are followed
 * by their reference count, which each load raises and each release lowers.
 */
#include "ui/controls/CButtonST.h"
#include "ui/controls/CSkinResources.h"

#include "ui/SkinTestSupport.h"

#include <QEnterEvent>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using qv::CSkinResources;

namespace {

// Leaves the folder empty; each test writes the pictures it needs.
class CSkinResourcesTest : public testing::Test {
protected:
    void SetUp() override
    {
        skintest::application();
        folder = QString::fromStdString(scratch.path());
        CSkinResources::Instance().setProgramFolder(folder);
    }
    void TearDown() override { CSkinResources::Instance().setProgramFolder(QString()); }

    qvtest::ScratchFolder scratch;
    QString folder;
};

// Runs the drawing on a white image, so a pixel that is still white was not painted.
QImage paint(int width, int height, const std::function<void(QPainter*)>& draw)
{
    QImage target(width, height, QImage::Format_ARGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    draw(&painter);
    return target;
}

} // namespace

TEST_F(CSkinResourcesTest, PicturesAreSharedAndCounted)
{
    CSkinResources& cache = CSkinResources::Instance();
    skintest::writePicture(folder, QStringLiteral("Resources.bundle/Images/a.png"), Qt::red);
    const QString a = QStringLiteral("Resources.bundle/Images/a.png");
    qv::CImageEx* first = cache.LoadImage(a);
    qv::CImageEx* second = cache.LoadImage(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(cache.referenceCount(a), 2);
    // Takes the address of the pointer because a release also sets it to null. The second holder's
    // pointer stays usable, as one reference is left.
    cache.ReleaseImage(&first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(cache.referenceCount(a), 1);
    cache.ReleaseImage(&second);
    EXPECT_EQ(cache.referenceCount(a), 0);

    // A picture the cache does not hold is left alone.
    qv::CImageEx own;
    qv::CImageEx* foreign = &own;
    cache.ReleaseImage(&foreign);
    EXPECT_EQ(foreign, &own);

    // Empty paths and files that cannot be decoded leave no entry.
    EXPECT_EQ(cache.LoadImage(QString()), nullptr);
    skintest::writePicture(folder, QStringLiteral("b.png"), Qt::blue);
    // Ten bytes keep the 8-byte PNG signature but cut the header after it, so the file exists and
    // looks like a PNG yet cannot be decoded.
    QFile::resize(QDir(folder).filePath(QStringLiteral("b.png")), 10);
    EXPECT_EQ(cache.LoadImage(QStringLiteral("b.png")), nullptr);
    EXPECT_EQ(cache.referenceCount(QStringLiteral("b.png")), 0);

    // A path that lies only below the current folder still loads.
    const QString elsewhere = QString::fromStdString(scratch.file("cwd"));
    skintest::writePicture(elsewhere, QStringLiteral("c.png"), Qt::green);
    const QString before = QDir::currentPath();
    QDir::setCurrent(elsewhere);
    qv::CImageEx* c = cache.LoadImage(QStringLiteral("c.png"));
    // Put back before the assertion, since a failed ASSERT leaves the test at once and later tests
    // would run in the scratch folder.
    QDir::setCurrent(before);
    ASSERT_NE(c, nullptr);
    cache.ReleaseImage(&c);
}

TEST_F(CSkinResourcesTest, NineGridKeepsCornersAndStretchesTheRest)
{
    // 4 × 4: a red 1-pixel frame around a blue centre.
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            picture.setPixelColor(x, y, Qt::blue);
    const QString path = QDir(folder).filePath(QStringLiteral("grid.png"));
    picture.save(path);
    qv::CImageEx image;
    ASSERT_TRUE(image.LoadFromFile(path));

    const QImage framed = paint(20, 10, [&](QPainter* p) { image.DrawNineGrid(p, 0, 0, 20, 10, 1, 1, 1, 1); });
    EXPECT_EQ(framed.pixelColor(0, 0), QColor(Qt::red));
    // The middle of the top edge: the one-pixel border is stretched along x but must not grow into
    // the box.
    EXPECT_EQ(framed.pixelColor(10, 0), QColor(Qt::red));
    EXPECT_EQ(framed.pixelColor(19, 9), QColor(Qt::red));
    EXPECT_EQ(framed.pixelColor(10, 5), QColor(Qt::blue));

    // Zero margins: only the centre, the whole picture over the whole box.
    const QImage whole = paint(20, 10, [&](QPainter* p) { image.DrawNineGrid(p, 0, 0, 20, 10, 0, 0, 0, 0); });
    EXPECT_EQ(whole.pixelColor(0, 0), QColor(Qt::red));
    // Scaling 4 × 4 to 20 × 10 is a factor of 5 and 2.5, so the point (10, 5) comes from source
    // pixel (2, 2), which is blue.
    EXPECT_EQ(whole.pixelColor(10, 5), QColor(Qt::blue));

    // A box smaller than the borders draws the corners and skips the rest.
    const QImage small = paint(6, 6, [&](QPainter* p) { image.DrawNineGrid(p, 1, 1, 3, 3, 2, 2, 2, 2); });
    // The box covers 1 to 3 on both axes while the margins ask for 2 + 2 = 4. Nothing may spill
    // past it to (5, 5).
    EXPECT_EQ(small.pixelColor(5, 5), QColor(Qt::white));

    qv::CImageEx empty;
    // Left unfilled because just the return values are checked: a picture that was never loaded
    // reports false.
    QImage target(4, 4, QImage::Format_ARGB32);
    QPainter painter(&target);
    EXPECT_FALSE(empty.Draw(&painter, 0, 0));
    EXPECT_FALSE(empty.DrawNineGrid(&painter, 0, 0, 4, 4, 0, 0, 0, 0));
}

TEST_F(CSkinResourcesTest, ButtonsPaintThePictureOfTheirState)
{
    const QString normal = skintest::writePicture(folder, QStringLiteral("b/normal.png"), QColor(10, 0, 0));
    const QString hover = skintest::writePicture(folder, QStringLiteral("b/hover.png"), QColor(20, 0, 0));
    const QString down = skintest::writePicture(folder, QStringLiteral("b/down.png"), QColor(30, 0, 0));
    const QString disable = skintest::writePicture(folder, QStringLiteral("b/disable.png"), QColor(40, 0, 0));
    const QColor fill(0, 0, 99);

    qv::CButtonSTShading button;
    // The pictures differ in the red channel alone, 10 to 40, and the fill is blue, so the centre
    // pixel names the state.
    button.BuildShading(0, 0, 10, 0, 0);
    button.resize(20, 12);
    button.setFillColour(fill);
    button.SetSkinImages(normal, hover, down, disable);
    auto centre = [&button] { return button.grab().toImage().pixelColor(10, 6); };
    // Hover is driven by sent events, so the test does not depend on where the real pointer is.
    auto enter = [&button] {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&button, &event);
    };
    auto leave = [&button] {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &event);
    };

    EXPECT_EQ(centre(), QColor(10, 0, 0));
    enter();
    EXPECT_TRUE(button.isHovering());
    EXPECT_EQ(centre(), QColor(20, 0, 0));
    button.setDown(true);
    // Down wins over hover: the pointer is still inside the button here.
    EXPECT_EQ(centre(), QColor(30, 0, 0));
    button.setDown(false);
    leave();
    EXPECT_EQ(centre(), QColor(10, 0, 0));

    // A checked check box shows down, also under the pointer.
    button.setCheckBoxMode(true);
    button.setChecked(true);
    enter();
    EXPECT_EQ(centre(), QColor(30, 0, 0));
    button.setChecked(false);
    EXPECT_EQ(centre(), QColor(20, 0, 0));

    // Disabled: the disable picture, or the fill alone without one.
    button.setEnabled(false);
    // No leave event was sent, so disabling must itself end the hover state.
    EXPECT_FALSE(button.isHovering());
    EXPECT_EQ(centre(), QColor(40, 0, 0));
    button.SetSkinImages(normal, hover, down, QString());
    EXPECT_EQ(centre(), fill);
}

TEST_F(CSkinResourcesTest, CheckBoxesToggleAndLinksAreCut)
{
    qv::CButtonSTShading box;
    box.setCheckBoxMode(true);
    box.SetLinkAddress(QString(300, u'x'));
    // The 300 characters are cut to the limit without an error.
    EXPECT_EQ(box.linkAddress().size(), qv::CButtonST::kMaxLinkLength);
    box.click();
    EXPECT_TRUE(box.isChecked());
    box.click();
    EXPECT_FALSE(box.isChecked());

    qv::SetupSkinCheckBox(folder, &box, true);
    // The clicks above left the box unchecked, so this state comes from the setup call.
    EXPECT_TRUE(box.isChecked());
    // The test writes no pictures; the chosen path is compared, not pixels.
    EXPECT_TRUE(box.currentImagePath().endsWith(QStringLiteral("Resources.bundle/Images/CheckBox/down.png")));

    // A plain button gets the pictures only.
    qv::CButtonSTShading plain;
    qv::SetupSkinCheckBox(folder, &plain, true);
    // The same true argument is ignored for a button outside check box mode, which therefore stays
    // on the normal picture.
    EXPECT_FALSE(plain.isChecked());
    EXPECT_TRUE(plain.currentImagePath().endsWith(QStringLiteral("CheckBox/normal.png")));
}
