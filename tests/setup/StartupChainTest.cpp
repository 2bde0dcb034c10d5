// The start-up steps before the first window, on the real file system of a
// temporary home: installing, the installed-elsewhere question, the tokens,
// the smart-update swap and the version check's outcomes.
#include "ui/setup/StartupChain.h"

#include "SetupTestSupport.h"
#include "core/common/SettingsTable.h"
#include "platform/Autostart.h"
#include "platform/FileVersion.h"
#include "platform/TempEnvironment.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/Session.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace pelorin::ui;
using pelorin::test::PlaceProgram;
using pelorin::test::ReadFile;
using pelorin::test::WriteFile;
namespace st = pelorin::settings;

// One recorded StartProgram call: the program path, its arguments and the working folder it would
// have been started in.
struct Start {
    QString Program;
    QStringList Arguments;
    QString Folder;
};

// Each test gets a fresh temporary home in Env and a set of fake start-up actions. Their answers
// come from Chosen, Decline and Check. Their calls are counted in FolderDialogs and Pauses or
// recorded in SystemMessages and Starts. No test starts a real process through the chain. A
// restart is checked by passing a recorded Start back into RunSteps.
class StartupChainTest : public ::testing::Test {
protected:
    // The web host set here is the one the failed version check must name in its message. The
    // Desktop folder exists so that installs write a desktop shortcut, unless a test removes it.
    void SetUp() override {
        SetWebHostAddress(QStringLiteral("http://web.example"));
        QDir().mkpath(Env.Home() + "/Desktop");
    }

    // Every lambda captures this, so the returned actions must not outlive the fixture. Tests may
    // overwrite single members before passing the actions to RunStartupSteps themselves.
    TplStartupActions Actions() {
        TplStartupActions actions;
        // Declining reports through declined and yields an empty path. Otherwise Chosen is
        // returned, which is empty when a test clears it, so "no folder" and "declined" are two
        // different outcomes.
        actions.SelectProgramFolder = [this](bool* declined) {
            ++FolderDialogs;
            *declined = Decline;
            return Decline ? QString() : Chosen;
        };
        actions.SystemMessage = [this](const QString& text, const QString& title) {
            SystemMessages.push_back({text, title});
        };
        // Always reports success without starting anything, so the chain believes the restart
        // happened and the test can replay it.
        actions.StartProgram = [this](const QString& program, const QStringList& arguments,
                                      const QString& folder) {
            Starts.push_back({program, arguments, folder});
            return true;
        };
        // Check is read at call time, so a test may change it between runs of the chain.
        actions.CheckForUpdates = [this] { return Check; };
        // Only counts the call; no time passes. A waiting loop therefore runs through all its
        // rounds at once, and the number of rounds can be checked (70 in the swap failure test).
        actions.Pause = [this](int) { ++Pauses; };
        return actions;
    }

    // carried goes in as RunStartupSteps' last argument. The tests expect it back after the token
    // in the restart arguments, in the shortcuts' Exec lines and in the run entry.
    TplStartupOutcome RunSteps(const QStringList& arguments, const QString& program,
                               const QStringList& carried = {}) {
        TplStartupActions actions = Actions();
        return RunStartupSteps(arguments, program, actions, carried);
    }

    // folder is appended to Home() as it is, so it must begin with a slash, as "/Desktop" does.
    QString Shortcut(const QString& folder) const {
        return Env.Home() + folder + QStringLiteral("/펠로리.desktop");
    }
    // The menu shortcut lies under Env's data folder, not under the home folder.
    QString MenuShortcut() const { return Env.Path("data/applications/펠로리.desktop"); }
    QString DesktopShortcut() const { return Shortcut("/Desktop"); }
    // "-" is the default read back, so a result of "-" means no program folder was ever stored.
    static QString Stored() { return QString::fromStdString(st::ProgramPath.Read("-")); }

