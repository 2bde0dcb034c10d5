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

// Whether the machine has somewhere to play a sound. Asked once; the audio
// backend's own complaints while it looks (no sound server, no device) are
// kept off the terminal: a machine without sound simply stays quiet.
bool HasAudioOutput() {
    static const bool has = [] {
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        const bool any = !QMediaDevices::audioOutputs().isEmpty();
        qInstallMessageHandler(previous);
        return any;
    }();
    return has;
}

} // namespace

void PlayAlarmSound() {
    InitWatchResources();
    static const QString kSound = QStringLiteral(":/watch/notify.wav");
    if (!QFile::exists(kSound) || !HasAudioOutput())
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
