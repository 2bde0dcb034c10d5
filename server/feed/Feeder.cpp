/*
 * Adds generated listings to the store, either on demand through AddNow or from a background
 * pacing thread that Run drives at rate_ listings per minute. AddNow holds addMutex_ for a whole
 * batch so that ids taken from NextListingId are not handed out twice. Inside one transaction it
 * writes each listing, runs its store steps and announces it; arrivals are published only after
 * the commit, outside the lock. Run shares mutex_, cv_ and stop_ with Start and Stop, and SetRate
 * wakes it through cv_; a rate change or a stop interrupts the wait and restarts the schedule.
 * Stop runs from the destructor and also works when Start was never called.
 */
#include "server/feed/Feeder.h"

#include "server/core/EventLog.h"
#include "server/core/ServerContext.h"
#include "server/store/ListingStore.h"
#include "server/world/LabelledWorld.h"
#include "server/world/WorldGenerator.h"

#include <chrono>

namespace pelorind {

Feeder::Feeder(ServerContext& context) : context_(context) {
    rate_.store(context.Config().feedRate);
}

Feeder::~Feeder() {
    Stop();
}

void Feeder::Start() {
    std::lock_guard lock(mutex_);
    // A second Start while the thread runs does nothing; stop_ is reset so that a Start after Stop
    // runs the loop again.
    if (!thread_.joinable()) {
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
}

void Feeder::Stop() {
    {
        std::lock_guard lock(mutex_);
        // stop_ is written under mutex_ so that Run cannot test its wait predicate, miss this
        // change and then sleep through the notification.
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Feeder::SetRate(int perMinute) {
    // A negative rate is clamped to 0, which parks Run until a positive rate comes; the
    // notification makes Run re-read the rate at once instead of at its next deadline.
    rate_.store(std::max(0, perMinute));
    cv_.notify_all();
}

std::vector<Listing> Feeder::AddNow(int count) {
    std::vector<Listing> added;
    if (count <= 0) {
        return added;
    }
    {
        // Held for the whole batch: NextListingId is read once and then counted up locally, so two
        // batches running together would otherwise take the same ids.
        std::lock_guard lock(addMutex_);
        auto db = context_.Db();
        const std::vector<MarketInfo> markets = LoadMarkets(*db);
        // Without markets no listing can be made, so nothing is added and the counter stays as it
        // is.
        if (markets.empty()) {
            return added;
        }
        const std::int64_t now = context_.Now();
        db->Transaction([&] {
            std::int64_t id = NextListingId(*db);
            // Ids run on from the first free one; for example, a first id of 41 and a count of 3
            // give 41, 42 and 43.
            for (int i = 0; i < count; ++i, ++id) {
                // Seeded by id: the same world grows the same way.
                WorldGenerator generator(context_.Config().seed * 1000003ULL +
                                         static_cast<std::uint64_t>(id));
                std::string subjectUtf8;
                Listing listing = generator.MakeListing(markets, now, subjectUtf8);
                listing.id = id;
                listing.url = ListingUrl(listing.url, id);
                listing.seller = WorldSeller(context_.Config().seed, id, listing.marketId);
                InsertListing(*db, listing, subjectUtf8);
                context_.RunStoreSteps(*db, listing, ServerContext::Stored::New);
                // Other nodes hear of it when it commits, even if this one
                // dies before matching it.
                context_.Announce(*db, "listing", std::to_string(id));
                added.push_back(std::move(listing));
            }
        });
        // Reached only when the transaction returns, so the counter grows by the batch size after
        // the commit.
        added_.fetch_add(added.size());
    }
    // Each arrival is published on its own: a failure for one listing is logged and neither stops
    // the others nor undoes the committed insert.
    for (const Listing& listing : added) {
        try {
            context_.PublishArrival(listing);
        } catch (const std::exception& e) {
            LogEvent(LogLevel::Error, "arrival_failed",
                     {{"listing", std::to_string(listing.id)}, {"error", e.what()}});
        }
    }
    return added;
}

// Each tick is set at the previous deadline plus 60,000,000 / rate microseconds; a rate of 120
// gives 500,000 µs, so one listing every half second.
void Feeder::Run() {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const int rate = rate_.load();
        if (rate <= 0) {
            // A rate of 0 parks the thread until a stop or a positive rate, and the schedule then
            // starts again from now.
            cv_.wait(lock, [&] { return stop_ || rate_.load() > 0; });
            next = Clock::now();
            continue;
        }
        next += std::chrono::microseconds(60'000'000LL / rate);
        // True means the wait was woken by a stop or a rate change rather than by the deadline;
        // restarting from now applies the new rate at once.
        if (cv_.wait_until(lock, next, [&] { return stop_ || rate_.load() != rate; })) {
            next = Clock::now();
            continue;
        }
        // mutex_ is released during the database work, so Stop is not blocked while a listing is
        // added.
        lock.unlock();
        try {
            AddNow(1);
        } catch (const std::exception& e) {
            // The error is logged and the loop goes on to the next tick.
            LogEvent(LogLevel::Error, "feed_failed", {{"error", e.what()}});
        }
        lock.lock();
        // Without this, next would lag far behind the clock and the following waits would return
        // at once, adding many listings back to back.
        if (Clock::now() > next + std::chrono::seconds(5)) {
            next = Clock::now(); // fell behind (a long stall): do not burst
        }
    }
}

} // namespace pelorind
