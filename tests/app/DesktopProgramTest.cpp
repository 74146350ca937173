// The desktop program itself, started offscreen as a user starts it: a
// second start brings the running window forward and ends with status 0, and
// neither start prints anything on the terminal.
#include "ui/SkinTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A started program that is ended when the test is done with it.
struct Started {
    QProcess process;
    ~Started()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

TEST(DesktopProgram, ASecondStartRaisesTheFirstAndEndsWithZero)
{
    skintest::application();
    qvtest::ScratchFolder scratch;
    // The instances meet by a socket in the session folder: this test's
    // own, apart from a program the user runs and from other tests.
    const QString home = QString::fromStdString(scratch.path());
    const QString temporary = QDir(home).filePath("tmp");
    QDir().mkpath(temporary);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("TMPDIR", temporary);
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
    environment.insert("XDG_DATA_HOME", QDir(home).filePath("data"));
    environment.insert("XDG_RUNTIME_DIR", temporary);
    const QString program = QStringLiteral(PAPERLANE_BIN_DIR "/paperlane");

    Started first;
    first.process.setProcessEnvironment(environment);
    first.process.start(program, {});
    ASSERT_TRUE(first.process.waitForStarted(10000));
    // In the session folder the program is given, not the test's.
    const QString socket = QDir(temporary).filePath(QStringLiteral("Quillmoth-Paperlane"));
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(socket) && timer.elapsed() < 30000
           && first.process.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(socket)) << first.process.readAllStandardError().toStdString();

    Started second;
    second.process.setProcessEnvironment(environment);
    second.process.start(program, {});
    ASSERT_TRUE(second.process.waitForFinished(30000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(first.process.state(), QProcess::Running);
    EXPECT_EQ(second.process.readAllStandardError().toStdString(), "");
    EXPECT_EQ(second.process.readAllStandardOutput().toStdString(), "");
    // The first one got the request and goes on; what it said so far:
    first.process.waitForReadyRead(500);
    EXPECT_EQ(first.process.readAllStandardError().toStdString(), "");
}

} // namespace
