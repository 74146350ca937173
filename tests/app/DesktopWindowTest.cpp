// The desktop program's window as a user meets it, offscreen: an idle window
// does not paint itself again and again, every drop-down list shows its
// choices, the texts of a row stay apart, pressing a label acts on its
// control and leaves the window where it was, the preview follows the
// selected row, the window keeps a size at which its controls fit, and no
// skin picture it asks for is missing.
#include "app/CDlg_Caption.h"
#include "app/CDlg_Main.h"
#include "app/CDlg_Option.h"
#include "app/CDlg_StatusBar_MultiThread.h"
#include "app/Dlg_Input.h"
#include "app/QVAppServices.h"
#include "app/QVOptionDialogs.h"
#include "app/QVQtMessages.h"
#include "convert/QVPDFExporter.h"
#include "ui/SkinTestSupport.h"
#include "ui/controls/CButtonST.h"
#include "ui/controls/CSkinComboBox.h"
#include "ui/controls/CSkinListCtrl.h"
#include "ui/controls/CSkinMenu.h"
#include "ui/controls/CSkinResources.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QStyleFactory>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>

#include <gtest/gtest.h>

using namespace qv;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Lists of up to this many choices show them all at once (longer ones at
// least as many).
constexpr int kChoicesShownWhole = 12;
// The least room between two texts of a row, in pixels.
constexpr int kTextGap = 4;

// Runs the event loop for a while.
void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Services : QVAppServices {
    QStringList messages;
    int moves = 0;
    // Emulates the window manager: the window follows the pointer away.
    void startWindowMove(QWidget* window) override
    {
        ++moves;
        window->move(window->pos() + QPoint(40, 30));
    }
    bool askQuestion(QWidget*, const QString&, const QString& text, const QString&, const QString&) override
    {
        messages << text;
        return true;
    }
    void showWarning(QWidget*, const QString&, const QString& text) override { messages << text; }
    void showError(QWidget*, const QString&, const QString& text) override { messages << text; }
    void showInformation(QWidget*, const QString&, const QString& text) override { messages << text; }
    bool askPassword(QWidget*, const QString&, const QString&, const QString&, QString*, QString*) override
    {
        return false;
    }
    QStringList pickPdfFiles(QWidget*) override { return {}; }
    QString pickFolder(QWidget*, const QString&) override { return {}; }
    void openPath(const QString&, bool) override {}
    void openUrl(const QString&) override {}
    void beep() override {}
};

// Counts the paint events of every widget.
class PaintCounter : public QObject {
public:
    PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void click(QWidget* widget, QPoint at, bool release = true)
{
    const QPoint global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    if (!release)
        return;
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &up);
}

void dragTo(QWidget* widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

QLabel* labelNamed(QWidget* parent, const QString& text)
{
    for (QLabel* label : parent->findChildren<QLabel*>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        skintest::application();
        userFolders.set("XDG_CONFIG_HOME", scratch.file("config"));
        userFolders.set("XDG_DATA_HOME", scratch.file("data"));
        QSettings(QStringLiteral("Quillmoth"), QStringLiteral("Paperlane")).clear();
        qv_setAppServices(&services);
        window = std::make_unique<CDlg_Main>();
        window->isOpenFileAfterConversion = 0;
    }
    void TearDown() override
    {
        window.reset();
        qv_setAppServices(nullptr);
    }
    static QString pdf(const char* name) { return QStringLiteral(PAPERLANE_FIXTURES_DIR "/pdf/") + name; }
    void addThree() { window->OnDropFiles({pdf("gs-shapes.pdf"), pdf("libreoffice-form.pdf"), pdf("libreoffice-table.pdf")}); }

    qvtest::ScratchFolder scratch;
    skintest::UserFolders userFolders;
    Services services;
    std::unique_ptr<CDlg_Main> window;
};

// The dialogs the user can open from the window, one of each.
std::vector<std::unique_ptr<QDialog>> everyOptionDialog(const QString& settings)
{
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<Dlg_Setting>(nullptr, settings));
    dialogs.push_back(std::make_unique<Dlg_MoreSetting_Excel>(nullptr, settings));
    dialogs.push_back(std::make_unique<Dlg_MoreSetting_HTML>(nullptr, settings));
    dialogs.push_back(std::make_unique<Dlg_MoreSetting_Image>(nullptr, settings));
    dialogs.push_back(std::make_unique<Dlg_MoreSetting_PPT>(nullptr, settings));
    dialogs.push_back(std::make_unique<Dlg_MoreSetting_Word>(nullptr, settings));
    dialogs.push_back(std::make_unique<Dlg_MoreSetting_OCRTesseract>(nullptr, settings));
    return dialogs;
}

TEST_F(Window, AnIdleWindowPaintsAHandfulOfTimesASecond)
{
    window->show();
    for (bool filled : {false, true}) {
        if (filled)
            addThree();
        settle(400);
        PaintCounter counter;
        settle(1000);
        EXPECT_LE(counter.paints, 5) << (filled ? "with files" : "empty");
    }
    // An option dialog open over the window does not set it off either.
    Dlg_Setting preferences(window.get(), QString::fromStdString(scratch.file("Settings.xml")));
    preferences.show();
    settle(400);
    PaintCounter counter;
    settle(1000);
    EXPECT_LE(counter.paints, 5) << "preferences open";
}

TEST_F(Window, EveryDropDownListShowsItsChoicesWithoutScrolling)
{
    window->show();
    addThree();
    auto checkLists = [](QWidget* owner, const std::string& where) {
        const QList<CSkinComboBox*> boxes = owner->findChildren<CSkinComboBox*>();
        for (CSkinComboBox* box : boxes) {
            if (!box->isEnabled())
                box->setEnabled(true);
            box->showPopup();
            settle(50);
            QAbstractItemView* view = box->view();
            int shown = 0;
            for (int row = 0; row < box->count(); ++row) {
                if (view->viewport()->rect().contains(view->visualRect(view->model()->index(row, 0))))
                    ++shown;
            }
            EXPECT_GE(shown, std::min(box->count(), kChoicesShownWhole))
                << where << ": " << box->itemText(0).toStdString() << " (" << box->count() << " choices)";
            box->hidePopup();
        }
    };
    checkLists(window->optionPanel(), "options panel");
    for (auto& dialog : everyOptionDialog(QString::fromStdString(scratch.file("Settings.xml")))) {
        dialog->show();
        checkLists(dialog.get(), dialog->windowTitle().toStdString());
        dialog->hide();
    }
}

// A dropped list is as wide as its longest choice, though its box is
// narrower, whatever the style: under one whose lists drop below the box (the
// Windows style), Qt makes a list only as wide as its box. A click opens the
// list and leaves it open; the list stays on the screen.
TEST_F(Window, EveryDropDownListShowsItsChoicesWhole)
{
    window->show();
    addThree();
    QStyle* below = QStyleFactory::create(QStringLiteral("Windows"));
    ASSERT_NE(below, nullptr);
    below->setParent(window.get());
    const auto clickOpen = [](CSkinComboBox* box) {
        const QPoint at = box->rect().center();
        const QPoint global = box->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
        // The open list holds the pointer: the release goes to the part of
        // it under the pointer, or to the list itself.
        QWidget* list = box->view()->window();
        QWidget* under = list->childAt(list->mapFromGlobal(global));
        QWidget* target = under ? under : list;
        QMouseEvent release(QEvent::MouseButtonRelease, target->mapFromGlobal(global), global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
        settle(50);
    };
    auto checkLists = [&](QWidget* owner, const std::string& where) {
        for (CSkinComboBox* box : owner->findChildren<CSkinComboBox*>()) {
            box->setEnabled(true);
            for (QStyle* style : {static_cast<QStyle*>(nullptr), below}) {
                box->setStyle(style);
                const std::string shown = where + ": " + box->itemText(0).toStdString() + (style ? ", Windows style" : "");
                clickOpen(box);
                QWidget* list = box->view()->window();
                ASSERT_TRUE(list->isVisible()) << shown;
                list->grab();
                EXPECT_FALSE(box->paintedItemText(0).isEmpty()) << shown;
                for (int item = 0; item < box->count(); ++item) {
                    const QString painted = box->paintedItemText(item);
                    if (!painted.isEmpty()) { // a long list shows only some at once
                        EXPECT_EQ(painted, box->itemText(item)) << shown;
                    }
                }
                EXPECT_TRUE(box->screen()->availableGeometry().contains(list->geometry())) << shown;
                box->hidePopup();
            }
            box->setStyle(nullptr);
        }
    };
    checkLists(window->optionPanel(), "options panel");
    for (auto& dialog : everyOptionDialog(QString::fromStdString(scratch.file("Settings.xml")))) {
        dialog->show();
        checkLists(dialog.get(), dialog->windowTitle().toStdString());
        dialog->hide();
    }
    // Near the screen's right edge the list opens to the left.
    CSkinComboBox* formats = window->optionPanel()->formatCombo();
    formats->setStyle(below);
    const QRect screen = formats->screen()->availableGeometry();
    window->move(screen.right() + 1 - window->width(), window->y());
    settle(50);
    formats->showPopup();
    settle(50);
    const QRect list = formats->view()->window()->geometry();
    EXPECT_GT(list.width(), formats->width());
    EXPECT_LE(list.right(), screen.right());
    formats->hidePopup();
    formats->setStyle(nullptr);
}

TEST_F(Window, TheTextsOfARowStayApart)
{
    window->show();
    addThree();
    CSkinListCtrl* list = window->list();
    struct Row {
        const char* name;
        const char* pages;
        const char* size;
        const char* range;
        const char* progress;
        const char* status;
        const char* output;
    } rows[] = {
        {"a-file-name-much-too-long-for-its-place-in-the-list.pdf", "12345", "1023.9 MB",
         "1,2,3,5-9,11,13,15-20,22,24-30", "100%", "Done: 3 of 1024 pages failed", "/out/a.docx"},
        {"b.pdf", "1", "2 KB", "All Pages", "0%", "Ready!", ""},
        {"c.pdf", "117", "1.7 MB", "All Pages", "45%", "Canceling", ""},
    };
    for (int row = 0; row < 3; ++row) {
        list->setItemText(row, CSkinListCtrl::FileName, QLatin1String(rows[row].name));
        list->setItemText(row, CSkinListCtrl::PageCount, QLatin1String(rows[row].pages));
        list->setItemText(row, CSkinListCtrl::FileSize, QLatin1String(rows[row].size));
        list->setItemText(row, CSkinListCtrl::PageRange, QLatin1String(rows[row].range));
        list->setItemText(row, CSkinListCtrl::Indicator, QLatin1String(rows[row].progress));
        list->setItemText(row, CSkinListCtrl::Status, QLatin1String(rows[row].status));
        list->setItemText(row, CSkinListCtrl::FileDes, QLatin1String(rows[row].output));
    }
    list->viewport()->grab();
    const auto& items = list->paintedItems();
    const int width = list->viewport()->width();
    int texts = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& a = items[i];
        EXPECT_GE(a.rect.left(), 0) << a.content.toStdString();
        EXPECT_LE(a.rect.right(), width - 1) << a.content.toStdString();
        if (!a.text)
            continue;
        ++texts;
        for (size_t j = 0; j < items.size(); ++j) {
            const auto& b = items[j];
            if (i == j || b.row != a.row || (b.text && j < i))
                continue;
            const QString other = b.text ? QStringLiteral("\"%1\"").arg(b.content) : QStringLiteral("a picture");
            EXPECT_FALSE(a.rect.adjusted(-kTextGap + 1, 0, kTextGap - 1, 0).intersects(b.rect))
                << "row " << a.row << ": \"" << a.content.toStdString() << "\" runs into "
                << other.toStdString() << " at x " << b.rect.left();
        }
    }
    // Name, pages and size, range, progress and status in each row.
    EXPECT_EQ(texts, 3 * 5);
    // What did not fit ends with an ellipsis.
    for (const auto& item : items) {
        if (item.text && item.row == 0 && item.column == CSkinListCtrl::PageRange) {
            EXPECT_TRUE(item.content.endsWith(QChar(0x2026))) << item.content.toStdString();
        }
    }
}

TEST_F(Window, PressingALabelActsOnItsControlAndLeavesTheWindowWhereItWas)
{
    window->show();
    addThree();
    CDlg_Option* panel = window->optionPanel();
    const QPoint start = window->pos();
    struct Case {
        const char* label;
        std::function<bool()> done;
    } cases[] = {
        {"Custom:", [&] { return panel->customBox()->isChecked() && !panel->allPagesBox()->isChecked(); }},
        {"All Pages", [&] { return panel->allPagesBox()->isChecked() && !panel->customBox()->isChecked(); }},
        {"OCR Text Recognition", [&] { return panel->ocrBox()->isChecked(); }},
    };
    for (const Case& c : cases) {
        QLabel* label = labelNamed(panel, QLatin1String(c.label));
        ASSERT_NE(label, nullptr) << c.label;
        click(label, label->rect().center());
        EXPECT_TRUE(c.done()) << c.label;
        EXPECT_EQ(window->pos(), start) << c.label;
    }
    EXPECT_EQ(services.moves, 0);

    // Dragging the preview picture leaves the window alone too.
    const QPoint picture = panel->previewFrame().center();
    click(panel, picture, false);
    dragTo(panel, picture + QPoint(12, 0));
    EXPECT_EQ(services.moves, 0);

    // A quick click on the title bar leaves the window alone; a drag there,
    // or on the panel's margin, moves it.
    CDlg_Caption* caption = window->caption();
    const QPoint grip(caption->width() / 2, caption->height() / 2);
    click(caption, grip);
    EXPECT_EQ(services.moves, 0);
    click(caption, grip, false);
    dragTo(caption, grip + QPoint(12, 0));
    EXPECT_EQ(services.moves, 1);
    EXPECT_NE(window->pos(), start);
    const QPoint margin(panel->previewFrame().center().x(), panel->previewFrame().top() - 3);
    click(panel, margin, false);
    dragTo(panel, margin + QPoint(12, 0));
    EXPECT_EQ(services.moves, 2);
}

// The controls that need files follow the list: with rows, the OCR box is on
// and its language and options follow the box; on an empty list all of them
// are off, as the format list is. A new row and a row after a format change
// both show "0%".
TEST_F(Window, ControlsFollowTheListAndWaitingRowsShowNoProgress)
{
    window->show();
    addThree();
    CDlg_Option* panel = window->optionPanel();
    CDlg_StatusBar_MultiThread* bar = window->conversionBar();
    EXPECT_TRUE(panel->ocrBox()->isEnabled());
    EXPECT_FALSE(panel->languageCombo()->isEnabled());
    panel->ocrBox()->click();
    EXPECT_TRUE(panel->languageCombo()->isEnabled());
    EXPECT_TRUE(panel->ocrOptionsButton()->isEnabled());

    CSkinListCtrl* list = window->list();
    EXPECT_EQ(list->itemText(0, CSkinListCtrl::Indicator), "0%");
    panel->formatCombo()->setCurrentIndex(2);
    for (int row = 0; row < list->rowCount(); ++row)
        EXPECT_EQ(list->itemText(row, CSkinListCtrl::Indicator), "0%") << row;
    list->viewport()->grab();
    int shown = 0;
    for (const auto& item : list->paintedItems())
        shown += item.text && item.content == "0%" ? 1 : 0;
    EXPECT_EQ(shown, 3);

    bar->OnClearAll();
    ASSERT_TRUE(window->listEmpty());
    const struct {
        const char* name;
        QWidget* control;
    } controls[] = {{"format list", panel->formatCombo()},   {"OCR box", panel->ocrBox()},
                    {"OCR label", panel->ocrLabel()},       {"OCR language", panel->languageCombo()},
                    {"OCR options", panel->ocrOptionsButton()}, {"range", panel->rangeEdit()},
                    {"Remove", bar->removeButton()},        {"Clear", bar->clearButton()},
                    {"Convert", bar->convertButton()}};
    for (const auto& c : controls)
        EXPECT_FALSE(c.control->isEnabled()) << c.name;
    EXPECT_TRUE(bar->addButton()->isEnabled());
    // Nor does its label change the box.
    click(panel->ocrLabel(), panel->ocrLabel()->rect().center());
    EXPECT_TRUE(panel->ocrBox()->isChecked());
    EXPECT_FALSE(panel->languageCombo()->isEnabled());
}

TEST_F(Window, ThePreviewFollowsTheSelection)
{
    window->show();
    addThree();
    CSkinListCtrl* list = window->list();
    CDlg_Option* panel = window->optionPanel();
    auto source = [&](int row) { return list->itemText(row, CSkinListCtrl::FileSrc); };
    ASSERT_EQ(panel->previewPath, source(2));

    // The selected row goes: its neighbour is selected and shown.
    window->DeleteRow(2);
    ASSERT_EQ(list->rowCount(), 2);
    const int selected = list->currentIndex().row();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(panel->previewPath, source(selected));

    // Another row goes: the preview stays with the selected file.
    window->ShowRowInPanel(0);
    const QString shown = source(0);
    window->DeleteRow(1);
    EXPECT_EQ(panel->previewPath, shown);

    // Removed through the bar's button, the last row leaves no preview.
    window->conversionBar()->OnRemove();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(panel->previewPath.isEmpty());
    EXPECT_TRUE(panel->previewImage.isNull());
}

TEST_F(Window, AtItsSmallestEveryControlStaysInside)
{
    window->show();
    addThree();
    ASSERT_FALSE(window->minimumSize().isEmpty());
    window->resize(1, 1);
    settle(50);
    EXPECT_EQ(window->size(), window->minimumSize());
    const QRect content = window->contentRect();
    for (QWidget* part : {static_cast<QWidget*>(window->optionPanel()), static_cast<QWidget*>(window->conversionBar()),
                          static_cast<QWidget*>(window->caption()), static_cast<QWidget*>(window->list())}) {
        for (QWidget* control : part->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->isHidden() || control == window->list()->viewport())
                continue;
            const QRect place(control->mapTo(window.get(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(content.contains(place)) << control->metaObject()->className() << " "
                                                 << control->objectName().toStdString() << " at "
                                                 << place.x() << "," << place.y() << " " << place.width() << "x"
                                                 << place.height();
        }
    }
}

// The view repaints single cells (for the pointer, the selection, a text):
// the row then looks as when it is painted whole, with its status picture
// and range, its percentage and its selected background.
TEST_F(Window, ARowRepaintedOneCellAtATimeLooksAsWhenPaintedWhole)
{
    window->show();
    addThree();
    settle(200);
    CSkinListCtrl* list = window->list();
    QScreen* screen = window->screen();
    const QRect area(list->viewport()->mapTo(window.get(), QPoint(0, 0)), list->viewport()->size());
    auto shot = [&] { return screen->grabWindow(window->winId()).copy(area).toImage(); };
    list->viewport()->update();
    settle(100);
    const QImage whole = shot();
    for (int row : {1, 2}) {
        for (int column : {0, 3, 4, 6}) {
            list->update(list->model()->index(row, column));
            settle(50);
            EXPECT_TRUE(shot() == whole) << "row " << row << ", column " << column;
        }
    }
}

// Everything the window and its dialogs, menus and prompts show, in every
// state a row and the Convert button go through: each picture they ask for
// is a file of the installed skin, and none is read from an empty path
// (which Qt reports as "No file name specified").
TEST_F(Window, EverySkinPictureTheWindowAsksForIsInstalled)
{
    static QStringList said;
    said.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        said << text;
    });
    window->show();
    window->grab();
    addThree();
    window->list()->setItemText(0, CSkinListCtrl::Status, QStringLiteral("Success"));
    window->list()->setItemText(0, CSkinListCtrl::FileDes, QStringLiteral("/out/a.docx"));
    window->list()->setItemText(1, CSkinListCtrl::Status, QStringLiteral("Failed"));
    window->list()->setItemText(2, CSkinListCtrl::Status, QStringLiteral("Converting"));
    window->grab();
    // A row without an exporter ends at once: Convert shows Cancel and back.
    window->conversionBar()->setExporterFactory(
        [](const QString&, QVPDFOptions*, const QString&) { return static_cast<QVPDFExporter*>(nullptr); });
    window->conversionBar()->OnConvert();
    std::unique_ptr<CSkinMenu> context(window->buildContextMenu(0));
    std::unique_ptr<CSkinMenu> menu(window->caption()->buildMenu());
    for (QWidget* shown : {static_cast<QWidget*>(context.get()), static_cast<QWidget*>(menu.get())})
        shown->grab();
    for (auto& dialog : everyOptionDialog(QString::fromStdString(scratch.file("Settings.xml")))) {
        dialog->show();
        dialog->grab();
        for (CSkinComboBox* box : dialog->findChildren<CSkinComboBox*>()) {
            box->showPopup();
            box->view()->window()->grab();
            box->hidePopup();
        }
    }
    Dlg_About().grab();
    Dlg_Input prompt(window.get());
    prompt.firstLine = prompt.secondLine = QStringLiteral("x");
    prompt.grab();
    qInstallMessageHandler(previous);

    const std::set<QString>& noted = qv_notedPictures();
    EXPECT_GT(noted.size(), 60u);
    for (const QString& path : noted)
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    EXPECT_EQ(said.filter(QStringLiteral("No file name specified")).size(), 0) << said.join("\n").toStdString();
}

// A session as a user has it prints nothing on the terminal: files added,
// the OCR languages (of several scripts) shown, the row menu and every
// option dialog opened, a file converted with OCR to Word. Qt's own messages
// go to the debug log through the program's handler.
TEST_F(Window, ASessionPrintsNothingOnStderr)
{
    qv_routeQtMessagesToLog();
    const QString output = QString::fromStdString(scratch.file("out"));
    QDir().mkpath(output);
    std::string said;
    {
        qvtest::StderrCapture capture(scratch.file("stderr.txt"));
        window->show();
        addThree();
        window->optionPanel()->outputEdit()->setText(output);
        window->optionPanel()->ocrBox()->click();
        CSkinComboBox* languages = window->optionPanel()->languageCombo();
        languages->showPopup();
        settle(100);
        languages->view()->window()->grab();
        languages->hidePopup();
        std::unique_ptr<CSkinMenu> menu(window->buildContextMenu(0));
        menu->grab();
        for (auto& dialog : everyOptionDialog(QString::fromStdString(scratch.file("Settings.xml")))) {
            dialog->show();
            dialog->grab();
            dialog->hide();
        }
        window->DeleteRow(1);
        window->DeleteRow(1);
        window->conversionBar()->OnConvert();
        QElapsedTimer timer;
        timer.start();
        while (window->conversionBar()->state() != 0 && timer.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(window->list()->itemText(0, CSkinListCtrl::Status), "Success") << services.messages.join("\n").toStdString();
        window->grab();
        said = capture.finish();
    }
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(said, "");
}

} // namespace
