/*
 * Exercises the Linux side of the platform layer inside a TempEnvironment. It covers the kernel
 * release turned into a version text, special folders read from user-dirs.dirs, .desktop shortcuts
 * and the autostart entry, copying the program into an install folder, and finding the browser
 * from BROWSER or mimeapps.list. Each test builds the files it needs under the temporary root,
 * calls the function under test, and reads the resulting files or return values back. ReadText and
 * WriteText do that file work as UTF-8 text.
 */
#include "platform/Shell.h"

#include "TempEnvironment.h"
#include "platform/Autostart.h"
#include "platform/BrowserCommand.h"
#include "platform/DesktopFolders.h"
#include "platform/FileVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace pelorin::platform;
using pelorin::test::TempEnvironment;

namespace {

// Returns an empty QString when the file cannot be opened, so contains() checks on a missing file
// simply fail.
QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates the parent folders first. ASSERT_TRUE inside a void helper only returns from this
// helper, so the calling test goes on after a failed open.
void WriteText(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Folder paths here end with '/', so the shortcut file is the folder, then the shortcut name, then
// .desktop.
QString ShortcutIn(const QString& folder) {
    return folder + kShortcutName + ".desktop";
}

} // namespace

TEST(ShellVersion, MajorAndMinorOfTheRelease) {
    const struct {
        const char* release;
        const char* text;
    } cases[] = {
        {"6.1.0-18-amd64", "6.1"}, {"5.15.0", "5.15"}, {"10.02.3", "10.2"}, {"6", "6.0"},
        {"4.19-rc1", "4.19"},      {"linux", ""},
    };
    // Each release is cut to major.minor with the numbers reparsed. For example, "10.02.3" gives
    // 10.2, a lone "6" gets minor 0, a suffix like "-rc1" is dropped, and text without a leading
    // number gives empty text.
    for (const auto& c : cases)
        EXPECT_EQ(VersionTextFromRelease(c.release), c.text) << c.release;
    // Only checks that the running system yields some text.
    EXPECT_FALSE(GetWindowsVersionText().isEmpty());
}

TEST(ShellFolders, FollowTheXdgUserDirs) {
    TempEnvironment env;
    // The file mixes a $HOME-relative entry with an absolute one, and its comment line must be
    // skipped.
    WriteText(env.Path("config/user-dirs.dirs"),
              "# comment\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_TEMPLATES_DIR=\"/abs/Modeles\"\n");
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::Desktop), env.Home() + "/Bureau/");
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::Templates), "/abs/Modeles/");
    // StartMenu is not read from user-dirs.dirs; it is XDG_DATA_HOME followed by applications/.
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::StartMenu), env.Path("data/applications/"));
    QFile::remove(env.Path("config/user-dirs.dirs"));
    // With the file removed, Desktop falls back to $HOME/Desktop/.
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::Desktop), env.Home() + "/Desktop/");
    // Every folder kind listed must end in a slash, so a file name can be appended directly.
    for (auto folder :
         {SpecialFolder::Desktop, SpecialFolder::StartMenu, SpecialFolder::Templates,
          SpecialFolder::Favorites, SpecialFolder::ProgramFiles, SpecialFolder::Windows})
        EXPECT_TRUE(GetSpecialFolderPath(folder).endsWith('/'));
}

