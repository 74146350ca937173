// The desktop program offscreen: the main window's file list, drops,
// progress, opening outputs, keys and closing; the option dialogs over a
// scratch Settings.xml; the OCR record; the single instance; the crash
// report of a child killed by a fatal signal.
#include "app/CDlg_Main.h"
#include "app/CDlg_Option.h"
#include "app/QVAppServices.h"
#include "app/QVCrashHandler.h"
#include "app/QVFileAdder.h"
#include "app/QVOptionDialogs.h"
#include "app/QVSingleInstance.h"
#include "convert/QVPDFOptions.h"
#include "settings/QVOptionTables.h"
#include "ui/SkinTestSupport.h"
#include "ui/controls/CButtonST.h"
#include "ui/controls/CSkinComboBox.h"
#include "ui/controls/CSkinListCtrl.h"
#include "ui/controls/CSkinMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QSettings>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

// Runs the event loop until done holds or timeoutMs pass; done's result.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is looked at before any event runs, so one that already holds returns at once.
    // A condition that never holds turns the call into a plain pause during which the event loop
    // still runs; several tests use it that way.
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Sends the press straight to the widget, so neither focus nor an active window is needed, and the
// widget has handled it when the call returns. No release follows.
void pressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

// Stands in for the message boxes and the desktop's opener: what would be shown or opened is
// recorded instead. Warnings and errors share one list, so a count of warnings covers both.
// Whatever is not overridden here keeps the behaviour of the base class.
struct FakeServices : QVAppServices {
    QStringList warnings;
    QStringList opened;
    // The reply to every question; a test sets it before the action that asks.
    bool answer = true;
    int questions = 0;
    bool askQuestion(QWidget*, const QString&, const QString&, const QString&, const QString&) override
    {
        ++questions;
        return answer;
    }
    void showWarning(QWidget*, const QString&, const QString& text) override { warnings << text; }
    void showError(QWidget*, const QString&, const QString& text) override { warnings << text; }
    QStringList pickPdfFiles(QWidget*) override { return {}; }
    void openPath(const QString& path, bool select) override { opened << (select ? "select:" : "open:") + path; }
    void beep() override {}
};

// A conversion queue that converts nothing. The window sees it as busy while value is not 0.
// Cancelling leaves value alone, so a test can look at the time between the request to cancel and
// the end of the work, and ends the work itself by setting value to 0.
struct FakeQueue : QVConversionQueue {
    int value = 1;
    bool cancelled = false;
    bool held = false;
    int holds = 0;
    // Keeps what held was at the moment of cancelling. The hold is released later, so the order of
    // the two could not be told from held afterwards.
    bool cancelledWhileHeld = false;
    int state() const override { return value; }
    void CancelConversion() override
    {
        cancelled = true;
        cancelledWhileHeld = held;
    }
    void setHeld(bool hold) override
    {
        held = hold;
        // Only the start of a hold counts: a hold and its release together add 1.
        holds += hold ? 1 : 0;
    }
};

class App : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters. Widgets need the application object first, and the configuration
        // folder must point into the scratch folder before QSettings is used, or clear() would
        // empty the settings of the user who runs the tests.
        skintest::application();
        userFolders.set("XDG_CONFIG_HOME", scratch.path());
        QSettings().clear();
        qv_setAppServices(&services);
    }
    // The services are a member of the fixture and end with it, so they are taken back before
    // that. Windows local to a test body are already gone by then.
    void TearDown() override { qv_setAppServices(nullptr); }
    QString pdf(const char* name) const { return QStringLiteral(PAPERLANE_FIXTURES_DIR "/pdf/") + name; }
    QString settingsPath() const { return QString::fromStdString(scratch.file("Settings.xml")); }

    // Declared first and so destroyed last: the folder outlives the members that refer to paths
    // inside it.
    qvtest::ScratchFolder scratch;
    skintest::UserFolders userFolders;
    FakeServices services;
};

