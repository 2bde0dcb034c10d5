/*
 * Runs the embedded HTTP server on its own thread. It serves the update files the client
 * downloads, notices, the recent-keyword bar, and the banner and help pages. It also serves
 * operator health routes and loopback-only admin controls for maintenance, minimum version and the
 * feeder. Impl holds the server, the context, an optional feeder and a cache of compressed release
 * files. The constructor registers admin and health routes before Routes, whose catch-all pattern
 * would otherwise take /healthz and the rest. Start binds the port and then listens on a new
 * thread until Stop.
 */
#include "server/web/WebHost.h"

#include "pelorin/version.h"
#include "server/core/Dispatcher.h"
#include "server/core/ServerContext.h"
#include "server/feed/Feeder.h"
#include "server/release/PublishedRelease.h"
#include "server/release/Release.h"
#include "server/release/Signing.h"
#include "server/web/Operations.h"
#include "server/web/Pages.h"
#include "server/web/RecentKeywords.h"

#include <fstream>
#include <httplib.h>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace pelorind {
namespace {

constexpr const char* kHtml = "text/html; charset=euc-kr";
constexpr const char* kText = "text/plain; charset=euc-kr";
constexpr int kRecentKeywords = 12;

bool IsLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address == "::ffff:127.0.0.1";
}

// Reads the whole file as bytes; returns nullopt only when the file cannot be opened.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

struct WebHost::Impl {
    Impl(ServerContext& c, Feeder* f) : context(c), feeder(f), operations(c) {}

    std::string BaseUrl(const httplib::Request& req) const {
        const std::string host = req.get_header_value("Host");
        return "http://" +
               (host.empty() ? context.Config().publicHost + ":" + std::to_string(port) : host);
    }

    // A published release folder supplies its listed entries; otherwise the folder is scanned as
    // plain files under this build's version.
    std::vector<ReleaseEntry> Release() const {
        if (IsPublishedRelease(context.Config().releaseDir))
            return PublishedEntries(context.Config().releaseDir);
        return ScanRelease(context.Config().releaseDir, PELORIN_VERSION);
    }

    // Compressed files are kept while the source file is unchanged.
    std::optional<std::string> Compressed(const ReleaseEntry& entry) {
        const auto path = context.Config().releaseDir / entry.file;
        std::error_code ec;
        // A file that is missing or unreadable for its time yields nullopt, which the .icf route
        // turns into 404.
        const auto stamp = std::filesystem::last_write_time(path, ec);
        if (ec) {
            return std::nullopt;
        }
        // The key joins file, version and modification time, so rewriting the file produces a new
        // key and the old entry is never hit again until the cache is cleared.
        const std::string key = entry.file + "_" + entry.version + "@" +
                                std::to_string(stamp.time_since_epoch().count());
        {
            std::lock_guard lock(cacheMutex);
            if (auto it = cache.find(key); it != cache.end()) {
                return it->second;
            }
        }
        // The lock is released while reading and compressing, so other requests are not held up;
        // two requests for the same new file may both compress it, and the later store simply
        // overwrites the entry.
        const auto bytes = ReadFile(path);
        if (!bytes) {
            return std::nullopt;
        }
        std::string packed = ZlibCompress(*bytes);
        std::lock_guard lock(cacheMutex);
        // Once more than 32 entries are held, the whole cache is emptied rather than evicting one,
        // which keeps memory bounded.
        if (cache.size() > 32) {
            cache.clear();
        }
        cache[key] = packed;
        return packed;
    }

    std::string NoticeText(const httplib::Request& req) {
        auto db = context.Db();
        // Notices are ordered by position, with ties broken by id; the cached statement is Reset
        // after stepping so the next request can reuse it.
        Statement& s = db->Cached("SELECT link, text FROM notices ORDER BY position, notice_id");
        std::vector<NoticeLine> notices;
        while (s.Step()) {
            notices.push_back({s.Text(0), s.Text(1)});
        }
        s.Reset();
        return FormatNotices(notices, BaseUrl(req));
    }

    void Routes();
    void AdminRoutes();

    ServerContext& context;
    Feeder* feeder;
    Operations operations; // /healthz, /readyz, /metrics
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex cacheMutex;
    // Cache key to compressed bytes, guarded by cacheMutex.
    std::map<std::string, std::string> cache;
    // AddStatus appends here and the status route reads without a lock, so callbacks are only
    // added before the server thread starts.
    std::vector<std::function<std::string()>> statusLines; // set before Start
};

