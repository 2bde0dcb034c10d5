#include "platform/UninstallScript.h"

#include "platform/DesktopFolders.h"
#include "platform/windows/WinText.h"

#include <windows.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <shellapi.h>

namespace pelorin::platform {

namespace {

constexpr const char* kScriptName = "_del.bat";

// A path inside double quotes in a batch file: quotes already keep &, ^, |,
// <, > and parentheses from cmd, and Windows names hold no quote; only the
// percent sign is expanded inside quotes, so it is doubled. (The script runs
// with delayed expansion off, so '!' stays as it is.)
QByteArray BatchPath(const QByteArray& cp949) {
    QByteArray quoted = "\"";
    for (char c : cp949) {
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

// Seven lines, CP949, CR LF after each: the program file is deleted again
// and again until it is no longer held, then the other files, the folder
// when it is empty, and the script itself (relative to the working folder).
// pid and scriptPath are not needed: the loop waits for the program file.
QByteArray UninstallScriptText(const QString& folder, qint64, const QString&) {
    const QString native = NativeFolder(folder);
    const QByteArray f = QByteArray::fromStdString(ToCp949(native));
    // A name CP949 cannot hold would name another folder in the script.
    if (native.isEmpty() || FromCp949(f.toStdString()) != native)
        return {};
    const QStringList names = UninstalledFileNames();
    const QByteArray program = BatchPath(f + QByteArray::fromStdString(ToCp949(names.front())));
    QByteArray text = ":REPEAT\r\n";
    text += " DEL " + program + "\r\n";
    text += " IF EXIST " + program + " GOTO REPEAT\r\n";
    for (qsizetype i = 1; i < names.size(); ++i)
        text += " DEL " + BatchPath(f + QByteArray::fromStdString(ToCp949(names.at(i)))) + "\r\n";
    text += " RMDIR " + BatchPath(f) + "\r\n";
    text += QByteArray(" DEL ") + kScriptName + "\r\n";
    return text;
}

// "_del.bat" in the Templates folder, started hidden by cmd with that folder
// as its working folder, without AutoRun commands and delayed expansion.
QString StartUninstallScript(const QString& folder, qint64 pid, QString& error) {
    const QString templates = GetSpecialFolderPath(SpecialFolder::Templates);
    if (templates.isEmpty() || !QDir().mkpath(templates)) {
        error = QStringLiteral("no templates folder");
        return {};
    }
    const QString script = templates + QString::fromLatin1(kScriptName);
    const QByteArray text = UninstallScriptText(folder, pid, script);
    if (text.isEmpty()) {
        error = QStringLiteral("the folder name cannot be written in a batch file: ") + folder;
        return {};
    }
    QSaveFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error =
            QStringLiteral("cannot write ") + script + QStringLiteral(": ") + file.errorString();
        return {};
    }
    QDir::setCurrent(templates);
    const std::wstring arguments =
        L"/D /V:OFF /C " + QString::fromLatin1(kScriptName).toStdWString();
    const std::wstring working = templates.toStdWString();
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", L"cmd.exe", arguments.c_str(), working.c_str(), SW_HIDE));
    if (started <= 32) {
        error = QStringLiteral("cannot start ") + script;
        return {};
    }
    return script;
}

} // namespace pelorin::platform
