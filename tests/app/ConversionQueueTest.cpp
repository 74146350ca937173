// The desktop program's conversion road offscreen: the conversion bar's
// queue on the real driver with exporters from a fake factory (pages held
// until the test lets them go), the password prompt, the options panel's
// page-range field, the title bar and the empty-list view.
#include "app/CDlg_Caption.h"
#include "app/CDlg_Main.h"
#include "app/CDlg_NoItemUI.h"
#include "app/CDlg_Option.h"
#include "app/CDlg_StatusBar_MultiThread.h"
#include "app/Dlg_Input.h"
#include "app/QVAppServices.h"
#include "app/QVFileAdder.h"
#include "app/QVSelfUpdate.h"
#include "convert/CairoPdf.h"
#include "convert/QVPDFExporter.h"
#include "convert/QVPDFOptions.h"
#include "export/QVExporterFactory.h"
#include "foundation/QVString.h"
#include "settings/QVOptionTables.h"
#include "ui/SkinTestSupport.h"
#include "ui/controls/CButtonST.h"
#include "ui/controls/CSkinComboBox.h"
#include "ui/controls/CSkinListCtrl.h"
#include "ui/controls/CSkinMenu.h"
#include "ui/controls/CSkinResources.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace qv;

// gtest finds PrintTo by argument-dependent lookup, so the overload has to sit in the namespace
// that holds QString, which the macros open when Qt is built inside one. With it a failed
// comparison prints the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Runs the GUI thread's event loop until the condition holds or the time is up. Reports posted
// from conversion threads are delivered in here, so a test that slept instead would see no
// progress. With a condition that stays false the call serves as a pause of timeoutMs during which
// events still run.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition met by the last slice of events counts even when the time is
    // up. A condition is therefore evaluated at least twice and must bear repeating.
    return done();
}

// Takes the place of the program's dialogs and of opening files and addresses: calls return at
// once with the answer the test has set, and the texts and paths are kept in the order they came.
// Titles and parent widgets are dropped.
struct Services : QVAppServices {
    QStringList messages;
    // Sticky: one text shown from another thread sets it for the rest of the test.
    bool messageOffGuiThread = false;
    bool answer = true;
    QString password;
    int prompts = 0;
    QStringList opened;
    QStringList urls;
    QString folder;

    // Shared by the question, the warning, the error and the information box, so `messages` holds
    // them in one sequence. It also compares threads, because Qt widgets may be used on the GUI
    // thread only.
    void note(const QString& text)
    {
        messages << text;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            messageOffGuiThread = true;
    }
    // The answer, or what the test does while the question is open.
    std::function<bool()> onQuestion;
    QStringList buttons;
    bool askQuestion(QWidget*, const QString&, const QString& text, const QString& accept,
                     const QString& reject) override
    {
        note(text);
        // The accepting button goes first, then the rejecting one; two questions leave four
        // entries.
        buttons << accept << reject;
        // When onQuestion is set it wins over `answer`. It runs inside the call, as a modal dialog
        // would, so it can process events while the caller still waits for the reply.
        return onQuestion ? onQuestion() : answer;
    }
    void showWarning(QWidget*, const QString&, const QString& text) override { note(text); }
    void showError(QWidget*, const QString&, const QString& text) override { note(text); }
    void showInformation(QWidget*, const QString&, const QString& text) override { note(text); }
    bool askPassword(QWidget*, const QString&, const QString& name, const QString& size, QString* accepted,
                     QString* pageCount) override
    {
        // Counted before the password is looked at, so a prompt that ends as cancelled counts too.
        ++prompts;
        messages << "prompt:" + name + ":" + size;
        // No password set stands for a user who cancels the prompt; the two results are left
        // untouched then.
        if (password.isEmpty())
            return false;
        *accepted = password;
        *pageCount = "1";
        return true;
    }
    QStringList pickPdfFiles(QWidget*) override { return {}; }
    QString pickFolder(QWidget*, const QString&) override { return folder; }
    void openPath(const QString& path, bool) override { opened << path; }
    void openUrl(const QString& address) override { urls << address; }
    void beep() override {}
};

// Pages wait until the test opens the gate (or the run is cancelled), except
// those of the first passRows rows the factory made; the output file is
// written at the end unless cancelled. Pages in failPages fail.
struct Gate {
    // Read by the conversion threads while the test changes it on the GUI thread, hence atomic.
    // Open by default, so a test that doesn't care about timing runs straight through.
    std::atomic<bool> open{true};
    // The output is written once this opens (or the run is cancelled).
    std::atomic<bool> saveOpen{true};
    // Compared with the exporter's number, which counts from 0: with passRows 1, exporter 0 runs
    // although the gate is closed and exporter 1 waits.
    std::atomic<int> passRows{0};
    // Counts over all exporters of the test and is not reset between runs; a second run has to
    // compare with the value it started from.
    std::atomic<int> pagesStarted{0};
    std::atomic<int> deletedOffGuiThread{0};
    std::atomic<int> deleted{0};
    // Page numbers. A plain vector that the conversion threads read without a lock, so it has to
    // be filled before the conversion starts.
    std::vector<int> failPages;
};

