/*
 * Runs the configured sources on one background thread. The constructor reads the sources folder
 * and saves a health row for each unreadable file and each source, resuming an earlier run's
 * record where one exists. Run picks the source due soonest, sleeps until then or until Stop,
 * waits out its host's politeness gap and calls Poll unlocked. Poll checks robots.txt, fetches
 * conditionally, parses the feed and passes the entries through ToListing to the intake. It ends
 * in Failed or Succeeded, which set the next due time and save the record through Save.
 */
#include "server/ingest/SourceRunner.h"

#include "core/common/Cp949.h"
#include "server/core/EventLog.h"
#include "server/core/ServerContext.h"
#include "server/ingest/FeedItems.h"
#include "server/ingest/Fetcher.h"
#include "server/store/Database.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace pelorind::ingest {
namespace {

// Caps both the back-off in Failed and any Retry-After at 21600 seconds.
constexpr int kMaxBackOffSeconds = 6 * 3600;
constexpr auto kRobotsLife = std::chrono::hours(24);

// A feed entry as a pushed line, so that both are checked alike.
std::optional<PushedListing> ToListing(const FeedItem& item, std::string& why) {
    // Only the fields present are added. The replace handler substitutes invalid UTF-8 instead of
    // throwing, so a badly encoded entry is checked by ReadPushedLine like any pushed line rather
    // than aborting the poll.
    nlohmann::json line = {{"id", item.id}, {"subject", item.subject}, {"url", item.url}};
    if (!item.price.empty()) {
        line["price"] = item.price;
    }
    if (!item.description.empty()) {
        line["description"] = item.description;
    }
    if (!item.category.empty()) {
        line["category"] = item.category;
    }
    PushedLine read =
        ReadPushedLine(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (read.listing && item.posted) {
        read.listing->posted = item.posted;
    }
    why = read.reason;
    return std::move(read.listing);
}

std::string PathOf(const std::string& url) {
    // Takes everything after the first occurrence of the host text; an unknown host or nothing
    // after it gives /, the path the robots rules are checked against.
    const std::string host = HostOf(url);
    const std::size_t at = url.find(host);
    if (host.empty() || at == std::string::npos) {
        return "/";
    }
    const std::string rest = url.substr(at + host.size());
    return rest.empty() ? "/" : rest;
}

std::string RobotsUrl(const std::string& url) {
    return ResolveUrl(url, "/robots.txt");
}

} // namespace

SourceRunner::SourceRunner(ServerContext& context, const std::filesystem::path& dir)
    : context_(context), intake_(context) {
    const SourceFolder folder = ReadSourceFolder(dir);
    auto db = context_.Db();
    MigrateIngestSchema(*db);
    std::vector<std::string> names;
    const std::int64_t now = context_.Now();
    for (const std::string& error : folder.errors) {
        SourceHealth wrong;
        // Folder errors read NAME.toml: reason, so a.toml: url is missing gives name a.toml and
        // lastError url is missing; with no colon the whole text is the name and lastError stays
        // empty.
        wrong.name = error.substr(0, error.find(':'));
        wrong.lastError = error.substr(std::min(error.size(), wrong.name.size() + 2));
        LogEvent(LogLevel::Error, "source_unreadable",
                 {{"source", wrong.name}, {"error", wrong.lastError}});
        wrong.lastErrorAt = now;
        // Saved with an empty kind, which FormatSourceHealth shows as wrong and which keeps the
        // row from being resumed as a working source below.
        SaveSourceHealth(*db, wrong);
        names.push_back(wrong.name);
    }
    std::map<std::string, SourceHealth> known;
    for (SourceHealth& h : LoadSourceHealth(*db)) {
        known[h.name] = std::move(h);
    }
    for (const SourceConfig& config : folder.sources) {
        Source s;
        s.config = config;
        const std::string market = pelorin::Utf8ToCp949(config.market);
        // AddMarket runs first so that FindMarket, whose result is dereferenced, finds a row even
        // for a new market name.
        AddMarket(*db, market, 4);
        s.market = *FindMarket(*db, market);
        // Only a record with a kind is carried over; a row left by an unreadable file starts the
        // source with fresh health.
        if (auto it = known.find(config.name); it != known.end() && !it->second.kind.empty()) {
            s.health = it->second; // the record goes on across restarts
        }
        // Identity and interval come from the current file, so an edited url, market or kind
        // replaces the stored one.
        s.health.name = config.name;
        s.health.market = config.market;
        s.health.url = config.url;
        s.health.kind = FeedKindName(config.kind);
        s.health.interval = config.interval;
        s.due = Clock::now();
        SaveSourceHealth(*db, s.health);
        names.push_back(config.name);
        sources_.push_back(std::move(s));
    }
    // Runs after both loops, so names holds every readable and unreadable file and only the rows
    // of vanished files are deleted.
    KeepOnlySources(*db, names);
}

SourceRunner::~SourceRunner() {
    Stop();
}

void SourceRunner::Start() {
    std::lock_guard lock(mutex_);
    // Run takes min_element over sources_, so the thread starts only when there is at least one
    // source; a second Start while the thread is running does nothing.
    if (!thread_.joinable() && !sources_.empty()) {
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
}

void SourceRunner::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::vector<SourceHealth> SourceRunner::Health() const {
    std::lock_guard lock(mutex_);
    std::vector<SourceHealth> all;
    for (const Source& s : sources_) {
        all.push_back(s.health);
    }
    return all;
}

void SourceRunner::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        auto next =
            std::min_element(sources_.begin(), sources_.end(),
                             [](const Source& a, const Source& b) { return a.due < b.due; });
        // True only when stop_ is set; a timeout or a wake with stop_ false falls through to the
        // due check below, which catches early wakes.
        if (cv_.wait_until(lock, next->due, [&] { return stop_; })) {
            break;
        }
        if (Clock::now() < next->due) {
            continue;
        }
        Source& source = *next;
        HostState& host = hosts_[HostOf(source.config.url)];
        if (Clock::now() < host.next) {
            // Pushes the source back to the host's free time instead of polling early; the loop
            // then chooses the soonest source again.
            source.due = host.next; // the host's politeness interval first
            continue;
        }
        lock.unlock();
        try {
            Poll(source);
        } catch (const std::exception& e) {
            // An exception from Poll counts as a failure, so the source backs off instead of the
            // thread ending.
            Failed(source, std::string("internal failure: ") + e.what(), std::nullopt);
        }
        host.next = Clock::now() + std::chrono::seconds(source.config.politeness);
        lock.lock();
    }
}

