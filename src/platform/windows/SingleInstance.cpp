#include "platform/SingleInstance.h"

#include <windows.h>

#include <QLockFile>

namespace pelorin::platform {

namespace {

// The class name the running main window is found by.
constexpr const wchar_t* kWindowClass = L"TfrmplPelorin";

// The instance whose hidden window receives the activation (one a process).
TplSingleInstance* g_receiver = nullptr;

LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == static_cast<UINT>(WM_ACTIVATE_RUNNING) && g_receiver != nullptr) {
        emit g_receiver->activateRequested();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A hidden top-level window of class "TfrmplPelorin": FindWindow finds it,
// and Qt's event loop dispatches what is posted to it.
HWND CreateReceiver() {
    WNDCLASSW type{};
    type.lpfnWndProc = &ReceiverProc;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = kWindowClass;
    RegisterClassW(&type);
    return CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           type.hInstance, nullptr);
}

HANDLE AsHandle(void* h) {
    return static_cast<HANDLE>(h);
}

} // namespace

// The named mutex stands for the lock, the window for the socket.
TplSingleInstance::TplSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), Name(name) {
}

TplSingleInstance::~TplSingleInstance() {
    if (g_receiver == this)
        g_receiver = nullptr;
    if (MutexHandle != nullptr)
        CloseHandle(AsHandle(MutexHandle));
    if (ReceiverWindow != nullptr)
        DestroyWindow(static_cast<HWND>(ReceiverWindow));
}

bool TplSingleInstance::TryAcquire() {
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, Name.toStdWString().c_str());
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex == nullptr || existed) {
        if (mutex != nullptr)
            CloseHandle(mutex);
        NotifyRunning();
        return false;
    }
    MutexHandle = mutex;
    g_receiver = this;
    ReceiverWindow = CreateReceiver();
    return true;
}

QString TplSingleInstance::LockPath() const {
    return Name;
}

QString TplSingleInstance::SocketPath() const {
    return QString::fromWCharArray(kWindowClass);
}

void TplSingleInstance::OnNewConnection() {
}

bool TplSingleInstance::NotifyRunning() const {
    const HWND running = FindWindowW(kWindowClass, nullptr);
    return running != nullptr &&
           PostMessageW(running, static_cast<UINT>(WM_ACTIVATE_RUNNING), 0, 0) != 0;
}

} // namespace pelorin::platform