TEST(Shortcuts, GoToTheMenuOrTheDesktopByLocationInAnyCase) {
    TempEnvironment env;
    const QString desktop = env.Home() + "/Desktop/";
    QDir().mkpath(desktop);
    const QString menu = env.Path("data/applications/");

    // The location word is matched ignoring case: both startmenu and DESKTOP below are recognised.
    CreateShortcut("startmenu", kShortcutName, "/opt/pelorin/pelorin", "", "/opt/pelorin/");
    const QString entry = ReadText(ShortcutIn(menu));
    EXPECT_TRUE(entry.contains("Name=펠로리\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("Exec=/opt/pelorin/pelorin\n")) << "empty arguments: program only";
    EXPECT_TRUE(entry.contains("Path=/opt/pelorin/\n"));
    // The saved entry gets the executable permission.
    EXPECT_TRUE(QFileInfo(ShortcutIn(menu)).isExecutable());

    // A program path containing a space is quoted in Exec, and the argument follows it unquoted.
    CreateShortcut("DESKTOP", kShortcutName, "/opt/my programs/pelorin", "/autorun", "/opt/");
    EXPECT_TRUE(
        ReadText(ShortcutIn(desktop)).contains("Exec=\"/opt/my programs/pelorin\" /autorun\n"));

    // Another word saves nothing anywhere.
    CreateShortcut("Favorites", "other", "/bin/true", "", "/");
    EXPECT_FALSE(QFileInfo::exists(menu + "other.desktop"));
    EXPECT_FALSE(QFileInfo::exists(desktop + "other.desktop"));

    // Only the desktop copy is removed; the menu entry stays.
    DeleteDesktopShortcut();
    EXPECT_FALSE(QFileInfo::exists(ShortcutIn(desktop)));
    EXPECT_TRUE(QFileInfo::exists(ShortcutIn(menu)));
    DeleteDesktopShortcut(); // nothing there: nothing happens
}

TEST(Shortcuts, ValuesCannotStartNewKeysAndAMissingDesktopSavesNothing) {
    TempEnvironment env;
    // Every value carries a line break followed by text that would begin a new key or group. The
    // checks below prove that no such text starts a line in the saved entry.
    CreateShortcut("StartMenu", "펠로리", "/bin/pelorin\nTerminal=true", "a\r\nHidden=true",
                   "/tmp\n[Other]");
    const QString entry = ReadText(ShortcutIn(env.Path("data/applications/")));
    EXPECT_FALSE(entry.contains("\nTerminal=true")) << entry.toStdString();
    EXPECT_FALSE(entry.contains("\nHidden=true"));
    EXPECT_FALSE(entry.contains("\n[Other]"));

    // No desktop folder: the user's desktop is not invented, and the
    // caller learns that nothing was made.
    EXPECT_FALSE(CreateShortcut("Desktop", kShortcutName, "/bin/pelorin", "", "/"));
    EXPECT_FALSE(QDir(env.Home() + "/Desktop").exists());
    // The start menu still accepts the shortcut and returns true while the desktop folder is
    // missing.
    EXPECT_TRUE(CreateShortcut("StartMenu", kShortcutName, "/bin/pelorin", "", "/"));
}

TEST(Shortcuts, ArgumentsAreQuotedWordByWord) {
    const struct {
        QStringList words;
        QString joined;
    } cases[] = {
        {{}, ""},
        {{"--web-host", "http://host:8080"}, "--web-host http://host:8080"},
        {{"--web-host", "http://h/a b"}, "--web-host \"http://h/a b\""},
        {{"/autorun", "http://h/?q=1&x=$y"}, "/autorun \"http://h/?q=1&x=\\$y\""},
        {{"a\nExec=evil"}, "\"aExec=evil\""}, // no line break reaches the entry
    };
    // Words are joined with single spaces. A word holding a space, or one like the URL with $, is
    // wrapped in double quotes with $ escaped by a backslash. Line breaks are removed, so
    // "a\nExec=evil" ends up as one quoted word.
    for (const auto& c : cases)
        EXPECT_EQ(JoinCommandArguments(c.words), c.joined) << c.joined.toStdString();
}

TEST(CopyProgram, CreatesTheFolderAndKeepsAnEqualVersion) {
    TempEnvironment env;
    const QString source = RunningProgramPath();
    const QString folder = env.Path("install/deep/Pelorin");
    // The nested install folder does not exist yet, so CopyProgramTo must create the whole path.
    CopyProgramTo(folder, source);
    const QString target = folder + "/" + kProgramFileName;
    ASSERT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    EXPECT_EQ(GetFileVersionString(target), GetFileVersionString(source));

    // Same version installed: the file stays as it is.
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("marker");
    }
    // The appended marker changes the size but keeps the version stamp readable, so an unchanged
    // size below proves the copy was skipped.
    const qint64 marked = QFileInfo(target).size();
    // A trailing slash on the folder names the same target.
    CopyProgramTo(folder + "/", source);
    EXPECT_EQ(QFileInfo(target).size(), marked);

    // A different version (here: none) is replaced by the running one.
    WriteText(target, "old program");
    CopyProgramTo(folder, source);
    EXPECT_EQ(QFileInfo(target).size(), QFileInfo(source).size());
    EXPECT_EQ(GetFileVersionString(target), GetFileVersionString(source));

    // A source that cannot be read leaves the installed file whole.
    WriteText(target, "old program");
    CopyProgramTo(folder, env.Path("missing"));
    EXPECT_EQ(ReadText(target), "old program");
}

TEST(BrowserProgram, FromTheEnvironmentOrTheDefaultApplication) {
    TempEnvironment env;
    const QString browser = env.Path("bin/fakebrowser");
    // An executable script file serves as the browser found below.
    WriteText(browser, "#!/bin/sh\n");
    QFile::setPermissions(browser, QFile::permissions(browser) | QFileDevice::ExeOwner);

    // With BROWSER unset and no mimeapps.list, no browser is found.
    EXPECT_EQ(DefaultBrowserProgram(), "");
    // Only the Default Applications group counts. missing.desktop has no file, so the next
    // handler, fake.desktop, is used and the program from its Exec line is returned.
    WriteText(env.Path("config/mimeapps.list"),
              "[Added Associations]\nx-scheme-handler/http=wrong.desktop;\n"
              "[Default Applications]\nx-scheme-handler/http=missing.desktop;fake.desktop;\n");
    WriteText(env.Path("data/applications/fake.desktop"),
              "[Desktop Entry]\nName=Fake\nExec=\"" + browser + "\" --new-window %u\n");
    EXPECT_EQ(DefaultBrowserProgram(), browser);

    // BROWSER is read as a colon-separated list: the entry that does not exist is skipped and the
    // existing executable is returned.
    env.Set("BROWSER", "no-such-browser-here:" + browser);
    EXPECT_EQ(DefaultBrowserProgram(), browser);

    const struct {
        const char* exec;
        const char* program;
    } cases[] = {{"firefox %u", "firefox"},
                 {"\"/opt/My Browser/run\" --x", "/opt/My Browser/run"},
                 {"\"/opt/a\\\"b\" %U", "/opt/a\"b"},
                 {"\"unterminated", ""},
                 {"", ""}};
    // The program is the first word of an Exec line, with double quotes and backslash escapes
    // inside them honoured. An unclosed quote or an empty line gives empty text.
    for (const auto& c : cases)
        EXPECT_EQ(ExecProgram(c.exec), c.program) << c.exec;
}

TEST(RunEntry, WrittenReadAndDeletedInTheAutostartFolder) {
    TempEnvironment env;
    // No entry exists yet, so the result is empty text.
    EXPECT_EQ(ReadRunEntry(), "");
    WriteRunEntry("/home/user/Pelorin/pelorin", "/autorun");
    // The entry lives under XDG_CONFIG_HOME/autostart.
    EXPECT_EQ(RunEntryPath(), env.Path("config/autostart/pelorin.desktop"));
    // ReadRunEntry returns the program and its arguments as one command line, quoting a program
    // path that contains a space.
    EXPECT_EQ(ReadRunEntry(), "/home/user/Pelorin/pelorin /autorun");
    WriteRunEntry("/opt/my pelorin/pelorin", "");
    EXPECT_EQ(ReadRunEntry(), "\"/opt/my pelorin/pelorin\"");
    // A line break in the program path must not add a Hidden key to the entry.
    WriteRunEntry("/bin/pelorin\nHidden=true", "");
    EXPECT_FALSE(ReadText(RunEntryPath()).contains("\nHidden=true"));
    DeleteRunEntry();
    EXPECT_EQ(ReadRunEntry(), "");
    DeleteRunEntry(); // absent: nothing happens
}
