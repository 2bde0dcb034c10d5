#pragma once

// Every value kept in the settings key "\Software\Pelorin", with its type
// and default. No other value is read or written there. Read them through
// the helpers at the bottom (or the functions of Settings.h with these names
// and defaults); nothing is cached, so a change is seen at the next read.
//
// Defaults that depend on the machine are not constants: the caller computes
// them (ProgramPath from the running program's folder; FormLeft/FormTop/
// FormWidth/FormHeight from the screen and its work area, with the functions
// below; WBType in the options dialog from IsVistaOrLater).
//
// Flags are integers 0/1 and are tested "= 1" unless noted (AlarmTip and
// ShowSearchInfo: only 0 means off).

#include "core/common/Settings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin::settings {

struct IntegerSetting {
    std::string_view name;
    std::int32_t def;
    std::int32_t Read() const { return ReadSettingInteger(name, def); }
    // For the values whose default is computed by the caller.
    std::int32_t Read(std::int32_t computedDefault) const {
        return ReadSettingInteger(name, computedDefault);
    }
    void Write(std::int32_t v) const { WriteSettingInteger(name, v); }
    void Delete() const { DeleteSetting(name); }
};

struct StringSetting {
    std::string_view name;
    std::string_view def;
    std::string Read() const { return ReadSettingString(name, def); }
    std::string Read(std::string_view computedDefault) const {
        return ReadSettingString(name, computedDefault);
    }
    void Write(std::string_view v) const { WriteSettingString(name, v); }
    void Delete() const { DeleteSetting(name); }
};

struct BinarySetting {
    std::string_view name; // default: empty
    std::string Read() const { return ReadSettingBinary(name); }
    void Write(std::string_view v) const { WriteSettingBinary(name, v); }
    void Delete() const { DeleteSetting(name); }
};

// --- Server link
// Port of the server that last connected (50147, or 80 as fallback). Written
// with the port that worked; deleted when both ports failed.
inline constexpr IntegerSetting ServerPort{"ServerPort", 50147};

// --- Start-up and installation
// Installation folder ending in a backslash. Default: the folder of the
// running program file (computed by the caller; the constant is empty).
inline constexpr StringSetting ProgramPath{"ProgramPath", ""};
inline constexpr IntegerSetting AutoRun{"AutoRun", 0};     // start with the desktop session
inline constexpr IntegerSetting StartTray{"StartTray", 0}; // start hidden in the tray

// --- Session and account
inline constexpr IntegerSetting AutoLogin{"AutoLogin", 0};
inline constexpr IntegerSetting ExitTray{"ExitTray", 1};   // closing the window hides it
inline constexpr IntegerSetting AutoStart{"AutoStart", 1}; // market watch on after login
inline constexpr StringSetting LoginEmail{"LoginEmail", ""};
// The password of LoginEmail, enciphered with EncipherPayload, stored as the
// bytes of the enciphered text.
inline constexpr BinarySetting LoginPassword{"LoginPassword"};

// --- Alarm
inline constexpr IntegerSetting PopupDelay{"PopupDelay", 7}; // seconds a popup stays up
inline constexpr IntegerSetting UseAlarmSound{"UseAlarmSound", 1};
// Market-watch tip before a watch is added; only 0 means "do not show".
inline constexpr IntegerSetting AlarmTip{"AlarmTip", 1};

// --- Links
// How links open while IsVistaOrLater is clear: 0 same window, 1 new tab,
// 2 new window. The link opener's default is 0; the options dialog's default
// is WBTypeOptionsDefault(IsVistaOrLater).
inline constexpr IntegerSetting WBType{"WBType", 0};
inline constexpr std::int32_t WBTypeOptionsDefault(bool isVistaOrLater) {
    return isVistaOrLater ? 1 : 0;
}

// --- Search panel; only 0 means hidden.
inline constexpr IntegerSetting ShowSearchInfo{"ShowSearchInfo", 1};

// --- Main window position and size. The defaults are computed by the
// caller from the screen (see the functions below); def is unused.
inline constexpr IntegerSetting FormLeft{"FormLeft", 0};
inline constexpr IntegerSetting FormTop{"FormTop", 0};
inline constexpr IntegerSetting FormWidth{"FormWidth", 700};
inline constexpr IntegerSetting FormHeight{"FormHeight", 650};
inline constexpr std::int32_t DefaultFormWidth(std::int32_t workAreaWidth) {
    return std::min<std::int32_t>(700, workAreaWidth);
}
inline constexpr std::int32_t DefaultFormHeight(std::int32_t workAreaHeight) {
    return std::min<std::int32_t>(650, workAreaHeight);
}
inline constexpr std::int32_t DefaultFormLeft(std::int32_t screenWidth, std::int32_t windowWidth) {
    return screenWidth / 2 - windowWidth / 2;
}
inline constexpr std::int32_t DefaultFormTop(std::int32_t screenHeight, std::int32_t windowHeight) {
    return screenHeight / 2 - windowHeight / 2;
}