bool SourceRunner::Robots(const Source& source, HostState& host, std::string& error) {
    if (host.robotsKnown && Clock::now() < host.robotsUntil) {
        return true;
    }
    FetchRequest request;
    request.url = RobotsUrl(source.config.url);
    request.maxBytes = 512 * 1024;
    request.timeoutSeconds = source.config.timeout;
    request.allowOtherHosts = source.config.allowRedirectHosts;
    const FetchResult robots = Fetch(request);
    // A 200 is parsed for the pelorind agent, and a 4xx means no rules are published; a 5xx or
    // network error fails the poll uncached, so the next poll asks again.
    if (robots.status == 200 && robots.error.empty()) {
        host.robots = RobotsRules::Parse(robots.body, "pelorind");
    } else if (robots.status >= 400 && robots.status < 500) {
        host.robots = RobotsRules::AllowAll(); // none published
    } else {
        error = "robots.txt: " + robots.error;
        return false;
    }
    host.robotsKnown = true;
    host.robotsUntil = Clock::now() + kRobotsLife;
    return true;
}

void SourceRunner::Poll(Source& source) {
    const std::int64_t now = context_.Now();
    {
        std::lock_guard lock(mutex_);
        source.health.lastAttempt = now;
    }
    HostState& host = hosts_[HostOf(source.config.url)];
    std::string error;
    if (!Robots(source, host, error)) {
        Failed(source, error, std::nullopt);
        return;
    }
    if (!host.robots.Allows(PathOf(source.config.url))) {
        Failed(source, "robots.txt forbids " + PathOf(source.config.url), std::nullopt);
        return;
    }
    FetchRequest request;
    request.url = source.config.url;
    request.etag = source.etag;
    request.lastModified = source.lastModified;
    request.maxBytes = source.config.maxBytes;
    request.timeoutSeconds = source.config.timeout;
    request.allowOtherHosts = source.config.allowRedirectHosts;
    const FetchResult fetched = Fetch(request);
    if (!fetched.error.empty()) {
        Failed(source, fetched.error, fetched.retryAfter);
        return;
    }
    if (fetched.notModified) {
        // Nothing changed, so this counts as a success with no new listings, which lengthens the
        // interval.
        Succeeded(source, 0);
        return;
    }
    // Validators are taken only from a full response, never from a 304 or an error.
    source.etag = fetched.etag;
    source.lastModified = fetched.lastModified;
    const FeedRead read = ReadFeed(source.config.kind, fetched.body, source.config);
    std::vector<PushedListing> listings;
    int refused = 0;
    std::string refusedWhy;
    for (const FeedItem& item : read.items) {
        std::string why;
        if (auto listing = ToListing(item, why)) {
            listings.push_back(std::move(*listing));
        } else if (++refused == 1) {
            refusedWhy = why;
        }
    }
    std::int64_t stored = 0;
    for (const IntakeResult& r : intake_.Take(source.market, listings)) {
        stored += r.outcome == IntakeResult::Outcome::Stored ? 1 : 0;
    }
    std::string problem = read.error;
    if (fetched.cut) {
        problem = "cut at " + std::to_string(source.config.maxBytes) + " bytes" +
                  (read.error.empty() ? "" : ": " + read.error);
    }
    // A cut or badly formed document still counts as a success when it yielded entries; the
    // problem is then kept as lastError without raising failures.
    if (!problem.empty() && read.items.empty()) {
        Failed(source, problem, std::nullopt);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        source.health.broken = read.broken + refused;
        if (problem.empty() && source.health.broken > 0) {
            problem = std::to_string(source.health.broken) + " broken entries, the first: " +
                      (read.brokenWhy.empty() ? refusedWhy : read.brokenWhy);
        }
        if (!problem.empty()) {
            source.health.lastError = problem;
            source.health.lastErrorAt = now;
        }
    }
    Succeeded(source, stored);
}

