/*
 * Performs HTTP GETs through libcurl one hop at a time and follows redirects itself. Fetch loops
 * over hops. For each hop, FetchOnce sets up a fresh easy handle with conditional headers, a body
 * callback that caps the decompressed size and a header callback that collects ETag,
 * Last-Modified, Location and Retry-After. Fetch then decides whether the answer is final, an
 * error or a redirect, which it resolves and checks against the starting host. ResolveUrl and
 * HostOf use libcurl's URL parser, and the global libcurl setup runs once, before the first
 * transfer.
 */
#include "server/ingest/Fetcher.h"

#include "pelorin/version.h"
#include "server/ingest/FeedItems.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace pelorind::ingest {
namespace {

struct Transfer {
    FetchResult* result;
    std::size_t maxBytes;
};

// room is what maxBytes still allows, and a chunk is appended only up to it. With maxBytes 10, a
// body of 8 and a chunk of 5, room is 2: two bytes are kept, cut is set, and returning less than
// the chunk makes libcurl end the transfer with a write error.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::size_t room = t->maxBytes - std::min(t->maxBytes, t->result->body.size());
    t->result->body.append(data, std::min(bytes, room));
    if (bytes > room) {
        t->result->cut = true;
        return 0; // stops the transfer
    }
    return bytes;
}

// Only the line is lowercased, so name must be given in lowercase. The line must be longer than
// name plus its colon, and leading blanks and tabs and trailing CR, LF and spaces are trimmed, so
// an empty value returns an empty string.
std::string HeaderValue(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() + 1 || line[name.size()] != ':') {
        return {};
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) {
            return {};
        }
    }
    std::string_view value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() &&
           (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
        value.remove_suffix(1);
    }
    return std::string(value);
}

struct Headers {
    std::string etag, lastModified, location, retryAfter;
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* h = static_cast<Headers*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        *h = {}; // a new response (after a 100 Continue, say)
    }
    // Each line is tried against every wanted name; an empty value leaves a value found earlier in
    // place.
    for (auto [name, field] :
         {std::pair{"etag", &h->etag}, std::pair{"last-modified", &h->lastModified},
          std::pair{"location", &h->location}, std::pair{"retry-after", &h->retryAfter}}) {
        if (std::string v = HeaderValue(line, name); !v.empty()) {
            *field = std::move(v);
        }
    }
    return size * count;
}

void GlobalInit() {
    static std::once_flag once;
    // curl_global_init runs at most once per process, however many threads call Fetch first.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Slist = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// One hop, no redirect followed.
FetchResult FetchOnce(const FetchRequest& request, const std::string& url, Headers& headers) {
    FetchResult result;
    result.finalUrl = url;
    Easy easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
        result.error = "cannot start a transfer";
        return result;
    }
    Transfer transfer{&result, request.maxBytes};
    Slist list(nullptr, &curl_slist_free_all);
    // curl_slist_append returns the new list head, so the head is released into the call and the
    // returned head is owned again.
    auto add = [&](const std::string& header) {
        list.reset(curl_slist_append(list.release(), header.c_str()));
    };
    if (!request.etag.empty()) {
        add("If-None-Match: " + request.etag);
    }
    if (!request.lastModified.empty()) {
        add("If-Modified-Since: " + request.lastModified);
    }
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Only the http and https schemes are allowed, so a URL or redirect cannot move the fetch to
    // another protocol.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, CrawlerAgent());
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // libcurl is not to follow redirects; Fetch follows them itself so that each hop's host can be
    // checked.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which matters when transfers run on
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &headers);
    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    // A write error that comes after a cut body is the size limit stopping the transfer, so the
    // cut body is returned without an error.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && result.cut)) {
        result.error = curl_easy_strerror(code);
        if (code == CURLE_OPERATION_TIMEDOUT) {
            result.error =
                "no complete answer within " + std::to_string(request.timeoutSeconds) + " s";
        }
    }
    result.etag = headers.etag;
    result.lastModified = headers.lastModified;
    // Only a plain count of seconds with at most six digits is taken, so stoi cannot throw or
    // overflow; the date form of Retry-After is ignored.
    if (!headers.retryAfter.empty() &&
        headers.retryAfter.find_first_not_of("0123456789") == std::string::npos &&
        headers.retryAfter.size() < 7) {
        result.retryAfter = std::stoi(headers.retryAfter);
    }
    return result;
}

} // namespace

const char* CrawlerAgent() {
    return "Mozilla/5.0 (compatible; pelorind/" PELORIN_VERSION ")";
}

FetchResult Fetch(const FetchRequest& request) {
    GlobalInit();
    std::string url = request.url;
    // hop counts the redirects followed so far; with maxRedirects 5, hops 0 to 4 follow five
    // redirects and a redirect answer at hop 5 is an error.
    for (int hop = 0;; ++hop) {
        Headers headers;
        FetchResult result = FetchOnce(request, url, headers);
        // 304 lies in the 3xx range but is a final answer, not a redirect.
        const bool redirect = result.status >= 300 && result.status < 400 && result.status != 304;
        if (!result.error.empty() || !redirect) {
            result.notModified = result.status == 304;
            // Any final status other than 200 or 304 becomes an error, so a 404 gives "HTTP status
            // 404", and a 204 is refused too.
            if (result.error.empty() && result.status != 200 && !result.notModified) {
                result.error = "HTTP status " + std::to_string(result.status);
            }
            return result;
        }
        if (hop >= request.maxRedirects) {
            result.error = "more than " + std::to_string(request.maxRedirects) + " redirects";
            return result;
        }
        // Location may be relative, so it is resolved against the current hop's url.
        const std::string next = ResolveUrl(url, headers.location);
        if (next.empty()) {
            result.error = "a redirect to no usable address";
            return result;
        }
        // Compared with the host of the first url, not of the previous hop, so a chain of
        // redirects cannot leave the host one step at a time; an explicit port is part of the
        // comparison.
        if (!request.allowOtherHosts && HostOf(next) != HostOf(request.url)) {
            result.error = "a redirect to another host (" + HostOf(next) + ") is refused";
            return result;
        }
        url = next;
    }
}

// Setting the base and then the link on one handle makes libcurl resolve the link against the
// base, and an absolute link replaces it. Any failure gives an empty string.
std::string ResolveUrl(std::string_view base, std::string_view link) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    const std::string b(base), l(link);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, b.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_URL, l.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    char* out = nullptr;
    if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) {
        return {};
    }
    std::string resolved(out);
    curl_free(out);
    return resolved;
}

std::string HostOf(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    const std::string copy(url);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    std::string host;
    char* part = nullptr;
    if (curl_url_get(u.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
    }
    // libcurl reports a port only when the url names one, so "host:8080" keeps its port while a
    // url without a port gives the bare host.
    if (curl_url_get(u.get(), CURLUPART_PORT, &part, 0) == CURLUE_OK) {
        host += std::string(":") + part;
        curl_free(part);
    }
    return host;
}

} // namespace pelorind::ingest
