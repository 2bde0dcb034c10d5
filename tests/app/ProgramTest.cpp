// The pelorin program as a process: its version and one instance per user.
#include "core/common/SettingsTable.h"
#include "pelorin/version.h"
#include "platform/FileVersion.h"
#include "platform/TempEnvironment.h"
#include "support/DevelopmentRelease.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// One application for all tests, made on first call; the statics keep argc and argv alive as long
// as it, and each test calls this first so QProcess and qWaitFor have it.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "app_program_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

QString ProgramPath() {
    // The program is looked up under PELORIN_BUILD_DIR.
    return qEnvironmentVariable("PELORIN_BUILD_DIR") + "/src/app/pelorin";
}

} // namespace

TEST(Program, VersionOptionPrintsTheStampedVersion) {
    App();
    QProcess program;
    program.start(ProgramPath(), {"--version"});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    const std::string printed = program.readAllStandardOutput().trimmed().toStdString();
    EXPECT_EQ(printed, PELORIN_VERSION);
    // The printed version must match both the compiled-in constant and the version stamped into
    // the file.
    EXPECT_EQ(printed, pelorin::platform::GetFileVersionString(ProgramPath()));
}

TEST(Program, ASecondStartHandsOverAndEnds) {
    App();
    pelorin::test::TempEnvironment env;
    pelorin::test::TestWebHost host("/plupdate/server.txt", "127.0.0.1");
    pelorin::test::ServeCurrentRelease(host);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Offscreen, so no display is needed.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("PELORIN_WEB_HOST", QString::fromStdString(host.Url()));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(ProgramPath());
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString socket = env.Path("run/pelorin/MUTEX_PELORINZEPHKORN.sock");
    // Waiting for the socket file means the first instance holds its single-instance name before
    // the second starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(ProgramPath());
    // The second start ends by itself with code 0 while the first keeps running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    // Terminate first; kill only if it does not end within 5 seconds.
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

TEST(Program, TheSessionEndingKeepsTheLayout) {
    App();
    pelorin::test::TempEnvironment env;
    pelorin::test::TestWebHost host("/plupdate/server.txt", "127.0.0.1");
    pelorin::test::ServeCurrentRelease(host);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("PELORIN_WEB_HOST", QString::fromStdString(host.Url()));
    // A negative left edge is stored so the test can see the window write 0 on a normal end.
    pelorin::settings::FormLeft.Write(-40);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(ProgramPath());
    ASSERT_TRUE(program.waitForStarted(10000));
    // The program has asked for the server address, so its window exists before the signal is
    // sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Requests("/plupdate/server.txt") > 0; }, 10000));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The window ended normally and stored its layout (negative left as 0).
    EXPECT_EQ(pelorin::settings::FormLeft.Read(-1), 0);
}