TEST_F(App, StartsEmptyThenDropAddsFilesWarnsOnceForTheDuplicateAndPreviewsTheLast)
{
    CDlg_Main window;
    EXPECT_TRUE(window.listEmpty());
    EXPECT_FALSE(window.fileControlsEnabled());
    EXPECT_EQ(window.list()->rowCount(), 0);

    // Three paths, two different files: the second gs-shapes.pdf gives the one warning and no row.
    // The selection lands on row 1, the last file added, and that row's number column reads "2"
    // because it counts from one.
    window.OnDropFiles({pdf("gs-shapes.pdf"), pdf("libreoffice-form.pdf"), pdf("gs-shapes.pdf")});
    ASSERT_EQ(window.list()->rowCount(), 2);
    ASSERT_EQ(services.warnings.size(), 1);
    EXPECT_TRUE(services.warnings[0].endsWith("You have previously added this file."));
    EXPECT_FALSE(window.listEmpty());
    EXPECT_TRUE(window.fileControlsEnabled());
    EXPECT_EQ(window.list()->currentIndex().row(), 1);
    EXPECT_FALSE(window.previewPanel()->previewImage.isNull());
    EXPECT_EQ(window.list()->itemText(0, CSkinListCtrl::Status), "Ready!");
    EXPECT_EQ(window.list()->itemText(0, CSkinListCtrl::PageRange), "All Pages");
    EXPECT_GT(window.list()->itemText(0, CSkinListCtrl::PageCount).toInt(), 0);
    EXPECT_EQ(window.list()->itemText(1, CSkinListCtrl::RowIndex), "2");

    // A file that is no PDF is refused with a message.
    window.OnDropFiles({QStringLiteral(PAPERLANE_FIXTURES_DIR "/pdf/README.md")});
    EXPECT_EQ(window.list()->rowCount(), 2);
    // The list of warnings is never cleared in this test, so 2 is the duplicate from before plus
    // this refusal.
    EXPECT_EQ(services.warnings.size(), 2);

    // Row 0 is deleted twice because the second file moves up into its place.
    window.DeleteRow(0);
    window.DeleteRow(0);
    EXPECT_TRUE(window.listEmpty());
    EXPECT_FALSE(window.fileControlsEnabled());
    EXPECT_TRUE(window.previewPanel()->previewImage.isNull());
}

TEST_F(App, ProgressTextsAndStaleRowsAreIgnored)
{
    CDlg_Main window;
    window.OnDropFiles({pdf("gs-shapes.pdf")});
    // 2 of 5 gives 40%. Three edges are special: 0 of 5 already shows 1%, 7 of 5 stops at 100%,
    // and a total of 0 counts as finished instead of being divided by. Once the work is finished,
    // ok decides between Completed and Failed.
    struct Case {
        int done, total;
        bool ok;
        const char* indicator;
        const char* status;
    } cases[] = {{0, 5, true, "1%", "Converting"},   {2, 5, true, "40%", "Converting"},
                 {7, 5, true, "100%", "Completed"},  {7, 5, false, "100%", "Failed"},
                 {5, 0, true, "100%", "Completed"}};
    for (const Case& c : cases) {
        // Posted progress is read only after the event loop has run, so an update delivered
        // through it has reached the row. The call for the missing row below goes directly to
        // OnProgress and needs no such pass.
        window.postProgress({0, c.done, c.total, c.ok, QString(), QString()});
        QCoreApplication::processEvents();
        EXPECT_EQ(window.list()->itemText(0, CSkinListCtrl::Indicator), c.indicator) << c.done << "/" << c.total;
        EXPECT_EQ(window.list()->itemText(0, CSkinListCtrl::Status), c.status) << c.done << "/" << c.total;
    }
    window.OnProgress({3, 1, 1, true, QString(), QString()}); // no such row: nothing happens
    EXPECT_EQ(window.list()->rowCount(), 1);
}