void SourceRunner::Failed(Source& source, const std::string& error, std::optional<int> retryAfter) {
    const std::int64_t now = context_.Now();
    {
        std::lock_guard lock(mutex_);
        SourceHealth& h = source.health;
        if (h.failures++ == 0) {
            h.firstFailureAt = now;
        }
        h.lastError = error;
        h.lastErrorAt = now;
        // The wait is the interval doubled per consecutive failure: 600 gives 1200 at the first
        // and 4800 at the third, and from the sixth, 38400, it is capped at 21600. The shift stops
        // at 12 so the value stays bounded.
        const int shift = std::min(h.failures, 12);
        long long wait = std::min<long long>(
            static_cast<long long>(source.config.interval) << shift, kMaxBackOffSeconds);
        if (retryAfter) {
            // A Retry-After can lengthen the wait but never shorten it, and it is itself capped at
            // six hours.
            wait = std::max<long long>(wait, std::min(*retryAfter, kMaxBackOffSeconds));
        }
        source.due = Clock::now() + std::chrono::seconds(wait);
        LogEvent(LogLevel::Warning, "source_failed",
                 {{"source", h.name},
                  {"error", error},
                  {"failures", std::to_string(h.failures)},
                  {"retry_s", std::to_string(wait)}});
    }
    Save(source);
}

void SourceRunner::Succeeded(Source& source, std::int64_t stored) {
    const std::int64_t now = context_.Now();
    {
        std::lock_guard lock(mutex_);
        SourceHealth& h = source.health;
        if (h.failures > 0) {
            LogEvent(LogLevel::Info, "source_recovered",
                     {{"source", h.name}, {"after_failures", std::to_string(h.failures)}});
        }
        h.failures = 0;
        h.firstFailureAt = 0;
        h.lastSuccess = now;
        h.CountItems(stored, now);
        // Busy boards more often, quiet ones less, within the bounds.
        SourceConfig& c = source.config;
        // With new listings the interval halves down to min_interval, so 600 becomes 300; without
        // them it grows by half plus one up to max_interval, so 600 becomes 901. The +1 lets small
        // values grow: 1 becomes 2.
        c.interval = stored > 0 ? std::max(c.minInterval, c.interval / 2)
                                : std::min(c.maxInterval, c.interval + c.interval / 2 + 1);
        h.interval = c.interval;
        source.due = Clock::now() + std::chrono::seconds(c.interval);
    }
    Save(source);
}

void SourceRunner::Save(const Source& source) {
    SourceHealth copy;
    {
        std::lock_guard lock(mutex_);
        copy = source.health;
    }
    auto db = context_.Db();
    SaveSourceHealth(*db, copy);
}

} // namespace pelorind::ingest