    pelorin::test::TempEnvironment Env;
    QString Chosen;
    bool Decline = false;
    // The default makes a run that reaches the version check end in the main window without a
    // system message.
    TplVersionCheck Check = TplVersionCheck::Current;
    int FolderDialogs = 0;
    int Pauses = 0;
    std::vector<std::pair<QString, QString>> SystemMessages;
    std::vector<Start> Starts;
};

// A program named like the setup download, with no stored folder, asks for a folder once and
// copies itself there as "pelorin". It stores the folder, writes both shortcuts, the run entry and
// the icon, shows one message and restarts the copy.
TEST_F(StartupChainTest, FirstStartAsSetupInstallsIntoTheChosenFolderAndRestarts) {
    const QString setup = PlaceProgram(Env.Path("dl/pelorin_setup"));
    Chosen = Env.Path("apps/pelorin/");
    // AutoRun is on, and the run entry is then expected to carry the same command line as the
    // shortcuts.
    st::AutoRun.Write(1);
    TplMessageBoxScript boxes;

    const TplStartupOutcome outcome =
        RunSteps({}, setup, {QStringLiteral("--web-host"), QStringLiteral("http://w")});

    EXPECT_EQ(outcome.Window, TplFirstWindow::None);
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(FolderDialogs, 1);
    // Chosen ends in a slash, so appending the file name gives the path of the copy.
    const QString installed = Chosen + "pelorin";
    ASSERT_TRUE(QFileInfo(installed).isFile());
    EXPECT_TRUE(QFileInfo(installed).isExecutable());
    EXPECT_EQ(ReadFile(installed), ReadFile(setup));
    // The stored folder keeps Chosen's trailing slash.
    EXPECT_EQ(Stored(), Chosen.toStdString().c_str());
    // The shortcuts and the session's start keep the web host it was given.
    const QString exec = installed + " --web-host http://w";
    for (const QString& shortcut : {MenuShortcut(), DesktopShortcut()}) {
        const QByteArray entry = ReadFile(shortcut);
        EXPECT_TRUE(entry.contains("Exec=" + exec.toUtf8() + "\n")) << shortcut.toStdString();
        EXPECT_TRUE(entry.contains("Path=" + Chosen.toUtf8())) << shortcut.toStdString();
    }
    EXPECT_EQ(pelorin::platform::ReadRunEntry(), exec);
    EXPECT_TRUE(ReadFile(UserIconPath()).startsWith("<svg"));
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text, InstalledMessage(Chosen));
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].Program, installed);
    // For the setup-named download, the replace token is followed by "_tmp.tmp" rather than the
    // download's own path. The plain-named download in the next test is passed by path and deleted
    // on restart; this one stays, as the last check shows.
    EXPECT_EQ(Starts[0].Arguments,
              QStringList({kReplaceToken, "_tmp.tmp", "--web-host", "http://w"}));
    EXPECT_EQ(Starts[0].Folder, Chosen);
    // The download stays where it was.
    EXPECT_TRUE(QFileInfo::exists(setup));
}

// A desktop without a desktop folder gets no shortcut there, and the
// message does not claim one.
TEST_F(StartupChainTest, WithoutADesktopFolderNoDesktopShortcutIsClaimed) {
    // Same install as above, but with the Desktop folder removed before the run.
    const QString setup = PlaceProgram(Env.Path("dl/pelorin_setup"));
    Chosen = Env.Path("apps/pelorin/");
    ASSERT_TRUE(QDir(Env.Home() + "/Desktop").removeRecursively());
    TplMessageBoxScript boxes;
    ASSERT_EQ(RunSteps({}, setup).Window, TplFirstWindow::None);
    EXPECT_TRUE(QFileInfo::exists(MenuShortcut()));
    EXPECT_FALSE(QFileInfo::exists(DesktopShortcut()));
    ASSERT_EQ(boxes.Calls.size(), 1u);
    // The box text is compared with a literal that uses \r\n separators. InstalledMessage(Chosen)
    // still contains the desktop wording checked at 169, so the shortcut-less text shown here
    // differs from InstalledMessage.
    EXPECT_EQ(boxes.Calls[0].Text,
              QStringLiteral("아래의 폴더에 펠로리 프로그램이 복사되었습니다.\r\n") + Chosen +
                  QStringLiteral("\r\n\r\n확인버튼을 누르시면 프로그램이 다시 시작됩니다."));
    EXPECT_TRUE(InstalledMessage(Chosen).contains(QStringLiteral("바탕화면에")));
}

