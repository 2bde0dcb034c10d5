#include "ui/watch/AlarmSound.h"

#include "platform/DesktopFolders.h"

#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <mmsystem.h>
#include <string>

namespace pelorin::ui {

namespace {

int Started = 0;

} // namespace

void PlayAlarmSound() {
    // The system's own notification sound in the Windows folder; a missing
    // file (or folder) means no sound.
    const QString folder = platform::GetWindowsFolder();
    if (folder.isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(folder + QStringLiteral("Media/notify.wav"));
    if (!QFileInfo(path).isFile())
        return;
    const std::wstring name = path.toStdWString();
    if (PlaySoundW(name.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT))
        ++Started;
}

int AlarmSoundsStarted() {
    return Started;
}

} // namespace pelorin::ui
