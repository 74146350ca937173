// The desktop program end to end, offscreen: three PDFs of the shared corpus
// added to the real main window and converted by its conversion bar with the
// real exporters to Word, Excel, PowerPoint and HTML in turn; each output is
// opened by a reader (python-docx, openpyxl, the package's parts for
// PowerPoint, the site's index page). Skipped without the corpus (PAPERLANE_CORPUS overrides where
// it is looked for). A damaged PDF is listed and converted from a repaired
// copy.
#include "app/CDlg_Main.h"
#include "app/CDlg_Option.h"
#include "app/CDlg_StatusBar_MultiThread.h"
#include "app/QVAppServices.h"
#include "convert/CairoPdf.h"
#include "settings/QVOptionTables.h"
#include "support/TestSupport.h"
#include "ui/SkinTestSupport.h"
#include "ui/controls/CSkinComboBox.h"
#include "ui/controls/CSkinListCtrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct QuietServices : QVAppServices {
    QStringList messages;
    bool askQuestion(QWidget*, const QString&, const QString& text, const QString&, const QString&) override
    {
        messages << text;
        return false;
    }
    void showWarning(QWidget*, const QString&, const QString& text) override { messages << text; }
    void showError(QWidget*, const QString&, const QString& text) override { messages << text; }
    void showInformation(QWidget*, const QString&, const QString& text) override { messages << text; }
    // No dialog may open: offscreen, nobody would answer it.
    QString pickFolder(QWidget*, const QString& title) override { messages << title; return {}; }
    QStringList pickPdfFiles(QWidget*) override { return {}; }
    bool askPassword(QWidget*, const QString& path, const QString&, const QString&, QString*, QString*) override
    {
        messages << path;
        return false;
    }
    void openUrl(const QString&) override {}
    void openPath(const QString&, bool) override {}
    void beep() override {}
};

std::string corpusFolder()
{
    const QByteArray overridden = qgetenv("PAPERLANE_CORPUS");
    return overridden.isEmpty() ? std::string(PAPERLANE_CORPUS_DIR) : overridden.toStdString();
}

const char kCheckPackages[] = R"(
import sys, zipfile
import docx, openpyxl
from xml.dom import minidom
kind, path = sys.argv[1], sys.argv[2]
if kind == 'html':
    import os
    assert os.path.isfile(os.path.join(path, 'index.html')), os.listdir(path)
elif kind == 'docx':
    docx.Document(path)
elif kind == 'xlsx':
    assert openpyxl.load_workbook(path).sheetnames
else:
    with zipfile.ZipFile(path) as package:
        names = package.namelist()
        assert '[Content_Types].xml' in names and 'ppt/presentation.xml' in names, names
        slides = [n for n in names if n.startswith('ppt/slides/slide') and n.endswith('.xml')]
        assert slides, names
        for name in slides + ['ppt/presentation.xml']:
            minidom.parseString(package.read(name))
print('ok')
)";

// The real main window's services answer nothing and keep the messages;
// settings and outputs go to a scratch folder.
class DesktopEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        skintest::application();
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(scratch.file("data")));
        qv_setAppServices(&services);
        output = QString::fromStdString(scratch.file("out"));
        QDir().mkpath(output);
        qv_writeProfileString("outputDir", output);
    }
    void TearDown() override { qv_setAppServices(nullptr); }

    qvtest::ScratchFolder scratch;
    QuietServices services;
    QString output;
};

