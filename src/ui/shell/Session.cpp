/*
 * Keeps the process-wide session and startup records as function-local statics and resolves the
 * web host address. InitStartupValues fills the startup record, and SendCL06 sends its
 * OsVersionText, so InitStartupValues must run first. The web host is taken, in this order, from
 * the address set through SetWebHostAddress, the PELORIN_WEB_HOST environment variable, and
 * kDefaultWebHost.
 */
#include "ui/shell/Session.h"

#include "core/net/Exchange.h"
#include "core/net/TplSocket.h"
#include "platform/DesktopFolders.h"
#include "platform/FileVersion.h"
#include "platform/Shell.h"

namespace pelorin::ui {

TplSession& Session() {
    static TplSession session;
    return session;
}

TplStartup& Startup() {
    static TplStartup startup;
    return startup;
}

void InitStartupValues() {
    TplStartup& s = Startup();
    s.OsVersionText = platform::GetWindowsVersionText();
#ifdef _WIN32
    // QString::compare is lexical, so the version texts are compared character by character, not
    // as numbers.
    s.IsVistaOrLater = s.OsVersionText.compare(QStringLiteral("6.0")) >= 0;
#else
    // The answer for this platform, whatever the kernel's release number:
    // its desktops have what the later Windows brought (tabbed browsers,
    // program folders the user owns).
    s.IsVistaOrLater = true;
#endif
    s.ExeFolder = platform::RunningProgramFolder();
    s.TemplatesFolder = platform::GetSpecialFolderPath(platform::SpecialFolder::Templates);
    // Reset here; the header notes it is set once the uninstall has begun.
    s.UninstallStarted = false;
}

bool SendCL06(net::TplSocket& socket) {
    return net::SendClientReport(socket, Startup().OsVersionText.toStdString());
}

namespace {

QString& ChosenWebHost() {
    static QString address;
    return address;
}

} // namespace

void SetWebHostAddress(const QString& address) {
    // Whitespace is trimmed on store. An empty or blank address leaves the environment and the
    // default to WebHostAddress.
    ChosenWebHost() = address.trimmed();
}

QString WebHostAddress() {
    QString address = ChosenWebHost();
    if (address.isEmpty())
        address = qEnvironmentVariable("PELORIN_WEB_HOST").trimmed();
    if (address.isEmpty())
        address = QString::fromLatin1(kDefaultWebHost);
    // Trailing slashes are stripped so WebHostUrl can append a path that starts with '/' without
    // doubling the slash.
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

QStringList WebHostArguments() {
    QString chosen = ChosenWebHost();
    while (chosen.endsWith(u'/'))
        chosen.chop(1);
    if (chosen.isEmpty() || chosen == QString::fromLatin1(kDefaultWebHost))
        return {};
    return {QStringLiteral("--web-host"), chosen};
}

QString WebHostUrl(const QString& path) {
    return WebHostAddress() + path;
}

} // namespace pelorin::ui
