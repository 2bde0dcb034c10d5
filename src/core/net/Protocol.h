#pragma once

#include <string>
#include <string_view>
#include <vector>
#ifdef _WIN32
#include <winsock2.h> // the WSAE... numbers
#endif

namespace pelorin::net {

// Separators never occur inside code page 949 text, so byte splitting is safe.
inline constexpr char FIELD_SEP = '\x01';
inline constexpr char RECORD_SEP = '\x02';
inline constexpr std::string_view PREFIX_SEP = "\x04\x04";

// Port the client tries first, and the fallback when that fails.
inline constexpr int kDefaultServerPort = 50147;
inline constexpr int kFallbackServerPort = 80;

// Error codes of the server link. Positive codes are Windows Sockets numbers.
enum ErrorCodes : int {
    ERR_NONE = 0,
    ERR_SERVER = -1,
    ERR_FULLTEXT = -2,
    ERR_TIMEOUT_TEXT = -3,
    ERR_INVALID_PROTOCOL = -4,
    ERR_MAINTENANCE_OTHER = -98,
    ERR_MAINTENANCE_DAILY = -99,
    ERR_CONNECT_UNKNOWN = -101,
    ERR_CONNECT_CONNECT_TIMEOUT = -111,
    ERR_CONNECT_READ_TIMEOUT = -121,
    ERR_SEND_UNKNOWN = -201,
    ERR_SEND_CONNECT_TIMEOUT = -211,
    ERR_SEND_READ_TIMEOUT = -221,
    ERR_RECV_UNKNOWN = -301,
    ERR_RECV_CONNECT_TIMEOUT = -311,
    ERR_RECV_READ_TIMEOUT = -321,
    ERR_HTTP_UNKNOWN = -501,
    ERR_HTTP_CONNECT_TIMEOUT = -511,
    ERR_HTTP_READ_TIMEOUT = -521,
};

// Windows Sockets numbers the rest of the program decides by (Windows'
// own header defines them, with the same values).
#ifndef _WIN32
enum WsaCodes : int {
    WSAENOTSOCK = 10038,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
};
#endif

// Server error texts (code page 949 on the wire; these literals are UTF-8 and
// must be converted before comparing with wire bytes).
// The server-side texts for each error rule live beside the classifier.

// Plain request payload: prefix + 0x04 0x04 (only when the prefix is not
// empty) + code + fields joined by FIELD_SEP.
std::string BuildRequest(std::string_view versionPrefix, std::string_view code,
                         const std::vector<std::string>& fields);

struct Reply {
    std::string code; // first 4 bytes (fewer if the text is shorter)
    std::string body; // from byte 5 on
};
Reply SplitReply(std::string_view plain);

// "ERROR" + text bodies: returns the code the error rules give (-2, -3, -99,
// -98, -4 in that order, else -1). errorText is the body after "ERROR", in
// code page 949.
int ClassifyErrorText(std::string_view errorText);
bool IsErrorBody(std::string_view body);

// The reply splitter: a missing trailing separator is added, then the text is
// cut at every separator. "" gives no items.
void SplitFields(std::string_view text, char separator, std::vector<std::string>& out);
std::vector<std::string> SplitFields(std::string_view text, char separator);

} // namespace pelorin::net
