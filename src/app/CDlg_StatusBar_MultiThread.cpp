/*
 * Draws the bar with its buttons and runs the conversion queue behind it, one list row at a time.
 * StartAll marks rows "Ready!"; convertItem reserves an output name, builds options and exporter
 * and hands the row to the driver. The driver's callbacks post to the GUI thread, where
 * OnRowFinished settles the row and continueQueue starts the next one or ends the queue. m_state
 * is 1 while the queue runs, m_cancelRequested is 1 once a cancel was accepted. The running row's
 * source, index and output path are written before the driver starts and stay unchanged until its
 * thread has ended, because callbacks read them there.
 */
#include "app/CDlg_StatusBar_MultiThread.h"

#include "app/CDlg_Option.h"
#include "app/QVAppServices.h"
#include "app/QVOptionDialogs.h"
#include "convert/QVPDFExporter.h"
#include "convert/QVPDFOptions.h"
#include "export/QVExporterFactory.h"
#include "foundation/QVArray.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "settings/QVOptionTables.h"
#include "settings/QVSettingsOptions.h"
#include "app/CDlg_Main.h"
#include "ui/controls/CButtonST.h"
#include "ui/controls/CSkinListCtrl.h"
#include "ui/controls/CSkinResources.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qv {

namespace {

constexpr int kMaxBaseNameLength = 128;
constexpr int kSpinnerMs = 30;
const QColor kBarFill(237, 239, 238);
const QColor kBarEdge(216, 220, 224);
const char kProductPage[] = "https://paperlane.quillmoth.org/";

const char kCancelQuestion[] = "The document is being converted. Canceling the conversion will lose the conversion "
                               "progress. Do you want to cancel?\n";
const char kCancelAnswer[] = "Cancel Conversion";
const char kKeepAnswer[] = "Keep Converting";
const char kReportHeading[] = "Some files need your attention:\n\n";
const char kMissingFolder[] =
    "The output folder does not exist. Please reselect an output folder and try again!";

// Each button has its own folder of pictures: "Convert" with "normal.png" asks the skin for
// "Status/Convert/normal.png".
QString statusPicture(const QString& button, const char* state)
{
    return qv_skinImagePath(QStringLiteral("Status/") + button + QLatin1Char('/') + QLatin1String(state));
}

// The parent owns the button and deletes it. Without withDisable the path of the disabled picture
// is empty, which suits the link, a button this bar does not disable.
CButtonSTShading* makeButton(QWidget* parent, const QString& folder, bool withDisable)
{
    auto* button = new CButtonSTShading(parent);
    button->BuildShading(0, 0, 10, 0, 0);
    button->SetSkinImages(statusPicture(folder, "normal.png"), statusPicture(folder, "hover.png"),
                          statusPicture(folder, "down.png"),
                          withDisable ? statusPicture(folder, "disable.png") : QString());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Gives back a name that qv_outputPathFor took, for a row that ends without its output. Left in
// place, the empty file or folder would keep the name, and the next try would get a numbered one.
void removeReservedOutput(const QString& path)
{
    if (path.isEmpty())
        return;
    QVAutoreleaseScope pool;
    qv_removeReservedPath(QVString::stringWithCString(path.toUtf8().constData()));
}

// A row converted by this queue, with its output (some pages may have
// failed): it stays done until its format or range changes.
bool isDoneStatus(const QString& status)
{
    // "Failed" and "Canceled" do not count as done, so the next StartAll puts those rows back in
    // the queue. The prefix test covers texts with numbers in them, such as "Done: 2 of 10 pages
    // failed".
    return status == QLatin1String("Success") || status.startsWith(QLatin1String("Done:"));
}

} // namespace

// Builds the wanted name first and then reserves it, so the returned path can differ from the
// joined one by a number. A source "report.final.pdf" with format "docx" asks for
// "report.final.docx", because only the last extension is dropped.
QString qv_outputPathFor(const QString& source, const QString& folder, const QString& format, bool zip,
                         bool asFolder, QString* why)
{
    QString name = QFileInfo(source).completeBaseName();
    // A name without an extension is used whole. It may still end in a dot: "notes." stays
    // "notes.", and the check below then adds no second dot, giving "notes.docx".
    if (QFileInfo(source).suffix().isEmpty())
        name = QFileInfo(source).fileName();
    // The cut comes before the dot and the format are added, so a long name can't lose its
    // extension.
    name = name.left(kMaxBaseNameLength);
    if (!name.endsWith(QLatin1Char('.')))
        name += QLatin1Char('.');
    name += format;
    // The reserved path is read through the pool's strings, so the pool has to last until the
    // result has been copied into a QString.
    QVAutoreleaseScope pool;
    const QByteArray joined = QDir(folder).filePath(name).toUtf8();
    QVString* path = QVString::stringWithCString(joined.constData());
    int error = 0;
    QVString* unique = zip ? qv_reserveUniqueZipPath(path, &error) : qv_reserveUniquePath(path, asFolder, &error);
    // The error number is filled in by the reserving call; its system text goes to the caller
    // together with the path that was wanted, not a numbered variant of it.
    if (!unique) {
        if (why)
            *why = QStringLiteral("The output %1 cannot be made: %2.")
                       .arg(QString::fromUtf8(joined), QString::fromLocal8Bit(std::strerror(error)));
        return QString();
    }
    return QString::fromUtf8(unique->bytes, unique->length);
}

CDlg_StatusBar_MultiThread::CDlg_StatusBar_MultiThread(CDlg_Main* main)
    : QWidget(main)
    , settingsPath(qv_settingsFilePath())
    , m_main(main)
{
    m_add = makeButton(this, QStringLiteral("AddFiles"), true);
    m_add->setToolTip(QStringLiteral("Add files"));
    m_remove = makeButton(this, QStringLiteral("Remove"), true);
    m_remove->setToolTip(QStringLiteral("Remove the selected file"));
    m_clear = makeButton(this, QStringLiteral("CleanAll"), true);
    m_clear->setToolTip(QStringLiteral("Clear the list"));
    m_convert = makeButton(this, QStringLiteral("Convert"), true);
    m_link = makeButton(this, QStringLiteral("SuperLink"), false);
    m_link->SetLinkAddress(QLatin1String(kProductPage));
    m_link->SetDefaultTooltip();
    connect(m_add, &QAbstractButton::clicked, this, &CDlg_StatusBar_MultiThread::OnAddFiles);
    connect(m_remove, &QAbstractButton::clicked, this, &CDlg_StatusBar_MultiThread::OnRemove);
    connect(m_clear, &QAbstractButton::clicked, this, &CDlg_StatusBar_MultiThread::OnClearAll);
    connect(m_convert, &QAbstractButton::clicked, this, &CDlg_StatusBar_MultiThread::OnConvert);

    // The default factory; setExporterFactory can replace it before a row starts. The result is a
    // raw pointer that convertItem puts into m_exporter, which then owns it.
    m_factory = [](const QString& format, QVPDFOptions* options, const QString& password) {
        return qv_newExporter(format.toUtf8().constData(), options, password.toUtf8().constData());
    };
    // This object is the driver's delegate, so the driver must not outlive it; the destructor
    // resets it explicitly.
    m_driver = std::make_unique<QVPaperlaneMultiThread>(this);
    // What the page workers tell the user comes here, on any thread; the
    // queue shows it when it ends. Details for the record go to the debug
    // log.
    m_previousSink = qv_setMessageSink([this](const QVMessage& message) {
        if (message.kind == QVMessageKind::Note) {
            qv_log("%s", message.text.c_str());
            return;
        }
        // The text is copied here, on the calling thread, so the posted call does not refer to the
        // message after the sink has returned.
        const QString text = QString::fromStdString(message.text);
        QMetaObject::invokeMethod(this, [this, text] { noteMessage(text); }, Qt::QueuedConnection);
    });

    m_spinner.setInterval(kSpinnerMs);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        // The timer stops itself on its next tick after the queue ended or a cancel was accepted;
        // converterDidStart starts it again for a later row.
        if (m_state.load() == 0 || m_cancelRequested.load() == 1) {
            m_spinner.stop();
            return;
        }
        // Six frames, 0 to 5, at 30 ms each make one turn in 180 ms. The tick goes on counting
        // from row to row.
        m_main->list()->setSpinnerFrame(++m_spinnerTick % 6);
        m_main->list()->viewport()->update();
    });
}

