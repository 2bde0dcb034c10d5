/*
 * Serves fixture listing feeds and fault cases over HTTP on a loopback port the system picks, with
 * httplib listening on its own thread. Postings, per-feed version numbers and per-path request
 * counts live in Impl behind one mutex, so a test can change feeds and read counts while handlers
 * run. SetPostings bumps a feed's version, which changes the ETag that Serve sends. Each feed
 * renderer appends one entry lacking a link or title after the real postings.
 */
#include "support/FixtureMarket.h"

#include <chrono>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <thread>
#include <zlib.h>

namespace pelorin::test {
namespace {

// Escapes the four characters that matter in XML text and double-quoted attributes, one character
// at a time; for example a<b&c becomes a&lt;b&amp;c.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

using Posting = FixtureMarket::Posting;

// Every item gets the same fixed pubDate; the trailing item with an empty title, no guid and no
// date is the feed's broken entry.
std::string Rss(const std::string& base, const std::vector<Posting>& postings) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">"
                      "<channel><title>시험장터</title><link>" +
                      base + "</link>";
    for (const Posting& p : postings) {
        out += "<item><title>" + Escaped(p.subject) + "</title><link>" + base + "/item/" + p.id +
               "</link><guid>" + p.id + "</guid><pubDate>Sun, 13 Dec 2026 09:30:00 +0900" +
               "</pubDate></item>";
    }
    return out + "<item><title></title><link>" + base + "/item/broken</link></item>" +
           "</channel></rss>";
}

std::string Atom(const std::string& base, const std::vector<Posting>& postings) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>시험장터</title>";
    for (const Posting& p : postings) {
        out += "<entry><title>" + Escaped(p.subject) + "</title><id>" + p.id +
               "</id><link href=\"" + base + "/item/" + p.id +
               "\"/><updated>2026-12-13T00:30:00Z</updated></entry>";
    }
    return out + "<entry><title>링크 없는 글</title><id>x</id></entry></feed>";
}

// Built with nlohmann::json, so dump escapes the subjects; the last item has an id and a title but
// no url.
std::string JsonFeed(const std::string& base, const std::vector<Posting>& postings) {
    nlohmann::json items = nlohmann::json::array();
    for (const Posting& p : postings) {
        items.push_back({{"id", p.id}, {"url", base + "/item/" + p.id}, {"title", p.subject}});
    }
    items.push_back({{"id", "broken"}, {"title", "주소 없는 글"}});
    return nlohmann::json{
        {"version", "https://jsonfeed.org/version/1.1"}, {"title", "시험장터"}, {"items", items}}
        .dump();
}

// Links are relative to the host (/item/id), unlike the other feeds; the last row holds its title
// in a span with no anchor.
std::string Html(const std::vector<Posting>& postings) {
    std::string out = "<!doctype html><html><body><ul class=\"board\">";
    for (const Posting& p : postings) {
        out += "<li class=\"row\"><a class=\"title\" href=\"/item/" + p.id + "\">" +
               Escaped(p.subject) + "</a></li>";
    }
    return out +
           "<li class=\"row\"><span class=\"title\">링크 없는 글</span></li></ul></body></html>";
}

// Gzip-compresses size bytes of the character '0' in chunks of 1 MiB, rounded up to whole chunks;
// windowBits 15 + 16 asks zlib for a gzip header and trailer.
std::string GzipOfZeros(std::size_t size) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '0');
    std::string out;
    char buffer[1 << 16];
    for (std::size_t done = 0; done < size; done += zeros.size()) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(zeros.size());
        // Only the chunk that reaches size finishes the stream; for 32 MiB that is the 32nd pass,
        // where done is 31 MiB.
        const int flush = done + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

} // namespace

struct FixtureMarket::Impl {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    // The maps fill through operator[]: a feed never set serves an empty list with version 0, tag
    // "v0".
    std::map<Feed, std::vector<Posting>> postings;
    std::map<Feed, int> versions;
    // Keyed by the request path, so /rss.xml and /private/rss.xml are counted apart though they
    // serve the same feed.
    std::map<std::string, int> requests;
    std::map<std::string, int> notModified;

    void Count(const std::string& path, bool was304) {
        std::lock_guard lock(mutex);
        ++requests[path];
        notModified[path] += was304 ? 1 : 0;
    }

    // A feed with its ETag; 304 when the client has this version.
    void Serve(Feed feed, const httplib::Request& req, httplib::Response& res,
               const std::string& base, const char* type) {
        std::vector<Posting> list;
        std::string etag;
        {
            std::lock_guard lock(mutex);
            list = postings[feed];
            etag = "\"v" + std::to_string(versions[feed]) + "\"";
        }
        res.set_header("ETag", etag);
        // Exact string match: the tag must come back quoted as sent, and a list of tags or a weak
        // W/ tag never yields 304.
        if (req.get_header_value("If-None-Match") == etag) {
            res.status = 304;
            Count(req.path, true);
            return;
        }
        Count(req.path, false);
        switch (feed) {
        case Feed::Rss:
            res.set_content(Rss(base, list), type);
            break;
        case Feed::Atom:
            res.set_content(Atom(base, list), type);
            break;
        case Feed::Json:
            res.set_content(JsonFeed(base, list), type);
            break;
        case Feed::Html:
            res.set_content(Html(list), type);
            break;
        }
    }
};

