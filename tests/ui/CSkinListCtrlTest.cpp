/*
 * Drives the conversion list as a user would: it adds rows, sends mouse events to the viewport and
 * reads pixels back from a grab. The fixture writes a tree of one-colour pictures and keeps each
 * colour under its relative path, so a matching pixel proves which picture was painted there.
 * Sample points come from fixed row and column offsets, so they must change together with the
 * layout. Signals, tip text and item text cover what pixels cannot show.
 */
#include "ui/controls/CSkinListCtrl.h"
#include "ui/controls/CSkinResources.h"

#include "ui/SkinTestSupport.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <thread>

using qv::CSkinListCtrl;

namespace {

// Row geometry of the design at scale 1.
constexpr int kRowHeight = 53;
// Works out to 246, a column inside the status picture.
constexpr int kStatusX = 290 + 5 - 56 + 7;
// 174, the left end of the progress bar; the name column starts 110 pixels earlier, at 64.
constexpr int kBarLeft = 5 + 15 + 36 + 8 + 110;
constexpr int kResultX = 290 + 78 + 38 + 60 + 18;

// Gives each test its own shown list, so rows, selection and hover state do not carry over.
class CSkinListCtrlTest : public testing::Test {
protected:
    void SetUp() override
    {
        skintest::application();
        folder = QString::fromStdString(scratch.path());
        const QString base = QStringLiteral("Resources.bundle/Images/ListCtrl/");
        // Shades run from 1 to 22, which gives green 10 to 220 and blue 245 to 35. A 26th picture
        // would push blue to -5, outside the range of QColor.
        int shade = 1;
        for (const char* picture :
             {"status/success.png", "status/failure.png", "status/waiting.png", "status/1.png", "status/2.png",
              "status/3.png", "status/4.png", "status/5.png", "status/6.png", "remove/normal.png", "remove/hover.png",
              "remove/down.png", "pdf/normal.png", "pdf/hover.png", "pdf/down.png", "docx/normal.png", "docx/hover.png",
              "docx/down.png", "docx/disable.png", "search/normal.png", "search/disable.png", "bk/item_bg_selected.png"})
        {
            colours[picture] = QColor(200, shade * 10, 255 - shade * 10);
            skintest::writePicture(folder, base + QLatin1String(picture), colours[picture]);
            ++shade;
        }
        // Set before the list is built and set up, so that its relative picture paths resolve into
        // the scratch tree.
        qv::CSkinResources::Instance().setProgramFolder(folder);
        list = std::make_unique<CSkinListCtrl>();
        list->SetupColumnsAndPictures();
        // Room for six rows. A grab covers the viewport alone, so rows below it could not be
        // sampled; the largest test adds five.
        list->resize(765, kRowHeight * 6);
        list->show();
    }
    void TearDown() override
    {
        // The list goes while its folder is still the current one. The resources are one shared
        // instance, so the folder is cleared for later tests.
        list.reset();
        qv::CSkinResources::Instance().setProgramFolder(QString());
    }

    // Without an output the FileDes text stays empty, the case in which the result button is
    // disabled. The source path is built from the name: a.pdf becomes /in/a.pdf.
    int add(const QString& name, const QString& progress, const QString& status, const QString& output = QString())
    {
        QStringList texts(CSkinListCtrl::ColumnCount);
        texts[CSkinListCtrl::FileName] = name;
        texts[CSkinListCtrl::FileSize] = QStringLiteral("12 KB");
        texts[CSkinListCtrl::PageCount] = QStringLiteral("3");
        texts[CSkinListCtrl::PageRange] = QStringLiteral("All Pages");
        texts[CSkinListCtrl::Indicator] = progress;
        texts[CSkinListCtrl::Format] = QStringLiteral("docx");
        texts[CSkinListCtrl::Status] = status;
        texts[CSkinListCtrl::FileSrc] = QStringLiteral("/in/") + name;
        texts[CSkinListCtrl::FileDes] = output;
        return list->addRow(texts);
    }