TEST_F(App, OpenOutputOfAZipSelectsItInTheFileManager)
{
    CDlg_Main window;
    window.OnDropFiles({pdf("gs-shapes.pdf")});
    // The output path is put in by hand, as no conversion runs here. Its upper-case ending shows
    // that an archive is recognised whatever the case of its extension: it is selected in its
    // folder, while the PDF source is opened.
    window.list()->setItemText(0, CSkinListCtrl::FileDes, "/tmp/out/gs-shapes.ZIP");
    // OnContextCommand is given no row, so the menu is built for row 0 before any command is sent.
    // The menu itself is never shown.
    window.buildContextMenu(0)->deleteLater();
    window.OnContextCommand(CDlg_Main::kOpenOutputFile);
    window.OnContextCommand(CDlg_Main::kOpenSourceFile);
    window.OnContextCommand(CDlg_Main::kOpenSourceFolder);
    ASSERT_EQ(services.opened.size(), 3);
    EXPECT_EQ(services.opened[0], "select:/tmp/out/gs-shapes.ZIP");
    EXPECT_EQ(services.opened[1], "open:" + pdf("gs-shapes.pdf"));
    EXPECT_EQ(services.opened[2], "select:" + pdf("gs-shapes.pdf"));
    // An output path of blanks counts as no output: the command opens nothing and the count stays
    // at 3.
    window.list()->setItemText(0, CSkinListCtrl::FileDes, "  ");
    window.OnContextCommand(CDlg_Main::kOpenOutputFolder);
    EXPECT_EQ(services.opened.size(), 3);
}

// The desktop's opener gets the file; what the opened program prints stays
// off the terminal the program was started from.
TEST_F(App, TheOpenerGetsTheFileAndItsOutputStaysOffTheTerminal)
{
    const std::string bin = scratch.file("bin");
    std::filesystem::create_directories(bin);
    const std::string marker = scratch.file("opened.txt");
    const std::string opener = scratch.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" > " + marker
                                                                + "\necho 'noise of the opened program' >&2\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    // The scratch folder goes in front of the old PATH so that this xdg-open is found before an
    // installed one; the rest stays, since the script needs a shell environment that works. The
    // old value is put back below.
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + path);
    // Without the recording services, qv_appServices() hands out the program's own, whose openPath
    // really starts the opener.
    qv_setAppServices(nullptr);
    std::string said;
    {
        qvtest::StderrCapture capture(scratch.file("stderr.txt"));
        qv_appServices()->openPath(pdf("gs-shapes.pdf"), false);
        // Waits for the line's end and not just for the file, because the shell creates the file
        // before echo fills it.
        waitUntil([&] { return qvtest::readFile(marker).find('\n') != std::string::npos; }, 5000);
        // The noise comes after the marker, so the capture stays open a little longer; ended at
        // once, it could miss output that did reach the terminal.
        waitUntil([] { return false; }, 200);
        said = capture.finish();
    }
    qv_setAppServices(&services);
    qputenv("PATH", path);
    EXPECT_EQ(qvtest::readFile(marker), pdf("gs-shapes.pdf").toStdString() + "\n");
    EXPECT_EQ(said, "");
}

TEST_F(App, EnterAndEscapeDoNotCloseTheWindow)
{
    CDlg_Main window;
    window.show();
    pressKey(&window, Qt::Key_Escape);
    pressKey(&window, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(App, ClosingWhileConvertingAsksCancelsAndClosesOnceIdle)
{
    CDlg_Main window;
    FakeQueue queue;
    window.setConversionQueue(&queue);
    window.show();
    // First round: the user declines. The fake answers inside close(), so the result can be
    // checked as soon as it returns.
    services.answer = false;
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(queue.cancelled);
    // Nothing went on behind the question, and the queue runs on after it.
    EXPECT_EQ(queue.holds, 1);
    EXPECT_FALSE(queue.held);

    services.answer = true;
    window.close();
    EXPECT_TRUE(queue.cancelled);
    // The cancel request must arrive before the hold is released; otherwise the queue could go on
    // working between the answer and the request.
    EXPECT_TRUE(queue.cancelledWhileHeld);
    EXPECT_FALSE(queue.held);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.list()->isEnabled());
    // Agreeing is not enough to close: the queue still reports 1, so the window has to be there
    // after this pause, with its list disabled.
    waitUntil([] { return false; }, 60);
    EXPECT_TRUE(window.isVisible());
    // The fake sends no signal when it becomes idle, so the window must find out by asking state()
    // again, and then close by itself.
    queue.value = 0;
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, 2000));
    // One question for each of the two close() calls; the final closing, once the queue is idle,
    // asks nothing more.
    EXPECT_EQ(services.questions, 2);
}

