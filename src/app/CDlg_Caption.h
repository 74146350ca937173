// The main window's own title bar: the program's icon and name, the menu
// button, minimise and close. Dragging its background moves the window. The
// menu leads to the preferences, the manual, support, updates, the product
// and social pages, the about box and quitting; what this system can't offer
// says so.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace qv {

class CButtonSTShading;
class CDlg_Main;
class CSkinMenu;

class CDlg_Caption : public QWidget {
public:
    enum Command { kPreferences = 32791, kUserManual = 32779, kTechnicalSupport = 32785,
                   kCheckForUpdates = 32784, kProductPage = 32787, kFollowUs = 32786, kAbout = 32778,
                   kQuit = 32788 };

    explicit CDlg_Caption(CDlg_Main* main);

    // The menu as the menu button shows it (the caller deletes it with
    // deleteLater).
    CSkinMenu* buildMenu();
    void OnMenu();
    void OnCommand(int command);
    void OnClose();
    void OnMinimize();
    void OnUserManual();
    // Starts the updater with the program's version and path without
    // waiting for it; says so when there is no updater or it can't start.
    void OnCheckForUpdates();
    void OnAbout();

    CButtonSTShading* closeButton() const { return m_close; }
    CButtonSTShading* minimizeButton() const { return m_minimize; }
    CButtonSTShading* menuButton() const { return m_menu; }
    // Where the manual is looked for.
    static QString manualPath();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CDlg_Main* m_main;
    CButtonSTShading* m_menu;
    CButtonSTShading* m_minimize;
    CButtonSTShading* m_close;
    QLabel* m_icon;
    QLabel* m_title;
};

} // namespace qv
