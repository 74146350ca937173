// Offscreen widget tests: one QApplication for the suite, and a picture tree
// of one distinct colour per file so a pixel of a grab tells which picture
// was drawn.
//
// A modal dialog nobody answers would hold a test (and CI) for ever: one
// left open for kModalLimitMs fails the running test and is closed.
#pragma once

#include "support/TestSupport.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace skintest {

inline constexpr int kModalLimitMs = 30000;

// Made once and never destroyed: Qt's own statics are gone by the time
// static destructors would run.
inline QApplication* application()
{
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "skin-test";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        auto* watchdog = new QTimer(made);
        auto* openFor = new QElapsedTimer;
        QObject::connect(watchdog, &QTimer::timeout, made, [openFor] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                openFor->invalidate();
                return;
            }
            if (!openFor->isValid())
                openFor->start();
            if (openFor->elapsed() < kModalLimitMs)
                return;
            ADD_FAILURE() << "a modal " << modal->metaObject()->className() << " \""
                          << modal->windowTitle().toStdString() << "\" was left open; closed it";
            openFor->invalidate();
            modal->close();
        });
        watchdog->start(250);
        return made;
    }();
    return app;
}

// Writes a picture of one colour (width × height) at folder/relative.
inline QString writePicture(const QString& folder, const QString& relative, QColor colour, int width = 8,
                            int height = 8)
{
    const QString path = QDir(folder).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(path);
    return path;
}

// Points the user's folders (XDG_CONFIG_HOME, XDG_DATA_HOME, HOME) into a
// test's own folder while the object lives, the profile (QSettings) with
// them, and puts the earlier ones back after. Qt takes the profile's folder
// from XDG_CONFIG_HOME once per program: setting the variable alone left
// later tests writing their profile into the first test's folder, made
// again after that test had removed it. Declare it after the folder it
// points into, so it ends first.
class UserFolders {
public:
    UserFolders() = default;
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;
    ~UserFolders()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
        followConfigFolder();
    }

    void set(const char* name, const std::string& folder)
    {
        m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, QByteArray::fromStdString(folder));
        followConfigFolder();
    }

private:
    static void followConfigFolder()
    {
        QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (folder.isEmpty())
            folder = QDir::homePath() + QStringLiteral("/.config");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }

    struct Saved {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};

} // namespace skintest
