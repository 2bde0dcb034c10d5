#pragma once

// The error table of the server link: how a transport failure becomes the
// ErrorCode and ErrorText of one TplSocket operation.

#include <string>
#include <system_error>

namespace pelorin::net {

// The Windows Sockets number of a system error: refused 10061, reset 10054,
// aborted 10053, network unreachable 10051, host unreachable 10065, not a
// socket / bad descriptor 10038, timed out 10060, host not found 11001, and
// so on; 0 when the error has no such number.
int WsaErrorNumber(const std::error_code& ec);

// One failure before it is turned into a code for a given operation.
struct Failure {
    enum class Kind { Socket, ConnectTimeout, ReadTimeout, Message, Unclassified };
    Kind kind = Kind::Unclassified;
    int number = 0;
    std::string text;

    // End of stream is a message; an error with a socket number is a socket
    // failure; anything else is unclassified.
    static Failure FromError(const std::error_code& ec);
    // A socket failure with its number and the transport's own message.
    static Failure Socket(int number, const std::string& message);
    static Failure Message(std::string text) { return {Kind::Message, 0, std::move(text)}; }
    static Failure ConnectTimeout() { return {Kind::ConnectTimeout, 0, "Connect timed out."}; }
    static Failure ReadTimeout() { return {Kind::ReadTimeout, 0, "Read timed out."}; }
};

// The operations, by the hundreds of their codes.
enum class Operation { Connect = -100, Send = -200, Receive = -300, Http = -500 };

// Sets code and text for a failure of the operation: the socket number, the
// operation's connect or read time-out code, 0 with the message, or the
// operation's unclassified code (Connect with its own text, the others with
// none).
void RecordFailure(const Failure& f, Operation op, int& code, std::string& text);

} // namespace pelorin::net
