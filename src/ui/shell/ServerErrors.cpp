/*
 * Maps a server error code to the message shown to the user and to whether the member session
 * ends. Codes in kConnectionErrors get the connection-failure text with the code appended, and
 * LogsOut is true for them. Four named codes get their own text without a code, and every other
 * code gets the delay text with the code. All texts use "\r" breaks.
 */
#include "ui/shell/ServerErrors.h"

#include <algorithm>
#include <array>

namespace pelorin::ui {

namespace {

// The codes that count as connection failures and set LogsOut.
constexpr std::array kConnectionErrors = {10038, 10051, 10053, 10054, 10061,
                                          10065, -111,  -211,  -311,  -511};

const QString kApology = QStringLiteral("불편을 끼쳐드려 죄송합니다.");

// Example: WithCode(t, 10061) gives t, two breaks, the apology, two breaks, then "[tID] 10061".
QString WithCode(const QString& text, int code) {
    return text + QStringLiteral("\r\r") + kApology + QStringLiteral("\r\r[tID] ") +
           QString::number(code);
}

} // namespace

TplServerErrorReport ServerErrorReport(int code) {
    // This is checked before the switch, so a listed code never reaches the switch's default.
    if (std::find(kConnectionErrors.begin(), kConnectionErrors.end(), code) !=
        kConnectionErrors.end())
        return {WithCode(QStringLiteral("펠로리 서버에 접속할 수 없습니다.\r\r"
                                        "잠시 후 다시 이용해 주시기 바랍니다."),
                         code),
                true};
    // Only the connection failures above set LogsOut; every case here returns false.
    switch (code) {
    case -99:
        return {QStringLiteral("매일 새벽 5시부터 6시까지는\r\r펠로리 시스템 점검시간입니다.\r\r") +
                    kApology,
                false};
    case -98:
        return {QStringLiteral("펠로리 시스템을 점검중입니다.\r\r"
                               "잠시 후 다시 이용해 주시기 바랍니다.\r\r") +
                    kApology,
                false};
    case -4:
        return {QStringLiteral("더 이상 지원되지 않는 프로토콜입니다..\r\r"
                               "환경설정에서 스마트업데이트를 해주시기 바랍니다.\r\r") +
                    kApology,
                false};
    case -2:
        return {QStringLiteral("현재 베타서비스 기간에는\r\r"
                               "특수문자(들)의 검색이 지원되지 않습니다.\r\r") +
                    kApology,
                false};
    default:
        // -121, -221, -321, -521, -1 and every code not named above.
        return {WithCode(QStringLiteral("데이터 처리가 지연되고 있습니다.\r\r"
                                        "잠시 후 다시 이용해 주시기 바랍니다."),
                         code),
                false};
    }
}

} // namespace pelorin::ui
