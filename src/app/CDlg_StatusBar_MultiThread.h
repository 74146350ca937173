// The conversion bar along the bottom of the main window and the conversion
// queue behind it: Add, Remove, Clear and Convert (Cancel while converting),
// and the driver's delegate that converts the list's rows one after another
// with the options panel's choices, the preferences and the format's options.
//
// Threads: rows are started on the GUI thread only. The driver's callbacks
// from its conversion thread and page workers post what they report to the
// GUI thread, which finds the row by its source path (a row that is gone
// gets nothing), frees the exporter once the conversion thread has ended and
// starts the next row.
#pragma once

#include "app/CDlg_Main.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "platform/QVMessageSink.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

namespace qv {

class CButtonSTShading;
class QVArray;
class QVPDFExporter;
class QVPDFOptions;

// The output name of a source in folder for format: the source's name
// without its extension (at most 128 characters), "." and the format,
// numbered " (2)", " (3)"... when taken; with zip, ".zip" is appended the
// same way. The name is taken at once (an empty file, or an empty folder
// with asFolder), so a runner converting into the same folder never writes
// the same output. Empty, with the system's reason in *why (when given),
// when no name can be made.
QString qv_outputPathFor(const QString& source, const QString& folder, const QString& format, bool zip,
                         bool asFolder = false, QString* why = nullptr);

class CDlg_StatusBar_MultiThread : public QWidget,
                                   public QVConversionQueue,
                                   public QVPaperlaneMultiThreadDelegate {
    Q_OBJECT

public:
    // Makes an exporter for a row: format, the row's options (kept alive
    // until the row ends) and the document's password; null when the format
    // has none.
    using ExporterFactory = std::function<QVPDFExporter*(const QString& format, QVPDFOptions* options,
                                                         const QString& password)>;

    explicit CDlg_StatusBar_MultiThread(CDlg_Main* main);
    ~CDlg_StatusBar_MultiThread() override;

    // QVConversionQueue.
    int state() const override { return m_state.load(); }
    void CancelConversion() override;
    void setHeld(bool held) override;

    void setExporterFactory(ExporterFactory factory) { m_factory = std::move(factory); }
    // The settings file the rows' options are read from.
    QString settingsPath;

    void OnAddFiles();
    void OnRemove();
    void OnClearAll();
    void OnConvert();
    // Converts the rows that wait, in list order; when every row is done
    // already, all of them again.
    void StartAll();
    // Builds and starts the conversion of one row; false when it can't start.
    bool convertItem(int row);
    int FindRowBySource(const QString& path) const;
    // The row's conversion is under way, by its status or because it is the
    // row this queue converts now: it stays in the list until it ends.
    bool isRowInConversion(int row) const;
    // The first row from row on that waits for this queue; -1 when none.
    int nextWaitingRow(int row) const;

    bool cancelRequested() const { return m_cancelRequested.load() != 0; }
    CButtonSTShading* convertButton() const { return m_convert; }
    CButtonSTShading* addButton() const { return m_add; }
    CButtonSTShading* removeButton() const { return m_remove; }
    CButtonSTShading* clearButton() const { return m_clear; }
    QVPaperlaneMultiThread* driver() const { return m_driver.get(); }
    // The options of the row converting now (or last); null before any.
    const QVPDFOptions* currentOptions() const { return m_options.get(); }

    // Driver callbacks.
    void converterDidStart(QVPaperlaneMultiThread* driver, bool started, const char* message) override;
    void converterDidFinish(QVPaperlaneMultiThread* driver, bool success, const char* message,
                            int32_t pagesConverted, int32_t pagesFailed) override;
    void converterDidProgress(QVPaperlaneMultiThread* driver, int32_t pagesCompleted, int32_t total, bool pageOk,
                              const char* message) override;
    void converterWillSave(QVPaperlaneMultiThread* driver) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnRowFinished(const QString& source, const QString& output, bool success, int32_t pagesConverted,
                       int32_t pagesFailed, int row);
    void setConvertPictures(bool cancel);
    // After a row: the next waiting row from row on starts, unless the queue
    // was cancelled or none can; then the queue ends.
    void continueQueue(int row, bool beep);
    void endQueue(bool beep);
    // On the GUI thread: a message of a conversion for the report.
    void noteMessage(const QString& text);
    void releaseRow();

    CDlg_Main* m_main;
    CButtonSTShading* m_add;
    CButtonSTShading* m_remove;
    CButtonSTShading* m_clear;
    CButtonSTShading* m_convert;
    CButtonSTShading* m_link;
    QString m_outputFolder;
    std::atomic<int> m_state{0};
    std::atomic<int> m_cancelRequested{0};
    // A question about the conversion is open; a row that ended meanwhile
    // left the queue to go on from m_heldNextRow when it closes.
    bool m_held = false;
    bool m_rowEndedWhileHeld = false;
    int m_heldNextRow = 0;
    bool m_heldSuccess = false;
    // The row converting now: its source path (the driver's callbacks find
    // the row by it), its index when it started and its output path.
    QString m_source;
    bool m_rowRunning = false;
    int m_currentRow = -1;
    QString m_outputPath;
    QVArray* m_pages = nullptr;
    std::unique_ptr<QVPDFOptions> m_options;
    std::unique_ptr<QVPDFExporter> m_exporter;
    std::unique_ptr<QVPaperlaneMultiThread> m_driver;
    ExporterFactory m_factory;
    QTimer m_spinner;
    int m_spinnerTick = 0;
    // What the conversions of this queue told the user (warnings of pages,
    // the causes of files that failed), shown together when it ends.
    QStringList m_report;
    // The message sink that was installed before this bar's.
    QVMessageSink m_previousSink;
};

} // namespace qv
