#pragma once

#include "ui/shell/MainChrome.h"

#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace pelorin::ui {

class TplBrowser;
class TplHelpMenu;

// The parts a main window is built with: all of them in the program; a
// test builds the ones it looks at. The watch and member parts extend the
// search part's lists and are built only with it.
struct WindowPartSet {
    bool Search = false;
    bool Web = false;
    bool Watch = false;
    bool Member = false;
    bool Options = false;
    static WindowPartSet All() { return {true, true, true, true, true}; }
    static WindowPartSet None() { return {}; }
};

// Builds the parts of set into window, in the order they must run, and
// lists them in window.Parts.
void BuildWindowParts(TplMainChrome& window, const WindowPartSet& set);

// The main window: its frame (TplMainChrome) plus the session with the
// service: learning the server address at the first tick, the member state,
// error reports and logout, the tray icon, closing to the tray and the
// answer to a second start of the program.
class TfrmplPelorin : public TplMainChrome {
    Q_OBJECT
public:
    // The window with the parts of set, built while it is created (after its
    // layout is restored, before its first timer tick).
    explicit TfrmplPelorin(const WindowPartSet& parts = WindowPartSet::None());
    ~TfrmplPelorin() override;

    QTimer* tmrMain;
    QSystemTrayIcon* rtiTray;
    QMenu* pumTray;
    QAction* mniOpen;
    QAction* mniClose;
    TplHelpMenu* pumHelp;

    // The close under way was asked for from the tray menu.
    bool ExitRequested = false;
    // Whether the desktop shows tray icons; without one, closing never hides
    // the window to the tray.
    std::function<bool()> TrayAvailable = [] { return DesktopHasTray(); };
    static bool DesktopHasTray();

    // "/plupdate/server.txt" of the web host, trimmed; empty when the fetch
    // fails or the body is no usable address.
    std::string FetchServerAddress();

    void tmrMainTimer();
    void WMActivateRunning();
    void rbbCloseClick() override;
    void rbbLoginClick() override;
    void rbbJoinClick();
    void rbbEditClick();
    void rbbLogoutClick();
    void mniOpenClick();
    void mniCloseClick();
    void rtiTrayRestoreApp();
    // Hides the window so that only the tray icon remains (minimises it
    // when the desktop has no tray, so that it can always be reached).
    void HideToTray();

    bool IsEnding() const { return Ending; }

signals:
    // The first timer tick has run to its end (the window is usable).
    void firstTickFinished();
    // The program should end with this exit code.
    void programEnding(int exitCode);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void EndProgram(int exitCode);
    void RunAccountDialog(int mode, QWidget* button);

    std::unique_ptr<net::TplSocket> OwnSocket;
    std::unique_ptr<TplBrowser> Browser;
    bool Ending = false;
};

// The address text of server.txt: surrounding blanks and line breaks
// removed; empty when what remains is empty, too long or has blanks or
// control characters inside.
std::string ServerAddressFromBody(const std::string& body);

} // namespace pelorin::ui