void WebHost::Impl::Routes() {
    server.Get("/plupdate/server.txt", [this](const httplib::Request&, httplib::Response& res) {
        // Answers with the configured public host name alone.
        res.set_content(context.Config().publicHost, kText);
    });
    server.Get("/plupdate/plicf.lst", [this](const httplib::Request&, httplib::Response& res) {
        // A published release ships its own list file; otherwise the list is built from the
        // scanned entries.
        const auto published = PublishedFile(context.Config().releaseDir, kListFile);
        res.set_content(published ? *published : FormatFileList(Release()), kText);
    });
    // A folder of plain files is signed with the development key.
    server.Get("/plupdate/plicf.lst.sig", [this](const httplib::Request&, httplib::Response& res) {
        auto signature = PublishedFile(context.Config().releaseDir, kSignatureFile);
        // A published folder without a signature file gets 404; only a folder of plain files is
        // signed on the fly.
        if (!signature && !IsPublishedRelease(context.Config().releaseDir))
            signature = SignList(FormatFileList(Release()), DevelopmentSigningSeed());
        if (!signature) {
            res.status = 404;
            return;
        }
        res.set_content(*signature, "application/octet-stream");
    });
    // Matches a single path segment ending in .icf. A published folder serves the stored file of
    // that name. Otherwise the name must be among the scanned entries and is served
    // zlib-compressed through the cache.
    server.Get(R"(/plupdate/([^/]+\.icf))",
               [this](const httplib::Request& req, httplib::Response& res) {
                   const auto dir = context.Config().releaseDir;
                   const auto entry = FindIcf(Release(), req.matches[1]);
                   const auto packed = IsPublishedRelease(dir) ? PublishedFile(dir, req.matches[1])
                                       : entry                 ? Compressed(*entry)
                                                               : std::nullopt;
                   if (!packed) {
                       res.status = 404;
                       return;
                   }
                   res.set_content(*packed, "application/octet-stream");
               });
    server.Get("/plupdate/notice.txt", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(NoticeText(req), kText);
    });
    server.Get("/plupdate/noticeindex.txt",
               [this](const httplib::Request& req, httplib::Response& res) {
                   // The index hashes the same text notice.txt returns for this request, so it
                   // changes when the notices or the Host header change.
                   res.set_content(NoticeIndex(NoticeText(req)), kText);
               });
    server.Get("/pelorin/recentkeyword.php",
               [this](const httplib::Request&, httplib::Response& res) {
                   auto db = context.Db();
                   // Shows at most kRecentKeywords (12) keywords, plus the main program's version
                   // from the current release when there is one.
                   res.set_content(RecentKeywordPage(RecentKeywords(*db, kRecentKeywords),
                                                     MainProgramVersion(Release())),
                                   kHtml);
               });
    server.Get("/banner/banner_page.htm", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(BannerPage(), kHtml);
    });
    server.Get("/banner/client_page.asp", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(ClientUpdatePage(), kHtml);
    });
    // The pattern allows at most nine digits, which keeps stoll within range; an id with no notice
    // answers 404.
    server.Get(R"(/notice/(\d{1,9}))", [this](const httplib::Request& req, httplib::Response& res) {
        auto db = context.Db();
        Statement& s = db->Cached("SELECT text FROM notices WHERE notice_id = ?");
        s.Bind(1, std::stoll(req.matches[1]));
        if (s.Step()) {
            res.set_content(NoticePage(s.Text(0)), kHtml);
        } else {
            res.status = 404;
        }
        s.Reset();
    });
    // Only lowercase letters and underscores match, so paths with digits or further slashes get
    // httplib's own 404; HelpPage decides among the rest.
    server.Get(R"(/[a-z_]*)", [](const httplib::Request& req, httplib::Response& res) {
        if (const auto page = HelpPage(req.path)) {
            res.set_content(*page, kHtml);
        } else {
            res.status = 404;
        }
    });
}