// Runs the conversion bar on every row; true once it started and is idle
// again.
bool convertAll(CDlg_Main& window)
{
    window.conversionBar()->OnConvert();
    if (window.conversionBar()->state() != 1)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (window.conversionBar()->state() != 0 && timer.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window.conversionBar()->state() == 0;
}

TEST_F(DesktopEndToEnd, ThreeCorpusFilesToWordExcelPowerPointAndHtml)
{
    const std::filesystem::path corpus = corpusFolder();
    const std::filesystem::path samples = corpus / "sample-files";
    if (!std::filesystem::exists(samples))
        GTEST_SKIP() << "no corpus at " << corpus;

    const QStringList sources = {
        QString::fromStdString((samples / "001-trivial/minimal-document.pdf").string()),
        QString::fromStdString((samples / "002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf").string()),
        QString::fromStdString((samples / "004-pdflatex-4-pages/pdflatex-4-pages.pdf").string()),
    };
    {
        CDlg_Main window;
        window.isOpenFileAfterConversion = 0;
        window.show();
        window.OnDropFiles(sources);
        ASSERT_EQ(window.list()->rowCount(), 3) << services.messages.join("\n").toStdString();
        const std::string script = scratch.write("check.py", kCheckPackages);
        for (const char* format : {"docx", "xlsx", "pptx", "html"}) {
            window.optionPanel()->formatCombo()->setCurrentIndex(qv_outputFormatIndex(QLatin1String(format)));
            ASSERT_TRUE(convertAll(window)) << format;
            for (int row = 0; row < 3; ++row) {
                const QString expected =
                    QDir(output).filePath(QFileInfo(sources[row]).completeBaseName() + "." + format);
                EXPECT_EQ(window.list()->itemText(row, CSkinListCtrl::Status).toStdString(), "Success")
                    << format << " " << row;
                EXPECT_EQ(window.list()->itemText(row, CSkinListCtrl::FileDes).toStdString(), expected.toStdString());
                int status = -1;
                const std::string said = qvtest::runAndRead("/usr/bin/python3 " + qvtest::quoted(script) + " " + format
                                                                + " " + qvtest::quoted(expected.toStdString()) + " 2>&1",
                                                            &status);
                EXPECT_EQ(status, 0) << expected.toStdString() << ": " << said;
            }
        }
    }
    EXPECT_TRUE(services.messages.isEmpty()) << services.messages.join("\n").toStdString();
}

// A cairo PDF cut after its last object (no cross-reference table, no
// trailer) defeats the parser; it is listed with its page count and
// converted, as the runner does, from the one copy MuPDF repaired. A file
// that is no PDF at all is still refused, and one that is no PDF even by its
// first bytes (a picture) is called so.
TEST_F(DesktopEndToEnd, ADamagedFileIsListedAndConvertedFromARepairedCopy)
{

    const std::string whole = scratch.file("whole.pdf");
    ASSERT_TRUE(qvtest::makeCairoPdf(whole, 2));
    std::string bytes = qvtest::readFile(whole);
    bytes.resize(bytes.rfind("endobj") + 7);
    const std::string damaged = scratch.write("damaged.pdf", bytes);
    const std::string junk = scratch.write("junk.pdf", "%PDF-1.4\nnot really a PDF\n");
    const std::string picture = scratch.file("picture.pdf");
    ASSERT_EQ(qvtest::runCommand("pdftoppm -r 10 -singlefile -png " + qvtest::quoted(whole) + " " +
                                 qvtest::quoted(scratch.file("picture")) + " && mv " +
                                 qvtest::quoted(scratch.file("picture.png")) + " " + qvtest::quoted(picture)),
              0);
    {
        CDlg_Main window;
        window.isOpenFileAfterConversion = 0;
        window.show();
        window.OnDropFiles({QString::fromStdString(damaged), QString::fromStdString(junk)});
        ASSERT_EQ(window.list()->rowCount(), 1) << services.messages.join("\n").toStdString();
        ASSERT_EQ(services.messages.size(), 1);
        EXPECT_TRUE(services.messages[0].startsWith(QString::fromStdString(junk)));
        EXPECT_TRUE(services.messages[0].contains(QLatin1String("the file has been damaged")));
        // With the parser's cause.
        EXPECT_TRUE(services.messages[0].contains(QLatin1String("parser error 3")))
            << services.messages[0].toStdString();
        window.OnDropFiles({QString::fromStdString(picture)});
        ASSERT_EQ(window.list()->rowCount(), 1);
        ASSERT_EQ(services.messages.size(), 2);
        EXPECT_TRUE(services.messages[1].contains(
            QLatin1String("The file is not a PDF document (it looks like a PNG image)")))
            << services.messages[1].toStdString();
        services.messages.removeLast();
        EXPECT_EQ(window.list()->itemText(0, CSkinListCtrl::PageCount).toStdString(), "2");

        window.optionPanel()->formatCombo()->setCurrentIndex(qv_outputFormatIndex(QLatin1String("txt")));
        ASSERT_TRUE(convertAll(window));
        EXPECT_EQ(window.list()->itemText(0, CSkinListCtrl::Status).toStdString(), "Success");
        const QString expected = QDir(output).filePath(QStringLiteral("damaged.txt"));
        EXPECT_EQ(window.list()->itemText(0, CSkinListCtrl::FileDes), expected);
        const std::string text = qvtest::readFile(expected.toStdString());
        EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
        EXPECT_NE(text.find("Page 2"), std::string::npos) << text;
        // The note of the repair reaches the user when the queue ends.
        ASSERT_EQ(services.messages.size(), 2) << services.messages.join("\n").toStdString();
        EXPECT_TRUE(services.messages[1].startsWith(QLatin1String("Some files need your attention:")));
        EXPECT_TRUE(services.messages[1].contains(QString::fromStdString(damaged) +
                                                  QLatin1String(": The PDF file is damaged: it was converted "
                                                                "from a repaired copy.")))
            << services.messages[1].toStdString();
    }
}

} // namespace