// An exporter that renders nothing: it counts pages, waits at the gate and writes a small fixed
// file at the end. The queue, its threads and its cancelling are the real ones around it.
class FakeExporter : public QVPDFExporter {
public:
    FakeExporter(Gate* gate, int number) : m_gate(gate), m_number(number) {}
    ~FakeExporter() override
    {
        // Counts deletions and the thread they happen on, so a test can show that the exporter was
        // released, and released on the GUI thread.
        m_gate->deleted++;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            m_gate->deletedOffGuiThread++;
    }
    // Completed and written pages are the same number here, since no page leaves a temporary file
    // to be merged; the merge step below reports success at once for the same reason.
    int32_t numberOfPagesCompleted() override { return m_done.load(); }
    int32_t numberOfPagesWritten() override { return m_done.load(); }
    bool mergeDocumentPageTempFileInOrderIfReady() override { return true; }
    bool convertPDFPage(::Page* page, int32_t pageNumber, int32_t order, int32_t total,
                        const std::atomic<bool>* cancel, int32_t reserved) override
    {
        QVPDFExporter::convertPDFPage(page, pageNumber, order, total, cancel, reserved);
        m_gate->pagesStarted++;
        // Polls every 2 ms until the gate opens, the exporter's number is below passRows, or the
        // run is cancelled. Without the cancel check a cancelled run would hang behind a closed
        // gate.
        while (!m_gate->open.load() && m_number >= m_gate->passRows.load() && !(cancelFlag && cancelFlag->load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Checked again after the wait, since the wait may have ended because of the cancel; such
        // a page is not counted as done.
        if (cancelFlag && cancelFlag->load())
            return false;
        // A failing page returns before m_done is raised: with 3 pages and failPages {2} the count
        // ends at 2.
        for (int failing : m_gate->failPages)
            if (failing == pageNumber)
                return false;
        m_done++;
        return true;
    }
    void convertPDFEnd(int32_t) override
    {
        // Holds the row in its saving step in the same way as the pages are held, and gives way to
        // a cancel too.
        while (!m_gate->saveOpen.load() && !(cancelFlag && cancelFlag->load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // No file content after a cancel, without a path, or when no page succeeded. One good page
        // is enough for an output, which is what a partly failed document relies on.
        if ((cancelFlag && cancelFlag->load()) || !outputPath || m_done.load() == 0)
            return;
        QFile file(QString::fromUtf8(outputPath->bytes));
        if (file.open(QIODevice::WriteOnly))
            file.write("pages\n");
    }

private:
    // Not owned. The fixture's gate outlives the exporters because TearDown destroys the window,
    // and with it the queue, first.
    Gate* m_gate;
    int m_number;
    // Raised by the threads that convert pages and read through the two counters above, hence
    // atomic.
    std::atomic<int> m_done{0};
};

// What the factory was given for one row.
struct Made {
    QString format;
    QString password;
    int threadMax = 0;
    int imageDPI = 0;
    bool mergeParagraph = false;
    bool mergeImages = false;
    // Neither 0 nor 1, so a value that was not filled in can't pass for a choice of OCR off or on.
    int enableOCR = -1;
};

// One main window per test, with its settings, data and output in a scratch folder. SetUp has to
// redirect the folders before the profile is touched, and to have the services and the output
// folder in place before the window is built.
class Queue : public ::testing::Test {
protected:
    void SetUp() override
    {
        skintest::application();
        // The user's folders are redirected before QSettings is first used below; otherwise the
        // clear() would empty the profile of whoever runs the tests.
        userFolders.set("XDG_CONFIG_HOME", scratch.file("config"));
        userFolders.set("XDG_DATA_HOME", scratch.file("data"));
        userFolders.set("HOME", scratch.path());
        // The profile of this test's config folder, written at once: an
        // object kept for the whole program would write into the first
        // test's folder again when the program ends.
        QSettings(QStringLiteral("Quillmoth"), QStringLiteral("Paperlane")).clear();
        qv_setAppServices(&services);
        QDir().mkpath(output());
        qv_writeProfileString("outputDir", output());
        window = std::make_unique<CDlg_Main>();
        // Off by default, so `services.opened` stays empty unless a test turns it on or opens
        // something itself.
        window->isOpenFileAfterConversion = 0;
        // A path in the scratch folder that the fixture does not create. A test that wants
        // particular options sets a settings file of its own.
        bar()->settingsPath = QString::fromStdString(scratch.file("none.xml"));
        // Called when a row's turn comes, not when the queue starts, so the length of made_ tells
        // how many rows have been started.
        bar()->setExporterFactory([this](const QString& format, QVPDFOptions* options, const QString& password) {
            Made made;
            made.format = format;
            made.password = password;
            made.threadMax = options->threadMax;
            made.imageDPI = options->imageDPI;
            made.mergeParagraph = options->wordOptions->isMergeParagraph;
            made.mergeImages = options->wordOptions->isMergeImages;
            made.enableOCR = options->enableOCR;
            // Stored before the exporter is made, so size() - 1 is this row's own index: the first
            // exporter gets number 0, the second 1.
            made_.push_back(made);
            return static_cast<QVPDFExporter*>(new FakeExporter(&gate, static_cast<int>(made_.size()) - 1));
        });
    }
    void TearDown() override
    {
        // Both gates are opened first, so pages or a save still held by a test that failed half
        // way can finish while the window is torn down.
        gate.open = true;
        gate.saveOpen = true;
        // The window goes while the services, the gate and the scratch folder still exist, as its
        // queue and exporters refer to them.
        window.reset();
        qv_setAppServices(nullptr);
    }

    // This and the list belong to the window; the pointers are good until TearDown resets it.
    CDlg_StatusBar_MultiThread* bar() const { return window->conversionBar(); }
    CSkinListCtrl* list() const { return window->list(); }
    QString output() const { return QString::fromStdString(scratch.file("out")); }
    QString text(int row, int column) const { return list()->itemText(row, column); }
    // A copy of a fixture PDF under a name of its own.
    QString pdfNamed(const std::string& name, int pages = 1) const
    {
        const std::string path = scratch.file(name);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and can't be
        // used in a function that returns one.
        EXPECT_TRUE(qvtest::makeCairoPdf(path, pages));
        return QString::fromStdString(path);
    }
    bool idle() const { return bar()->state() == 0; }

    // Members are destroyed in reverse order: the window is declared last and so goes before the
    // gate and the services, and the scratch folder goes last.
    qvtest::ScratchFolder scratch;
    skintest::UserFolders userFolders;
    Services services;
    Gate gate;
    // Grows over the runs of one test. Clearing it also starts the exporters' numbers at 0 again,
    // which matters when passRows is in use.
    std::vector<Made> made_;
    std::unique_ptr<CDlg_Main> window;
};

TEST(FileSize, TextTable)
{
    // Kilobytes are whole and rounded down, so 900 bytes give "0 KB". Exactly 1 MB is still shown
    // as "1024 KB"; one byte more changes to megabytes with one decimal.
    struct Case {
        qint64 length;
        const char* text;
    } cases[] = {{900, "0 KB"}, {1024 * 1024, "1024 KB"}, {1024 * 1024 + 1, "1.0 MB"}, {5 * 1024 * 1024, "5.0 MB"}};
    for (const Case& c : cases)
        EXPECT_EQ(qv_fileSizeText(c.length), c.text) << c.length;
}

TEST(OutputName, ExtensionNumberingZipAndLongNames)
{
    skintest::application();
    qvtest::ScratchFolder scratch;
    const QString folder = QString::fromStdString(scratch.path());
    const QString source = "/docs/report.final.pdf";
    // Only the last extension is replaced, so the dot inside "report.final" survives.
    EXPECT_EQ(qv_outputPathFor(source, folder, "docx", false), folder + "/report.final.docx");
    // With the name taken, the number goes between the base name and the extension.
    scratch.write("report.final.docx", "taken");
    EXPECT_EQ(qv_outputPathFor(source, folder, "docx", false), folder + "/report.final (2).docx");
    // The zip ending is added after the format's own. The .docx already there does not matter, as
    // the full names differ and no number is needed.
    EXPECT_EQ(qv_outputPathFor(source, folder, "html", true), folder + "/report.final.html.zip");
    const QString longName(200, QChar('n'));
    const QString cut = qv_outputPathFor("/docs/" + longName + ".pdf", folder, "xlsx", false);
    // 200 characters are cut to 128; the extension is added after the cut and does not count
    // towards it.
    EXPECT_EQ(cut, folder + "/" + QString(128, QChar('n')) + ".xlsx");
}

TEST_F(Queue, CancellingTheFirstOfThreeLeavesTheOthersReady)
{
    window->OnDropFiles({pdfNamed("a.pdf"), pdfNamed("b.pdf"), pdfNamed("c.pdf")});
    ASSERT_EQ(list()->rowCount(), 3);
    // Closed before the start, so the first row is certain to be still converting when it is
    // cancelled.
    gate.open = false;
    bar()->OnConvert();
    // A started page is inside the exporter and held there; from here on the first row can't end
    // by itself.
    ASSERT_TRUE(waitUntil([&] { return gate.pagesStarted.load() > 0; }));
    EXPECT_EQ(bar()->state(), 1);
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Converting");
    EXPECT_EQ(text(1, CSkinListCtrl::Status), "Ready!");

    bar()->OnConvert(); // asks, and the answer is OK
    // Checked before events run again, so this is the state between the cancel and the end of the
    // conversion thread. Convert stays disabled for that time and comes back once the queue is
    // idle.
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Canceling");
    EXPECT_FALSE(bar()->convertButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Canceled");
    EXPECT_EQ(text(0, CSkinListCtrl::Indicator), "0%");
    EXPECT_EQ(text(1, CSkinListCtrl::Status), "Ready!");
    EXPECT_EQ(text(2, CSkinListCtrl::Status), "Ready!");
    EXPECT_TRUE(bar()->convertButton()->isEnabled());
    // One exporter in all: the two waiting rows were not even prepared.
    EXPECT_EQ(made_.size(), 1u);
    // The exporter went on the GUI thread once its conversion thread ended.
    EXPECT_EQ(gate.deleted.load(), 1);
    EXPECT_EQ(gate.deletedOffGuiThread.load(), 0);
}

// A page's report posted before the cancel and handled after it does not
// turn the row back to "Converting".
TEST_F(Queue, ACancelledRowShowsCancelingUntilItEnds)
{
    window->OnDropFiles({pdfNamed("a.pdf", 3)});
    gate.open = false;
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return gate.pagesStarted.load() > 0; }));
    // Cancels directly, without the question that OnConvert would ask.
    bar()->CancelConversion();
    // A report for row 0 posted by hand after the cancel, carrying the row's real source path so
    // that it does find the row. It stands for a page that finished just before the cancel and was
    // still in the event queue.
    window->postProgress({0, 1, 3, true, QString(), text(0, CSkinListCtrl::FileSrc)});
    QCoreApplication::processEvents();
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Canceling");
    EXPECT_EQ(text(0, CSkinListCtrl::Indicator), "10%");
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Canceled");
}

// Convert after a cancel goes on with the rows that wait: the row converted
// before keeps its output, and only a new range (or format) makes it wait
// again. Once no row waits, Convert converts them all anew.
TEST_F(Queue, ConvertAfterACancelConvertsOnlyTheRowsThatWait)
{
    window->OnDropFiles({pdfNamed("a.pdf"), pdfNamed("b.pdf", 12), pdfNamed("c.pdf")});
    gate.open = false;
    // Lets the first row through the closed gate and holds the second, which gives one finished,
    // one converting and one waiting row without depending on timing.
    gate.passRows = 1;
    bar()->OnConvert();
    // At least two pages started means the one page of a.pdf and one or more of b.pdf, so the
    // second row is really held in its exporter.
    ASSERT_TRUE(waitUntil([&] { return text(1, CSkinListCtrl::Status) == "Converting" && gate.pagesStarted >= 2; }));
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Success");
    bar()->OnConvert(); // cancel
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(text(1, CSkinListCtrl::Status), "Canceled");
    EXPECT_EQ(text(2, CSkinListCtrl::Status), "Ready!");

    gate.open = true;
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // The first run made two exporters, for a and b; this one adds two more. Had a.pdf been
    // converted again there would be five, and a numbered copy of its output.
    ASSERT_EQ(made_.size(), 4u); // b and c, not a again
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(text(row, CSkinListCtrl::Status), "Success") << row;
    EXPECT_EQ(text(0, CSkinListCtrl::FileDes), output() + "/a.docx");
    EXPECT_FALSE(QFile::exists(output() + "/a (2).docx"));

    // A new range makes its row wait again; the others stay done.
    window->ShowRowInPanel(1);
    // QLineEdit::setText does not emit textEdited as typing does, so the panel's handler is called
    // explicitly after it.
    window->optionPanel()->rangeEdit()->setText("2");
    window->optionPanel()->OnChangePageRange();
    EXPECT_EQ(text(1, CSkinListCtrl::Status), "Ready!");
    // The output path is cleared together with the status, since the file on disk no longer
    // answers to the chosen range.
    EXPECT_EQ(text(1, CSkinListCtrl::FileDes), "");
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_EQ(made_.size(), 5u);
    // b.docx from the run before is kept, so the new output takes the next free name.
    EXPECT_EQ(text(1, CSkinListCtrl::FileDes), output() + "/b (2).docx");

    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // All three rows were done, so all three are converted again: 5 + 3 = 8.
    EXPECT_EQ(made_.size(), 8u);
    EXPECT_EQ(text(0, CSkinListCtrl::FileDes), output() + "/a (2).docx");
}

// While the cancel question is open no page and no row starts; a row that
// ends meanwhile does not start the next, and the answer decides.
TEST_F(Queue, TheCancelQuestionHoldsTheQueueUntilItIsAnswered)
{
    window->OnDropFiles({pdfNamed("long.pdf", 12), pdfNamed("next.pdf")});
    gate.open = false;
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return gate.pagesStarted.load() > 0; }));
    // A plain pause, so that the threads able to take a page have taken one and the count below
    // has settled.
    waitUntil([] { return false; }, 100);
    const int working = gate.pagesStarted.load();
    // Pages must be left over, or nothing could start during the question and the comparison below
    // would prove nothing.
    ASSERT_LT(working, 12);
    int startedWhileAsked = -1;
    services.onQuestion = [&] {
        gate.open = true; // the pages at work finish; no other page starts
        // Time in which a thread whose page has finished would take the next one if the question
        // did not hold it back.
        waitUntil([] { return false; }, 400);
        startedWhileAsked = gate.pagesStarted.load();
        return false; // keep converting
    };
    // Returns after the question is answered, so startedWhileAsked has been set by the time it is
    // compared.
    bar()->OnConvert();
    EXPECT_EQ(startedWhileAsked, working);
    // The accepting button is the one that cancels the conversion; returning false from the
    // question means going on.
    EXPECT_EQ(services.buttons, QStringList({"Cancel Conversion", "Keep Converting"}));
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Success");
    EXPECT_EQ(text(1, CSkinListCtrl::Status), "Success");

    // The row ends while the question is open: the next one waits for the
    // answer, and Cancel stops the queue there.
    bar()->OnClearAll();
    window->OnDropFiles({pdfNamed("one.pdf"), pdfNamed("two.pdf")});
    // The counter still holds the pages of the first run, so the wait below looks for an increase
    // and not for a value above 0.
    const int pagesBefore = gate.pagesStarted.load();
    made_.clear();
    gate.open = false;
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return gate.pagesStarted.load() > pagesBefore; }));
    services.onQuestion = [&] {
        gate.open = true;
        // Runs the event loop from inside the question, as a modal dialog does: the first row's
        // end is handled and shown while the queue is still being asked about.
        waitUntil([&] { return text(0, CSkinListCtrl::Status) == "Success"; });
        // Gives the second row time to start wrongly before the exporters are counted.
        waitUntil([] { return false; }, 200);
        EXPECT_EQ(made_.size(), 1u);
        return true; // cancel
    };
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(made_.size(), 1u);
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Success");
    // The first row was already complete when the cancel came, so it keeps its result, and the
    // second goes on waiting instead of being marked as canceled.
    EXPECT_EQ(text(1, CSkinListCtrl::Status), "Ready!");
    EXPECT_TRUE(bar()->convertButton()->isEnabled());
}

