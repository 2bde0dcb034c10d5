#pragma once

#include "server/ingest/SourceConfig.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorind::ingest {

// One entry of a feed or list page, as the market wrote it (UTF-8).
struct FeedItem {
    std::string id; // guid, id, or the link when there is none
    std::string subject;
    std::string url;
    std::string price; // a price text when the page gives one
    std::string description;
    std::string category;
    std::optional<std::int64_t> posted;
};

struct FeedRead {
    std::vector<FeedItem> items;
    int broken = 0;        // entries without a subject or a link
    std::string brokenWhy; // the first broken entry's fault
    std::string error;     // the document itself is bad (items read before it stay)
};

// RSS 2.0 and Atom through an XML reader that refuses entity declarations
// (entity-expansion bombs) and external entities; JSON Feed 1.x; at most
// maxItems entries each.
FeedRead ReadXmlFeed(std::string_view xml, std::size_t maxItems);
FeedRead ReadJsonFeed(std::string_view json, std::size_t maxItems);
// A list page by the source's selectors; links resolved against its url.
FeedRead ReadHtmlList(std::string_view html, const SourceConfig& source);
FeedRead ReadFeed(FeedKind kind, std::string_view body, const SourceConfig& source);

// "Sun, 13 Dec 2026 09:30:00 +0900" (RFC 822 as RSS writes it).
std::optional<std::int64_t> ParseRfc822(std::string_view text);

// A link resolved against the address of the page it is on; empty when
// either is no address.
std::string ResolveUrl(std::string_view base, std::string_view link);
// The host (and port, when given) of an address; empty when it has none.
std::string HostOf(std::string_view url);

} // namespace pelorind::ingest
