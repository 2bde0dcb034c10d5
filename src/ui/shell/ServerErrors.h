#pragma once

#include <QString>

namespace pelorin::ui {

// Window message a failed request made from the user interface reports to
// the main window with (wParam = the socket's ErrorCode).
inline constexpr int WM_SERVER_ERROR = 42725;

// What WMServerError tells the user for an error code, and whether the
// error ends the member session (connection failures do).
struct TplServerErrorReport {
    QString Message;
    bool LogsOut = false;
};
TplServerErrorReport ServerErrorReport(int errorCode);

} // namespace pelorin::ui
