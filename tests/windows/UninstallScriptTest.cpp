// "_del.bat" run by cmd: it removes the program's files and the emptied
// folder and nothing else, whatever characters the folder's name holds.
#include "platform/UninstallScript.h"

#include "core/common/Cp949.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pelorin::platform {
namespace {

// The files the script deletes, in script order; every test folder is filled with them.
const QStringList kProgramFiles = {"Pelorin.exe", "Keyword.lst", "ncb.htm"};

// Each file gets its own bytes, so it is a real non-empty file; extra adds files the script must
// leave alone.
void FillProgramFolder(const QString& folder, const QStringList& extra = {}) {
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    for (const QString& name : kProgramFiles + extra) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.fileName().toStdString();
        file.write("bytes of " + name.toUtf8());
    }
}

// Writes the script into scripts/ as "_del.bat" and runs it there with cmd,
// as the program starts it; gives cmd's exit status.
int RunScript(const QString& folder, const QString& scripts) {
    QDir().mkpath(scripts);
    QFile file(scripts + QStringLiteral("/_del.bat"));
    // The script's own path goes in so the script can delete itself at the end. An empty text
    // means no script and returns -1, which differs from any status cmd gives here.
    const QByteArray text = UninstallScriptText(folder, 0, file.fileName());
    if (text.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return -1;
    file.close();
    QProcess cmd;
    cmd.setWorkingDirectory(scripts);
    // /D skips AutoRun commands, /V:OFF keeps "!" in names literal, and /C runs the batch and
    // exits. The working directory is the scripts folder, so the closing "DEL _del.bat" finds the
    // script.
    cmd.start(QStringLiteral("cmd.exe"), {QStringLiteral("/D"), QStringLiteral("/V:OFF"),
                                          QStringLiteral("/C"), QStringLiteral("_del.bat")});
    // -2 when cmd is still running after two minutes.
    if (!cmd.waitForFinished(120000))
        return -2;
    return cmd.exitCode();
}

// Slashes become backslashes, the trailing backslash is kept, and the text is CP949 with CRLF. The
// REPEAT loop retries deleting Pelorin.exe for as long as it exists.
TEST(UninstallScript, SevenLinesInCp949WithCrLf) {
    const QByteArray text = UninstallScriptText(QStringLiteral("C:/펠로리 폴더/"), 0, {});
    const QByteArray f = QByteArray::fromStdString(K("C:\\펠로리 폴더\\"));
    EXPECT_EQ(text, ":REPEAT\r\n DEL \"" + f + "Pelorin.exe\"\r\n IF EXIST \"" + f +
                        "Pelorin.exe\" GOTO REPEAT\r\n DEL \"" + f + "Keyword.lst\"\r\n DEL \"" +
                        f + "ncb.htm\"\r\n RMDIR \"" + f + "\"\r\n DEL _del.bat\r\n");
}

// The emoji has no CP949 form, so no script text is made.
TEST(UninstallScript, ANameCp949CannotHoldWritesNoScript) {
    EXPECT_TRUE(UninstallScriptText(QStringLiteral("C:/emoji \U0001F600/"), 0, {}).isEmpty());
}

// Each name carries cmd metacharacters, percent or bang expansion, or other shell syntax. Each
// case gets its own root, so leftovers cannot mix between cases.
TEST(UninstallScript, RemovesExactlyTheProgramFilesAndTheEmptyFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString names[] = {
        "plain",        "with blanks",     "it's",
        "펠로리 폴더",  "a & mkdir pwned", "a && del Keyword.lst",
        "caret ^ ^& x", "100% %PATH% %%",  "!x! wow!",
        "x)(y",         "semi;comma,eq=",  "$(touch pwned) `x`",
    };
    int index = 0;
    for (const QString& name : names) {
        const QString root = dir.path() + QStringLiteral("/case") + QString::number(index++);
        const QString folder = root + u'/' + name;
        FillProgramFolder(folder);
        // Look-alikes outside the folder: the parent's own files and a
        // sibling named like the folder's first word.
        FillProgramFolder(root);
        // The sibling is the name's first word plus "x", e.g. "with blanks" gives "withx" and
        // "plain" gives "plainx".
        FillProgramFolder(root + u'/' + name.section(u' ', 0, 0) + u'x');
        const QString scripts = root + QStringLiteral("/scripts");

        // Passed with a trailing slash; the last test passes none.
        EXPECT_EQ(RunScript(folder + u'/', scripts), 0) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder)) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(scripts + QStringLiteral("/_del.bat")))
            << name.toStdString();
        for (const QString& file : kProgramFiles)
            EXPECT_TRUE(QFileInfo::exists(root + u'/' + file)) << name.toStdString();
        // No injected mkdir or touch may have created "pwned" in the working directory.
        EXPECT_FALSE(QFileInfo::exists(scripts + QStringLiteral("/pwned"))) << name.toStdString();
        // The parent's files, the sibling and the scripts folder.
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 5)
            << name.toStdString();
    }
}

// RMDIR does not remove a folder that still has files, so the extra files and the folder survive
// and cmd still ends with 0.
TEST(UninstallScript, FolderWithOtherFilesStaysWithThem) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/my apps/pelorin");
    FillProgramFolder(folder, {"sm.exe", "down.tmp", "icf.tmp"});
    EXPECT_EQ(RunScript(folder, dir.path() + QStringLiteral("/scripts")), 0);
    // entryList sorts by name, hence the alphabetical order.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"down.tmp", "icf.tmp", "sm.exe"}));
}

} // namespace
} // namespace pelorin::platform