// An HTML site is a folder: opening it opens its first page, whether after
// the conversion or from the row's menu.
TEST_F(Queue, OpeningAnHtmlOutputOpensItsFirstPage)
{
    // The real exporters replace the fake ones here, because the layout of the HTML folder is what
    // is tested. That is also why the wait below allows a minute.
    bar()->setExporterFactory([](const QString& format, QVPDFOptions* options, const QString& password) {
        return qv_newExporter(format.toUtf8().constData(), options, password.toUtf8().constData());
    });
    window->OnDropFiles({pdfNamed("site.pdf")});
    window->optionPanel()->formatCombo()->setCurrentIndex(qv_outputFormatIndex("html"));
    window->isOpenFileAfterConversion = 1;
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return idle(); }, 60000));
    ASSERT_EQ(text(0, CSkinListCtrl::Status), "Success");
    const QString page = output() + "/site.html/index.html";
    EXPECT_TRUE(QFileInfo(page).isFile());
    ASSERT_EQ(services.opened.size(), 1);
    EXPECT_EQ(services.opened[0], page);
    // OnContextCommand takes no row, so the menu is built for row 0 first. It is not shown, just
    // disposed of.
    window->buildContextMenu(0)->deleteLater();
    window->OnContextCommand(CDlg_Main::kOpenOutputFile);
    window->OnContextCommand(CDlg_Main::kOpenOutputFolder);
    // The first entry came from the conversion itself and is skipped. For a site the output folder
    // is the site's own folder, not the one that contains it.
    EXPECT_EQ(services.opened.mid(1), QStringList({page, output() + "/site.html"}));
}

