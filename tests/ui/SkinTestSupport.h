// Offscreen widget tests: one QApplication for the suite, and a picture tree
// of one distinct colour per file so a pixel of a grab tells which picture
// was drawn.
#pragma once

#include "support/TestSupport.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>


namespace skintest {

// Made once and never destroyed: Qt's own statics are gone by the time
// static destructors would run.
inline QApplication* application()
{
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "skin-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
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