// A download named "pelorin" whose stored folder no longer exists installs again. Its restart
// carries the download's path after the replace token and deletes it.
TEST_F(StartupChainTest, ProgramOutsideItsFolderInstallsThenTheRestartDeletesIt) {
    // The folder set earlier is gone: the program installs itself anew.
    const QString download = PlaceProgram(Env.Path("dl/pelorin"));
    // The stored folder was never created, so it counts as gone.
    st::ProgramPath.Write(Env.Path("deleted/").toStdString());
    Chosen = Env.Path("apps/pelorin/");
    TplMessageBoxScript boxes;
    ASSERT_EQ(RunSteps({}, download).Window, TplFirstWindow::None);
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].Arguments, QStringList({kReplaceToken, download}));

    const Start restart = Starts[0];
    Starts.clear();
    // Replays the restart as the installed copy would run it. The copy is found in its stored
    // folder and opens the main window.
    const TplStartupOutcome outcome = RunSteps(restart.Arguments, restart.Program);
    EXPECT_EQ(outcome.Window, TplFirstWindow::Main);
    EXPECT_FALSE(QFileInfo::exists(download));
    EXPECT_TRUE(QFileInfo::exists(restart.Program));
    EXPECT_TRUE(Starts.empty());
    // FolderDialogs was not reset, so 1 proves the restart asked nothing further.
    EXPECT_EQ(FolderDialogs, 1);
    EXPECT_EQ(boxes.Calls.size(), 1u); // only the installation message
}

// A program already in apps/pelorin runs in place, both when no folder is stored and when its own
// folder is.
TEST_F(StartupChainTest, InstalledProgramRunsInPlaceWithoutAnyQuestion) {
    const QString program = PlaceProgram(Env.Path("apps/pelorin/pelorin"));
    // The order matters: the second round writes ProgramPath and nothing clears it. Counters are
    // not reset between rounds, so 0 dialogs and no starts hold for both rounds together.
    for (bool stored : {false, true}) {
        if (stored)
            st::ProgramPath.Write(Env.Path("apps/pelorin/").toStdString());
        TplMessageBoxScript boxes;
        const TplStartupOutcome outcome = RunSteps({}, program);
        EXPECT_EQ(outcome.Window, TplFirstWindow::Main) << stored;
        EXPECT_TRUE(boxes.Calls.empty()) << stored;
        EXPECT_EQ(FolderDialogs, 0) << stored;
        EXPECT_TRUE(Starts.empty()) << stored;
        // Running in place writes no desktop shortcut.
        EXPECT_FALSE(QFileInfo::exists(DesktopShortcut())) << stored;
    }
}

