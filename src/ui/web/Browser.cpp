/*
 * Turns a link into a started browser. OpenURL cleans the text and chooses a way by IsVistaOrLater
 * or the WBType setting, and each way goes through a replaceable launcher. When a launch fails,
 * DesktopProblem or the way itself names what is missing, and ReportNoBrowser shows it. A
 * process-wide pointer holds the browser that the free OpenURL uses.
 */
#include "ui/web/Browser.h"

#include "core/common/SettingsTable.h"
#include "platform/BrowserCommand.h"
#include "ui/shell/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace pelorin::ui {

bool TplUrlLauncher::OpenWithDesktop(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

bool TplUrlLauncher::StartProgram(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

// Blank means any code point up to space, DEL or Unicode whitespace, trimmed from the two ends
// only. A URL with a leading tab and a trailing newline keeps its inner text, inner spaces
// included.
QString CleanUrl(const QString& url) {
    qsizetype begin = 0, end = url.size();
    auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace(); };
    while (begin < end && blank(url[begin]))
        ++begin;
    while (end > begin && blank(url[end - 1]))
        --end;
    return url.mid(begin, end - begin);
}

// A null launcher is replaced by the base launcher, so Launcher is never null.
TplBrowser::TplBrowser(QWidget* owner, bool isVistaOrLater,
                       std::shared_ptr<TplUrlLauncher> launcher)
    : FindBrowserProgram(&platform::DefaultBrowserProgram),
      FindDesktopOpener(&platform::DesktopOpenerProgram), Owner(owner),
      IsVistaOrLater(isVistaOrLater),
      Launcher(launcher ? std::move(launcher) : std::make_shared<TplUrlLauncher>()) {
}

void TplBrowser::OpenURL(const QString& url) {
    const QString clean = CleanUrl(url);
    if (clean.isEmpty())
        return;
    // On these systems the setting is not read.
    if (IsVistaOrLater) {
        OpenWithHyperlink(clean);
        return;
    }
    switch (settings::WBType.Read()) {
    case 0:
        OpenWithShell(clean);
        break;
    case 1:
        OpenWithHyperlink(clean);
        break;
    case 2:
        OpenWithDefaultBrowser(clean);
        break;
    default:
        break; // an unknown mode opens nothing
    }
}

// Checks the opener first, so with neither program found the answer is NoOpener. With both
// programs found, the handler itself failed.
platform::BrowserProblem TplBrowser::DesktopProblem() const {
    using platform::BrowserProblem;
    if (!FindDesktopOpener || FindDesktopOpener().isEmpty())
        return BrowserProblem::NoOpener;
    if (!FindBrowserProgram || FindBrowserProgram().isEmpty())
        return BrowserProblem::NoDefaultBrowser;
    return BrowserProblem::NotStarted;
}

// A link that reached no browser would otherwise look like a click that
// did nothing: say what is missing, with the normal pointer over the message.
bool TplBrowser::ReportNoBrowser(platform::BrowserProblem problem) {
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    ShowMessageBox(Owner, platform::NoBrowserMessage(problem));
    QApplication::restoreOverrideCursor();
    return false;
}

bool TplBrowser::OpenWithShell(const QString& url) {
    return Launcher->OpenWithDesktop(url) || ReportNoBrowser(DesktopProblem());
}

bool TplBrowser::OpenWithHyperlink(const QString& url) {
    // The desktop hands the link to the running browser, which opens a tab.
    return Launcher->OpenWithDesktop(url) || ReportNoBrowser(DesktopProblem());
}

bool TplBrowser::OpenWithDefaultBrowser(const QString& url) {
    using platform::BrowserProblem;
    const QString program = FindBrowserProgram ? FindBrowserProgram() : QString();
    if (program.isEmpty())
        return ReportNoBrowser(BrowserProblem::NoDefaultBrowser);
    // The URL is the only argument.
    return Launcher->StartProgram(program, {url}) || ReportNoBrowser(BrowserProblem::NotStarted);
}

namespace {

// The pointer is not owned, so it has to be cleared before that browser is destroyed.
TplBrowser*& Current() {
    static TplBrowser* browser = nullptr;
    return browser;
}

} // namespace

void SetCurrentBrowser(TplBrowser* browser) {
    Current() = browser;
}

TplBrowser* CurrentBrowser() {
    return Current();
}

void OpenURL(const QString& url) {
    if (Current())
        Current()->OpenURL(url);
}

} // namespace pelorin::ui