// --- Column widths: normal result list (HL0), market-watch list (HL1),
// interest-item list (HL2). The subjects of the market-watch list (beside
// the tree) and of the interest list (one column more) are narrower, so
// that every column shows in full at the default window size.
inline constexpr IntegerSetting HL0MarketName{"HL0MarketName", 102};
inline constexpr IntegerSetting HL0Subject{"HL0Subject", 330};
inline constexpr IntegerSetting HL0Price{"HL0Price", 82};
inline constexpr IntegerSetting HL0Date{"HL0Date", 82};
inline constexpr IntegerSetting HL1MarketName{"HL1MarketName", 102};
inline constexpr IntegerSetting HL1Subject{"HL1Subject", 160};
inline constexpr IntegerSetting HL1Price{"HL1Price", 82};
inline constexpr IntegerSetting HL1Date{"HL1Date", 82};
inline constexpr IntegerSetting HL2Keyword{"HL2Keyword", 120};
inline constexpr IntegerSetting HL2MarketName{"HL2MarketName", 102};
inline constexpr IntegerSetting HL2Subject{"HL2Subject", 210};
inline constexpr IntegerSetting HL2Price{"HL2Price", 82};
inline constexpr IntegerSetting HL2Date{"HL2Date", 82};

// --- Detail conditions: chosen item index of each combo box.
inline constexpr IntegerSetting DealingKind{"DealingKind", 0};
inline constexpr IntegerSetting SellerKind{"SellerKind", 0};
inline constexpr IntegerSetting ItemKind{"ItemKind", 0};
inline constexpr IntegerSetting LoginKind{"LoginKind", 0};
inline constexpr IntegerSetting SafeDealingKind{"SafeDealingKind", 0};
inline constexpr IntegerSetting MarketRank{"MarketRank", 0};
inline constexpr IntegerSetting SearchTerm{"SearchTerm", 1};
inline constexpr IntegerSetting TheCheat{"TheCheat", 1};

// The whole table, for tests and tools.
enum class Kind { Integer, String, Binary };
struct Entry {
    std::string_view name;
    Kind kind;
    std::int32_t integerDefault;    // Integer values
    std::string_view stringDefault; // String values
    bool computedDefault;           // the caller computes the default
};

inline constexpr std::array kAllSettings = {
    Entry{ServerPort.name, Kind::Integer, ServerPort.def, {}, false},
    Entry{ProgramPath.name, Kind::String, 0, ProgramPath.def, true},
    Entry{AutoRun.name, Kind::Integer, AutoRun.def, {}, false},
    Entry{StartTray.name, Kind::Integer, StartTray.def, {}, false},
    Entry{AutoLogin.name, Kind::Integer, AutoLogin.def, {}, false},
    Entry{ExitTray.name, Kind::Integer, ExitTray.def, {}, false},
    Entry{AutoStart.name, Kind::Integer, AutoStart.def, {}, false},
    Entry{PopupDelay.name, Kind::Integer, PopupDelay.def, {}, false},
    Entry{UseAlarmSound.name, Kind::Integer, UseAlarmSound.def, {}, false},
    Entry{AlarmTip.name, Kind::Integer, AlarmTip.def, {}, false},
    Entry{WBType.name, Kind::Integer, WBType.def, {}, false},
    Entry{LoginEmail.name, Kind::String, 0, LoginEmail.def, false},
    Entry{LoginPassword.name, Kind::Binary, 0, {}, false},
    Entry{ShowSearchInfo.name, Kind::Integer, ShowSearchInfo.def, {}, false},
    Entry{FormLeft.name, Kind::Integer, FormLeft.def, {}, true},
    Entry{FormTop.name, Kind::Integer, FormTop.def, {}, true},
    Entry{FormWidth.name, Kind::Integer, FormWidth.def, {}, true},
    Entry{FormHeight.name, Kind::Integer, FormHeight.def, {}, true},
    Entry{HL0MarketName.name, Kind::Integer, HL0MarketName.def, {}, false},
    Entry{HL0Subject.name, Kind::Integer, HL0Subject.def, {}, false},
    Entry{HL0Price.name, Kind::Integer, HL0Price.def, {}, false},
    Entry{HL0Date.name, Kind::Integer, HL0Date.def, {}, false},
    Entry{HL1MarketName.name, Kind::Integer, HL1MarketName.def, {}, false},
    Entry{HL1Subject.name, Kind::Integer, HL1Subject.def, {}, false},
    Entry{HL1Price.name, Kind::Integer, HL1Price.def, {}, false},
    Entry{HL1Date.name, Kind::Integer, HL1Date.def, {}, false},
    Entry{HL2Keyword.name, Kind::Integer, HL2Keyword.def, {}, false},
    Entry{HL2MarketName.name, Kind::Integer, HL2MarketName.def, {}, false},
    Entry{HL2Subject.name, Kind::Integer, HL2Subject.def, {}, false},
    Entry{HL2Price.name, Kind::Integer, HL2Price.def, {}, false},
    Entry{HL2Date.name, Kind::Integer, HL2Date.def, {}, false},
    Entry{DealingKind.name, Kind::Integer, DealingKind.def, {}, false},
    Entry{SellerKind.name, Kind::Integer, SellerKind.def, {}, false},
    Entry{ItemKind.name, Kind::Integer, ItemKind.def, {}, false},
    Entry{LoginKind.name, Kind::Integer, LoginKind.def, {}, false},
    Entry{SafeDealingKind.name, Kind::Integer, SafeDealingKind.def, {}, false},
    Entry{MarketRank.name, Kind::Integer, MarketRank.def, {}, false},
    Entry{SearchTerm.name, Kind::Integer, SearchTerm.def, {}, false},
    Entry{TheCheat.name, Kind::Integer, TheCheat.def, {}, false},
};

// Keys outside the settings key (same root).
inline constexpr std::string_view kRunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValue = "Pelorin";
inline constexpr std::string_view kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr std::string_view kShellFolderDesktop = "Desktop";
inline constexpr std::string_view kShellFolderStartMenu = "Start Menu";

} // namespace pelorin::settings
