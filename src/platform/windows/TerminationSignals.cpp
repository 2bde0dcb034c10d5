#include "platform/TerminationSignals.h"

#include <windows.h>

#include <QMetaObject>

namespace pelorin::platform {

namespace {

TplTerminationSignals* g_signals = nullptr;

// Runs on a thread of the system's own: the signal is queued to the object's.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (g_signals == nullptr)
        return FALSE;
    const int number = static_cast<int>(event);
    QMetaObject::invokeMethod(
        g_signals, [number] { emit g_signals->terminationRequested(number); },
        Qt::QueuedConnection);
    return TRUE;
}

} // namespace

// Ctrl+C, Ctrl+Break and the console closing take the place of the signals.
TplTerminationSignals::TplTerminationSignals(QObject* parent) : QObject(parent) {
    g_signals = this;
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

TplTerminationSignals::~TplTerminationSignals() {
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    g_signals = nullptr;
}

} // namespace pelorin::platform