// While a row saves, its output file is an empty placeholder: the row's
// buttons that open the output and its folder do nothing yet, and Delete and
// Clear leave the row. Once the output is whole it opens, and its buttons
// open it; a list cleared empty leaves Convert off.
TEST_F(Queue, ARowBeingSavedStaysAndOpensItsOutputOnlyOnceWhole)
{
    window->show();
    window->isOpenFileAfterConversion = 1;
    window->OnDropFiles({pdfNamed("saving.pdf")});
    // The pages run through and convertPDFEnd then waits, which keeps the row at "Saving" for as
    // long as the test needs.
    gate.saveOpen = false;
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return text(0, CSkinListCtrl::Status) == "Saving"; }));
    // The row's output and folder buttons, where the list drew them.
    QWidget* viewport = list()->viewport();
    const auto clickRowButtons = [&] {
        // Forces a paint, since the places of the row's buttons are taken from what the list last
        // painted.
        viewport->grab();
        std::vector<QPoint> buttons;
        for (const auto& item : list()->paintedItems()) {
            // In the status column the painted items without text are the buttons; the status
            // itself is an item with text.
            if (item.row == 0 && item.column == CSkinListCtrl::Status && !item.text)
                buttons.push_back(item.rect.center());
        }
        for (const QPoint& at : buttons) {
            const QPoint global = viewport->mapToGlobal(at);
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &release);
        }
        // The count shows that there was something to click. Without it an empty list of opened
        // files could just mean that no button was found.
        return buttons.size();
    };
    EXPECT_EQ(clickRowButtons(), 2u);
    EXPECT_EQ(services.opened, QStringList());
    // Both requests have to be refused: the exporter is still about to write the output for this
    // row.
    window->DeleteRow(0);
    bar()->OnClearAll();
    ASSERT_EQ(list()->rowCount(), 1);
    EXPECT_TRUE(bar()->convertButton()->isEnabled()); // as Cancel

    gate.saveOpen = true;
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    const QString docx = output() + "/saving.docx";
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Success");
    EXPECT_EQ(qvtest::readFile(docx.toStdString()), "pages\n");
    EXPECT_EQ(services.opened, QStringList({docx}));
    EXPECT_TRUE(bar()->convertButton()->isEnabled());
    clickRowButtons();
    // One opening by the finished conversion and one by each of the two buttons. The folder button
    // passes the file's path too; the flag that goes with it is not recorded.
    EXPECT_EQ(services.opened, QStringList({docx, docx, docx}));

    bar()->OnClearAll();
    EXPECT_EQ(list()->rowCount(), 0);
    EXPECT_FALSE(bar()->convertButton()->isEnabled());
}

