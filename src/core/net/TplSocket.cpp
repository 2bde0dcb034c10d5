/*
 * The blocking client side of the server link. Connect works out a port from the ServerPort
 * setting and calls ConnectTo for each attempt. ConnectTo alone creates Client, and SendRequest
 * and ReceiveReply need it. Each operation clears ErrorCode/ErrorText, and RecordFailure turns
 * each failure into a code. A process-wide port map, changed only through the testing setter,
 * rewrites the dialled port.
 */
#include "core/net/TplSocket.h"

#include "core/common/Settings.h"
#include "core/common/Text.h"
#include "core/net/Connection.h"
#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "core/net/Protocol.h"

#include <mutex>

namespace pelorin::net {

namespace {

// A mutex shared by the setter and DialledPort, so a test may replace the map while another thread
// dials.
std::mutex& PortMapMutex() {
    static std::mutex m;
    return m;
}
std::function<int(int)>& PortMap() {
    static std::function<int(int)> map;
    return map;
}

int DialledPort(int port) {
    std::lock_guard lock(PortMapMutex());
    // The map is called while the lock is held, so the map itself must not call
    // SetServerPortMapForTesting. An empty map leaves the port unchanged.
    return PortMap() ? PortMap()(port) : port;
}

// Clears the previous operation's error; false, with "Not Connected", when
// no connection is open.
bool StartExchange(const Connection* client, int& code, std::string& text) {
    code = 0;
    text.clear();
    if (client == nullptr) {
        text = "Not Connected";
        return false;
    }
    return true;
}

} // namespace

void SetServerPortMapForTesting(std::function<int(int)> map) {
    std::lock_guard lock(PortMapMutex());
    PortMap() = std::move(map);
}

TplSocket::TplSocket(std::string_view versionPrefix) : VersionPrefix(Trim(versionPrefix)) {
}

TplSocket::~TplSocket() = default;

bool TplSocket::ConnectTo(const std::string& host, int port, int connectTimeoutMs,
                          int readTimeoutMs) {
    ErrorCode = 0;
    ErrorText.clear();
    // The old connection is dropped before the attempt, so a failure leaves no open connection.
    // Client is set only once Connect reports no failure.
    Client.reset();
    if (host.empty()) {
        ErrorText = "Host is not specified";
        return false;
    }
    std::optional<Failure> failure;
    try {
        auto client = std::make_unique<Connection>(readTimeoutMs);
        failure = client->Connect(host, port, connectTimeoutMs);
        if (!failure)
            Client = std::move(client);
    } catch (const std::exception&) {
        // A default Failure is Unclassified, so an exception gives -101 with the Korean text.
        failure = Failure{};
    }
    if (failure) {
        RecordFailure(*failure, Operation::Connect, ErrorCode, ErrorText);
        return false;
    }
    return true;
}

bool TplSocket::Connect(const std::string& host, int connectTimeoutMs, int readTimeoutMs) {
    constexpr std::string_view kServerPort = "ServerPort";
    if (host.empty())
        return ConnectTo(host, 0, connectTimeoutMs, readTimeoutMs); // fails, touches nothing
    int port = ReadSettingInteger(kServerPort, kDefaultServerPort);
    bool fallback = false;
    // At most three attempts. A stored 50147 tries 50147, then 80. Any other stored port X tries
    // X, then 50147, then 80. Each ConnectTo clears the error first, so after a failure
    // ErrorCode/ErrorText describe the last attempt only.
    for (;;) {
        if (ConnectTo(host, DialledPort(port), connectTimeoutMs, readTimeoutMs)) {
            // Stores the port meant, not the mapped one, so the test map never leaks into
            // settings.
            WriteSettingInteger(kServerPort, port);
            return true;
        }
        if (fallback) {
            DeleteSetting(kServerPort);
            return false;
        }
        if (port == kDefaultServerPort) {
            fallback = true;
            port = kFallbackServerPort;
        } else {
            port = kDefaultServerPort;
        }
    }
}

bool TplSocket::SendRequest(std::string_view text, bool encipher) {
    if (!StartExchange(Client.get(), ErrorCode, ErrorText))
        return false;
    try {
        std::string plain;
        if (!VersionPrefix.empty()) {
            plain.reserve(VersionPrefix.size() + PREFIX_SEP.size() + text.size());
            plain.append(VersionPrefix).append(PREFIX_SEP);
        }
        plain.append(text);
        // The prefix and its separator are added before encipherment, so they travel inside the
        // ciphertext.
        const std::string frame = EncodeFrame(encipher ? EncipherPayload(plain) : plain);
        if (auto f = Client->Write(frame)) {
            RecordFailure(*f, Operation::Send, ErrorCode, ErrorText);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        RecordFailure(Failure{}, Operation::Send, ErrorCode, ErrorText);
        return false;
    }
}

bool TplSocket::ReceiveReply(std::string& body, std::string& replyCode, bool decipher) {
    body.clear();
    replyCode.clear();
    if (!StartExchange(Client.get(), ErrorCode, ErrorText))
        return false;
    try {
        std::string payload, refused;
        if (auto f = Client->ReadFrame(payload, refused)) {
            RecordFailure(*f, Operation::Receive, ErrorCode, ErrorText);
            return false;
        }
        // A refusal from ReadFrame is reported as -301 with the connection's own text.
        if (!refused.empty()) {
            ErrorCode = ERR_RECV_UNKNOWN;
            ErrorText = std::move(refused);
            return false;
        }
        if (decipher)
            payload = DecipherPayload(payload);
        Reply reply = SplitReply(payload);
        replyCode = std::move(reply.code);
        body = std::move(reply.body);
        // An error reply fills ErrorText with the bytes after "ERROR" and classifies them. body
        // and replyCode still hold the reply even though the call returns false.
        if (IsErrorBody(body)) {
            ErrorText = body.substr(5);
            ErrorCode = ClassifyErrorText(ErrorText);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        body.clear();
        replyCode.clear();
        RecordFailure(Failure{}, Operation::Receive, ErrorCode, ErrorText);
        return false;
    }
}

} // namespace pelorin::net