CDlg_StatusBar_MultiThread::~CDlg_StatusBar_MultiThread()
{
    // The old sink goes back first, so that messages sent from here on no longer reach a bar that
    // is being destroyed.
    qv_setMessageSink(m_previousSink);
    // The driver cancels and waits for its thread; what that thread posts
    // goes with this object.
    m_driver.reset();
    // The exporter and the page list were lent to the driver's thread as plain pointers, so they
    // are freed after the driver has waited for it.
    m_exporter.reset();
    qv_release(m_pages);
}

void CDlg_StatusBar_MultiThread::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBarFill);
    painter.setPen(kBarEdge);
    // A one pixel pen draws the right and bottom edges just outside the rectangle it is given;
    // without the adjustment they would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CDlg_StatusBar_MultiThread::resizeEvent(QResizeEvent*)
{
    // Positions are given for a scale of 1 and cut to whole pixels after scaling. The buttons are
    // centred by half their height around the middle; Convert alone is measured from the right
    // edge, so it follows the window's width.
    const auto sx = [](double length) { return static_cast<int>(length * g_scaleX); };
    const auto sy = [](double length) { return static_cast<int>(length * g_scaleY); };
    const int middle = height() / 2;
    m_add->setGeometry(sx(12), middle - sy(16), sx(110), sy(32));
    m_remove->setGeometry(sx(130), middle - sy(16), sx(32), sy(32));
    m_clear->setGeometry(sx(168), middle - sy(16), sx(32), sy(32));
    m_link->setGeometry(sx(220), middle - sy(10), sx(90), sy(20));
    m_convert->setGeometry(width() - sx(10) - sx(110), middle - sy(16), sx(110), sy(32));
}

