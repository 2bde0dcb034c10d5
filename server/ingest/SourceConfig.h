#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelorind::ingest {

enum class FeedKind { Rss, Atom, JsonFeed, Html };

// Where an HTML list page keeps its listings: CSS selectors (type, #id,
// .class, [attribute], descendant and ">" child combinators), the others
// relative to item. link takes the href of the element found (or of the
// first link inside it).
struct HtmlSelectors {
    std::string item;
    std::string subject;
    std::string link;
    std::string price; // optional
};

// One source: a file NAME.toml in the sources folder.
//
//   market = "알뜰캠핑장터"              # added when missing
//   url = "https://market.example/rss"
//   kind = "rss"                         # rss | atom | jsonfeed | html
//   interval = 600                       # seconds between fetches, adapted within
//   min_interval = 60                    #   [min_interval, max_interval]
//   max_interval = 3600
//   politeness = 2                       # seconds between requests to its host
//   timeout = 20                         # seconds for one request
//   max_bytes = 2097152                  # body, once decompressed
//   max_items = 200
//   allow_redirect_hosts = false         # follow redirects to other hosts
//   [selectors]                          # kind = "html" only
//   item = "ul.board li"
//   subject = "a.title"
//   link = "a.title"
//   price = ".price"
struct SourceConfig {
    std::string name;   // the file's stem
    std::string market; // UTF-8
    std::string url;
    FeedKind kind = FeedKind::Rss;
    HtmlSelectors selectors;
    int interval = 600;
    int minInterval = 60;
    int maxInterval = 3600;
    int politeness = 2;
    int timeout = 20;
    std::size_t maxBytes = 2 * 1024 * 1024;
    std::size_t maxItems = 200;
    bool allowRedirectHosts = false;
};

struct SourceFolder {
    std::vector<SourceConfig> sources;
    std::vector<std::string> errors; // "NAME.toml: reason", one per wrong file
};

// Reads one source file; error names the problem, without the file name.
bool ReadSourceConfig(const std::filesystem::path& file, SourceConfig& config, std::string& error);
// Reads every *.toml of the folder, in name order.
SourceFolder ReadSourceFolder(const std::filesystem::path& dir);

const char* FeedKindName(FeedKind kind);

} // namespace pelorind::ingest
