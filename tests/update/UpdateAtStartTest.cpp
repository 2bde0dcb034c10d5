// The smart update as a user meets it, as processes in a temporary home:
// program A, installed in its folder, starts with a display (offscreen) and
// the web host on which "pelorind --release" serves release B. The version
// check at start finds B, the smart-update window downloads it and hands
// over to "sm", which swaps itself into place and restarts the program with
// the smart-update token.
#include "core/common/SettingsTable.h"
#include "pelorin/version.h"
#include "platform/FileVersion.h"
#include "platform/TempEnvironment.h"
#include "support/PelorindFixture.h"
#include "update/ProgramRelease.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using pelorin::test::BuildDir;
using pelorin::test::RunProgramFile;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "update_at_start_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The processes running the program file path.
std::vector<pid_t> ProcessesRunning(const QString& path) {
    std::vector<pid_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == path)
            found.push_back(pid);
    }
    return found;
}

QByteArray CommandLine(pid_t pid) {
    return ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
}

class UpdateAtStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        QFile::setPermissions(Env.Path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        QDir().mkpath(Folder);
        QDir().mkpath(Env.Home() + "/Desktop");
        // A, installed: the program file and its page in the stored
        // program folder, with its desktop shortcut.
        ASSERT_TRUE(
            QFile::copy(QString::fromStdString(pelorin::test::BuiltProgram().string()), Program()));
        WriteFile(Folder + "ncb.htm", "page of A");
        WriteFile(Shortcut(), "[Desktop Entry]\n");
        pelorin::settings::ProgramPath.Write(Folder.toStdString());

        // B: the program with its stamp changed, and a new page.
        const QString b = Env.Path("b/");
        std::string error;
        ASSERT_TRUE(pelorin::test::CopyWithVersion(pelorin::test::BuiltProgram(),
                                                   (b + "pelorin").toStdString(), VersionB, error))
            << error;
        WriteFile(b + "ncb.htm", "page of B");
        const pelorin::test::ProgramOutcome published =
            RunProgramFile(BuildDir() / "server" / "pelorind",
                           {"publish", Release(), b + "pelorin", b + "ncb.htm"});
        ASSERT_EQ(published.exitCode, 0) << published.err;
    }

    void TearDown() override {
        // Whatever the chain left running ends with the test.
        for (const QString& file : {Program(), Folder + "sm"})
            for (const pid_t pid : ProcessesRunning(file))
                ::kill(pid, SIGKILL);
    }

    void StartServer() {
        pelorin::test::PelorindProcess::Options options;
        options.listings = 100;
        options.extraArgs = {"--release", Release().toStdString()};
        Server = std::make_unique<pelorin::test::PelorindProcess>(options);
        std::string error;
        ASSERT_TRUE(Server->Start(error)) << error;
    }

    // Starts A the way a user does, with a display and the web host.
    void StartA(QProcess& a) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("PELORIN_WEB_HOST");
        a.setProcessEnvironment(environment);
        a.start(Program(), {"--web-host", QString::fromStdString(Server->webHostUrl)});
        ASSERT_TRUE(a.waitForStarted(10000));
    }

    QString Program() const { return Folder + "pelorin"; }
    QString Release() const { return Env.Path("release"); }
    QString Shortcut() const { return Env.Home() + "/Desktop/펠로리.desktop"; }
    QString InstanceLock() const { return Env.Path("run/pelorin/MUTEX_PELORINZEPHKORN.lock"); }

    // The process holding the single-instance lock, or 0.
    qint64 InstanceOwner() const {
        QLockFile lock(InstanceLock());
        qint64 pid = 0;
        QString host, application;
        return lock.getLockInfo(&pid, &host, &application) && ::kill(pid, 0) == 0 ? pid : 0;
    }

    const std::string VersionB = pelorin::test::NextVersion(PELORIN_VERSION);
    pelorin::test::TempEnvironment Env;
    const QString Folder = Env.Path("apps/pelorin/");
    std::unique_ptr<pelorin::test::PelorindProcess> Server;
};

TEST_F(UpdateAtStartTest, TheWindowUpdatesAToBAndRestartsB) {
    StartServer();
    QProcess a;
    // The programs started after A inherit its output channels: not pipes
    // that close with this process object.
    a.setProcessChannelMode(QProcess::ForwardedChannels);
    StartA(a);
    // A ends once the window has handed over to "sm".
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(a.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(a.exitCode(), 0);

    // The restarted program comes up: it runs the program file with the
    // token and holds the single instance.
    pid_t restarted = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<pid_t> running = ProcessesRunning(Program());
            restarted = running.size() == 1 ? running[0] : 0;
            return restarted != 0 && InstanceOwner() == restarted;
        },
        30000))
        << "no program holds the single instance after the update";
    EXPECT_TRUE(CommandLine(restarted).contains("\0PELORINSMARTUPDATEZEPHKORN"));

    // The program file is B, the page is B's, the swap left nothing behind
    // and the restart removed the desktop shortcut.
    const pelorin::test::ProgramOutcome version =
        RunProgramFile(Program().toStdString(), {"--version"});
    EXPECT_EQ(version.out, VersionB + "\n") << version.err;
    EXPECT_EQ(pelorin::platform::GetFileVersionString(Program()), VersionB);
    EXPECT_EQ(ReadFile(Folder + "ncb.htm"), "page of B");
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"ncb.htm", "pelorin"}));
    EXPECT_FALSE(QFileInfo::exists(Shortcut()));
    EXPECT_TRUE(ProcessesRunning(Folder + "sm").empty());

    ::kill(restarted, SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(restarted, 0) != 0; }, 10000));
}

TEST_F(UpdateAtStartTest, AForgedListLeavesAIntact) {
    // The list changed after it was signed.
    QFile list(Release() + "/plicf.lst");
    ASSERT_TRUE(list.open(QIODevice::Append));
    list.write("N ncb.htm.icf 9.9.9.9\r\n");
    list.close();
    StartServer();

    QProcess a;
    StartA(a);
    // The version check fails on the signature and says so; its message box
    // then waits for the user (no window of a smart update, no download).
    QByteArray err;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            err += a.readAllStandardError();
            return err.contains("version check failed");
        },
        20000))
        << err.toStdString();
    EXPECT_TRUE(err.contains("signature")) << err.toStdString();
    EXPECT_EQ(a.state(), QProcess::Running);
    a.kill();
    a.waitForFinished(10000);

    EXPECT_EQ(pelorin::platform::GetFileVersionString(Program()), PELORIN_VERSION);
    EXPECT_TRUE(ReadFile(Program()) ==
                ReadFile(QString::fromStdString(pelorin::test::BuiltProgram().string())));
    EXPECT_EQ(ReadFile(Folder + "ncb.htm"), "page of A");
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"ncb.htm", "pelorin"}));
    EXPECT_TRUE(QFileInfo::exists(Shortcut()));
    EXPECT_TRUE(ProcessesRunning(Folder + "sm").empty());
}

} // namespace