// The stored folder holds a program and a download elsewhere is started. OK installs into the old
// folder without a folder dialog. Cancel falls back to the dialog.
TEST_F(StartupChainTest, InstalledElsewhereQuestionInBothAnswers) {
    const QString old = Env.Path("old place/");
    PlaceProgram(old + "pelorin");
    const QString download = PlaceProgram(Env.Path("dl/pelorin"));
    st::ProgramPath.Write(old.toStdString());

    {
        // The script's answers go to the boxes in call order. OK here answers the existing-folder
        // question.
        TplMessageBoxScript boxes({TplDialog::ResultOk});
        const TplStartupOutcome outcome = RunSteps({}, download);
        EXPECT_EQ(outcome.Window, TplFirstWindow::None);
        ASSERT_EQ(boxes.Calls.size(), 2u);
        EXPECT_EQ(boxes.Calls[0].Text, ExistingFolderQuestion(old));
        EXPECT_TRUE(boxes.Calls[0].WithCancel);
        EXPECT_EQ(boxes.Calls[1].Text, InstalledMessage(old));
        EXPECT_EQ(FolderDialogs, 0);
        ASSERT_EQ(Starts.size(), 1u);
        // The restart targets the copy in the old folder, since the install went there.
        EXPECT_EQ(Starts[0].Program, old + "pelorin");
    }
    // FolderDialogs is still 0 from the first block, so the 1 below counts only the second run.
    Starts.clear();
    {
        // Cancel asks for a new folder; cancelling that ends the program.
        Chosen.clear();
        TplMessageBoxScript boxes({TplDialog::ResultCancel, TplDialog::ResultOk});
        const TplStartupOutcome outcome = RunSteps({}, download);
        EXPECT_EQ(outcome.Window, TplFirstWindow::None);
        EXPECT_EQ(outcome.ExitCode, 1);
        EXPECT_EQ(FolderDialogs, 1);
        ASSERT_EQ(boxes.Calls.size(), 2u);
        EXPECT_EQ(boxes.Calls[0].Text, ExistingFolderQuestion(old));
        EXPECT_EQ(boxes.Calls[1].Text, kNoFolderMessage);
        EXPECT_TRUE(Starts.empty());
    }
}

// Each stored value fails in its own way: a missing folder, a path naming a file, and an existing
// folder with no program inside. Every one sends the chain to the folder dialog.
TEST_F(StartupChainTest, UnusableStoredFolderLeadsToTheDialog) {
    const QString download = PlaceProgram(Env.Path("dl/pelorin"));
    WriteFile(Env.Path("a file"), "x");
    QDir().mkpath(Env.Path("empty"));
    // The "a file" case has no trailing slash, and the file exists, written just above.
    const struct {
        const char* name;
        QString stored;
    } cases[] = {
        {"missing folder", Env.Path("gone/")},
        {"a file", Env.Path("a file")},
        {"no program inside", Env.Path("empty/")},
    };
    // Counters and Chosen are reset per case, so each case's single dialog and single box are
    // checked on their own.
    for (const auto& c : cases) {
        st::ProgramPath.Write(c.stored.toStdString());
        FolderDialogs = 0;
        Chosen.clear();
        TplMessageBoxScript boxes;
        const TplStartupOutcome outcome = RunSteps({}, download);
        EXPECT_EQ(FolderDialogs, 1) << c.name;
        EXPECT_EQ(outcome.ExitCode, 1) << c.name;
        ASSERT_EQ(boxes.Calls.size(), 1u) << c.name;
        EXPECT_EQ(boxes.Calls[0].Text, kNoFolderMessage) << c.name;
    }
}

// The dialog first returns a folder that cannot be created, then nothing. The failed copy is
// reported and the dialog is asked again. The second, empty answer ends with kNoFolderMessage and
// exit code 1.
TEST_F(StartupChainTest, FolderThatCannotTakeTheCopyIsToldAndAskedAgain) {
    const QString setup = PlaceProgram(Env.Path("dl/pelorin_setup"));
    WriteFile(Env.Path("a file"), "x");
    // A folder below a file can never be made.
    const QString refused = Env.Path("a file/pelorin/");
    int dialogs = 0;
    TplStartupActions actions = Actions();
    actions.SelectProgramFolder = [&](bool*) { return ++dialogs == 1 ? refused : QString(); };
    TplMessageBoxScript boxes;

    const TplStartupOutcome outcome = RunStartupSteps({}, setup, actions);
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(dialogs, 2);
    ASSERT_EQ(boxes.Calls.size(), 2u);
    EXPECT_EQ(boxes.Calls[0].Text, CopyFailedMessage(refused));
    EXPECT_EQ(boxes.Calls[1].Text, kNoFolderMessage);
    EXPECT_TRUE(Starts.empty());
    EXPECT_FALSE(QFileInfo::exists(MenuShortcut()));
    EXPECT_FALSE(QFileInfo::exists(DesktopShortcut()));
    // Nothing was stored, since no copy succeeded.
    EXPECT_EQ(Stored(), "-");
}

