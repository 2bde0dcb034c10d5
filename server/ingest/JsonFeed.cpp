/*
 * Reads a JSON Feed document into feed items with nlohmann::json, without exceptions on malformed
 * input. The document must be an object with an items array. Each entry supplies a title, url, id
 * and text, its first tag as the category, a price from a market extension and a publication date.
 * Entries that lack a title or a url are counted as broken rather than kept.
 */
#include "server/ingest/FeedItems.h"
#include "server/ingest/PushedLine.h"

#include <nlohmann/json.hpp>

namespace pelorind::ingest {
namespace {

using Json = nlohmann::json;

// Gives an empty string when the key is missing or its value is not a string, so a wrong type
// reads as absent.
std::string Text(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

FeedRead ReadJsonFeed(std::string_view json, std::size_t maxItems) {
    FeedRead read;
    // With allow_exceptions false, bad JSON comes back as a discarded value instead of throwing.
    const Json feed = Json::parse(json, nullptr, false);
    if (feed.is_discarded() || !feed.is_object()) {
        read.error = "not a JSON Feed: the document is no JSON object";
        return read;
    }
    const auto items = feed.find("items");
    if (items == feed.end() || !items->is_array()) {
        read.error = "not a JSON Feed: no items array";
        return read;
    }
    for (const Json& entry : *items) {
        // Only kept items count against maxItems, so broken entries do not use up the limit.
        if (read.items.size() >= maxItems) {
            break;
        }
        FeedItem item;
        // An entry that is not an object keeps every field empty and is counted as broken below.
        if (entry.is_object()) {
            item.subject = Text(entry, "title");
            item.url = Text(entry, "url");
            item.id = Text(entry, "id");
            // A numeric id is kept as its JSON text, so 42 becomes "42".
            if (item.id.empty() && entry.contains("id") && entry["id"].is_number()) {
                item.id = entry["id"].dump();
            }
            item.description = Text(entry, "content_text");
            // content_text is preferred; summary is used only when content_text is missing or
            // empty.
            if (item.description.empty()) {
                item.description = Text(entry, "summary");
            }
            if (const auto tags = entry.find("tags"); tags != entry.end() && tags->is_array() &&
                                                      !tags->empty() && (*tags)[0].is_string()) {
                item.category = (*tags)[0].get<std::string>();
            }
            // Markets add their price as an extension object.
            if (const auto ext = entry.find("_market"); ext != entry.end() && ext->is_object()) {
                if (const auto price = ext->find("price"); price != ext->end()) {
                    // A price that is not a string, such as 12000, is kept as its JSON text
                    // "12000".
                    item.price = price->is_string() ? price->get<std::string>() : price->dump();
                }
            }
            const std::string date = Text(entry, "date_published");
            // An absent or empty date leaves posted unset.
            if (!date.empty()) {
                item.posted = ParseRfc3339(date);
            }
        }
        // When both the title and the url are missing, the reason names the title.
        if (item.subject.empty() || item.url.empty()) {
            ++read.broken;
            if (read.brokenWhy.empty()) {
                read.brokenWhy =
                    item.subject.empty() ? "an entry without a title" : "an entry without a url";
            }
            continue;
        }
        // The url becomes the id when the entry gives none.
        if (item.id.empty()) {
            item.id = item.url;
        }
        read.items.push_back(std::move(item));
    }
    return read;
}

} // namespace pelorind::ingest
