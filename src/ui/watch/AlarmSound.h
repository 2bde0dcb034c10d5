#pragma once

namespace pelorin::ui {

// Starts the notification sound without waiting: on Windows the Windows
// folder's "Media\notify.wav" through PlaySound, elsewhere our own short WAV
// shipped in the program. Without the file or an audio output it plays
// nothing and says nothing. The caller checks UseAlarmSound.
void PlayAlarmSound();

// Times PlayAlarmSound started a sound (for tests).
int AlarmSoundsStarted();

} // namespace pelorin::ui