// One button serves for both actions: OnConvert decides by m_state what a click means, and this
// keeps picture and tooltip in step with it. While cancelling is offered, the normal, hover and
// pressed states share one picture.
void CDlg_StatusBar_MultiThread::setConvertPictures(bool cancel)
{
    if (cancel) {
        const QString picture = statusPicture(QStringLiteral("Convert"), "cancel.png");
        m_convert->SetSkinImages(picture, picture, picture, statusPicture(QStringLiteral("Convert"), "cancel-disable.png"));
        m_convert->setToolTip(QStringLiteral("Cancel"));
    } else {
        const QString folder = QStringLiteral("Convert");
        m_convert->SetSkinImages(statusPicture(folder, "normal.png"), statusPicture(folder, "hover.png"),
                                 statusPicture(folder, "down.png"), statusPicture(folder, "disable.png"));
        m_convert->setToolTip(QStringLiteral("Convert"));
    }
    m_convert->update();
}

void CDlg_StatusBar_MultiThread::OnAddFiles()
{
    m_main->OnAddFiles();
}

void CDlg_StatusBar_MultiThread::OnRemove()
{
    // Without a selection nothing happens; with several selected rows the first in the selection
    // is deleted.
    const QModelIndexList selected = m_main->list()->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        m_main->DeleteRow(selected.first().row());
}

void CDlg_StatusBar_MultiThread::OnClearAll()
{
    CSkinListCtrl* list = m_main->list();
    // Removing a row moves the next one into its index, so the index advances only past a row that
    // is kept. With rows a, b, C, d and C converting, a and b go at index 0, C stays, and d goes
    // at index 1.
    for (int row = 0; row < list->rowCount();) {
        if (isRowInConversion(row))
            ++row;
        else
            list->removeRow(row);
    }
    list->viewport()->update();
    if (list->rowCount() > 0)
        m_main->ShowRowInPanel(list->rowCount() - 1);
    m_main->OnListEmpty();
}

void CDlg_StatusBar_MultiThread::OnConvert()
{
    // A click starts the queue when it is idle and otherwise asks whether to cancel. Once a cancel
    // was accepted, further clicks do nothing until the queue has ended.
    if (m_state.load() == 0) {
        m_cancelRequested.store(0);
        StartAll();
        return;
    }
    if (m_cancelRequested.load() == 1)
        return;
    qv_appServices()->beep();
    // Nothing goes on behind the question.
    setHeld(true);
    // The cancel has to be recorded before the hold is lifted: setHeld(false) may continue the
    // queue for a row that ended meanwhile, and continueQueue then sees the request and starts no
    // other row.
    if (qv_appServices()->askQuestion(m_main, QStringLiteral("Warning"), QLatin1String(kCancelQuestion),
                                      QLatin1String(kCancelAnswer), QLatin1String(kKeepAnswer)))
        CancelConversion();
    setHeld(false);
}