// Declining differs from choosing no folder: it ends with exit code 1 and shows no message box at
// all.
TEST_F(StartupChainTest, DeclinedAgreementEndsWithoutAnotherMessage) {
    const QString setup = PlaceProgram(Env.Path("dl/pelorin_setup"));
    Decline = true;
    TplMessageBoxScript boxes;
    const TplStartupOutcome outcome = RunSteps({}, setup);
    EXPECT_EQ(outcome.Window, TplFirstWindow::None);
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_TRUE(boxes.Calls.empty());
    EXPECT_TRUE(Starts.empty());
    EXPECT_EQ(Stored(), "-");
}

// Current and Failed both open the main window. Only Failed shows a system message. UpdateWaiting
// opens the smart-update window instead.
TEST_F(StartupChainTest, VersionCheckDecidesTheFirstWindow) {
    const QString program = PlaceProgram(Env.Path("apps/pelorin/pelorin"));
    const struct {
        TplVersionCheck check;
        TplFirstWindow window;
        bool message;
    } cases[] = {
        {TplVersionCheck::Current, TplFirstWindow::Main, false},
        {TplVersionCheck::Failed, TplFirstWindow::Main, true},
        {TplVersionCheck::UpdateWaiting, TplFirstWindow::SmartUpdate, false},
    };
    for (const auto& c : cases) {
        Check = c.check;
        SystemMessages.clear();
        EXPECT_EQ(RunSteps({}, program).Window, c.window);
        // The failure goes through SystemMessage, not a message box. The checks below expect it to
        // name the web host from SetUp in parentheses.
        ASSERT_EQ(SystemMessages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(SystemMessages[0].second, kVersionCheckFailedTitle);
            EXPECT_TRUE(SystemMessages[0].first.contains("(http://web.example)"));
        }
    }
}

// A "packaged" marker file under usr/share/pelorin makes the program in usr/bin run in place. It
// runs there even though a stored folder with a program exists, and it writes no menu shortcut.
TEST_F(StartupChainTest, PackagedProgramRunsInPlaceAndNeverCopiesItself) {
    const QString program = PlaceProgram(Env.Path("usr/bin/pelorin"));
    WriteFile(Env.Path("usr/share/pelorin/packaged"), {});
    PlaceProgram(Env.Path("old/pelorin"));
    st::ProgramPath.Write(Env.Path("old/").toStdString());
    TplMessageBoxScript boxes;
    EXPECT_EQ(RunSteps({}, program).Window, TplFirstWindow::Main);
    EXPECT_TRUE(boxes.Calls.empty());
    EXPECT_EQ(FolderDialogs, 0);
    EXPECT_TRUE(Starts.empty());
    EXPECT_FALSE(QFileInfo::exists(MenuShortcut()));
}