TEST_F(Queue, AnInvalidRangeStopsTheQueueWithItsMessageOnTheGuiThread)
{
    window->OnDropFiles({pdfNamed("one.pdf"), pdfNamed("two.pdf", 3), pdfNamed("three.pdf")});
    // Written straight into the row, past the panel's own check, so the queue has to find the
    // fault itself. A range with equal ends is refused although page 3 exists.
    list()->setItemText(1, CSkinListCtrl::PageRange, "3-3");
    services.messages.clear();
    bar()->OnConvert();
    // Waits for the message as well as for the idle state, so the test does not depend on which of
    // the two comes first.
    ASSERT_TRUE(waitUntil([&] { return idle() && !services.messages.isEmpty(); }));
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Success");
    EXPECT_EQ(text(0, CSkinListCtrl::FileDes), output() + "/one.docx");
    EXPECT_TRUE(QFile::exists(output() + "/one.docx"));
    EXPECT_EQ(text(1, CSkinListCtrl::Status), "Ready!");
    // The queue stops at the refused row: it goes back to waiting, the row after it is not tried,
    // and the row before it keeps its output.
    EXPECT_EQ(text(2, CSkinListCtrl::Status), "Ready!");
    ASSERT_EQ(services.messages.size(), 1);
    EXPECT_EQ(services.messages[0], "\"two.pdf\", 3 pages\n\nThe page range is not valid. Enter pages such as "
                                    "1,5,3-12; the highest page number is 3.");
    EXPECT_FALSE(services.messageOffGuiThread);
    // The row with the bad range becomes the current one, so the user sees which range to correct.
    EXPECT_EQ(list()->currentIndex().row(), 1);
}

TEST_F(Queue, ARowAddedDuringTheRunIsConvertedAndNamesAreNumbered)
{
    // Creates an empty file and closes it at once, as the temporary QFile ends with the statement.
    // The name is thereby taken before the conversion.
    QFile(output() + "/first.docx").open(QIODevice::WriteOnly);
    window->OnDropFiles({pdfNamed("first.pdf")});
    gate.open = false;
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return gate.pagesStarted.load() > 0; }));
    // Added while the first row is held, so the queue must look for waiting rows again after each
    // one instead of working from a list made at the start.
    window->OnDropFiles({pdfNamed("second.pdf")});
    EXPECT_EQ(text(1, CSkinListCtrl::Status), "Ready!");
    gate.open = true;
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Success");
    EXPECT_EQ(text(0, CSkinListCtrl::FileDes), output() + "/first (2).docx");
    EXPECT_EQ(text(1, CSkinListCtrl::Status), "Success");
    EXPECT_EQ(text(1, CSkinListCtrl::Indicator), "100%");
    EXPECT_EQ(made_.size(), 2u);
    EXPECT_EQ(gate.deletedOffGuiThread.load(), 0);
}

TEST_F(Queue, OptionsComeFromTheSettingsFileTheFormatAndTheOcrChoice)
{
    bar()->settingsPath = QStringLiteral(PAPERLANE_FIXTURES_DIR "/settings/queue-Settings.xml");
    window->OnDropFiles({pdfNamed("opts.pdf")});
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_EQ(made_.size(), 1u);
    EXPECT_EQ(made_[0].format, "docx");
    // These four values come from the settings file named above; the format and OCR come from the
    // panel.
    EXPECT_EQ(made_[0].threadMax, 2);
    EXPECT_EQ(made_[0].imageDPI, 72);
    EXPECT_FALSE(made_[0].mergeParagraph);
    EXPECT_TRUE(made_[0].mergeImages);
    // Every start begins with OCR off; the check box turns it on.
    EXPECT_EQ(made_[0].enableOCR, 0);
    window->optionPanel()->ocrBox()->click();
    // A new format makes the converted row wait again, so the next Convert takes it although it
    // had succeeded.
    window->optionPanel()->formatCombo()->setCurrentIndex(1);
    EXPECT_EQ(text(0, CSkinListCtrl::Format), "xlsx");
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Ready!");
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_EQ(made_.size(), 2u);
    EXPECT_EQ(made_[1].format, "xlsx");
    EXPECT_EQ(made_[1].enableOCR, 1);
    EXPECT_TRUE(QFile::exists(output() + "/opts.xlsx"));
}

TEST_F(Queue, PagesThatFailedLeaveTheOutputShownWithTheirCount)
{
    gate.failPages = {2};
    window->OnDropFiles({pdfNamed("partly.pdf", 3)});
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // The exporter completed 2 of 3 pages, and the status counts the missing one. The output is
    // still written and linked, because some pages succeeded.
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Done: 1 of 3 pages failed");
    EXPECT_EQ(text(0, CSkinListCtrl::FileDes), output() + "/partly.docx");
}

TEST_F(Queue, ASourcePathOfMoreThan1024CharactersFindsItsRow)
{
    std::string folder = scratch.path();
    // Adds 201 characters a turn until the path is longer than 1100. It is split into many folders
    // because a single file name is commonly limited to 255 bytes.
    while (folder.size() <= 1100)
        folder += "/" + std::string(200, 'd');
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string path = folder + "/deep.pdf";
    ASSERT_TRUE(qvtest::makeCairoPdf(path, 2));
    window->OnDropFiles({QString::fromStdString(path)});
    ASSERT_EQ(list()->rowCount(), 1);
    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // Progress reports find their row by the source path, so a path cut short on the way would
    // match no row and the status would not get this far.
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Success");
    EXPECT_EQ(text(0, CSkinListCtrl::FileDes), output() + "/deep.docx");
}

TEST_F(Queue, AMissingOutputFolderAsksForAnotherAndStartsNothing)
{
    window->OnDropFiles({pdfNamed("lost.pdf")});
    // This folder is not created; the one in services.folder is what the folder picker will
    // return.
    window->optionPanel()->outputEdit()->setText(output() + "/gone");
    services.folder = output();
    bar()->OnConvert();
    // Checked without waiting: the queue has not started by the time OnConvert returns. The user
    // has to press Convert again with the new folder.
    EXPECT_EQ(bar()->state(), 0);
    EXPECT_TRUE(made_.empty());
    EXPECT_TRUE(services.messages.last().startsWith("The output folder does not exist."));
    EXPECT_EQ(window->optionPanel()->outputDirectory(), output() + "/");
    // The chosen folder is saved to the profile too, with the slash added at its end, so the next
    // start uses it.
    EXPECT_EQ(qv_profileString("outputDir", QString()), output() + "/");
}

TEST_F(Queue, ProgressForASourceNoLongerListedChangesNoRow)
{
    window->OnDropFiles({pdfNamed("kept.pdf")});
    RowProgress progress;
    progress.source = "/elsewhere/gone.pdf";
    // Row 0 exists, yet its source is another file. The path decides and not the index, as rows
    // may have moved or gone since the report was sent.
    progress.row = 0;
    progress.pagesCompleted = 1;
    window->OnProgress(progress);
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Ready!");
}

