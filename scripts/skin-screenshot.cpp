// Shows the skinned controls with the real picture set under an X server and
// saves a screenshot: scripts/skin-screenshot.sh.
#include "ui/controls/CSkinComboBox.h"
#include "ui/controls/CSkinListCtrl.h"
#include "ui/controls/CSkinMenu.h"
#include "ui/controls/CSkinResources.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace qv;

// Builds a frameless window with a filled list and a combo box, prepares a menu, and leaves the
// rest to two timers in the event loop: the first opens the menu over the window, the second
// photographs the screen and ends the program. Wrong arguments return 2 before anything is shown.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: skin-screenshot RESOURCES_FOLDER OUTPUT.png\n");
        return 2;
    }
    // Set before any control is created, so picture lookups through this shared instance already
    // find the folder.
    CSkinResources::Instance().setProgramFolder(QString::fromLocal8Bit(argv[1]));
    const QString output = QString::fromLocal8Bit(argv[2]);

    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setStyleSheet(QStringLiteral("background: #f5f5f8;"));
    // The same rectangle is grabbed from the screen at the end, so a change of size or position
    // has to be made in both places.
    window.setGeometry(0, 0, 765, 330);

    auto* list = new CSkinListCtrl(&window);
    list->SetupColumnsAndPictures();
    // 159 pixels for the three rows added below, which ends above the label at 176.
    list->setGeometry(0, 0, 765, 53 * 3);
    // Fills a row by column index, so the texts do not depend on the column order. Page range and
    // format are the same for each row. The last parameter hides the outer output, the
    // screenshot's path.
    const auto row = [&](const char* name, const char* pages, const char* size, const char* progress,
                         const char* status, const char* output) {
        QStringList texts(CSkinListCtrl::ColumnCount);
        texts[CSkinListCtrl::FileName] = QLatin1String(name);
        texts[CSkinListCtrl::PageCount] = QLatin1String(pages);
        texts[CSkinListCtrl::FileSize] = QLatin1String(size);
        texts[CSkinListCtrl::PageRange] = QStringLiteral("All Pages");
        texts[CSkinListCtrl::Indicator] = QLatin1String(progress);
        texts[CSkinListCtrl::Format] = QStringLiteral("docx");
        texts[CSkinListCtrl::Status] = QLatin1String(status);
        texts[CSkinListCtrl::FileSrc] = QStringLiteral("/home/user/") + QLatin1String(name);
        texts[CSkinListCtrl::FileDes] = QLatin1String(output);
        list->addRow(texts);
    };
    row("Annual report 2025.pdf", "24", "1.8 MB", "0%", "Ready!", "");
    row("Contract draft.pdf", "12", "640 KB", "40%", "Converting", "");
    row("Invoice 0042.pdf", "2", "88 KB", "100%", "Success", "/home/user/Invoice 0042.docx");
    list->setSpinnerFrame(1);
    list->selectRow(2);

    auto* combo = new CSkinComboBox(&window);
    SetupSkinComboBox(combo);
    const QString icons = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Resources.bundle/Images/Option/ComboBox/");
    // The position in this array is the index in itemImagePaths, so the order matters.
    const char* kinds[] = {"docx", "xlsx", "pptx", "csv", "txt", "", "html", "image"};
    for (size_t i = 0; i < 8; ++i)
        if (*kinds[i])
            combo->itemImagePaths[i] = icons + QLatin1String(kinds[i]) + QStringLiteral(".png");
    combo->itemImagePaths[7] = icons + QStringLiteral("image.png");
    combo->defaultImagePath = icons + QStringLiteral("docx.png");
    combo->addItems({QStringLiteral("Microsoft Word(.docx)"), QStringLiteral("Microsoft Excel(.xlsx)"),
                     QStringLiteral("Microsoft PowerPoint(.pptx)")});
    combo->setGeometry(24, 200, 220, 26);
    auto* label = new QLabel(QStringLiteral("Output format"), &window);
    label->setGeometry(24, 176, 220, 20);

    window.show();
    CSkinMenu menu;
    // Relative, unlike the combo's icon paths, which are built from the argument.
    const QString menuFolder = QStringLiteral("Resources.bundle/Images/ListCtrl/Menu/");
    menu.AppendSkinItem(1, QStringLiteral("Delete"), menuFolder + QStringLiteral("delete.png"));
    menu.AppendSeparator();
    menu.AppendSkinItem(2, QStringLiteral("Open Source File"), menuFolder + QStringLiteral("pdf.png"));
    menu.AppendSkinItem(3, QStringLiteral("Open Source Directory"), menuFolder + QStringLiteral("dir.png"));
    menu.AppendSkinItem(4, QStringLiteral("Open Output File"), menuFolder + QStringLiteral("docx.png"));
    // Disabled so that the screenshot also shows a greyed item.
    menu.AppendSkinItem(5, QStringLiteral("Open Output Directory"), menuFolder + QStringLiteral("dir-output.png"))
        ->setEnabled(false);
    menu.LoadSkin(menuFolder);
    // The delay lets the window appear first. popup returns at once, so the highlight can be set
    // right after it. The captured locals stay alive because main is still inside exec.
    QTimer::singleShot(200, [&] {
        menu.popup(QPoint(430, 150));
        menu.setActiveAction(menu.actions().at(2));
    });
    QTimer::singleShot(900, [&] {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Grabs the screen rather than the window, since the open menu is a top-level window of
        // its own and would be absent from a grab of the main one. By now it has had 700 ms to
        // paint.
        screen->grabWindow(0, 0, 0, 765, 330).save(output);
        app.quit();
    });
    return app.exec();
}