TEST_F(App, ASecondInstanceRaisesTheFirst)
{
    // The process id keeps test runs going on at the same time from meeting under one name.
    const QString name = QStringLiteral("paperlane-test-%1").arg(::getpid());
    QVSingleInstance first(name);
    ASSERT_TRUE(first.claim());
    CDlg_Main window;
    QObject::connect(&first, &QVSingleInstance::raiseRequested, &window, &CDlg_Main::raiseWindow);
    window.showMinimized();
    QVSingleInstance second(name);
    EXPECT_FALSE(second.claim());
    // Both instances live in this process, so the first one can take the request only while the
    // event loop runs; a check right after claim() could come too early.
    EXPECT_TRUE(waitUntil([&] { return !window.isMinimized(); }, 2000));
}

// Every dialog: the defaults with no file, one changed value saved and
// loaded back, and Cancel leaving the file's bytes as they were.
TEST_F(App, DialogsShowDefaultsSaveOnOkAndLeaveTheFileOnCancel)
{
    using V = QVSettingsValues;
    {
        // Each dialog lives in a block of its own, so the next one starts from what is in the file
        // and not from the state of an earlier dialog. Controls are looked up by the settings
        // member they edit.
        Dlg_Setting dialog(nullptr, settingsPath());
        EXPECT_EQ(dialog.comboFor(&V::threadMax_Index)->currentText(), "4 threads (Default)");
        EXPECT_EQ(dialog.comboFor(&V::imageDPI_Index)->currentText(), "144 dpi (Default)");
        EXPECT_EQ(dialog.comboFor(&V::imageQuality_Index)->currentText(), "92% (Default)");
        EXPECT_TRUE(dialog.checkFor(&V::isParserAnnots)->isChecked());
        dialog.comboFor(&V::threadMax_Index)->setCurrentIndex(7);
        dialog.accept();
    }
    // Reads the file through a separate holder, so the check does not depend on the dialog loading
    // its own values back.
    QVSettingsHolder preferences(QVSettingsGroup::Preferences, settingsPath());
    EXPECT_TRUE(preferences.LoadSettings());
    EXPECT_EQ(preferences.values.threadMax_Index, 7);
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        Dlg_Setting dialog(nullptr, settingsPath());
        EXPECT_EQ(dialog.comboFor(&V::threadMax_Index)->currentIndex(), 7);
        dialog.comboFor(&V::threadMax_Index)->setCurrentIndex(0);
        dialog.reject();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    {
        Dlg_MoreSetting_Excel dialog(nullptr, settingsPath());
        EXPECT_TRUE(dialog.radio(0)->isChecked());
        EXPECT_FALSE(dialog.radio(1)->isChecked());
        EXPECT_EQ(dialog.comboFor(&V::excelThousandSeparator)->currentText(), "Automatic detection");
        dialog.radio(1)->click();
        EXPECT_FALSE(dialog.radio(0)->isChecked());
        dialog.accept();
    }
    {
        Dlg_MoreSetting_Excel dialog(nullptr, settingsPath());
        EXPECT_TRUE(dialog.radio(1)->isChecked());
    }
    {
        Dlg_MoreSetting_HTML dialog(nullptr, settingsPath());
        EXPECT_EQ(dialog.comboFor(&V::htmlNavigationBar)->currentText(), "Add a navigation bar for viewing (default)");
        EXPECT_EQ(dialog.comboFor(&V::htmlMergeResource)->currentText(), "Do not merge (default)");
        EXPECT_FALSE(dialog.checkFor(&V::htmlPackage)->isChecked());
        dialog.checkFor(&V::htmlPackage)->click();
        dialog.accept();
    }
    {
        Dlg_MoreSetting_Image dialog(nullptr, settingsPath());
        EXPECT_EQ(dialog.comboFor(&V::imageFormat)->currentText(), "JPEG Image File(.jpeg)");
        EXPECT_EQ(dialog.comboFor(&V::imageDPI)->currentText(), "144 dpi");
        EXPECT_EQ(dialog.comboFor(&V::imageQuality)->currentText(), "92%");
        // This dialog is neither accepted nor changed, so it only shows its defaults and saves
        // nothing.
        EXPECT_TRUE(dialog.checkFor(&V::imageSmooth)->isChecked());
    }
    {
        Dlg_MoreSetting_Word dialog(nullptr, settingsPath());
        for (auto member : {&V::isOpenFileAfterConversion, &V::wordMergeParagraph, &V::wordTrimBlankSpace,
                            &V::wordConvertShapes, &V::wordMergeImages})
            EXPECT_TRUE(dialog.checkFor(member)->isChecked());
        dialog.checkFor(&V::wordConvertShapes)->click();
        dialog.accept();
    }
    {
        Dlg_MoreSetting_PPT dialog(nullptr, settingsPath());
        // A click toggles, so this turns the shared option off only because the Word dialog above
        // saved it as on.
        dialog.checkFor(&V::isOpenFileAfterConversion)->click();
        dialog.accept();
    }
    QVSettingsValues all;
    // All dialogs write to the same file, and each must leave the others' values alone: the thread
    // index 7 from the first block has to survive every later save.
    ASSERT_EQ(qv_loadAllSettings(settingsPath(), &all), QVSettingsLoadResult::Loaded);
    EXPECT_EQ(all.excelFormatStyle, 1);
    EXPECT_EQ(all.htmlPackage, 1);
    EXPECT_EQ(all.wordConvertShapes, 0);
    EXPECT_EQ(all.isOpenFileAfterConversion, 0);
    EXPECT_EQ(all.threadMax_Index, 7);
}

