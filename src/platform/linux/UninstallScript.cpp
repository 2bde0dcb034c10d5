/*
 * Writes and starts a detached sh script. The script waits for the program's process to end, then
 * deletes the installed files, the install folder if empty, itself and its own temporary folder.
 * StartUninstallScript makes a private folder, writes the text from UninstallScriptText with
 * QSaveFile and launches /bin/sh with all standard streams on the null device. On any failure it
 * fills error, removes that folder and returns an empty string; on success it returns the script
 * path.
 */
#include "platform/UninstallScript.h"

#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace pelorin::platform {

namespace {

// How long the script waits for the program to end: 0.1 s steps.
constexpr int kWaitSteps = 3000;

// The runtime folder is used only when it is absolute, a directory and writable.
QString ScriptBaseFolder() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(u'/') && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return runtime;
    return QDir::tempPath();
}

} // namespace

// Wraps text in single quotes, writing each embedded quote as '\'' so it closes, escapes and
// reopens: it's becomes 'it'\''s'.
QByteArray ShellQuote(const QByteArray& text) {
    QByteArray quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + '\'';
}

QByteArray UninstallScriptText(const QString& folder, qint64 pid, const QString& scriptPath) {
    QString dir = folder;
    // Strips trailing slashes but keeps a lone "/": "/opt/x//" becomes "/opt/x".
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    const QByteArray f = QFile::encodeName(dir);
    QByteArray text = "#!/bin/sh\n"
                      "# Removes Pelorin's program files once the program has ended.\n"
                      "trap '' HUP\n";
    text += "pid=" + QByteArray::number(pid) + "\nn=0\n";
    // kill -0 only tests whether the process still exists.
    text += "while kill -0 \"$pid\" 2>/dev/null && [ \"$n\" -lt " + QByteArray::number(kWaitSteps) +
            " ]; do\n  sleep 0.1\n  n=$((n + 1))\ndone\n";
    for (const QString& name : UninstalledFileNames())
        text += "rm -f -- " + ShellQuote(f + '/' + QFile::encodeName(name)) + '\n';
    // rmdir fails quietly while the folder still holds files not on the list.
    text += "rmdir -- " + ShellQuote(f) + " 2>/dev/null\n";
    const QByteArray script = QFile::encodeName(scriptPath);
    text += "rm -f -- " + ShellQuote(script) + '\n';
    // Also removes the script's own folder, which holds nothing else once the script is gone.
    text += "rmdir -- " + ShellQuote(QFile::encodeName(QFileInfo(scriptPath).absolutePath())) +
            " 2>/dev/null\n";
    text += "exit 0\n";
    return text;
}

QString StartUninstallScript(const QString& folder, qint64 pid, QString& error) {
    // XXXXXX is replaced with a unique suffix; auto-removal is turned off so the folder outlives
    // this function for the script.
    QTemporaryDir own(ScriptBaseFolder() + QStringLiteral("/pelorin-uninstall-XXXXXX"));
    if (!own.isValid()) {
        error =
            QStringLiteral("cannot create a folder for the uninstall script: ") + own.errorString();
        return {};
    }
    own.setAutoRemove(false);
    QString scriptPath = own.path() + QStringLiteral("/_del.sh");
    QSaveFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(UninstallScriptText(folder, pid, scriptPath)) < 0 || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(scriptPath, file.errorString());
        QDir(own.path()).removeRecursively();
        return {};
    }
    QProcess shell;
    shell.setProgram(QStringLiteral("/bin/sh"));
    shell.setArguments({scriptPath});
    shell.setWorkingDirectory(QStringLiteral("/"));
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setStandardErrorFile(QProcess::nullDevice());
    // startDetached returns without waiting, and the shell outlives the program.
    if (!shell.startDetached()) {
        error = QStringLiteral("cannot start /bin/sh for %1").arg(scriptPath);
        QDir(own.path()).removeRecursively();
        return {};
    }
    return scriptPath;
}

} // namespace pelorin::platform
