// The alarm sound of the Windows build: PlaySound of the Windows folder's
// Media\notify.wav, started without waiting, and nothing at all when that
// file is missing. (It writes into the Windows folder: run under Wine, in
// the build's own prefix.)
#include "ui/watch/AlarmSound.h"

#include "platform/DesktopFolders.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A short mono 8 kHz 8-bit WAV of silence.
QByteArray SilentWav() {
    const QByteArray samples(800, '\x80');
    auto le = [](quint32 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    return "RIFF" + le(36 + samples.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
           le(8000, 4) + le(8000, 4) + le(1, 2) + le(8, 2) + "data" + le(samples.size(), 4) +
           samples;
}

struct Case {
    const char* name;
    bool filePresent;
    int started; // sounds started by one call
};

} // namespace

TEST(AlarmSound, PlaysTheWindowsFoldersNotifyWavOnlyWhenItIsThere) {
    const QString media = pelorin::platform::GetWindowsFolder() + QStringLiteral("Media/");
    ASSERT_FALSE(pelorin::platform::GetWindowsFolder().isEmpty());
    ASSERT_TRUE(QDir().mkpath(media));
    const QString wav = media + QStringLiteral("notify.wav");
    const Case cases[] = {
        {"no file", false, 0},
        {"the file", true, 1},
        {"removed again", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(wav);
        if (c.filePresent) {
            QFile file(wav);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(SilentWav());
        }
        const int before = pelorin::ui::AlarmSoundsStarted();
        pelorin::ui::PlayAlarmSound(); // returns at once either way
        EXPECT_EQ(pelorin::ui::AlarmSoundsStarted() - before, c.started);
    }
    QFile::remove(wav);
}