// While held, the driver is paused and OnRowFinished only notes where to go on. Lifting the hold
// resumes the driver and makes up for the step that was put off, if there was one.
void CDlg_StatusBar_MultiThread::setHeld(bool held)
{
    m_held = held;
    m_driver->setPaused(held);
    if (held || !m_rowEndedWhileHeld)
        return;
    // The flag is cleared first, because continueQueue can start another row, and that row's end
    // must not be taken for one already noted.
    m_rowEndedWhileHeld = false;
    continueQueue(m_heldNextRow, m_heldSuccess);
}

void CDlg_StatusBar_MultiThread::StartAll()
{
    CSkinListCtrl* list = m_main->list();
    // Rows done before stay done while others wait; when none waits, every
    // row converts again.
    bool anyWaiting = false;
    // Anything not done counts as waiting here. With "Success", "Failed" and "Ready!" the first
    // row is left alone and the other two are reset; with "Success" in every row, all are reset.
    for (int row = 0; row < list->rowCount(); ++row)
        anyWaiting = anyWaiting || !isDoneStatus(list->itemText(row, CSkinListCtrl::Status));
    for (int row = 0; row < list->rowCount(); ++row) {
        if (anyWaiting && isDoneStatus(list->itemText(row, CSkinListCtrl::Status)))
            continue;
        list->setItemText(row, CSkinListCtrl::Indicator, QStringLiteral("0%"));
        list->setItemText(row, CSkinListCtrl::Status, QStringLiteral("Ready!"));
        list->setItemText(row, CSkinListCtrl::FileDes, QString());
    }
    m_outputFolder = m_main->optionPanel()->outputDirectory();
    // Checked before the state changes, so a missing folder leaves the queue idle and the button
    // still reads Convert. The user picks a folder and has to press Convert again.
    if (m_outputFolder.trimmed().isEmpty() || !QFileInfo(m_outputFolder).isDir()) {
        qv_appServices()->showInformation(m_main, QStringLiteral("Warning"), QLatin1String(kMissingFolder));
        m_main->optionPanel()->OnBrowse();
        return;
    }
    setConvertPictures(true);
    // The state is set before the first row starts, so messages that come in from then on are
    // collected in m_report instead of being shown one by one.
    m_state.store(1);
    m_cancelRequested.store(0);
    m_report.clear();
    const int first = nextWaitingRow(0);
    // A true result means a row is running and its end will carry the queue on. With no waiting
    // row, or none that can start, the queue is closed here at once.
    if (first >= 0 && convertItem(first))
        return;
    endQueue(false);
}

int CDlg_StatusBar_MultiThread::nextWaitingRow(int row) const
{
    const CSkinListCtrl* list = m_main->list();
    // A negative start is taken as 0. The text must match what StartAll writes exactly: a row with
    // any other status is passed over.
    for (row = std::max(row, 0); row < list->rowCount(); ++row) {
        if (list->itemText(row, CSkinListCtrl::Status) == QLatin1String("Ready!"))
            return row;
    }
    return -1;
}

void CDlg_StatusBar_MultiThread::continueQueue(int row, bool beep)
{
    // Starts nothing after a cancel. The beep is handed on to endQueue, so it sounds at the end of
    // the queue and not between rows; its value is the success of the row that ended last.
    if (m_cancelRequested.load() == 0) {
        const int next = nextWaitingRow(row);
        if (next >= 0 && convertItem(next))
            return;
    }
    endQueue(beep);
}

// The single place where a queue ends, whether it ran through, was cancelled or could not start.
// The cancel flag is left as it is, because the report below depends on it; the next start clears
// it.
void CDlg_StatusBar_MultiThread::endQueue(bool beep)
{
    m_state.store(0);
    m_spinner.stop();
    setConvertPictures(false);
    // Nothing to convert on an empty list.
    m_convert->setEnabled(m_main->list()->rowCount() > 0);
    if (beep)
        qv_appServices()->beep();
    // The report is taken out before the box opens, so it is emptied even after a cancel, when it
    // is not shown, and can't turn up in the next queue's report.
    const QStringList report = std::exchange(m_report, {});
    if (!report.isEmpty() && m_cancelRequested.load() == 0)
        qv_appServices()->showInformation(m_main, QStringLiteral("Paperlane"),
                                          QLatin1String(kReportHeading) + report.join(QLatin1Char('\n')));
}

