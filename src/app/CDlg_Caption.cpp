/*
 * Builds and lays out the main window's title strip and turns its buttons and pop-up menu into
 * actions. The constructor creates the child widgets without positions, and resizeEvent places
 * them from the right edge inwards. A menu choice travels from OnMenu, as the number stored on the
 * chosen action, to OnCommand, which calls the main window, opens an address through the
 * application services or runs a handler here. Message boxes and the about box take the main
 * window as parent. Quit and the close button both end in the main window's closeEvent, which may
 * refuse.
 */
#include "app/CDlg_Caption.h"

#include "app/CDlg_Main.h"
#include "app/Dlg_Input.h"
#include "app/QVAppServices.h"
#include "app/QVSelfUpdate.h"
#include "ui/controls/CButtonST.h"
#include "ui/controls/CSkinMenu.h"
#include "ui/controls/CSkinResources.h"

#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>

namespace qv {

namespace {

const QColor kEdgeColour(216, 220, 224);
const QColor kFace(240, 240, 240);
// Used for the support mail and in the message about a missing manual.
const char kSupportAddress[] = "support@quillmoth.org";
const char kProductPageAddress[] = "https://paperlane.quillmoth.org/";
const char kFollowUsAddress[] = "https://social.quillmoth.org/@paperlane";

// Makes one title bar button from the three state pictures in its own folder under Caption/. The
// parent owns the button, so nobody here deletes it.
CButtonSTShading* captionButton(QWidget* parent, const QString& folder, const QString& tip)
{
    auto* button = new CButtonSTShading(parent);
    button->BuildShading(0, 0, 10, 0, 0);
    const QString path = qv_skinImagePath(QStringLiteral("Caption/") + folder + QLatin1Char('/'));
    button->SetSkinImages(path + QStringLiteral("normal.png"), path + QStringLiteral("hover.png"),
                          path + QStringLiteral("down.png"), QString());
    button->setToolTip(tip);
    return button;
}

} // namespace

CDlg_Caption::CDlg_Caption(CDlg_Main* main)
    : QWidget(main)
    , m_main(main)
{
    setObjectName(QStringLiteral("titleBar"));
    m_icon = new QLabel(this);
    const QPixmap icon = QPixmap::fromImage(qv_skinPicture(qv_skinImagePath(QStringLiteral("AppIcon/paperlane-128.png"))));
    // If the picture can't be loaded, the label simply stays empty. Keeping the aspect ratio
    // avoids a distorted icon when the two scale factors differ.
    if (!icon.isNull())
        m_icon->setPixmap(icon.scaled(qv_scaleX(24), qv_scaleY(24), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_title = new QLabel(QStringLiteral("Paperlane"), this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(12);
    m_title->setFont(font);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, QColor(51, 51, 51));
    m_title->setPalette(palette);
    m_menu = captionButton(this, QStringLiteral("Option"), QStringLiteral("Menu"));
    m_minimize = captionButton(this, QStringLiteral("Min"), QStringLiteral("Minimise"));
    m_close = captionButton(this, QStringLiteral("Exit"), QStringLiteral("Close"));
    connect(m_menu, &QAbstractButton::clicked, this, &CDlg_Caption::OnMenu);
    connect(m_minimize, &QAbstractButton::clicked, this, &CDlg_Caption::OnMinimize);
    connect(m_close, &QAbstractButton::clicked, this, &CDlg_Caption::OnClose);
}

void CDlg_Caption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kFace);
    painter.setPen(kEdgeColour);
    // An outline one pixel wide reaches one pixel past the rectangle's width and height, so both
    // are reduced by 1. Otherwise the right and bottom edges would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CDlg_Caption::resizeEvent(QResizeEvent*)
{
    // Close, minimise and menu packed against the right edge, each as wide
    // as close.
    const int buttonWidth = qv_scaleX(30);
    // The 2 pixels kept back leave the top and bottom border lines uncovered when the bar is low.
    const int buttonHeight = std::min(qv_scaleY(25), height() - 2);
    const int top = (height() - buttonHeight) / 2;
    // Leaves the last column to the border. With a bar 765 wide and buttons 30 wide, right is 764,
    // and close, minimise and menu start at 734, 704 and 674.
    const int right = width() - 1;
    m_close->setGeometry(right - buttonWidth, top, buttonWidth, buttonHeight);
    m_minimize->setGeometry(m_close->x() - buttonWidth, top, buttonWidth, buttonHeight);
    m_menu->setGeometry(m_minimize->x() - buttonWidth, top, buttonWidth, buttonHeight);
    const int iconSize = qv_scaleY(24);
    m_icon->setGeometry(qv_scaleX(12), (height() - iconSize) / 2, qv_scaleX(24), iconSize);
    // The title gets what is left between the icon and the menu button; the lower limit of 0
    // prevents a negative width in a very narrow window.
    m_title->setGeometry(qv_scaleX(44), 0, std::max(m_menu->x() - qv_scaleX(44), 0), height());
}

// The menu has no parent, so no widget will delete it. Each entry gets a value from Command, which
// OnMenu reads back from the chosen action's data.
CSkinMenu* CDlg_Caption::buildMenu()
{
    auto* menu = new CSkinMenu(nullptr);
    const QString pictures = QStringLiteral("Resources.bundle/Images/Caption/menu/");
    menu->AppendSkinItem(kPreferences, QStringLiteral("Preferences"), pictures + QStringLiteral("advanced.png"));
    menu->AppendSkinItem(kUserManual, QStringLiteral("User Manual"), pictures + QStringLiteral("manual.png"));
    menu->AppendSkinItem(kTechnicalSupport, QStringLiteral("Technical Support..."),
                         pictures + QStringLiteral("feedback.png"));
    menu->AppendSeparator();
    menu->AppendSkinItem(kCheckForUpdates, QStringLiteral("Check for Updates..."),
                         pictures + QStringLiteral("update.png"));
    menu->AppendSkinItem(kProductPage, QStringLiteral("Visit the Product Page..."),
                         pictures + QStringLiteral("website.png"));
    menu->AppendSeparator();
    menu->AppendSkinItem(kFollowUs, QStringLiteral("Follow us..."), pictures + QStringLiteral("followus.png"));
    menu->AppendSkinItem(kAbout, QStringLiteral("About this App"), pictures + QStringLiteral("about.png"));
    menu->AppendSkinItem(kQuit, QStringLiteral("Quit this App"), pictures + QStringLiteral("quit.png"));
    menu->LoadSkin(pictures);
    return menu;
}

void CDlg_Caption::OnMenu()
{
    CSkinMenu* menu = buildMenu();
    const QPoint at = m_menu->mapToGlobal(QPoint(0, m_menu->height() - 5));
    // Runs a nested event loop until the user chooses an entry or dismisses the menu, in which
    // case it returns null.
    QAction* chosen = menu->exec(at);
    // 0 can stand for "nothing chosen" because no Command value is 0. The number is copied out
    // now, as the action goes away with its menu.
    const int command = chosen ? chosen->data().toInt() : 0;
    menu->deleteLater();
    if (command)
        OnCommand(command);
}

// Takes a value from Command; any other number does nothing. Quit goes through OnClose, so a
// running conversion is asked about first.
void CDlg_Caption::OnCommand(int command)
{
    QVAppServices* services = qv_appServices();
    switch (command) {
    case kPreferences:
        m_main->OnPreferences();
        break;
    case kUserManual:
        OnUserManual();
        break;
    case kTechnicalSupport:
        services->openUrl(QStringLiteral("mailto:%1?subject=Hello&body=This is a test")
                              .arg(QLatin1String(kSupportAddress)));
        break;
    case kCheckForUpdates:
        OnCheckForUpdates();
        break;
    case kProductPage:
        services->openUrl(QLatin1String(kProductPageAddress));
        break;
    case kFollowUs:
        services->openUrl(QLatin1String(kFollowUsAddress));
        break;
    case kAbout:
        OnAbout();
        break;
    case kQuit:
        OnClose();
        break;
    default:
        break;
    }
}

QString CDlg_Caption::manualPath()
{
    return qv_skinImagePath(QStringLiteral("Operation manual/manual.html"));
}

void CDlg_Caption::OnUserManual()
{
    const QString path = manualPath();
    // Checked here so that a missing manual gives an explanation with a contact address instead of
    // an attempt to open it.
    if (!QFileInfo::exists(path)) {
        qv_appServices()->showInformation(
            m_main, QStringLiteral("Paperlane"),
            QStringLiteral("The user manual is not installed, please contact us at %1").arg(QLatin1String(kSupportAddress)));
        return;
    }
    // False opens the file itself; true would show it in its folder.
    qv_appServices()->openPath(path, false);
}

void CDlg_Caption::OnCheckForUpdates()
{
    const QString program = qv_programFilePath();
    // The search starts from the running program's own folder, not the current directory.
    const QString updater = qv_findUpdater(QFileInfo(program).absolutePath());
    if (updater.isEmpty()) {
        qv_appServices()->showInformation(
            m_main, QStringLiteral("Paperlane"),
            QStringLiteral("Checking for updates needs the updater program \"%1\", which is installed neither beside "
                           "Paperlane nor on the PATH.")
                .arg(QLatin1String(kQVUpdaterName)));
        return;
    }
    // The version is read from the program file itself. An updater that is found but fails to
    // start gives a warning, while a missing one above gives only information.
    if (!qv_startUpdater(updater, qv_updaterArguments(qv_fileVersionString(program), program)))
        qv_appServices()->showWarning(m_main, QStringLiteral("Paperlane"),
                                      QStringLiteral("The updater program %1 could not be started.").arg(updater));
}

void CDlg_Caption::OnAbout()
{
    Dlg_About about(m_main);
    // Blocks until the box is closed, after which the dialog on the stack is destroyed.
    about.exec();
}

// This is a request: CDlg_Main::closeEvent may ignore it, so the window can still be open when
// this returns.
void CDlg_Caption::OnClose()
{
    // The main window asks first while converting.
    m_main->close();
}

void CDlg_Caption::OnMinimize()
{
    m_main->showMinimized();
}

} // namespace qv
