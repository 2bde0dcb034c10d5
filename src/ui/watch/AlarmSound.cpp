#include "ui/watch/AlarmSound.h"

#include "ui/watch/WatchResources.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace pelorin::ui {

namespace {
int Started = 0;
}

void PlayAlarmSound() {
    InitWatchResources();
    static const QString kSound = QStringLiteral(":/watch/notify.wav");
    if (!QFile::exists(kSound) || QMediaDevices::audioOutputs().isEmpty())
        return; // no file or nowhere to play it: nothing to tell
    static QSoundEffect* effect = [] {
        auto* e = new QSoundEffect();
        e->setSource(QUrl(QStringLiteral("qrc") + kSound));
        return e;
    }();
    effect->play();
    ++Started;
}

int AlarmSoundsStarted() {
    return Started;
}

} // namespace pelorin::ui
