// The program's unattended forms as a script uses them, from a temporary
// home: --help and --version without a display, the silent install, a run of
// the installed program, the silent uninstall, and their bad input.
#include "core/common/SettingsTable.h"
#include "platform/TempEnvironment.h"
#include "support/DevelopmentRelease.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "setup_program_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

QString BuiltProgram() {
    return qEnvironmentVariable("PELORIN_BUILD_DIR") + "/src/app/pelorin";
}

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs program without a display.
Result RunProgram(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& extra = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    for (const QString& key : extra.keys())
        environment.insert(key, extra.value(key));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Starts program with a display (offscreen) and a web host: a window that
// comes up at once asks the web host for the server's address; a dialog in
// front of it (an installation question) would hold that back. The session's
// end then ends the program normally.
void ExpectWindowComesUpAtOnce(const QString& program) {
    pelorin::test::TestWebHost host("/plupdate/server.txt", "127.0.0.1");
    pelorin::test::ServeCurrentRelease(host);
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(environment);
    run.start(program, {"--web-host", QString::fromStdString(host.Url())});
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.Requests("/plupdate/server.txt") > 0; }, 10000));
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
}

QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

TEST(ProgramSetup, HelpAndVersionNeedNoDisplay) {
    App();
    const Result help = RunProgram(BuiltProgram(), {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    for (const char* word : {"--web-host", "--server-port", "--silent", "--folder", "--uninstall",
                             "/autorun", "PELORINREPLACEZEPHKORN", "Exit statuses"})
        EXPECT_TRUE(help.out.contains(word)) << word;
    EXPECT_FALSE(help.out.contains("--screenshot"));

    const Result version = RunProgram(BuiltProgram(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_FALSE(version.out.trimmed().isEmpty());
}

TEST(ProgramSetup, WrongCommandLinesSayWhatIsWrong) {
    App();
    pelorin::test::TempEnvironment env;
    const struct {
        QStringList arguments;
        int status;
        const char* says;
    } cases[] = {
        {{"--no-such-option"}, 2, "no-such-option"},
        {{"--silent"}, 2, "--silent goes with"},
        {{"--silent", "--folder", "x", "--uninstall"}, 2, "--silent goes with"},
        {{"--folder", "x"}, 2, "--folder goes with --silent"},
        {{"--server-port", "70000", "--help"}, 2, "--server-port"},
        {{}, 1, "no display"},
    };
    for (const auto& c : cases) {
        const Result result = RunProgram(BuiltProgram(), c.arguments);
        EXPECT_EQ(result.exitCode, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(c.says)) << result.err.toStdString();
        EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
    }
}

TEST(ProgramSetup, SilentInstallRefusesFoldersItMayNotUse) {
    App();
    pelorin::test::TempEnvironment env;
    const QString setup = env.Path("dl/pelorin_setup");
    QDir().mkpath(env.Path("dl"));
    ASSERT_TRUE(QFile::copy(BuiltProgram(), setup));
    QFile(env.Path("a file")).open(QIODevice::WriteOnly);
    for (const QString& folder : {QStringLiteral("/usr/share/pelorin-test"), env.Path("a file")}) {
        const Result result = RunProgram(setup, {"--silent", "--folder", folder});
        EXPECT_EQ(result.exitCode, 3) << folder.toStdString();
        EXPECT_TRUE(result.err.startsWith("pelorin_setup: " + folder)) << result.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists("/usr/share/pelorin-test"));
    EXPECT_TRUE(FilesBelow(env.Path("data")).isEmpty());
}

TEST(ProgramSetup, SilentInstallRunUninstallLeavesNothing) {
    App();
    pelorin::test::TempEnvironment env;
    // The real default settings location below the temporary home.
    env.Set("PELORIN_CONFIG_DIR", QString());
    QDir().mkpath(env.Home() + "/Desktop");
    const QString setup = env.Path("dl/pelorin_setup");
    QDir().mkpath(env.Path("dl"));
    ASSERT_TRUE(QFile::copy(BuiltProgram(), setup));
    const QString folder = env.Home() + "/내 프로그램/it's pelorin/";

    const Result install = RunProgram(setup, {"--silent", "--folder", folder});
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    EXPECT_TRUE(install.out.contains("installed " + folder + "pelorin"));
    EXPECT_TRUE(QFileInfo(folder + "pelorin").isExecutable());
    const QString menu = env.Path("data/applications/펠로리.desktop");
    const QString desktop = env.Home() + "/Desktop/펠로리.desktop";
    EXPECT_TRUE(QFileInfo::exists(menu));
    EXPECT_TRUE(QFileInfo::exists(desktop));

    // The installed program runs in place, with no installation dialog.
    ExpectWindowComesUpAtOnce(folder + "pelorin");

    const Result uninstall = RunProgram(folder + "pelorin", {"--uninstall", "--silent"});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err.toStdString();
    EXPECT_TRUE(uninstall.out.contains("removed " + menu));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return QDir(env.Path("run")).entryList({"pelorin-uninstall-*"}, QDir::Dirs).isEmpty();
        },
        5000));
    // Only the download remains; empty folders of the home are the user's.
    EXPECT_EQ(FilesBelow(env.Path("home")), QStringList());
    EXPECT_EQ(FilesBelow(env.Path("data")), QStringList());
    EXPECT_EQ(FilesBelow(env.Path("config")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(env.Path("config/pelorin")));
    EXPECT_TRUE(QFileInfo::exists(setup));
}

} // namespace

namespace {

TEST(ProgramSetup, ProgramInstalledLikeThePackageRunsInPlaceAndLeavesItsFilesAlone) {
    App();
    pelorin::test::TempEnvironment env;
    const QString prefix = env.Path("root/usr");
    QProcess install;
    // The client's files only: the server's unit and configuration go to
    // absolute system folders that no prefix moves.
    install.start(PELORIN_CMAKE, {"--install", qEnvironmentVariable("PELORIN_BUILD_DIR"),
                                  "--component", "client", "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString program = prefix + "/bin/pelorin";
    ASSERT_TRUE(QFileInfo::exists(prefix + "/share/pelorin/packaged"));

    // Even with an earlier installation of its own elsewhere, the packaged
    // program asks nothing.
    QDir().mkpath(env.Path("old"));
    ASSERT_TRUE(QFile::copy(BuiltProgram(), env.Path("old/pelorin")));
    pelorin::settings::ProgramPath.Write(env.Path("old/").toStdString());
    ExpectWindowComesUpAtOnce(program);
    EXPECT_EQ(FilesBelow(env.Path("data")), QStringList());

    // Its uninstall removes the user's entries and leaves the files to the
    // package manager.
    const Result uninstall = RunProgram(program, {"--uninstall", "--silent"});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err.toStdString();
    EXPECT_TRUE(uninstall.out.contains("package manager"));
    QTest::qWait(200);
    EXPECT_TRUE(QFileInfo::exists(program));
    EXPECT_TRUE(QDir(env.Path("run")).entryList({"pelorin-uninstall-*"}, QDir::Dirs).isEmpty());
}

} // namespace

namespace {

// The process running the program file path, or 0.
pid_t ProcessRunning(const QString& path) {
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == path)
            return pid;
    }
    return 0;
}

TEST(ProgramSetup, SwapPutsTheNewProgramInPlaceAndRestartsItWithTheToken) {
    App();
    pelorin::test::TempEnvironment env;
    QDir().mkpath(env.Home() + "/Desktop");
    const QString folder = env.Path("apps/pelorin/");
    QDir().mkpath(folder);
    {
        QFile old(folder + "pelorin");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old program");
    }
    ASSERT_TRUE(QFile::copy(BuiltProgram(), folder + "sm"));
    QFile shortcut(env.Home() + "/Desktop/펠로리.desktop");
    ASSERT_TRUE(shortcut.open(QIODevice::WriteOnly));
    shortcut.close();
    pelorin::settings::ProgramPath.Write(folder.toStdString());

    pelorin::test::TestWebHost host("/plupdate/server.txt", "127.0.0.1");
    pelorin::test::ServeCurrentRelease(host);
    QProcess swap;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("PELORIN_WEB_HOST", QString::fromStdString(host.Url()));
    swap.setProcessEnvironment(environment);
    // The restarted program inherits the output channels: not pipes that
    // close with this process object.
    swap.setProcessChannelMode(QProcess::ForwardedChannels);
    swap.start(folder + "sm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return swap.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(swap.exitCode(), 0);

    // The new program runs (its window asks the web host for the address)
    // and, started with the token, has removed "sm" and the desktop shortcut.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Requests("/plupdate/server.txt") > 0; }, 10000));
    const pid_t restarted = ProcessRunning(folder + "pelorin");
    ASSERT_NE(restarted, 0);
    QFile fresh(folder + "pelorin"), built(BuiltProgram());
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly) && built.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fresh.readAll() == built.readAll());
    EXPECT_FALSE(QFileInfo::exists(folder + "sm"));
    EXPECT_FALSE(QFileInfo::exists(folder + "new"));
    EXPECT_FALSE(shortcut.exists());
    QFile cmdline(QString("/proc/%1/cmdline").arg(restarted));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cmdline.readAll().contains("\0PELORINSMARTUPDATEZEPHKORN"));

    ::kill(restarted, SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(restarted, 0) != 0; }, 10000));
}

} // namespace
