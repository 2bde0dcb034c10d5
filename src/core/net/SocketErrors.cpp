/*
 * Turns transport errors into Windows Sockets numbers and then into an operation's ErrorCode and
 * ErrorText. FromError sorts an error_code into a Failure kind, and RecordFailure adds the
 * operation's base to that kind: Send is -200, so a read time-out gives -221 and an unclassified
 * failure gives -201. Socket failures keep their number whatever the operation.
 */
#include "core/net/SocketErrors.h"

#include "core/common/Cp949.h"
#include "core/net/Protocol.h"

#include <asio/error.hpp>
#include <cerrno>

namespace pelorin::net {

int WsaErrorNumber(const std::error_code& ec) {
    if (!ec)
        return 0;
    // Resolver errors have their own category, and their values are not errno values, so they are
    // mapped before the errno switch. Unknown resolver values count as 11003.
    if (ec.category() == asio::error::get_netdb_category()) {
        switch (ec.value()) {
        case asio::error::host_not_found:
            return 11001; // WSAHOST_NOT_FOUND
        case asio::error::host_not_found_try_again:
            return 11002; // WSATRY_AGAIN
        case asio::error::no_recovery:
            return 11003; // WSANO_RECOVERY
        case asio::error::no_data:
            return 11004; // WSANO_DATA
        default:
            return 11003;
        }
    }
    // getaddrinfo failures count as host not found, except an unknown service.
    if (ec.category() == asio::error::get_addrinfo_category())
        return ec.value() == asio::error::service_not_found ? 10109 /* WSATYPE_NOT_FOUND */ : 11001;
    // Errors from any other category, such as Asio's misc errors, have no socket number and return
    // 0. FromError then treats them as unclassified.
    if (ec.category() != asio::error::get_system_category() &&
        ec.category() != std::system_category() && ec.category() != std::generic_category())
        return 0;
#ifdef _WIN32
    // Winsock reports its own numbers already.
    if (ec.category() != std::generic_category() && ec.value() >= 10000 && ec.value() < 12000)
        return ec.value();
#endif
    // Maps errno values to the matching Winsock numbers. Any errno not listed gives 0, so
    // FromError treats it as unclassified.
    switch (ec.value()) {
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case ECONNRESET:
    case EPIPE: // written after the peer reset or closed
        return WSAECONNRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
#ifdef EHOSTDOWN // not in Windows' C library
    case EHOSTDOWN:
        return 10064;
#endif
    case ENOTSOCK:
    case EBADF:
        return WSAENOTSOCK;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ENETDOWN:
        return 10050;
    case ENETRESET:
        return 10052;
    case ENOBUFS:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
#ifdef ESHUTDOWN
    case ESHUTDOWN:
        return 10058;
#endif
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case EAFNOSUPPORT:
        return 10047;
    case EPROTONOSUPPORT:
        return 10043;
    case EOPNOTSUPP:
        return 10045;
    case EMSGSIZE:
        return 10040;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case EWOULDBLOCK:
        return 10035;
    case EDESTADDRREQ:
        return 10039;
    case EINTR:
        return 10004;
    case EACCES:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
        return 10024;
    default:
        return 0;
    }
}

Failure Failure::FromError(const std::error_code& ec) {
    // End of stream is checked first, because its category has no socket number and it would
    // otherwise count as unclassified. As a Message it records code 0 with this text.
    if (ec == asio::error::eof)
        return Message("Connection Closed Gracefully.");
    if (const int n = WsaErrorNumber(ec); n != 0)
        return Socket(n, ec.message());
    return {Kind::Unclassified, 0, ec.message()};
}

Failure Failure::Socket(int number, const std::string& message) {
    // For example, 10061 with message "Connection refused" gives "Socket Error # 10061 Connection
    // refused".
    return {Kind::Socket, number, "Socket Error # " + std::to_string(number) + " " + message};
}

void RecordFailure(const Failure& f, Operation op, int& code, std::string& text) {
    // The operation's enum value is its hundreds base. The time-out and unclassified codes are
    // offsets from it: Receive (-300) gives -311, -321 or -301.
    const int base = static_cast<int>(op);
    switch (f.kind) {
    case Failure::Kind::Socket:
        code = f.number;
        text = f.text;
        break;
    case Failure::Kind::ConnectTimeout:
        code = base - 11;
        text = f.text;
        break;
    case Failure::Kind::ReadTimeout:
        code = base - 21;
        text = f.text;
        break;
    case Failure::Kind::Message:
        code = 0;
        text = f.text;
        break;
    case Failure::Kind::Unclassified:
        code = base - 1;
        // Connect reports its own text; the other operations leave it empty.
        text = op == Operation::Connect ? Utf8ToCp949("알수없는 에러입니다.") : std::string();
        break;
    }
}

} // namespace pelorin::net
