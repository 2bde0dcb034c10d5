#pragma once

#include "platform/BrowserCommand.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace pelorin::ui {

// How a page reaches the user's browser on this desktop.
class TplUrlLauncher {
public:
    virtual ~TplUrlLauncher() = default;
    // The desktop's handler for the URL's scheme (xdg-open and the like).
    virtual bool OpenWithDesktop(const QString& url);
    // Starts a program detached with the given arguments.
    virtual bool StartProgram(const QString& program, const QStringList& arguments);
};

// Opens every web page the program shows outside its own window, by the
// user's choice WBType: 0 the desktop's handler (the browser decides), 1 the
// desktop's handler as hyperlink navigation (a new tab in a tabbed browser),
// 2 the default browser program started with the URL (a new window). While
// IsVistaOrLater is set, WBType is not read and 1 is used.
class TplBrowser {
public:
    TplBrowser(QWidget* owner, bool isVistaOrLater,
               std::shared_ptr<TplUrlLauncher> launcher = nullptr);

    // Every way reports a page that no browser could be started for with
    // the no-browser message and returns false.
    void OpenURL(const QString& url);
    bool OpenWithShell(const QString& url);
    bool OpenWithHyperlink(const QString& url);
    bool OpenWithDefaultBrowser(const QString& url);

    // Finds the default browser program; DefaultBrowserProgram by default.
    std::function<QString()> FindBrowserProgram;
    // Finds the desktop's link opener; DesktopOpenerProgram by default.
    std::function<QString()> FindDesktopOpener;

private:
    // The desktop's handler failed: what is missing, or nothing.
    platform::BrowserProblem DesktopProblem() const;
    bool ReportNoBrowser(platform::BrowserProblem problem);

    QWidget* Owner;
    bool IsVistaOrLater;
    std::shared_ptr<TplUrlLauncher> Launcher;
};

// The main window's link opener, used by every part that opens a page.
void SetCurrentBrowser(TplBrowser* browser);
TplBrowser* CurrentBrowser();
// Opens url through the current link opener (nothing when there is none).
void OpenURL(const QString& url);

// The URL without leading and trailing blanks and control characters.
QString CleanUrl(const QString& url);

} // namespace pelorin::ui
