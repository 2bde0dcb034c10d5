#include "core/net/TplSocket.h"

#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "core/net/Protocol.h"

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <mutex>
#include <optional>
#include <thread>

namespace pelorin::net {

// ---------------------------------------------------------------------------
// Error numbers

int WsaErrorNumber(const std::error_code& ec) {
    if (!ec)
        return 0;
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
    if (ec.category() == asio::error::get_addrinfo_category())
        return ec.value() == asio::error::service_not_found ? 10109 /* WSATYPE_NOT_FOUND */ : 11001;
    if (ec.category() != asio::error::get_system_category() &&
        ec.category() != std::system_category() && ec.category() != std::generic_category())
        return 0;
    switch (ec.value()) {
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case ECONNRESET:
        return WSAECONNRESET;
    case EPIPE:
        return WSAECONNRESET; // written after the peer reset or closed
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    case EHOSTDOWN:
        return 10064;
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
    case ESHUTDOWN:
        return 10058;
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

namespace {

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
    return PortMap() ? PortMap()(port) : port;
}

// One failure before it is turned into a code for a given operation.
struct Failure {
    enum class Kind { Socket, ConnectTimeout, ReadTimeout, Message, Unclassified };
    Kind kind = Kind::Unclassified;
    int number = 0;
    std::string text;

    static Failure FromError(const std::error_code& ec) {
        if (ec == asio::error::eof)
            return {Kind::Message, 0, "Connection Closed Gracefully."};
        if (const int n = WsaErrorNumber(ec); n != 0)
            return {Kind::Socket, n, "Socket Error # " + std::to_string(n) + " " + ec.message()};
        return {Kind::Unclassified, 0, ec.message()};
    }
    static Failure Message(std::string text) { return {Kind::Message, 0, std::move(text)}; }
    static Failure ConnectTimeout() { return {Kind::ConnectTimeout, 0, "Connect timed out."}; }
    static Failure ReadTimeout() { return {Kind::ReadTimeout, 0, "Read timed out."}; }
};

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

// Codes of one operation: base -100 (Connect), -200, -300, -500.
void Record(const Failure& f, int base, int& code, std::string& text) {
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
        text = base == -100 ? Utf8ToCp949("알수없는 에러입니다.") : std::string();
        break;
    }
}

std::string LengthHeader(std::size_t size) {
    const auto n = static_cast<std::uint32_t>(size);
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

std::string Trim(std::string_view s) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// Name resolution on a helper thread, so that a slow resolver cannot hold a
// caller past its connect time-out (an abandoned lookup finishes on its own).
struct Lookup {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::error_code ec;
    asio::ip::tcp::resolver::results_type results;
};

std::optional<Failure> Resolve(const std::string& host, int port, int timeoutMs,
                               std::vector<asio::ip::tcp::endpoint>& out) {
    std::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec) {
        out.emplace_back(address, static_cast<unsigned short>(port));
        return std::nullopt;
    }
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host, port] {
        asio::io_context io;
        asio::ip::tcp::resolver resolver(io);
        std::error_code rec;
        auto results = resolver.resolve(host, std::to_string(port), rec);
        std::lock_guard lock(lookup->m);
        lookup->ec = rec;
        lookup->results = std::move(results);
        lookup->done = true;
        lookup->cv.notify_all();
    }).detach();
    std::unique_lock lock(lookup->m);
    const auto ready = [&] { return lookup->done; };
    if (timeoutMs > 0) {
        if (!lookup->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
            return Failure::ConnectTimeout();
    } else {
        lookup->cv.wait(lock, ready);
    }
    if (lookup->ec)
        return Failure::FromError(lookup->ec);
    for (const auto& entry : lookup->results)
        out.push_back(entry.endpoint());
    if (out.empty())
        return Failure::FromError(asio::error::host_not_found);
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------
// The connection

class Connection {
public:
    explicit Connection(int readTimeoutMs) : readTimeoutMs_(readTimeoutMs) {}

    std::optional<Failure> Connect(const std::string& host, int port, int connectTimeoutMs) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<asio::ip::tcp::endpoint> endpoints;
        if (auto f = Resolve(host, port, connectTimeoutMs, endpoints))
            return f;
        int left = connectTimeoutMs;
        if (connectTimeoutMs > 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            left = std::max<int>(1, connectTimeoutMs - static_cast<int>(spent));
        }
        std::error_code result;
        const bool finished = Run(
            [&](auto handler) {
                asio::async_connect(socket_, endpoints,
                                    [handler](const std::error_code& ec,
                                              const asio::ip::tcp::endpoint&) { handler(ec, 0); });
            },
            left, result, nullptr);
        if (!finished)
            return Failure::ConnectTimeout();
        if (result)
            return Failure::FromError(result);
        std::error_code ignored;
        socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
        return std::nullopt;
    }

    std::optional<Failure> Write(std::string_view header, std::string_view payload) {
        std::error_code result;
        const std::array<asio::const_buffer, 2> buffers = {
            asio::buffer(header.data(), header.size()),
            asio::buffer(payload.data(), payload.size())};
        const bool finished =
            Run([&](auto handler) { asio::async_write(socket_, buffers, handler); }, readTimeoutMs_,
                result, nullptr);
        if (!finished)
            return Failure::ReadTimeout();
        if (result)
            return Failure::FromError(result);
        return std::nullopt;
    }

    // Appends exactly n bytes to out; each wait for data is bounded by the
    // read time-out.
    std::optional<Failure> ReadExact(std::string& out, std::size_t n) {
        std::size_t got = 0;
        const std::size_t base = out.size();
        while (got < n) {
            const std::size_t chunk = std::min<std::size_t>(n - got, 1 << 20);
            out.resize(base + got + chunk);
            std::error_code result;
            std::size_t read = 0;
            const bool finished = Run(
                [&](auto handler) {
                    socket_.async_read_some(asio::buffer(out.data() + base + got, chunk), handler);
                },
                readTimeoutMs_, result, &read);
            got += read;
            out.resize(base + got);
            if (!finished)
                return Failure::ReadTimeout();
            if (result)
                return Failure::FromError(result);
        }
        return std::nullopt;
    }

private:
    // Starts one asynchronous operation and runs it for at most timeoutMs.
    // Returns false when it did not finish in time (it is then cancelled).
    template <typename Start>
    bool Run(Start start, int timeoutMs, std::error_code& result, std::size_t* bytes) {
        bool done = false;
        io_.restart();
        start([&](const std::error_code& ec, std::size_t n) {
            done = true;
            result = ec;
            if (bytes)
                *bytes = n;
        });
        if (timeoutMs > 0)
            io_.run_for(std::chrono::milliseconds(timeoutMs));
        else
            io_.run();
        if (done)
            return true;
        std::error_code ignored;
        socket_.cancel(ignored);
        io_.restart();
        io_.run(); // the handler runs with operation_aborted
        return false;
    }

    asio::io_context io_;
    asio::ip::tcp::socket socket_{io_};
    int readTimeoutMs_;
};

// ---------------------------------------------------------------------------
// TplSocket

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
        failure = Failure{};
    }
    if (failure) {
        Record(*failure, -100, ErrorCode, ErrorText);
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
    for (;;) {
        if (ConnectTo(host, DialledPort(port), connectTimeoutMs, readTimeoutMs)) {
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
        std::string frame;
        if (!VersionPrefix.empty()) {
            frame.reserve(VersionPrefix.size() + PREFIX_SEP.size() + text.size());
            frame.append(VersionPrefix).append(PREFIX_SEP);
        }
        frame.append(text);
        if (encipher)
            frame = EncipherPayload(frame);
        const std::string header = LengthHeader(frame.size());
        if (auto f = Client->Write(header, frame)) {
            Record(*f, -200, ErrorCode, ErrorText);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        Record(Failure{}, -200, ErrorCode, ErrorText);
        return false;
    }
}

bool TplSocket::ReceiveReply(std::string& body, std::string& replyCode, bool decipher) {
    body.clear();
    replyCode.clear();
    if (!StartExchange(Client.get(), ErrorCode, ErrorText))
        return false;
    try {
        std::string header;
        if (auto f = Client->ReadExact(header, kFrameHeaderSize)) {
            Record(*f, -300, ErrorCode, ErrorText);
            return false;
        }
        const std::int32_t length = DecodeFrameLength(header);
        if (length < 0 || length > kMaxFrameLength) {
            ErrorCode = ERR_RECV_UNKNOWN;
            ErrorText = "Reply length " + std::to_string(length) + " is out of range (0 to " +
                        std::to_string(kMaxFrameLength) + ")";
            return false;
        }
        std::string payload;
        if (length > 0) {
            if (auto f = Client->ReadExact(payload, static_cast<std::size_t>(length))) {
                Record(*f, -300, ErrorCode, ErrorText);
                return false;
            }
        }
        if (decipher)
            payload = DecipherPayload(payload);
        Reply reply = SplitReply(payload);
        replyCode = std::move(reply.code);
        body = std::move(reply.body);
        if (IsErrorBody(body)) {
            ErrorText = body.substr(5);
            ErrorCode = ClassifyErrorText(ErrorText);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        body.clear();
        replyCode.clear();
        Record(Failure{}, -300, ErrorCode, ErrorText);
        return false;
    }
}

// ---------------------------------------------------------------------------
// HTTP

namespace {

void GlobalCurlInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct HttpTransfer {
    std::string body;
    std::string statusLine;
    int readTimeoutMs = 0;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    bool readTimedOut = false;
    bool connected = false;

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<HttpTransfer*>(user);
        t->body.append(data, size * count);
        t->lastActivity = std::chrono::steady_clock::now();
        return size * count;
    }
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<HttpTransfer*>(user);
        std::string_view line(data, size * count);
        if (line.substr(0, 5) == "HTTP/") // the last response's status line wins
            t->statusLine = Trim(line);
        t->lastActivity = std::chrono::steady_clock::now();
        return size * count;
    }
    // The read time-out bounds every wait for data once connected: it runs
    // out when nothing arrived for that long.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* t = static_cast<HttpTransfer*>(user);
        if (!t->connected || t->readTimeoutMs <= 0)
            return 0;
        const auto idle = std::chrono::steady_clock::now() - t->lastActivity;
        if (idle > std::chrono::milliseconds(t->readTimeoutMs)) {
            t->readTimedOut = true;
            return 1;
        }
        return 0;
    }
};

struct CurlHandle {
    CURL* h = curl_easy_init();
    ~CurlHandle() {
        if (h)
            curl_easy_cleanup(h);
    }
};

} // namespace