// During a queue, texts wait for endQueue. One that arrives after the queue has ended, for
// instance because it was still posted, gets its own box.
void CDlg_StatusBar_MultiThread::noteMessage(const QString& text)
{
    if (m_state.load() == 1) {
        m_report << text;
        return;
    }
    qv_appServices()->showInformation(m_main, QStringLiteral("Paperlane"), text);
}

// The exporter was made with a plain pointer to the options, so it goes before them. The page list
// is set to null because this runs again before the next row and the destructor releases it too.
void CDlg_StatusBar_MultiThread::releaseRow()
{
    m_exporter.reset();
    m_options.reset();
    qv_release(m_pages);
    m_pages = nullptr;
}

// Takes the row through its checks, then reserves the output, makes the exporter and starts the
// driver. True means that a row is running, though it may be a later one: a row without an output
// path or exporter is marked "Failed" and the call goes on to another. What was reserved or built
// for such a row is given back first.
bool CDlg_StatusBar_MultiThread::convertItem(int row)
{
    CSkinListCtrl* list = m_main->list();
    if (row < 0 || row >= list->rowCount())
        return false;
    const QString source = list->itemText(row, CSkinListCtrl::FileSrc);
    const QString pageCountText = list->itemText(row, CSkinListCtrl::PageCount);
    const QString range = list->itemText(row, CSkinListCtrl::PageRange);
    const QString format = list->itemText(row, CSkinListCtrl::Format);
    const QString password = list->itemText(row, CSkinListCtrl::PDFPassword);
    const int pageCount = pageCountText.toInt();

    std::vector<int32_t> pageList;
    // The range is checked against the page count in the list before anything is built or
    // reserved, so leaving here needs no cleanup. The row is shown in the panel along with the
    // error.
    if (qv_parsePageRange(range, &pageList, pageCount) != kQVPageRangeValid) {
        m_main->ShowRowInPanel(row);
        qv_appServices()->showError(m_main, QStringLiteral("Paperlane"), qv_invalidRangeMessage(source, pageCount));
        return false;
    }

    // The options and pages of the row before are kept until now; OnRowFinished frees only its
    // exporter.
    releaseRow();
    m_options = std::make_unique<QVPDFOptions>();
    QVSettingsValues values;
    qv_loadAllSettings(settingsPath, &values);
    qv_applySettingsToOptions(values, format, m_options.get());
    if (qv_profileString(QStringLiteral("enableOCRTextRecognition"), QStringLiteral("1")) == QLatin1String("1")) {
        QVOCRSettingsHolder ocr(settingsPath);
        ocr.LoadSettings();
        m_options->enableOCR = 1;
        // The options hold their OCR part through a plain pointer, so the old one is deleted
        // before it is replaced.
        delete m_options->ocrOptions;
        m_options->ocrOptions = ocr.MakeOCROptions();
    }
    // Only html can be packed, and this also decides whether the reserved name ends in ".zip".
    const bool zip = format == QLatin1String("html") && m_options->wordOptions->htmlPackage == 1;
    QString why;
    const QString outputPath =
        qv_outputPathFor(source, m_outputFolder, format, zip,
                         qv_exporterOutputIsFolder(format.toUtf8().constData(), m_options.get()), &why);
    if (outputPath.isEmpty()) {
        // No box opens here: the reason waits in the report, so one bad name does not interrupt
        // the queue.
        m_report << source + QLatin1String(": ") + why;
        list->setItemText(row, CSkinListCtrl::Indicator, QStringLiteral("0%"));
        list->setItemText(row, CSkinListCtrl::Status, QStringLiteral("Failed"));
        list->viewport()->update();
        releaseRow();
        return m_cancelRequested.load() == 0 && convertItem(row + 1);
    }

    // The exporter keeps to m_options of this row, which is why both are members and outlive this
    // call.
    m_exporter.reset(m_factory(format, m_options.get(), password));
    if (!m_exporter) {
        // The name was already taken on disk, so it is freed before the row is given up.
        removeReservedOutput(outputPath);
        const int index = qv_outputFormatIndex(format);
        qv_appServices()->showInformation(m_main, QStringLiteral("Paperlane"),
                                          QStringLiteral("%1 output is not available in this version yet.")
                                              .arg(QLatin1String(kQVOutputFormats[index].itemText)));
        list->setItemText(row, CSkinListCtrl::Indicator, QStringLiteral("0%"));
        list->setItemText(row, CSkinListCtrl::Status, QStringLiteral("Failed"));
        list->viewport()->update();
        releaseRow();
        // The rows after it still convert.
        const int next = nextWaitingRow(row + 1);
        return m_cancelRequested.load() == 0 && next >= 0 && convertItem(next);
    }

    QVAutoreleaseScope pool;
    m_pages = new QVArray();
    for (int32_t page : pageList)
        m_pages->addObject(page);
    // These are set before startConversion because the callbacks read them, and converterDidStart
    // needs m_source to find the row. They need no lock: the next row starts only after
    // OnRowFinished has waited for the thread.
    m_source = source;
    m_rowRunning = true;
    m_currentRow = row;
    m_outputPath = outputPath;
    m_driver->startConversion(m_exporter.get(), QVString::stringWithCString(source.toUtf8().constData()),
                              QVString::stringWithCString(password.toUtf8().constData()), m_pages,
                              QVString::stringWithCString(format.toUtf8().constData()),
                              QVString::stringWithCString(outputPath.toUtf8().constData()), m_options.get());
    return true;
}