    QImage shot() { return list->viewport()->grab().toImage(); }
    static int middle(int row) { return row * kRowHeight + kRowHeight / 2; }

    // Delivers the event directly, so the viewport's handlers have run when the call returns and
    // the result can be checked at once.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt reports the buttons still held after the event, so a release passes none although it
        // names the button let go.
        QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &event);
    }

    qvtest::ScratchFolder scratch;
    QString folder;
    std::map<std::string, QColor> colours;
    std::unique_ptr<CSkinListCtrl> list;
};

} // namespace

TEST_F(CSkinListCtrlTest, StatusPictureFollowsTheStatusWord)
{
    const struct {
        const char* status;
        const char* picture;
    } cases[] = {
        {"Success", "status/success.png"}, {"Failed", "status/failure.png"}, {"Ready!", "status/waiting.png"},
        {"Canceling", "status/waiting.png"}, {"Converting", "status/3.png"},
    };
    // Frames count from 0 and pictures from 1, so frame 2 must show status/3.png.
    list->setSpinnerFrame(2);
    for (const auto& c : cases)
        add(QStringLiteral("a.pdf"), QStringLiteral("0%"), QLatin1String(c.status));
    QCoreApplication::processEvents();
    const QImage image = shot();
    for (size_t row = 0; row < std::size(cases); ++row)
        EXPECT_EQ(image.pixelColor(kStatusX, static_cast<int>(row) * kRowHeight + 8 + 7), colours[cases[row].picture])
            << cases[row].status;
}

// Row 0, waiting at 0%, and row 3, whose 50 lacks the percent sign, must show the plain background
// with no bar.
TEST_F(CSkinListCtrlTest, ProgressBarFillsByThePercent)
{
    const QColor track(0xB6, 0xE1, 0xFE), fill(0x99, 0xDF, 0x98);
    add(QStringLiteral("a.pdf"), QStringLiteral("0%"), QStringLiteral("Ready!"));
    add(QStringLiteral("b.pdf"), QStringLiteral("1%"), QStringLiteral("Converting"));
    add(QStringLiteral("c.pdf"), QStringLiteral("100%"), QStringLiteral("Converting"));
    add(QStringLiteral("d.pdf"), QStringLiteral("50"), QStringLiteral("Converting"));
    const QImage image = shot();
    auto at = [&](int row, int x) { return image.pixelColor(kBarLeft + x, row * kRowHeight + 8 + 20 + 3 + 5); };
    EXPECT_EQ(at(0, 130), list->backColour);
    EXPECT_EQ(at(1, 130), track);
    // 1 % of 260 is a sliver of green at the start, track right after it.
    const QColor sliver = at(1, 1);
    // 1% of 260 is 2.6 pixels and its edge may be blended, so channels are compared instead of an
    // exact colour. The track has more blue than green, 0xFE against 0xE1, and so cannot pass.
    EXPECT_GT(sliver.green(), sliver.blue());
    EXPECT_GT(sliver.green(), sliver.red());
    EXPECT_EQ(at(1, 8), track);
    EXPECT_EQ(at(2, 130), fill);
    EXPECT_EQ(at(2, 258), fill);
    EXPECT_EQ(at(3, 130), list->backColour);
}

TEST_F(CSkinListCtrlTest, LongNamesAreCutAt170)
{
    add(QString(200, u'W'), QStringLiteral("0%"), QStringLiteral("Ready!"));
    const QImage image = shot();
    const int nameLeft = 5 + 15 + 36 + 8;
    auto inked = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 8; y < 20; ++y)
                if (image.pixelColor(x, y).lightness() < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(nameLeft, nameLeft + 160));
    // Scans x = 235 to 237, the gap between the name's end at 64 + 170 = 234 and the status
    // picture.
    EXPECT_FALSE(inked(nameLeft + 171, kStatusX - 8));
}