bool TplSocket::HttpGet(const std::string& url, std::string& text, int connectTimeoutMs,
                        int readTimeoutMs) {
    text.clear();
    ErrorCode = 0;
    ErrorText.clear();
    try {
        GlobalCurlInit();
        CurlHandle curl;
        if (!curl.h) {
            ErrorCode = ERR_HTTP_UNKNOWN;
            return false;
        }
        HttpTransfer t;
        t.readTimeoutMs = readTimeoutMs;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        CURL* h = curl.h;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(
            h, CURLOPT_XFERINFOFUNCTION,
            +[](void* user, curl_off_t a, curl_off_t b, curl_off_t c, curl_off_t d) -> int {
                return HttpTransfer::OnProgress(user, a, b, c, d);
            });
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
        if (connectTimeoutMs > 0)
            curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
        // Marks the moment the connection is made (the request is about to
        // go out), so that idle time counts from there. libcurl calls the
        // progress function about once a second while it waits, so a read
        // time-out is noticed within about a second of running out.
        curl_easy_setopt(
            h, CURLOPT_PREREQFUNCTION, +[](void* user, char*, char*, int, int) -> int {
                auto* tr = static_cast<HttpTransfer*>(user);
                tr->connected = true;
                tr->lastActivity = std::chrono::steady_clock::now();
                return CURL_PREREQFUNC_OK;
            });
        curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);

        const CURLcode rc = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (rc == CURLE_OK) {
            if (status >= 400) {
                ErrorText =
                    t.statusLine.empty() ? "HTTP error " + std::to_string(status) : t.statusLine;
                return false;
            }
            text = std::move(t.body);
            return true;
        }
        const std::string message = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
        long osErrno = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        Failure f;
        if (rc == CURLE_ABORTED_BY_CALLBACK && t.readTimedOut) {
            f = Failure::ReadTimeout();
        } else if (rc == CURLE_OPERATION_TIMEDOUT) {
            f = t.connected ? Failure::ReadTimeout() : Failure::ConnectTimeout();
        } else if (rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY) {
            f = {Failure::Kind::Socket, 11001, "Socket Error # 11001 " + message};
        } else if (const int n = WsaErrorNumber(
                       std::error_code(static_cast<int>(osErrno), std::system_category()));
                   osErrno != 0 && n != 0) {
            f = {Failure::Kind::Socket, n, "Socket Error # " + std::to_string(n) + " " + message};
        } else {
            f = Failure::Message(message);
        }
        Record(f, -500, ErrorCode, ErrorText);
        return false;
    } catch (const std::exception&) {
        text.clear();
        Record(Failure{}, -500, ErrorCode, ErrorText);
        return false;
    }
}

} // namespace pelorin::net