// Rows are looked up by path because their index can change while a conversion runs. With the same
// path twice, the topmost row is returned; -1 means that it left the list.
int CDlg_StatusBar_MultiThread::FindRowBySource(const QString& path) const
{
    const CSkinListCtrl* list = m_main->list();
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->itemText(row, CSkinListCtrl::FileSrc).trimmed() == path)
            return row;
    }
    return -1;
}

bool CDlg_StatusBar_MultiThread::isRowInConversion(int row) const
{
    const CSkinListCtrl* list = m_main->list();
    if (row < 0 || row >= list->rowCount())
        return false;
    // The last page's report may read "Failed" while the output is still
    // being written.
    return qv_isConvertingStatus(list->itemText(row, CSkinListCtrl::Status))
           || (m_rowRunning && FindRowBySource(m_source) == row);
}

void CDlg_StatusBar_MultiThread::CancelConversion()
{
    // With no queue running there is nothing to cancel, and the flag stays untouched.
    if (m_state.load() != 1)
        return;
    m_driver->stopConversionIfNeed();
    // The exchange lets the first call alone go on to the row and the button. The queue does not
    // end here: the row's own end reaches OnRowFinished, which sees the flag and closes it.
    if (m_cancelRequested.exchange(1) == 1)
        return;
    // A row that ended while the question was open has nothing left to
    // cancel: the queue just stops after it.
    const int row = m_rowEndedWhileHeld ? -1 : FindRowBySource(m_source);
    if (row >= 0) {
        m_main->list()->setItemText(row, CSkinListCtrl::Indicator, QStringLiteral("10%"));
        m_main->list()->setItemText(row, CSkinListCtrl::Status, QStringLiteral("Canceling"));
        m_main->list()->viewport()->update();
    }
    m_convert->setEnabled(false);
    m_convert->update();
}

void CDlg_StatusBar_MultiThread::converterDidStart(QVPaperlaneMultiThread*, bool, const char*)
{
    // Rows start on the GUI thread, so this runs there.
    const int row = FindRowBySource(m_source);
    if (row < 0)
        return;
    m_main->list()->setItemText(row, CSkinListCtrl::Indicator, QStringLiteral("1%"));
    m_main->list()->setItemText(row, CSkinListCtrl::Status, QStringLiteral("Converting"));
    m_main->list()->viewport()->update();
    // The timer may still run from the row before.
    if (!m_spinner.isActive())
        m_spinner.start();
}

void CDlg_StatusBar_MultiThread::converterDidProgress(QVPaperlaneMultiThread*, int32_t pagesCompleted,
                                                      int32_t total, bool pageOk, const char* message)
{
    RowProgress progress;
    // The row is left open as -1 and the source path is sent instead, because this can run on a
    // worker thread, where the list must not be touched.
    progress.row = -1;
    progress.source = m_source;
    progress.pagesCompleted = pagesCompleted;
    // At least 1, even when the driver reports a total of 0.
    progress.pageTotal = std::max(total, 1);
    progress.pageOk = pageOk;
    progress.message = QString::fromUtf8(message ? message : "");
    m_main->postProgress(progress);
}