// A Settings.xml that can't be written, opened from the window: OK names the
// file and the cause and keeps the dialog open with its choices; once the
// file can be written, OK saves them and closes it.
TEST_F(App, SettingsThatCannotBeSavedAreSaidAndTheDialogStaysOpen)
{
    using V = QVSettingsValues;
    qvtest::ScratchFolder data;
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // Set before the settings path is asked for and before the window is made, so that both use
    // this folder.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.path()));
    const std::string file = qv_settingsFilePath().toStdString();
    const std::string folder = std::filesystem::path(file).parent_path().string();
    const std::string maker = data.file("Quillmoth");
    CDlg_Main window;
    window.OnDropFiles({pdf("gs-shapes.pdf")});
    CDlg_Option* panel = window.optionPanel();
    // Three ways to make saving fail: a FIFO in place of the file, a plain file in place of its
    // folder, and a folder in place of the file. They work for root as well, whom permission bits
    // would not stop.
    struct Case {
        const char* dialog;
        std::function<void()> open;
        std::function<void()> block;
        const char* cause;
    } cases[] = {
        {"Preferences", [&] { window.OnPreferences(); },
         [&] { std::filesystem::create_directories(folder); ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "not a regular file"},
        {"Word options", [&] { panel->OnFormatOptions(); },
         [&] { std::ofstream(maker) << "a file where the folder goes"; }, "Not a directory"},
        {"OCR options", [&] { panel->OnOCROptions(); },
         [&] { std::filesystem::create_directories(file); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        // Removes what the case before left, its saved settings included, so that every dialog
        // opens with the defaults.
        std::filesystem::remove_all(maker);
        c.block();
        services.warnings.clear();
        bool openAfterFailure = false;
        // Opening the dialog does not return until it is closed, so the steps are queued first and
        // run inside the dialog's own event loop. The locals they refer to are still alive then,
        // because open() has not returned.
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<QVOptionDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << c.dialog;
            QPushButton* ok = dialog->findChild<QPushButton*>();
            // The box is on by default, so one click turns it off. It is not touched again: the
            // second OK can save 0 only if the failed save left the choice in place.
            dialog->checkFor(&V::isOpenFileAfterConversion)->click();
            ok->click();
            openAfterFailure = dialog->isVisible();
            std::filesystem::remove_all(maker);
            ok->click();
        });
        c.open();
        EXPECT_TRUE(openAfterFailure) << c.dialog;
        // OK is pressed twice but only one warning is expected, as the second save succeeds.
        ASSERT_EQ(services.warnings.size(), 1) << c.dialog;
        EXPECT_TRUE(services.warnings[0].startsWith(QString::fromStdString("The settings could not be saved to " + file +
                                                                           ": " + c.cause + ".")))
            << c.dialog << ": " << services.warnings[0].toStdString();
        QVSettingsValues saved;
        // The value is read back through the Preferences group even when the Word or OCR dialog
        // saved it, because the option is shared by all of them.
        EXPECT_EQ(qv_loadSettings(QString::fromStdString(file), QVSettingsGroup::Preferences, &saved),
                  QVSettingsLoadResult::Loaded)
            << c.dialog;
        EXPECT_EQ(saved.isOpenFileAfterConversion, 0) << c.dialog;
        EXPECT_EQ(window.isOpenFileAfterConversion, 0) << c.dialog;
    }
    qputenv("XDG_DATA_HOME", dataHome);
}

TEST_F(App, OcrDialogDefaultsAndMakeOCROptionsTable)
{
    using V = QVSettingsValues;
    {
        Dlg_MoreSetting_OCRTesseract dialog(nullptr, settingsPath());
        EXPECT_EQ(dialog.primaryCombo()->currentIndex(), 0);
        EXPECT_EQ(dialog.comboFor(&V::ocrLanguageSecondary)->currentText(), "None");
        EXPECT_EQ(dialog.comboFor(&V::ocrImageDPI)->currentText(), "300 dpi");
        EXPECT_FALSE(dialog.checkFor(&V::ocrScanPreProcess)->isChecked());
        EXPECT_TRUE(dialog.checkFor(&V::isOpenFileAfterConversion)->isChecked());
    }
    // The primary index starts at eng with 0, and -1 also gives eng. For the second and third
    // language 0 means none and 1 is eng, so 0, 1, 1 yields "eng+eng+eng" with repeats kept. 22 is
    // the last language and 23, past the end, is dropped. Resolution index 6 gives 600 dpi, while
    // 99 falls back to 300.
    struct Case {
        int primary, second, third, dpi;
        const char* language;
        int expectedDpi;
    } cases[] = {{0, 0, 0, 5, "eng", 300},   {-1, 0, 0, 0, "eng", 48},   {0, 0, 0, 99, "eng", 300},
                 {0, 1, 1, 6, "eng+eng+eng", 600}, {0, 0, 23, 2, "eng", 96}, {0, 22, 0, 1, nullptr, 72}};
    for (const Case& c : cases) {
        QVOCRSettingsHolder holder(settingsPath());
        holder.primaryLanguageIndex = c.primary;
        holder.values.ocrLanguageSecondary = c.second;
        holder.values.ocrLanguageThird = c.third;
        holder.values.ocrImageDPI = c.dpi;
        std::unique_ptr<QVPDFOCROptions> ocr(holder.MakeOCROptions());
        // A null language marks the case whose code is taken from the end of the language table,
        // so the expected text follows the table.
        const std::string expected =
            c.language ? c.language : std::string("eng+") + qv_ocrLanguageTable[kQVOCRLanguageCount - 1].code;
        EXPECT_EQ(std::string(ocr->language), expected) << c.second << " " << c.third;
        EXPECT_EQ(ocr->dpi, c.expectedDpi);
        EXPECT_FLOAT_EQ(ocr->confidenceThreshold, 10.0f);
    }
    // A stored resolution the table does not know reads as 300 dpi.
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings><Options-OCR-Tesseract><m_ImageDPI>42</m_ImageDPI>"
               "<m_LanguageThird>30</m_LanguageThird></Options-OCR-Tesseract></Settings>\n");
    file.close();
    QVOCRSettingsHolder holder(settingsPath());
    // Values outside the tables do not make loading fail: 42 becomes index 5, which is 300 dpi,
    // and language 30 becomes 0, none.
    EXPECT_TRUE(holder.LoadSettings());
    EXPECT_EQ(holder.values.ocrImageDPI, 5);
    EXPECT_EQ(holder.values.ocrLanguageThird, 0);
}

