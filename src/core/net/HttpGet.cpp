// TplSocket::HttpGet: one GET with a short-lived libcurl handle of its own;
// the server connection is neither used nor disturbed.
#include "core/common/Text.h"
#include "core/net/Protocol.h"
#include "core/net/SocketErrors.h"
#include "core/net/TplSocket.h"

#include <chrono>
#include <curl/curl.h>
#include <mutex>

namespace pelorin::net {

namespace {

// curl_global_init must run once per process before any handle is used. call_once guarantees that
// even when several threads call HttpGet at the same time.
void GlobalCurlInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared with the libcurl callbacks through their user pointers. Every header or body chunk
// refreshes lastActivity, and that timestamp is what the idle check measures.
struct HttpTransfer {
    std::string body;
    std::string statusLine;
    int readTimeoutMs = 0;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    bool readTimedOut = false;
    bool connected = false;

    // Returning the full size*count tells libcurl every byte was taken. Any smaller value makes it
    // abort the transfer.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<HttpTransfer*>(user);
        t->body.append(data, size * count);
        t->lastActivity = std::chrono::steady_clock::now();
        return size * count;
    }
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<HttpTransfer*>(user);
        std::string_view line(data, size * count);
        // With redirects followed, each response sends its own status line, so the final
        // response's line is the one kept.
        if (line.substr(0, 5) == "HTTP/") // the last response's status line wins
            t->statusLine = Trim(line);
        t->lastActivity = std::chrono::steady_clock::now();
        return size * count;
    }
    // The read time-out bounds every wait for data once connected: it runs
    // out when nothing arrived for that long.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* t = static_cast<HttpTransfer*>(user);
        // Before the connection is made, or with no read time-out, this never aborts; the connect
        // time-out covers the first phase.
        if (!t->connected || t->readTimeoutMs <= 0)
            return 0;
        const auto idle = std::chrono::steady_clock::now() - t->lastActivity;
        if (idle > std::chrono::milliseconds(t->readTimeoutMs)) {
            // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. readTimedOut
            // lets the error handling tell this abort apart from others.
            t->readTimedOut = true;
            return 1;
        }
        return 0;
    }
};

// Owns the easy handle and frees it on every exit from the try block, including an exception.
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
    // Reset up front so that a successful call leaves ErrorCode 0 and ErrorText empty.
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
        // Makes libcurl avoid signals for its time-outs, which is needed when it runs on threads
        // other than the main one.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        // The progress callback is only called when NOPROGRESS is off, and the read time-out
        // depends on it.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(
            h, CURLOPT_XFERINFOFUNCTION,
            +[](void* user, curl_off_t a, curl_off_t b, curl_off_t c, curl_off_t d) -> int {
                // The unary plus converts the captureless lambda into the plain function pointer
                // that the variadic curl_easy_setopt needs.
                return HttpTransfer::OnProgress(user, a, b, c, d);
            });
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
        // A connect time-out of 0 or less leaves libcurl's own default in place.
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
        // Stays 0 when no response arrived.
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (rc == CURLE_OK) {
            // An HTTP error status is reported only through ErrorText, for example "HTTP/1.1 404
            // Not Found". ErrorCode stays 0 and the body is dropped.
            if (status >= 400) {
                ErrorText =
                    t.statusLine.empty() ? "HTTP error " + std::to_string(status) : t.statusLine;
                return false;
            }
            text = std::move(t.body);
            return true;
        }
        // The detail that libcurl wrote into errorBuffer is preferred over the generic text for
        // the code.
        const std::string message = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
        long osErrno = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        Failure f;
        // Only an abort raised by the idle check is a read time-out. Any other callback abort
        // falls through to the later branches.
        if (rc == CURLE_ABORTED_BY_CALLBACK && t.readTimedOut) {
            f = Failure::ReadTimeout();
        } else if (rc == CURLE_OPERATION_TIMEDOUT) {
            // The connected flag set in the pre-request callback tells a stalled transfer apart
            // from a connection that never completed.
            f = t.connected ? Failure::ReadTimeout() : Failure::ConnectTimeout();
        } else if (rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY) {
            // Both resolution failures are reported with socket code 11001, whatever the OS errno
            // says.
            f = Failure::Socket(11001, message);
        } else if (const int n = WsaErrorNumber(
                       std::error_code(static_cast<int>(osErrno), std::system_category()));
                   osErrno != 0 && n != 0) {
            // Otherwise an OS errno that WsaErrorNumber maps to a nonzero number supplies the
            // code. Anything else carries only the message.
            f = Failure::Socket(n, message);
        } else {
            f = Failure::Message(message);
        }
        // RecordFailure fills ErrorCode and ErrorText for an Http operation.
        RecordFailure(f, Operation::Http, ErrorCode, ErrorText);
        return false;
    } catch (const std::exception&) {
        text.clear();
        // An exception, for example from allocation, is recorded as a default Failure, and the
        // partial text is discarded.
        RecordFailure(Failure{}, Operation::Http, ErrorCode, ErrorText);
        return false;
    }
}

} // namespace pelorin::net