// The file name decides whether anything runs. A name other than "pelorin" ends with exit code 0
// and no window, unless the developer token is given. "/AutoRun" sets AutoRunMode, and unknown
// arguments are ignored.
TEST_F(StartupChainTest, FileNameAndTokensDecideWhatRuns) {
    const QString other = PlaceProgram(Env.Path("apps/other"));
    const QString program = PlaceProgram(Env.Path("apps/pelorin"));
    const struct {
        const char* name;
        QString path;
        QStringList arguments;
        TplFirstWindow window;
        bool autoRun;
    } cases[] = {
        {"another name ends silently", other, {}, TplFirstWindow::None, false},
        {"developer token under any name", other, {"wolfstonegrip"}, TplFirstWindow::Main, false},
        {"autorun token", program, {"/AutoRun"}, TplFirstWindow::Main, true},
        {"unknown argument", program, {"hello"}, TplFirstWindow::Main, false},
    };
    for (const auto& c : cases) {
        TplMessageBoxScript boxes;
        const TplStartupOutcome outcome = RunSteps(c.arguments, c.path);
        EXPECT_EQ(outcome.Window, c.window) << c.name;
        EXPECT_EQ(outcome.ExitCode, 0) << c.name;
        // Startup() is shared state, and every case checks AutoRunMode. The cases without the
        // token therefore expect it false even after the autorun case.
        EXPECT_EQ(Startup().AutoRunMode, c.autoRun) << c.name;
        EXPECT_TRUE(boxes.Calls.empty()) << c.name;
        EXPECT_EQ(FolderDialogs, 0) << c.name;
    }
}

// The replace token deletes the given path only when it is an existing file holding a copy of this
// program and is not the running program itself.
TEST_F(StartupChainTest, ReplaceTokenDeletesOnlyAnOlderCopyOfUs) {
    const QString program = PlaceProgram(Env.Path("apps/pelorin"));
    WriteFile(Env.Path("notes.txt"), "not a program");
    const struct {
        const char* name;
        QString path;
        bool remains;
    } cases[] = {
        {"missing file", Env.Path("gone/pelorin"), false},
        {"a file that is not our program", Env.Path("notes.txt"), true},
        {"the running program itself", program, true},
        {"a folder", Env.Path("apps"), true},
    };
    for (const auto& c : cases) {
        Pauses = 0;
        EXPECT_EQ(RunSteps({kReplaceToken, c.path}, program).Window, TplFirstWindow::Main)
            << c.name;
        EXPECT_EQ(QFileInfo::exists(c.path), c.remains) << c.name;
        // No case pauses, not even the missing file, so no case waits for the path to vanish.
        EXPECT_EQ(Pauses, 0) << c.name; // the wait ends at once
    }
}

// A program named "sm" in the program folder replaces "pelorin" with its own bytes. It restarts it
// there with the smart-update token, followed by the arguments it was given.
TEST_F(StartupChainTest, SwapReplacesTheProgramAndRestartsWithTheToken) {
    const QString folder = Env.Path("apps/pelorin/");
    WriteFile(folder + "pelorin", "the old program");
    const QString swap = PlaceProgram(folder + "sm");
    // A desktop shortcut is written beforehand so that its removal by the restarted program can be
    // checked.
    WriteFile(DesktopShortcut(), "[Desktop Entry]\n");

    // The web host "sm" was started with goes on to the restarted program.
    const QStringList carried = {"--web-host", "http://web.example"};
    const TplStartupOutcome outcome = RunSteps({}, swap, carried);
    EXPECT_EQ(outcome.Window, TplFirstWindow::None);
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(ReadFile(folder + "pelorin"), ReadFile(swap));
    EXPECT_TRUE(QFileInfo(folder + "pelorin").isExecutable());
    // "new" does not outlive a successful swap; after a failed swap it remains (see the last
    // test).
    EXPECT_FALSE(QFileInfo::exists(folder + "new"));
    EXPECT_TRUE(SystemMessages.empty());
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].Program, folder + "pelorin");
    EXPECT_EQ(Starts[0].Arguments, QStringList({kSmartUpdateToken}) + carried);
    EXPECT_EQ(Starts[0].Folder, folder);

    // The restarted program removes "sm" and the desktop shortcut and runs.
    const Start restart = Starts[0];
    TplMessageBoxScript boxes;
    EXPECT_EQ(RunSteps(restart.Arguments, restart.Program).Window, TplFirstWindow::Main);
    EXPECT_FALSE(QFileInfo::exists(swap));
    EXPECT_FALSE(QFileInfo::exists(DesktopShortcut()));
    EXPECT_TRUE(QFileInfo::exists(folder + "pelorin"));
    EXPECT_TRUE(boxes.Calls.empty());
}