TEST_F(Queue, EncryptedFilesAlwaysAskForTheirPassword)
{
    const std::string plain = scratch.file("plain.pdf");
    ASSERT_TRUE(qvtest::makeCairoPdf(plain, 1));
    const std::string locked = scratch.file("locked.pdf");
    ASSERT_EQ(qvtest::encryptPdf(plain, locked, "open", "sesame"), 0);

    // services.password is still unset, so the prompt ends as cancelled and the file is not added.
    window->OnDropFiles({QString::fromStdString(locked)});
    EXPECT_EQ(services.prompts, 1);
    EXPECT_EQ(list()->rowCount(), 0); // the prompt was cancelled

    services.password = "open";
    window->OnDropFiles({QString::fromStdString(locked)});
    ASSERT_EQ(list()->rowCount(), 1);
    EXPECT_EQ(text(0, CSkinListCtrl::PDFPassword), "open");
    // This is the count the fake prompt returns, which shows that the row takes its page count
    // from the prompt.
    EXPECT_EQ(text(0, CSkinListCtrl::PageCount), "1");
    EXPECT_TRUE(services.messages.last().startsWith("prompt:locked.pdf:"));

    bar()->OnConvert();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // The password entered when the file was added reaches the exporter; no second prompt is
    // needed for the conversion.
    EXPECT_EQ(made_.back().password, "open");
    EXPECT_EQ(text(0, CSkinListCtrl::Status), "Success");
}

TEST_F(Queue, ThePromptRefusesAWrongPasswordAndCountsThePagesWithTheRightOne)
{
    const std::string plain = scratch.file("plain.pdf");
    ASSERT_TRUE(qvtest::makeCairoPdf(plain, 2));
    const std::string locked = scratch.file("locked.pdf");
    ASSERT_EQ(qvtest::encryptPdf(plain, locked, "open", "sesame"), 0);

    // The real dialog on a really encrypted file, in contrast to the fake prompt of the other
    // tests.
    Dlg_Input prompt(window.get());
    prompt.pdfPath = QString::fromStdString(locked);
    prompt.firstLine = "locked.pdf";
    prompt.secondLine = "1 KB";
    prompt.open();
    ASSERT_TRUE(waitUntil([&] { return prompt.expanded(); }, 3000));
    EXPECT_EQ(prompt.height(), prompt.targetHeight());
    prompt.edit()->setText("   ");
    // The button follows the text with a delay, as the wait for the next entry shows too. The
    // pause gives it time to become enabled wrongly.
    waitUntil([] { return false; }, 250);
    EXPECT_FALSE(prompt.finishButton()->isEnabled()); // blanks only

    prompt.edit()->setText("wrong");
    ASSERT_TRUE(waitUntil([&] { return prompt.finishButton()->isEnabled(); }, 2000));
    prompt.finishButton()->click();
    EXPECT_EQ(services.messages.last(), "Incorrect password.\nPlease enter the correct password.");
    // A wrong password leaves the dialog open for another try; only a file that can't be opened at
    // all closes it.
    EXPECT_TRUE(prompt.isVisible());

    prompt.edit()->setText("open");
    prompt.finishButton()->click();
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.m_strPassword, "open");
    // Counted in the file after it was opened with the password; the test file was made with two
    // pages.
    EXPECT_EQ(prompt.m_strPageCount, "2");

    // A damaged file can't be opened whatever the password.
    Dlg_Input damaged(window.get());
    damaged.pdfPath = QString::fromStdString(scratch.write("damaged.pdf", "%PDF-1.4\nnot a document\n"));
    damaged.open();
    damaged.edit()->setText("open");
    // Called directly, without waiting for the button to be enabled.
    damaged.OnFinish();
    EXPECT_EQ(damaged.result(), QDialog::Rejected);
    EXPECT_EQ(services.messages.last(), "This file cannot be opened.\nPlease rename it in English and try again!");
}

TEST_F(Queue, PageRangeFieldUpdatesTheRowAndRefusesARangeThatDoesNotFit)
{
    window->OnDropFiles({pdfNamed("range.pdf", 4)});
    CDlg_Option* panel = window->optionPanel();
    window->show();
    EXPECT_TRUE(panel->allPagesBox()->isChecked());
    panel->rangeEdit()->setFocus();
    panel->OnSetfocusPageRange();
    EXPECT_TRUE(panel->customBox()->isChecked());
    EXPECT_FALSE(panel->allPagesBox()->isChecked());
    // For a document of 4 pages: blanks around the text are trimmed, "2-5" runs past the end,
    // "4-2" is backwards and "1,,2" has an empty part.
    struct Case {
        const char* typed;
        bool fits;
    } cases[] = {{" 1,3-4 ", true}, {"2-5", false}, {"4-2", false}, {"1,,2", false}, {"4", true}};
    for (const Case& c : cases) {
        services.messages.clear();
        panel->OnSetfocusPageRange();
        panel->rangeEdit()->setText(c.typed);
        panel->OnChangePageRange();
        // While typing, the row takes the text as it stands, valid or not, since "2-" on the way
        // to "2-4" must not be refused.
        EXPECT_EQ(text(0, CSkinListCtrl::PageRange), QString(c.typed).trimmed());
        // Leaving the field is where the range is checked. A refused one gives a message and puts
        // the row back to "All Pages".
        panel->OnKillfocusPageRange();
        EXPECT_EQ(services.messages.isEmpty(), c.fits) << c.typed;
        EXPECT_EQ(text(0, CSkinListCtrl::PageRange), c.fits ? QString(c.typed).trimmed() : "All Pages") << c.typed;
    }
    panel->OnCheckAllPages();
    EXPECT_EQ(text(0, CSkinListCtrl::PageRange), "All Pages");
    EXPECT_FALSE(panel->customBox()->isChecked());
}

