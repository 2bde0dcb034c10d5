#pragma once

// The smart update in the window: the version check against the web host,
// the values the start-up and the options dialog hand to the smart-update
// window, and IsPublishedVersionCurrent for the banner panel.

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace pelorin::ui {

// The action list handed from the version check to the smart-update window.
std::string& PendingUpdateList();
// Set once the smart-update window has started the new program ("sm").
bool& UpdateHandedOver();

// CheckForUpdates: the web host's list against the running program's folder
// (its files' stamped versions), signature checked with the build's key.
// True with the action list (empty: current); false with an empty list when
// the list cannot be had or is not genuine. error receives why.
bool CheckForUpdates(std::string& actionList);
bool CheckForUpdates(std::string& actionList, std::string& error);

// The message shown when the version check fails (the home page named in it
// is the web host).
QString VersionCheckFailedText();

// The page text of the recent-keyword panel names the published main
// program version; false when it differs from the running ClientVersion.
bool IsPublishedVersionCurrent(const std::string& pageText);

// Shows TfrmplSmartUpdate modally for PendingUpdateList (not empty) and
// returns UpdateHandedOver afterwards.
bool ShowSmartUpdateWindow(QWidget* owner);

// How the window starts the new program: program, working folder; false when
// it could not be started. Replaceable for tests.
using ProgramStarter = std::function<bool(const QString& program, const QString& folder)>;
void SetProgramStarter(ProgramStarter starter); // empty: the default
ProgramStarter& CurrentProgramStarter();

} // namespace pelorin::ui
