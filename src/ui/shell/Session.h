#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::ui {

// The member state every request reads; main thread only. Texts are code
// page 949 bytes like everything the core sends.
struct TplSession {
    std::string ServerAddress; // empty until the window's first tick
    std::string ClientVersion; // the running program file's stamped version
    bool LoggedIn = false;
    std::string MemberID = "0"; // "0" while nobody is logged in
    std::string MemberEmail;
    std::string MemberName; // kept by Logout
};
TplSession& Session();

// Values the program sets once at start.
struct TplStartup {
    QString OsVersionText;         // major.minor of the running system
    bool IsVistaOrLater = false;   // Windows: OsVersionText not below "6.0" as text; else true
    bool AutoRunMode = false;      // started by the desktop session's autostart
    QString ExeFolder;             // folder of the program file, trailing '/'
    QString TemplatesFolder;       // the user's templates folder, trailing '/'
    bool UninstallStarted = false; // set once the uninstall has begun
};
TplStartup& Startup();

// Fills OsVersionText, IsVistaOrLater, ExeFolder and TemplatesFolder.
void InitStartupValues();

// CL06: reports the running system's version (OsVersionText) as the last
// request on a connected socket; no reply is read. False with the socket's
// error set when it could not be sent.
bool SendCL06(net::TplSocket& socket);

// The service's web host: "--web-host URL", else $PELORIN_WEB_HOST, else the
// bundled pelorind's local address. No trailing '/'.
inline constexpr const char* kDefaultWebHost = "http://127.0.0.1:8080";
QString WebHostAddress();
void SetWebHostAddress(const QString& address); // empty = environment/default
// "--web-host" and the address when one other than the default was given
// (SetWebHostAddress), for shortcuts that start the program again; else none.
QStringList WebHostArguments();
// A page of the web host, path starting with '/'.
QString WebHostUrl(const QString& path);

} // namespace pelorin::ui