// A range refused when the field is left: the row converts all its pages,
// and the panel shows that choice, whether the focus went to another field
// or to another window and came back to the range field with the window.
TEST_F(Queue, ARefusedRangeLeavesAllPagesChosen)
{
    window->OnDropFiles({pdfNamed("range.pdf", 4)});
    window->show();
    CDlg_Option* panel = window->optionPanel();
    QLineEdit* field = panel->rangeEdit();
    QWidget elsewhere;
    // Shows and activates a window and waits until it really is active, because activation arrives
    // as an event and focus follows it.
    const auto activate = [](QWidget* shown) {
        shown->show();
        shown->activateWindow();
        return waitUntil([&] { return shown->isActiveWindow(); }, 2000);
    };
    struct Case {
        const char* leaving;
        std::function<void()> leave;
        QWidget* focusAfter;
    } cases[] = {
        {"Tab", [&] { panel->outputEdit()->setFocus(Qt::TabFocusReason); }, panel->outputEdit()},
        {"another window", [&] { activate(&elsewhere); activate(window.get()); }, field},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(activate(window.get()));
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }, 2000));
        EXPECT_TRUE(panel->customBox()->isChecked()) << c.leaving;
        field->selectAll();
        // Sent as key presses and not by setText, so the field reports them as typing. The key
        // code is 0, as the text alone is what gets inserted.
        for (const char* key : {"2", "-", "5"}) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
            QCoreApplication::sendEvent(field, &press);
        }
        EXPECT_EQ(text(0, CSkinListCtrl::PageRange), "2-5") << c.leaving;
        services.messages.clear();
        c.leave();
        waitUntil([&] { return c.focusAfter->hasFocus(); }, 2000);
        // Exactly one message: in the second case the focus goes and comes back, and the refusal
        // must not be reported twice.
        ASSERT_EQ(services.messages.size(), 1) << c.leaving;
        EXPECT_TRUE(services.messages[0].contains("The page range is not valid.")) << c.leaving;
        EXPECT_EQ(text(0, CSkinListCtrl::PageRange), "All Pages") << c.leaving;
        EXPECT_EQ(field->text(), "All Pages") << c.leaving;
        EXPECT_TRUE(panel->allPagesBox()->isChecked()) << c.leaving;
        EXPECT_FALSE(panel->customBox()->isChecked()) << c.leaving;
        // Typing a range again chooses Custom, focus or not.
        field->selectAll();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("3"));
        // Delivered to the field directly, so it works in the first case too, where the focus is
        // in the output field.
        QCoreApplication::sendEvent(field, &press);
        EXPECT_EQ(text(0, CSkinListCtrl::PageRange), "3") << c.leaving;
        EXPECT_TRUE(panel->customBox()->isChecked()) << c.leaving;
    }
}

TEST_F(Queue, TitleBarPacksItsButtonsAndItsMenuSaysWhatIsMissing)
{
    window->show();
    CDlg_Caption* caption = window->caption();
    caption->resize(600, 38);
    // QRect::right() is x + width - 1. In a bar 600 wide the last pixel is 599, so 598 leaves one
    // pixel free at the edge.
    EXPECT_EQ(caption->closeButton()->geometry().right(), 598);
    // right() + 1 is the first pixel after a button; being equal to the next one's x means they
    // touch without a gap or an overlap.
    EXPECT_EQ(caption->minimizeButton()->geometry().right() + 1, caption->closeButton()->x());
    EXPECT_EQ(caption->menuButton()->geometry().right() + 1, caption->minimizeButton()->x());
    EXPECT_EQ(caption->menuButton()->width(), caption->closeButton()->width());

    CSkinMenu* menu = caption->buildMenu();
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            items << action->text() + (action->isEnabled() ? "" : " (off)");
    }
    menu->deleteLater();
    EXPECT_EQ(items, QStringList({"Preferences", "User Manual", "Technical Support...", "Check for Updates...",
                                  "Visit the Product Page...", "Follow us...", "About this App", "Quit this App"}));
    // The manual is the README's user sections, installed with their
    // pictures; without it the menu says it is missing.
    caption->OnCommand(CDlg_Caption::kUserManual);
    // An ASSERT, because last() on an empty list is not allowed.
    ASSERT_FALSE(services.opened.isEmpty());
    EXPECT_EQ(services.opened.last(), CDlg_Caption::manualPath());
    QFile manual(CDlg_Caption::manualPath());
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(manual.readAll());
    for (const char* heading : {"<h2>The desktop program</h2>", "<h2>The headless runner</h2>"})
        EXPECT_TRUE(page.contains(QLatin1String(heading))) << heading;
    EXPECT_FALSE(page.contains(QLatin1String("Quick start")));
    EXPECT_TRUE(QFileInfo(QFileInfo(manual).dir().filePath("docs/converting.png")).isFile());
    // Points the program at a folder without a manual. The resources are one object shared by the
    // whole program, so the folder is set back right after the command.
    CSkinResources::Instance().setProgramFolder(QString::fromStdString(scratch.path()));
    caption->OnCommand(CDlg_Caption::kUserManual);
    CSkinResources::Instance().setProgramFolder(QString());
    EXPECT_TRUE(services.messages.last().startsWith("The user manual is not installed"));
    caption->OnCommand(CDlg_Caption::kTechnicalSupport);
    caption->OnCommand(CDlg_Caption::kProductPage);
    ASSERT_EQ(services.urls.size(), 2);
    EXPECT_TRUE(services.urls[0].startsWith("mailto:"));
    EXPECT_TRUE(services.urls[1].startsWith("https://"));
    EXPECT_EQ(Dlg_About().versionText(), "Version: 10.3.6.0");

    caption->OnCommand(CDlg_Caption::kQuit);
    EXPECT_FALSE(window->isVisible());
}

