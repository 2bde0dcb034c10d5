#pragma once

namespace pelorin::ui {

// Starts the notification sound (our own short WAV, shipped in the program)
// without waiting. Without an audio output it plays nothing and says
// nothing. The caller checks UseAlarmSound.
void PlayAlarmSound();

// Times PlayAlarmSound started a sound (for tests).
int AlarmSoundsStarted();

} // namespace pelorin::ui