TEST_F(App, ExcelIndexesOutsideTheirTablesKeepTheDefaults)
{
    QVSettingsHolder holder(QVSettingsGroup::Excel, settingsPath());
    // Indexes above the range and one below it. The results are compared with freshly made options
    // and not with fixed numbers, so the test still holds if a default changes.
    holder.values.excelFormatStyle = 7;
    holder.values.excelThousandSeparator = -3;
    holder.values.excelOverlapText = 9;
    holder.values.excelCreatSheets = 5;
    QVPDFOptions options;
    holder.CopyToOptions("xlsx", &options);
    const QVPDF2ExcelOptions defaults;
    EXPECT_EQ(options.excelOptions->formatStyle, defaults.formatStyle);
    EXPECT_EQ(options.excelOptions->thousandSeparator, defaults.thousandSeparator);
    EXPECT_EQ(options.excelOptions->overlapText, defaults.overlapText);
    EXPECT_EQ(options.excelOptions->isMergeToOneSheet, defaults.isMergeToOneSheet);
}

TEST(CrashHandler, AChildKilledBySegvLeavesItsReportAndTheNoticeForTheNextStart)
{
    qvtest::ScratchFolder scratch;
    const QString notice = QString::fromStdString(scratch.file("notice.txt"));
    // The crash happens in a child process, so the test program survives to look at what it left.
    // The child leaves through _exit where it is not killed, which skips the exit handlers it
    // inherited.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only the child changes its folder; the reports are then looked for in the scratch
        // folder. The notice has a full path and does not depend on this.
        if (::chdir(scratch.path().c_str()) != 0)
            ::_exit(3);
        qv_installCrashHandler(notice);
        qv_writeCrashReport("first in this second"); // a second report in the same second keeps both
        ::raise(SIGSEGV);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The handler must still let the signal end the process: a child that left with an exit
    // status, 3 or 0, fails here.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const QStringList reports = QDir(QString::fromStdString(scratch.path())).entryList({"crash_*.dmp"});
    ASSERT_EQ(reports.size(), 2) << reports.join(",").toStdString();
    QFile report(QDir(QString::fromStdString(scratch.path())).filePath(reports.last()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray text = report.readAll();
    // Which of the two reports sorts last by name is left open, so the text of either is accepted;
    // 11 is the number of SIGSEGV on Linux.
    EXPECT_TRUE(text.contains("signal 11") || text.contains("first in this second"));
    const QString message = qv_takeCrashNotice(notice);
    EXPECT_TRUE(message.startsWith("Application crashed. Dump saved to:\n"));
    EXPECT_TRUE(message.contains("crash_"));
    EXPECT_TRUE(qv_takeCrashNotice(notice).isEmpty()); // shown once
}

} // namespace
