/*
 * Turns one TOML source file into a SourceConfig, and a folder of them into the good configs plus
 * one error line per bad file. ReadSourceConfig checks the required texts, the address, the kind,
 * the optional numbers, the redirect flag and, for html sources, the selectors. It stops at the
 * first problem with error set. Optional keys that are absent keep the struct's defaults.
 * ReadSourceFolder runs it on each .toml file in sorted path order.
 */
#include "server/ingest/SourceConfig.h"

#include "server/ingest/PushedLine.h"

#include <algorithm>
#include <array>
#include <toml++/toml.h>

namespace pelorind::ingest {
namespace {

// Pairs each feed kind with its word in a source file; the parsing of kind and FeedKindName both
// search this table.
constexpr std::array<std::pair<FeedKind, const char*>, 4> kKinds{{
    {FeedKind::Rss, "rss"},
    {FeedKind::Atom, "atom"},
    {FeedKind::JsonFeed, "jsonfeed"},
    {FeedKind::Html, "html"},
}};

// An optional whole number within bounds; false with error set otherwise.
template <typename T>
bool Number(const toml::table& t, const char* key, long long low, long long high, T& out,
            std::string& error) {
    const toml::node* node = t.get(key);
    if (node == nullptr) {
        return true;
    }
    const auto value = node->value<long long>();
    // Floats, strings and booleans fail is_integer, and the bounds are inclusive, so politeness
    // 3600 passes while 3601 sets the error.
    if (!node->is_integer() || !value || *value < low || *value > high) {
        error = std::string(key) + " must be a whole number from " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
    }
    out = static_cast<T>(*value);
    return true;
}

// needed only decides whether an absent key is an error; a present key must be a non-empty string
// either way.
bool Text(const toml::table& t, const char* key, bool needed, std::string& out,
          std::string& error) {
    const toml::node* node = t.get(key);
    if (node == nullptr) {
        if (needed) {
            error = std::string(key) + " is missing";
        }
        return !needed;
    }
    if (!node->is_string() || node->value<std::string>()->empty()) {
        error = std::string(key) + " must be a non-empty string";
        return false;
    }
    out = *node->value<std::string>();
    return true;
}

} // namespace

const char* FeedKindName(FeedKind kind) {
    for (const auto& [k, name] : kKinds) {
        if (k == kind) {
            return name;
        }
    }
    return "rss";
}

bool ReadSourceConfig(const std::filesystem::path& file, SourceConfig& c, std::string& error) {
    toml::table t;
    try {
        t = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        error =
            "line " + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
        return false;
    }
    // The name comes from the path, not the contents: sources/board.toml is named board.
    c.name = file.stem().string();
    std::string kind;
    if (!Text(t, "market", true, c.market, error) || !Text(t, "url", true, c.url, error) ||
        !Text(t, "kind", true, kind, error)) {
        return false;
    }
    if (!IsWebAddress(c.url)) {
        error = "url must be an http or https address";
        return false;
    }
    const auto found =
        std::find_if(kKinds.begin(), kKinds.end(), [&](const auto& k) { return kind == k.second; });
    if (found == kKinds.end()) {
        error = "kind must be rss, atom, jsonfeed or html";
        return false;
    }
    c.kind = found->first;
    // The || chain stops at the first bad key, so error names just that one; absent keys write
    // nothing.
    if (!Number(t, "interval", 1, 86400, c.interval, error) ||
        !Number(t, "min_interval", 1, 86400, c.minInterval, error) ||
        !Number(t, "max_interval", 1, 7 * 86400, c.maxInterval, error) ||
        !Number(t, "politeness", 0, 3600, c.politeness, error) ||
        !Number(t, "timeout", 1, 300, c.timeout, error) ||
        !Number(t, "max_bytes", 1024, 64LL * 1024 * 1024, c.maxBytes, error) ||
        !Number(t, "max_items", 1, 5000, c.maxItems, error)) {
        return false;
    }
    if (c.minInterval > c.maxInterval) {
        error = "min_interval is above max_interval";
        return false;
    }
    // An interval outside the bounds is pulled in rather than refused: interval 30 with
    // min_interval 60 becomes 60.
    c.interval = std::clamp(c.interval, c.minInterval, c.maxInterval);
    if (const toml::node* allow = t.get("allow_redirect_hosts")) {
        if (!allow->is_boolean()) {
            error = "allow_redirect_hosts must be true or false";
            return false;
        }
        c.allowRedirectHosts = *allow->value<bool>();
    }
    // as_table gives null both when [selectors] is missing and when it is not a table; on a
    // non-html source it is never looked at.
    const toml::table* selectors = t["selectors"].as_table();
    if (c.kind == FeedKind::Html) {
        if (selectors == nullptr) {
            error = "an html source needs [selectors] with item, subject and link";
            return false;
        }
        if (!Text(*selectors, "item", true, c.selectors.item, error) ||
            !Text(*selectors, "subject", true, c.selectors.subject, error) ||
            !Text(*selectors, "link", true, c.selectors.link, error) ||
            !Text(*selectors, "price", false, c.selectors.price, error)) {
            // Marks which table failed, giving for example selectors: item is missing.
            error = "selectors: " + error;
            return false;
        }
    }
    return true;
}

SourceFolder ReadSourceFolder(const std::filesystem::path& dir) {
    SourceFolder folder;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // With the error_code form, a folder that cannot be opened sets ec and the loop runs zero
    // times.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".toml") {
            files.push_back(entry.path());
        }
    }
    if (ec) {
        folder.errors.push_back(dir.string() + ": " + ec.message());
        return folder;
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        SourceConfig config;
        std::string error;
        if (ReadSourceConfig(file, config, error)) {
            folder.sources.push_back(std::move(config));
        } else {
            // Errors read NAME.toml: reason, the form SourceRunner splits at the first colon.
            folder.errors.push_back(file.filename().string() + ": " + error);
        }
    }
    return folder;
}

} // namespace pelorind::ingest