TEST_F(CSkinListCtrlTest, ResultButtonIsDisabledWithoutAnOutput)
{
    add(QStringLiteral("a.pdf"), QStringLiteral("40%"), QStringLiteral("Converting"));
    add(QStringLiteral("b.pdf"), QStringLiteral("100%"), QStringLiteral("Success"), QStringLiteral("/out/b.docx"));
    const QImage image = shot();
    EXPECT_EQ(image.pixelColor(kResultX, middle(0)), colours["docx/disable.png"]);
    EXPECT_EQ(image.pixelColor(kResultX, middle(1)), colours["docx/normal.png"]);
}

TEST_F(CSkinListCtrlTest, OnePressOnRemoveAsksOnceAndKeepsTheSelection)
{
    add(QStringLiteral("a.pdf"), QStringLiteral("0%"), QStringLiteral("Ready!"));
    add(QStringLiteral("b.pdf"), QStringLiteral("0%"), QStringLiteral("Ready!"), QStringLiteral("/out/b.docx"));
    list->selectRow(0);
    std::vector<int> removes;
    std::vector<std::pair<QString, int>> opens;
    QObject::connect(list.get(), &CSkinListCtrl::removeRequested, [&](int row) { removes.push_back(row); });
    QObject::connect(list.get(), &CSkinListCtrl::openPathRequested,
                     [&](const QString& path, int kind) { opens.emplace_back(path, kind); });
    const QPoint remove(5 + 7, middle(1));
    mouse(QEvent::MouseMove, remove, Qt::NoButton);
    EXPECT_EQ(list->hoverRow(), 1);
    EXPECT_EQ(shot().pixelColor(remove), colours["remove/hover.png"]);
    mouse(QEvent::MouseButtonPress, remove);
    mouse(QEvent::MouseButtonRelease, remove);
    EXPECT_EQ(removes, std::vector<int>{1});
    EXPECT_TRUE(list->selectionModel()->isRowSelected(0, QModelIndex()));
    // The selected row shows its picture across every column, no other
    // highlight.
    for (int x : {150, 360, 520})
        EXPECT_EQ(shot().pixelColor(x, 4), colours["bk/item_bg_selected.png"]) << x;

    // The result button opens the output; the source button the source.
    mouse(QEvent::MouseButtonPress, QPoint(kResultX, middle(1)));
    mouse(QEvent::MouseButtonRelease, QPoint(kResultX, middle(1)));
    // No release follows: the press alone must ask for the source. The point is x = 40, y = 26, in
    // the first row.
    mouse(QEvent::MouseButtonPress, QPoint(5 + 15 + 2 + 18, middle(0)));
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0], std::make_pair(QStringLiteral("/out/b.docx"), 0));
    EXPECT_EQ(opens[1], std::make_pair(QStringLiteral("/in/a.pdf"), 0));
    EXPECT_EQ(removes.size(), 1u);
}

TEST_F(CSkinListCtrlTest, NameTooltipFollowsThePointer)
{
    add(QStringLiteral("report.pdf"), QStringLiteral("0%"), QStringLiteral("Ready!"));
    mouse(QEvent::MouseMove, QPoint(80, middle(0)), Qt::NoButton);
    EXPECT_EQ(list->tipText(), QStringLiteral("report.pdf"));
    // x = 374 lies over the progress bar, where the tip must be emptied and not keep the last
    // name.
    mouse(QEvent::MouseMove, QPoint(kBarLeft + 200, middle(0)), Qt::NoButton);
    EXPECT_EQ(list->tipText(), QString());
}

TEST_F(CSkinListCtrlTest, OtherThreadsReachTheListThroughTheQueue)
{
    add(QStringLiteral("a.pdf"), QStringLiteral("0%"), QStringLiteral("Ready!"));
    std::thread worker([this] { list->postItemText(0, CSkinListCtrl::Indicator, QStringLiteral("40%")); });
    // Joining first makes sure the post was made, so the old text below shows that the change
    // waits for this thread's event loop.
    worker.join();
    EXPECT_EQ(list->itemText(0, CSkinListCtrl::Indicator), QStringLiteral("0%"));
    QCoreApplication::processEvents();
    EXPECT_EQ(list->itemText(0, CSkinListCtrl::Indicator), QStringLiteral("40%"));
}