void WebHost::Impl::AdminRoutes() {
    // Runs before any route: an /admin/ path from a non-loopback address is answered 403 and never
    // reaches its handler.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind("/admin/", 0) == 0 && !IsLoopback(req.remote_addr)) {
            res.status = 403;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Post("/admin/maintenance", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string mode = req.get_param_value("mode");
        // Only these three names are accepted; anything else, including a missing mode, answers
        // 400.
        static const std::map<std::string, Maintenance> modes = {{"off", Maintenance::Off},
                                                                 {"daily", Maintenance::Daily},
                                                                 {"other", Maintenance::Other}};
        const auto it = modes.find(mode);
        if (it == modes.end()) {
            res.status = 400;
            res.set_content("mode must be off, daily or other\n", "text/plain");
            return;
        }
        context.SetMaintenance(it->second);
        res.set_content("maintenance " + mode + "\n", "text/plain");
    });
    server.Post("/admin/min-version", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string version = req.get_param_value("version");
        if (!version.empty() && CompareVersions(version, "0") < 0) {
            res.status = 400; // not dotted numbers: it would compare below everything
            res.set_content("version must be dotted numbers, or empty for no check\n",
                            "text/plain");
            return;
        }
        context.SetMinimumVersion(version);
        // The reply echoes the value the context holds after the change, e.g. "minimum version
        // 2.1.0".
        res.set_content("minimum version " + context.MinimumVersion() + "\n", "text/plain");
    });
    // Parses a whole parameter as an int within [low, high]. Trailing text such as "5x", a missing
    // parameter (stoi throws on empty) or a value outside the range returns false; for example,
    // rate=600001 fails.
    auto number = [](const httplib::Request& req, const char* name, int low, int high, int& out) {
        try {
            std::size_t used = 0;
            const std::string text = req.get_param_value(name);
            out = std::stoi(text, &used);
            return used == text.size() && out >= low && out <= high;
        } catch (const std::exception&) {
            return false;
        }
    };
    server.Post("/admin/feed", [this, number](const httplib::Request& req, httplib::Response& res) {
        int rate = 0;
        // Without a feeder these routes always answer 400, with the same message as for a bad
        // value.
        if (feeder == nullptr || !number(req, "rate", 0, 600000, rate)) {
            res.status = 400;
            res.set_content("rate must be 0 to 600000 listings per minute\n", "text/plain");
            return;
        }
        feeder->SetRate(rate);
        res.set_content("feed rate " + std::to_string(rate) + "\n", "text/plain");
    });
    server.Post("/admin/feed-now",
                [this, number](const httplib::Request& req, httplib::Response& res) {
                    int count = 0;
                    if (feeder == nullptr || !number(req, "count", 1, 10000, count)) {
                        res.status = 400;
                        res.set_content("count must be 1 to 10000\n", "text/plain");
                        return;
                    }
                    std::string ids;
                    // Each listing added now is reported on its own line as id, tab, subject.
                    for (const auto& listing : feeder->AddNow(count)) {
                        ids += std::to_string(listing.id) + "\t" + listing.subject + "\n";
                    }
                    res.set_content(ids, "text/plain");
                });
    server.Get("/admin/status", [this](const httplib::Request&, httplib::Response& res) {
        auto db = context.Db();
        std::ostringstream out;
        // A count query that returns nothing prints as 0 listings; maintenance prints as its
        // enum's integer value.
        out << "listings " << db->QueryInt("SELECT COUNT(*) FROM listings").value_or(0) << "\n"
            << "maintenance " << static_cast<int>(context.GetMaintenance()) << "\n"
            << "min-version " << context.MinimumVersion() << "\n"
            << "feed-rate " << (feeder ? feeder->Rate() : 0) << "\n";
        const ServerContext::LiveLimits limits = context.CurrentLimits();
        out << "max-results " << limits.maxResults << "\n"
            << "max-connections " << limits.maxConnections << "\n"
            << "max-connections-per-address " << limits.maxConnectionsPerAddress << "\n"
            << "max-request-bytes " << limits.maxRequestBytes << "\n";
        // Each registered status callback then appends its own lines, in the order they were
        // added.
        for (const auto& lines : statusLines) {
            out << lines();
        }
        res.set_content(out.str(), "text/plain");
    });
}

WebHost::WebHost(ServerContext& context, Feeder* feeder)
    : impl_(std::make_unique<Impl>(context, feeder)) {
    // Sets ten-second read and write timeouts; an exception escaping any handler becomes a bare
    // 500.
    impl_->server.set_read_timeout(10, 0);
    impl_->server.set_write_timeout(10, 0);
    impl_->server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                           const std::exception_ptr&) { res.status = 500; });
    impl_->AdminRoutes();
    impl_->operations.Install(impl_->server);
    impl_->Routes();
}

// Hands the server to a caller to register more routes; these are checked after the catch-all help
// pattern.
void WebHost::AddRoutes(const std::function<void(httplib::Server&)>& install) {
    install(impl_->server);
}

void WebHost::AddStatus(std::function<std::string()> lines) {
    impl_->statusLines.push_back(std::move(lines));
}

WebHost::~WebHost() {
    Stop();
}

void WebHost::Start() {
    const auto& config = impl_->context.Config();
    // Port 0 asks for any free port and records the one bound; a failed fixed bind records -1.
    if (config.httpPort == 0) {
        impl_->port = impl_->server.bind_to_any_port(config.listenAddress);
    } else if (impl_->server.bind_to_port(config.listenAddress, config.httpPort)) {
        impl_->port = config.httpPort;
    } else {
        impl_->port = -1;
    }
    // Throws before any thread starts, so Stop finds nothing to join.
    if (impl_->port <= 0) {
        throw std::runtime_error("cannot listen for HTTP on " + config.listenAddress + ":" +
                                 std::to_string(config.httpPort));
    }
    // listen_after_bind blocks on this thread until server.stop is called.
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
}

void WebHost::Stop() {
    // Only a started host has a thread to stop, so repeated calls, including the one from the
    // destructor, do nothing.
    if (impl_->thread.joinable()) {
        impl_->server.stop();
        impl_->thread.join();
    }
}

void WebHost::MarkStarted() {
    impl_->operations.MarkStarted();
}

int WebHost::Port() const {
    // The bound port after Start; 0 before Start, and -1 after a failed fixed bind.
    return impl_->port;
}

} // namespace pelorind