TEST(SelfUpdate, VersionRecordsAndWhereTheUpdaterIsFound)
{
    // Two 32-bit numbers hold four 16-bit parts, highest first: (10 << 16) | 3 gives "10.3" and (6
    // << 16) | 0 gives "6.0". The second pair is left out when it is 0, and both at 0 give no
    // text, but {0, 1} prints all four parts.
    struct Case {
        uint32_t most, least;
        const char* text;
    } cases[] = {
        {(10u << 16) | 3, (6u << 16) | 0, "10.3.6.0"},
        {(2u << 16) | 1, 0, "2.1"},
        {0, 0, ""},
        {0, 1, "0.0.0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv_formatFileVersion(c.most, c.least), QLatin1String(c.text)) << c.text;
    // The program file carries the project's version; other files none.
    const QString program = qv_programFilePath();
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    EXPECT_EQ(qv_fileVersionString(program), "10.3.6.0");
    qvtest::ScratchFolder scratch;
    const QString text = QString::fromStdString(scratch.file("notes.txt"));
    QFile(text).open(QIODevice::WriteOnly);
    // A program without a version record, an empty text file and a missing file: each gives an
    // empty text instead of an error.
    for (const QString& path : {QStringLiteral("/bin/sh"), text, QString::fromStdString(scratch.file("missing"))})
        EXPECT_EQ(qv_fileVersionString(path), QString()) << path.toStdString();

    // Beside the program first, then the PATH; a file that can't run is no
    // updater.
    const QString beside = QString::fromStdString(scratch.file("beside"));
    const QString onPath = QString::fromStdString(scratch.file("path"));
    QDir().mkpath(beside);
    QDir().mkpath(onPath);
    // Opening for writing empties an existing file, so a second call in the same folder replaces
    // the first file and its permissions.
    const auto place = [](const QString& folder, bool executable) {
        QFile file(QDir(folder).filePath(QLatin1String(kQVUpdaterName)));
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
        return QFileInfo(file).absoluteFilePath();
    };
    // PATH belongs to the whole process, so it is put back at the end for the tests that follow.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", onPath.toUtf8());
    EXPECT_EQ(qv_findUpdater(beside), QString());
    const QString fromPath = place(onPath, true);
    EXPECT_EQ(qv_findUpdater(beside), fromPath);
    place(beside, false);
    // The file beside the program has the right name but may not be executed, so the search goes
    // on to the PATH. Once it is executable, below, it comes first.
    EXPECT_EQ(qv_findUpdater(beside), fromPath);
    const QString besideProgram = place(beside, true);
    EXPECT_EQ(qv_findUpdater(beside), besideProgram);
    qputenv("PATH", oldPath);
}

// Check for Updates chosen in the title bar's menu starts the updater found
// on the PATH (a script that writes down its arguments) with the program's
// version and path, one argument each; without an updater, or with one that
// can't run, the user is told.
TEST_F(Queue, CheckForUpdatesStartsTheUpdaterWithTheProgramsVersion)
{
    window->show();
    const auto chooseCheckForUpdates = [&] {
        // Queued before OnMenu is called, because OnMenu returns only when the menu has closed;
        // the choice is made from the event loop that runs meanwhile.
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                // The entry is found by its command number and not by its text, then chosen with
                // Return, as a user would do with the keyboard.
                if (action->data().toInt() == CDlg_Caption::kCheckForUpdates)
                    menu->setActiveAction(action);
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &press);
            // If the key did not close the menu it is closed here, or OnMenu would not return and
            // the test would hang.
            if (menu->isVisible())
                menu->close();
        });
        window->caption()->OnMenu();
    };
    const QString folder = QString::fromStdString(scratch.file("updater"));
    const QString record = QDir(folder).filePath("arguments.txt");
    QDir().mkpath(folder);
    const QByteArray oldPath = qgetenv("PATH");
    // The system folders stay on the PATH, as the script below calls mv and dirname.
    qputenv("PATH", (folder + ":/usr/bin:/bin").toUtf8());

    chooseCheckForUpdates();
    ASSERT_EQ(services.messages.size(), 1);
    EXPECT_TRUE(services.messages[0].contains("needs the updater program \"SelfUpdate\"")) << services.messages[0].toStdString();

    QFile updater(QDir(folder).filePath("SelfUpdate"));
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    // The script writes to a second file and renames it when done. The test waits for the final
    // name to appear, so it can't read a list that is half written.
    updater.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
                  "mv \"$0.part\" \"$(dirname \"$0\")/arguments.txt\"\n");
    updater.close();
    updater.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    chooseCheckForUpdates();
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(record); }));
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList arguments = QString::fromUtf8(written.readAll()).split('\n', Qt::SkipEmptyParts);
    // One line per argument: a path with a blank in it stays one entry, which would not hold if
    // the arguments were joined and split by a shell.
    EXPECT_EQ(arguments, QStringList({"10.3.6.0", qv_programFilePath(), QLatin1String(kQVUpdateAddress),
                                      "SelfUpdate.xml", "Paperlane", "1"}));
    // Still the one message from the try without an updater; a successful start says nothing.
    EXPECT_EQ(services.messages.size(), 1);

    // An updater whose interpreter is missing does not start.
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    updater.write("#!/nonexistent/interpreter\n");
    updater.close();
    chooseCheckForUpdates();
    ASSERT_EQ(services.messages.size(), 2);
    EXPECT_TRUE(services.messages[1].contains("could not be started")) << services.messages[1].toStdString();
    qputenv("PATH", oldPath);
}

TEST_F(Queue, EmptyViewPlacesItsPictureTextAndButtonByTheScale)
{
    // The picture is centred: (500 - 100) / 2 = 200. At scale 1.5 sizes grow in proportion and
    // halves are cut off, as 95 * 1.5 = 142.5 becomes 142. The button's 389 is one less than 260 *
    // 1.5.
    struct Case {
        double scale;
        QSize size;
        QRect picture, drop, orLabel, button;
    } cases[] = {
        {1.0, {500, 400}, {200, 95, 100, 100}, {145, 205, 250, 20}, {145, 230, 250, 20}, {260, 230, 96, 22}},
        {1.5, {750, 600}, {300, 142, 150, 150}, {217, 307, 375, 30}, {217, 344, 375, 30}, {389, 344, 144, 33}},
    };
    // The scales are globals that other widgets read, so they are restored after the loop.
    const double oldX = g_scaleX, oldY = g_scaleY;
    for (const Case& c : cases) {
        g_scaleX = g_scaleY = c.scale;
        CDlg_NoItemUI view;
        view.resize(c.size);
        // Called by hand, since Qt holds back the resize event of a widget that has not been
        // shown.
        view.Relayout();
        EXPECT_EQ(view.pictureRect(), c.picture) << c.scale;
        EXPECT_EQ(view.dropLabel()->geometry(), c.drop) << c.scale;
        EXPECT_EQ(view.orLabel()->geometry(), c.orLabel) << c.scale;
        EXPECT_EQ(view.addButton()->geometry(), c.button) << c.scale;
    }
    g_scaleX = oldX;
    g_scaleY = oldY;

    // The view stands in for the empty list, and its button adds files.
    EXPECT_TRUE(window->listEmpty());
    // The main window is not shown in this test, so isVisible() would be false in either case;
    // isHidden() tells whether the view itself was hidden.
    EXPECT_FALSE(window->emptyListView()->isHidden());
    int picked = 0;
    // Counts the calls and returns no file, so the list stays empty and just the link from the
    // button to the file picker is tested.
    struct Picking : Services {
        int* count;
        QStringList pickPdfFiles(QWidget*) override { ++*count; return {}; }
    } picking;
    picking.count = &picked;
    qv_setAppServices(&picking);
    window->emptyListView()->addButton()->click();
    // Put back before `picking` goes out of scope; the program keeps a pointer to its services,
    // and TearDown still needs valid ones.
    qv_setAppServices(&services);
    EXPECT_EQ(picked, 1);
}

} // namespace