void CDlg_StatusBar_MultiThread::converterWillSave(QVPaperlaneMultiThread*)
{
    // Copied into the posted call, so it names the row being saved without reading m_source later.
    const QString source = m_source;
    QMetaObject::invokeMethod(
        this,
        [this, source] {
            const int row = FindRowBySource(source);
            if (row < 0)
                return;
            // The output is named once it is whole: until then its file is
            // an empty placeholder, and the row's buttons that open it stay
            // off.
            m_main->list()->setItemText(row, CSkinListCtrl::Indicator, QStringLiteral("99%"));
            m_main->list()->setItemText(row, CSkinListCtrl::Status, QStringLiteral("Saving"));
            m_main->list()->viewport()->update();
        },
        Qt::QueuedConnection);
}

void CDlg_StatusBar_MultiThread::converterDidFinish(QVPaperlaneMultiThread*, bool success, const char* message,
                                                    int32_t pagesConverted, int32_t pagesFailed)
{
    // Everything the posted call needs is copied now, the message text included, since its pointer
    // belongs to the caller.
    const QString source = m_source;
    const QString output = m_outputPath;
    const int row = m_currentRow;
    // Why the file or some of its pages failed goes into the queue's report.
    const QString cause = success ? QString() : QString::fromUtf8(message ? message : "");
    QMetaObject::invokeMethod(
        this,
        [this, source, output, success, pagesConverted, pagesFailed, row, cause] {
            // After a cancel, a failure is the expected result and is not reported.
            if (!cause.isEmpty() && m_cancelRequested.load() == 0)
                m_report << source + QLatin1String(": ") + cause;
            OnRowFinished(source, output, success, pagesConverted, pagesFailed, row);
        },
        Qt::QueuedConnection);
}

void CDlg_StatusBar_MultiThread::OnRowFinished(const QString& source, const QString& output, bool success,
                                               int32_t pagesConverted, int32_t pagesFailed, int startedRow)
{
    // The conversion thread may still be returning from its last call; the
    // exporter goes once it has ended.
    m_driver->waitForConversionThreads();
    m_exporter.reset();
    m_rowRunning = false;

    CSkinListCtrl* list = m_main->list();
    const int row = FindRowBySource(source);
    const bool cancelled = m_cancelRequested.load() == 1;
    // Some pages failed but the output was written with the others.
    // The empty file or folder that held the name of an output never written
    // goes.
    if (!success)
        removeReservedOutput(output);
    // The file is looked for after the removal above, so an empty placeholder can't pass for an
    // output. With 8 pages converted and 2 failed, an existing file gives "Done: 2 of 10 pages
    // failed"; a cancelled row is not counted as partial, whatever was written.
    const bool partial = !success && !cancelled && pagesConverted > 0 && pagesFailed > 0 && !output.isEmpty()
                         && QFileInfo::exists(output);
    if (row >= 0) {
        if (success || partial) {
            list->setItemText(row, CSkinListCtrl::Indicator, QStringLiteral("100%"));
            list->setItemText(row, CSkinListCtrl::Status,
                              success ? QStringLiteral("Success")
                                      : QStringLiteral("Done: %1 of %2 pages failed")
                                            .arg(pagesFailed)
                                            .arg(pagesConverted + pagesFailed));
            // The path is set only now that the output is whole.
            list->setItemText(row, CSkinListCtrl::FileDes, output);
            if (m_main->isOpenFileAfterConversion)
                m_main->OnOpenPath(output, false);
        } else {
            list->setItemText(row, CSkinListCtrl::Indicator, QStringLiteral("0%"));
            list->setItemText(row, CSkinListCtrl::Status,
                              cancelled ? QStringLiteral("Canceled") : QStringLiteral("Failed"));
        }
        list->viewport()->update();
    }
    // A finished row that left the list meanwhile: the rows after it moved up
    // into its place.
    const int next = row >= 0 ? row + 1 : std::max(startedRow, 0);
    // The row itself is settled by now; just the step to the next one waits for setHeld(false).
    if (m_held) {
        // The question about the conversion decides when it is answered.
        m_rowEndedWhileHeld = true;
        m_heldNextRow = next;
        m_heldSuccess = success;
        return;
    }
    continueQueue(next, success);
}

} // namespace qv
