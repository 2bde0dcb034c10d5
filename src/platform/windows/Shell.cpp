/*
 * Windows side of the shell helpers: .lnk shortcuts built with IShellLink and saved through
 * IPersistFile into the start menu or desktop shell folder, quoting of command words, and the OS
 * major.minor version. ComScope and Released tie COM initialisation and interface release to
 * scope, so every early return in CreateShortcut cleans up.
 */
#include "platform/Shell.h"

#include "platform/ProgramInstall.h"
#include "platform/windows/WinText.h"

#include <windows.h>

#include <QDir>
#include <QFile>
#include <QOperatingSystemVersion>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace pelorin::platform {

const char kProgramFileName[] = "Pelorin.exe";
const char kShortcutSuffix[] = ".lnk";
const char kSwapFileName[] = "sm.exe";
const char kSwapCopyFileName[] = "new.exe";

QString GetWindowsVersionText() {
    // Major and minor from QOperatingSystemVersion, for example "10.0".
    const auto v = QOperatingSystemVersion::current();
    return QString::number(v.majorVersion()) + u'.' + QString::number(v.minorVersion());
}

namespace {

// COM for the calling thread while it lives (already initialised is fine).
class ComScope {
public:
    // S_FALSE (already initialised) also counts as success and needs the matching CoUninitialize;
    // a failure such as a different apartment mode skips it.
    ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (ok_)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool ok_;
};

// Holds one interface pointer and releases it at scope end; p stays null when creation or a query
// fails.
template <class T> struct Released {
    T* p = nullptr;
    ~Released() {
        if (p)
            p->Release();
    }
};

// Matched without regard to case; an unknown location gives an empty string.
QString ShortcutFolder(const QString& location) {
    const QString upper = location.toUpper();
    if (upper == QStringLiteral("STARTMENU"))
        return ShellFolderValue("Start Menu");
    if (upper == QStringLiteral("DESKTOP"))
        return ShellFolderValue("Desktop");
    return {};
}

} // namespace

// A shell link (IShellLink) saved as folder + name + ".lnk".
bool CreateShortcut(const QString& location, const QString& name, const QString& target,
                    const QString& arguments, const QString& workingFolder) {
    const QString folder = ShortcutFolder(location);
    // Only an empty name is rejected; the name is not filtered before it becomes part of the file
    // path.
    if (folder.isEmpty() || name.isEmpty())
        return false;
    const ComScope com;
    Released<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link.p))))
        return false;
    link.p->SetPath(QDir::toNativeSeparators(target).toStdWString().c_str());
    link.p->SetArguments(arguments.toStdWString().c_str());
    link.p->SetWorkingDirectory(QDir::toNativeSeparators(workingFolder).toStdWString().c_str());
    Released<IPersistFile> file;
    if (FAILED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p))))
        return false;
    return SUCCEEDED(
        file.p->Save((folder + name + QStringLiteral(".lnk")).toStdWString().c_str(), TRUE));
}

// Words with blanks or quotes go in double quotes, inner quotes escaped.
QString JoinCommandArguments(const QStringList& words) {
    QStringList quoted;
    for (QString word : words) {
        // A word with quotes becomes quoted with inner quotes escaped: say "hi" becomes "say
        // \"hi\"", and an empty word becomes "".
        if (word.isEmpty() || word.contains(u' ') || word.contains(u'\t') || word.contains(u'"')) {
            word.replace(u'"', QStringLiteral("\\\""));
            word = u'"' + word + u'"';
        }
        quoted << word;
    }
    return quoted.join(u' ');
}

void DeleteDesktopShortcut() {
    // An empty desktop path skips the removal; a missing file is ignored.
    const QString folder = ShellFolderValue("Desktop");
    if (!folder.isEmpty())
        QFile::remove(folder + kShortcutName + QStringLiteral(".lnk"));
}

} // namespace pelorin::platform
