/*
 * Runs one fetch-timer tick through the injected GET, keeping the last index seen between calls.
 */
#include "core/web/NoticeFetch.h"

namespace pelorin::web {

NoticeFetchResult TplNoticeFetcher::Fetch(const NoticeGet& get) {
    NoticeFetchResult result;
    std::string index;
    if (!get(kNoticeIndexPath, index)) {
        result.NextIntervalMs = kNoticeRetryMs;
        return result;
    }
    if (index == LastNoticeIndex)
        return result;
    std::string text;
    if (!get(kNoticeFilePath, text)) {
        result.NextIntervalMs = kNoticeRetryMs;
        return result;
    }
    // Stored only after the notice file arrived, so a failed file GET is fetched again on the
    // retry.
    LastNoticeIndex = index;
    if (text.empty())
        return result;
    result.Notices = ParseNoticeFile(text);
    result.Loaded = !result.Notices.empty();
    return result;
}

} // namespace pelorin::web
