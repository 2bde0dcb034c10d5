/*
 * Picks the reader for a feed body by its kind: RSS and Atom share the XML reader, JSON Feed has
 * its own, and HTML or any other value goes to the list-page reader.
 */
#include "server/ingest/FeedItems.h"

namespace pelorind::ingest {

FeedRead ReadFeed(FeedKind kind, std::string_view body, const SourceConfig& source) {
    switch (kind) {
    case FeedKind::Rss:
    case FeedKind::Atom:
        return ReadXmlFeed(body, source.maxItems);
    case FeedKind::JsonFeed:
        return ReadJsonFeed(body, source.maxItems);
    case FeedKind::Html:
        break;
    }
    return ReadHtmlList(body, source);
}

} // namespace pelorind::ingest
