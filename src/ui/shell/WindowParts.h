#pragma once

#include <QString>
#include <string>
#include <vector>

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::ui {

// How a subsystem's widgets join the main window.
//
// The main window builds its parts in code, in order (BuildWindowParts in
// ui/app/MainWindow.cpp): each part fills the regions and pages of the
// window it owns (rpnKeyword, rpnSearch, rpnBanner, rpnSearchTab,
// rpnAlarmTree, SetPageWidget), connects its own buttons and registers its
// list headers. What the window or another part asks of a part goes
// through the small interfaces below, never through its widgets.

// The steps of the window's life a part takes part in. The window calls
// them on every part in TplWindowParts::Steps, in that order.
class WindowPart {
public:
    virtual ~WindowPart() = default;
    // The first tick, once the server address is known, on the window's
    // connection (which keeps the error of a failed exchange).
    virtual void FirstTick(net::TplSocket& /*socket*/) {}
    // The end of the first tick: the window is usable.
    virtual void WindowReady() {}
    // Back to the anonymous state: member data to drop.
    virtual void LoggedOut() {}
    // The window ends (not when uninstalling): what must be kept.
    virtual void SaveState() {}
};

// A part that keeps a member's data. The member session empties every
// part's data, then loads each in TplWindowParts::MemberData order on its
// one connection, stopping at the first that fails.
class MemberData {
public:
    virtual ~MemberData() = default;
    virtual void ClearMemberData() {}
    // false when the exchange failed (the socket then holds the error).
    virtual bool LoadMemberData(net::TplSocket& socket) = 0;
    // Every part loaded and the connection closed without error.
    virtual void MemberDataLoaded() {}
};

// The member's account as the window's buttons and first tick use it.
class AccountCommands {
public:
    virtual ~AccountCommands() = default;
    // The first tick's automatic login on the window's connection.
    virtual void AutoLogin(net::TplSocket& socket) = 0;
    // 0 login, 1 join, 2 edit; true when the dialog was accepted.
    virtual bool ShowAccountDialog(int mode) = 0;
    // After a login or join: the member's data loaded into every part.
    virtual void StartMemberSession() = 0;
};

// The options button's command.
class OptionsCommand {
public:
    virtual ~OptionsCommand() = default;
    virtual void ShowOptions() = 0;
};

// The search bar as the other parts use it.
class KeywordSearch {
public:
    virtual ~KeywordSearch() = default;
    // A goods search for keyword, as if typed and the search button pressed.
    virtual void SearchKeyword(const QString& keyword) = 0;
    // Typing goes into the keyword box.
    virtual void FocusKeyword() = 0;
};

// The market-watch page as the member commands use it.
class WatchSelection {
public:
    virtual ~WatchSelection() = default;
    // The caption of the tree node selected; false when none is.
    virtual bool SelectedWatchCaption(std::string& caption) const = 0;
    // Deletes the selected collected results (the delete command on page 1).
    virtual void DeleteWatchResults() = 0;
};

// What the window was built with. The parts are children of the window;
// these are views of them, filled by BuildWindowParts (or by a test that
// builds a window of its own).
struct TplWindowParts {
    std::vector<WindowPart*> Steps;
    std::vector<MemberData*> Members; // in load order
    AccountCommands* Account = nullptr;
    OptionsCommand* Options = nullptr;
};

} // namespace pelorin::ui