FixtureMarket::FixtureMarket() : impl_(std::make_unique<Impl>()) {
    httplib::Server& s = impl_->server;
    Impl* impl = impl_.get();
    // Url("") gives the base for absolute links; port_ is set before the listening thread starts,
    // so every handler sees the bound port.
    auto feed = [this, impl](Feed f, const char* type) {
        return [this, impl, f, type](const httplib::Request& req, httplib::Response& res) {
            impl->Serve(f, req, res, Url(""), type);
        };
    };
    s.Get("/rss.xml", feed(Feed::Rss, "application/rss+xml"));
    s.Get("/private/rss.xml", feed(Feed::Rss, "application/rss+xml"));
    s.Get("/atom.xml", feed(Feed::Atom, "application/atom+xml"));
    s.Get("/feed.json", feed(Feed::Json, "application/feed+json"));
    s.Get("/list.html", feed(Feed::Html, "text/html; charset=utf-8"));
    auto counted = [impl](auto answer) {
        return [impl, answer](const httplib::Request& req, httplib::Response& res) {
            impl->Count(req.path, false);
            answer(req, res);
        };
    };
    s.Get("/robots.txt", counted([](const httplib::Request&, httplib::Response& res) {
              res.set_content("User-agent: *\nDisallow: /private/\n", "text/plain");
          }));
    s.Get("/dead.xml", counted([](const httplib::Request&, httplib::Response& res) {
              res.status = 500;
              res.set_content("내부 오류", "text/plain");
          }));
    s.Get("/busy.xml", counted([](const httplib::Request&, httplib::Response& res) {
              res.status = 503;
              res.set_header("Retry-After", "120");
          }));
    s.Get("/slow.xml", counted([impl](const httplib::Request& req, httplib::Response& res) {
              std::this_thread::sleep_for(std::chrono::seconds(3));
              impl->Serve(Feed::Rss, req, res, "http://127.0.0.1", "application/rss+xml");
          }));
    s.Get("/endless.xml", counted([](const httplib::Request&, httplib::Response& res) {
              res.set_chunked_content_provider(
                  "application/rss+xml", [](std::size_t, httplib::DataSink& sink) {
                      static const std::string head = "<?xml version=\"1.0\"?><rss><channel>";
                      static const std::string item =
                          "<item><title>끝없는 글 1만원</title><link>http://e.test/</link></item>";
                      sink.write(head.data(), head.size());
                      for (int i = 0; i < 1'000'000 && sink.is_writable(); ++i) {
                          if (!sink.write(item.data(), item.size())) {
                              return false;
                          }
                      }
                      return false;
                  });
          }));
    // Compressed once here and copied into the handler, so each request only sends prebuilt bytes
    // labelled gzip.
    const std::string bomb = GzipOfZeros(32u << 20);
    s.Get("/gzip-bomb.xml", counted([bomb](const httplib::Request&, httplib::Response& res) {
              res.set_header("Content-Encoding", "gzip");
              res.set_content(bomb, "application/rss+xml");
          }));
    s.Get("/loop.xml", counted([](const httplib::Request&, httplib::Response& res) {
              res.set_redirect("/loop.xml");
          }));
    s.Get("/elsewhere.xml", counted([this](const httplib::Request&, httplib::Response& res) {
              res.set_redirect("http://localhost:" + std::to_string(port_) + "/rss.xml");
          }));
    s.Get(R"(/item/(.+))", counted([](const httplib::Request&, httplib::Response& res) {
              res.set_content("<html><body>물품 상세</body></html>", "text/html");
          }));
    // Binding before the thread starts makes Port and Url valid as soon as the constructor
    // returns.
    port_ = s.bind_to_any_port("127.0.0.1");
    impl_->thread = std::thread([impl] { impl->server.listen_after_bind(); });
}

FixtureMarket::~FixtureMarket() {
    impl_->server.stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

// path is appended as given; an empty path yields the base with no trailing slash.
std::string FixtureMarket::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FixtureMarket::SetPostings(Feed feed, std::vector<Posting> postings) {
    std::lock_guard lock(impl_->mutex);
    impl_->postings[feed] = std::move(postings);
    // A new version changes the ETag, so a client holding the old tag gets the new list; a feed's
    // first call makes it v1.
    ++impl_->versions[feed];
}

int FixtureMarket::Requests(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    // find rather than operator[], so reading an unseen path returns 0 without adding it.
    const auto it = impl_->requests.find(path);
    return it == impl_->requests.end() ? 0 : it->second;
}

int FixtureMarket::NotModified(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->notModified.find(path);
    return it == impl_->notModified.end() ? 0 : it->second;
}

} // namespace pelorin::test
