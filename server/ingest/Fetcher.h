#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelorind::ingest {

// One GET as a polite crawler makes it.
struct FetchRequest {
    std::string url;
    std::string etag;                       // If-None-Match
    std::string lastModified;               // If-Modified-Since
    std::size_t maxBytes = 2 * 1024 * 1024; // once decompressed
    int timeoutSeconds = 20;
    int maxRedirects = 5;
    bool allowOtherHosts = false; // follow redirects to another host
};

struct FetchResult {
    int status = 0;           // HTTP status; 0 when none came
    bool notModified = false; // 304
    std::string body;
    bool cut = false; // the body went past maxBytes and was cut there
    std::string etag;
    std::string lastModified;
    std::optional<int> retryAfter; // seconds
    std::string error;             // why no usable answer came
    std::string finalUrl;
};

// Fetches with libcurl: gzip and deflate accepted (counted after
// decompression, so a small bomb stops at maxBytes), redirects followed by
// hand so that each hop is checked, a time limit on the whole exchange.
FetchResult Fetch(const FetchRequest& request);

// "Mozilla/5.0 (compatible; pelorind/VERSION)"; robots.txt rules are
// looked up under "pelorind".
const char* CrawlerAgent();

} // namespace pelorind::ingest
