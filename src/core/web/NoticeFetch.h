#pragma once

#include "core/web/NoticeFile.h"

#include <functional>
#include <string>
#include <vector>

namespace pelorin::web {

// Files of the web host the ticker reads.
inline constexpr const char* kNoticeIndexPath = "/plupdate/noticeindex.txt";
inline constexpr const char* kNoticeFilePath = "/plupdate/notice.txt";

// Fetch timing (milliseconds): every ten minutes, 15 seconds after a
// failure; HTTP time-outs of each fetch.
inline constexpr int kNoticeIntervalMs = 600000;
inline constexpr int kNoticeRetryMs = 15000;
inline constexpr int kNoticeConnectTimeoutMs = 3000;
inline constexpr int kNoticeReadTimeoutMs = 15000;

// One GET of a path of the web host: true with the body, false when the
// transfer failed or the host answered with an HTTP error.
using NoticeGet = std::function<bool(const std::string& path, std::string& body)>;

struct NoticeFetchResult {
    int NextIntervalMs = kNoticeIntervalMs;
    bool Loaded = false;                // a new list of notices came
    std::vector<TplNoticeInfo> Notices; // the new list when Loaded
};

// What one tick of the fetch timer does: the index first, the notice file
// only when the index differs from the one last seen. A failed GET (also an
// HTTP error status) is a failure: nothing is remembered, the next attempt
// comes after kNoticeRetryMs and fetches again.
class TplNoticeFetcher {
public:
    NoticeFetchResult Fetch(const NoticeGet& get);

    std::string LastNoticeIndex = "NONE";
};

} // namespace pelorin::web
