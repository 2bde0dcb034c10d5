#pragma once

// A second-hand market on loopback that publishes its listings the ways
// real ones do: RSS (/rss.xml), Atom (/atom.xml), JSON Feed (/feed.json)
// and an HTML board (/list.html), each with one broken entry, answering
// conditional GETs with 304. It also has the faults crawlers meet:
//
//   /robots.txt        forbids /private/
//   /private/rss.xml   a feed robots.txt forbids
//   /dead.xml          500            /busy.xml      503, Retry-After: 120
//   /slow.xml          3 s to answer  /endless.xml   a body that never ends
//   /gzip-bomb.xml     32 MiB of zeros as a small gzip body
//   /loop.xml          redirects to itself
//   /elsewhere.xml     redirects to the same feed on another host name
//
//   FixtureMarket market;
//   market.SetPostings(FixtureMarket::Feed::Rss, {{"r1", "[판매] 텐트 15만원"}});
//   source url: market.Url("/rss.xml")

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelorin::test {

class FixtureMarket {
public:
    enum class Feed { Rss, Atom, Json, Html };
    struct Posting {
        std::string id;
        std::string subject; // UTF-8
    };

    FixtureMarket();
    ~FixtureMarket();
    FixtureMarket(const FixtureMarket&) = delete;
    FixtureMarket& operator=(const FixtureMarket&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const; // http://127.0.0.1:PORT/path

    // What a feed shows from now on (newest first).
    void SetPostings(Feed feed, std::vector<Posting> postings);

    // Requests for a path so far, and how many of them got 304.
    int Requests(const std::string& path) const;
    int NotModified(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

} // namespace pelorin::test