// True once process pid has ended (gone, or a zombie not yet collected).
bool Ended(qint64 pid) {
    // The process state follows the command name's closing parenthesis in /proc/<pid>/stat, so ")
    // Z " marks a zombie. An unreadable or empty file means the process is gone. This relies on
    // Linux's /proc.
    const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.isEmpty() || stat.contains(") Z ");
}

// The old program is a real copy of /bin/sleep running for 0.3 s. Pause really sleeps here, so the
// swap's waiting rounds let time pass. StartProgram records whether the old process had ended when
// the restart was asked for.
TEST_F(StartupChainTest, SwapWaitsForTheOldProgramToEnd) {
    const QString folder = Env.Path("apps/pelorin/");
    QDir().mkpath(folder);
    // The old program still ending while "sm" starts: a program file that
    // runs a moment longer.
    ASSERT_TRUE(QFile::copy("/bin/sleep", folder + "pelorin"));
    const QString swap = PlaceProgram(folder + "sm");
    QProcess old;
    old.start(folder + "pelorin", {"0.3"});
    ASSERT_TRUE(old.waitForStarted(5000));

    TplStartupActions actions = Actions();
    // With a real sleep, the rounds of waiting add up to real time, enough for the 0.3 s process
    // to end.
    actions.Pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    bool oldEndedFirst = false;
    actions.StartProgram = [&](const QString&, const QStringList&, const QString&) {
        oldEndedFirst = Ended(old.processId());
        return true;
    };
    EXPECT_EQ(RunStartupSteps({}, swap, actions).ExitCode, 0);
    EXPECT_TRUE(oldEndedFirst) << "the new program started while the old one still ran";
    EXPECT_EQ(ReadFile(folder + "pelorin"), ReadFile(swap));
    // Collects the child so it is not left running or unreaped after the test.
    old.waitForFinished(5000);
}

// A folder sits where the old program should be, so it can never be deleted. After 70 counted
// pauses the swap gives up with kSwapFailedMessage and exit code 1. It leaves both "new" and the
// folder in place and starts nothing.
TEST_F(StartupChainTest, SwapThatCannotRemoveTheOldProgramShowsItsMessage) {
    const QString folder = Env.Path("apps/pelorin/");
    // A folder in the program's place cannot be deleted as a file.
    WriteFile(folder + "pelorin/inside", "x");
    const QString swap = PlaceProgram(folder + "sm");

    const TplStartupOutcome outcome = RunSteps({}, swap);
    EXPECT_EQ(outcome.Window, TplFirstWindow::None);
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(Pauses, 70);
    ASSERT_EQ(SystemMessages.size(), 1u);
    EXPECT_EQ(SystemMessages[0].first, kSwapFailedMessage);
    EXPECT_EQ(SystemMessages[0].second, kSwapFailedTitle);
    EXPECT_TRUE(Starts.empty());
    EXPECT_TRUE(QFileInfo::exists(folder + "new"));
    EXPECT_TRUE(QFileInfo::exists(folder + "pelorin/inside"));
}

// CleanUpOldInstall deletes the system-wide autostart entry and the program's menu entry. It
// leaves another entry in the same menu folder alone.
TEST_F(StartupChainTest, CleanUpOldInstallRemovesTheSystemWideEntries) {
    const QString autostart = Env.Path("system-config/autostart/pelorin.desktop");
    const QString menu = Env.Path("system/applications/펠로리.desktop");
    const QString other = Env.Path("system/applications/other.desktop");
    for (const QString& path : {autostart, menu, other})
        WriteFile(path, "[Desktop Entry]\n");
    CleanUpOldInstall();
    EXPECT_FALSE(QFileInfo::exists(autostart));
    EXPECT_FALSE(QFileInfo::exists(menu));
    EXPECT_TRUE(QFileInfo::exists(other));
}

} // namespace
