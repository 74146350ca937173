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
#include <QString>

#include <gtest/gtest.h>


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

} // namespace skintest
