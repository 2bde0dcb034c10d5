/*
 * Holds what all threads of one server share. Database connections are lent out as DbLease and
 * come back to a pool when the lease is destroyed. It also keeps the live limits, the switches,
 * the listing hooks and store steps, and a background writer that commits deferred writes in
 * batches. With PostgreSQL it adds a NodeLink, which turns other nodes' announcements into this
 * node's hooks. Every hook list is copied under mutex_ and run without it, so a hook may call back
 * into the context.
 */
#include "server/core/ServerContext.h"

#include "server/core/EventLog.h"
#include "server/store/ListingStore.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace pelorind {
namespace {

// How long and how many background writes gather before one commit.
constexpr std::chrono::seconds kDeferredGather{2};
// Reaching this many queued writes wakes the writer before the gather time is over.
constexpr std::size_t kDeferredBatch = 5000;

} // namespace

// Every lease counts as lent from construction until its destructor returns the connection.
DbLease::DbLease(ServerContext& context, std::unique_ptr<Database> db, bool forSearch)
    : context_(&context), db_(std::move(db)), forSearch_(forSearch) {
    ++context_->lent_;
}

// A moved-from lease has no connection, so only the lease that holds one decrements lent_ and
// returns it.
DbLease::~DbLease() {
    if (db_) {
        --context_->lent_;
        context_->Return(std::move(db_), forSearch_);
    }
}

// The source keeps its context but loses db_, so its destructor does nothing and lent_ is counted
// once.
DbLease::DbLease(DbLease&& other) noexcept
    : context_(other.context_), db_(std::move(other.db_)), forSearch_(other.forSearch_) {
}

// Parse errors for either location throw DatabaseError, so no context exists with storage it
// cannot parse. The search location gets no default path.
ServerContext::ServerContext(ServerConfig config)
    : config_(std::move(config)), minimumVersion_(config_.minimumVersion) {
    // Seeds the live limits from the start-up configuration; CurrentLimits reads these from now
    // on.
    SetLimits(config_);
    std::string error;
    storage_ =
        StorageLocation::Parse(config_.database, (config_.dataDir / "pelorind.db").string(), error);
    if (!error.empty()) {
        throw DatabaseError(error);
    }
    if (!config_.searchDatabase.empty()) {
        searchStorage_ = StorageLocation::Parse(config_.searchDatabase, "", error);
        if (!error.empty()) {
            throw DatabaseError(error);
        }
    }
    std::random_device random;
    // Two random_device draws are written out as decimal and joined. The id only serves to tell
    // this node's own NOTIFY messages from other nodes'.
    nodeId_ = std::to_string(random()) + std::to_string(random());
    // Handlers are registered before Start, so no early message is dropped for want of a handler.
    if (SharedStorage()) {
        nodeLink_ = std::make_unique<NodeLink>(storage_.target, nodeId_);
        // A listing another node added: its hooks run here too.
        nodeLink_->On("listing", [this](const std::string& data) {
            // The lease lives only inside this lambda, so the connection is back in the pool
            // before the hooks run. A listing already gone by now runs no hooks.
            const auto listing = [&] {
                auto db = Db();
                return FindListing(*db, std::stoll(data));
            }();
            if (listing) {
                RunHooks(*listing);
            }
        });
        nodeLink_->On("listing-changed",
                      [this](const std::string& data) { PublishUpdate(std::stoll(data)); });
        nodeLink_->On("listing-gone",
                      [this](const std::string& data) { PublishWithdrawal(std::stoll(data)); });
        nodeLink_->Start();
    }
}

ServerContext::LiveLimits ServerContext::CurrentLimits() const {
    return {maxConnections_.load(), maxConnectionsPerAddress_.load(), maxResults_.load(),
            maxRequestBytes_.load()};
}

// Each limit is stored on its own, so a CurrentLimits call during a reload may return old and new
// values side by side.
void ServerContext::SetLimits(const ServerConfig& fresh) {
    maxConnections_.store(fresh.maxConnections);
    maxConnectionsPerAddress_.store(fresh.maxConnectionsPerAddress);
    maxResults_.store(fresh.maxResults);
    maxRequestBytes_.store(fresh.maxRequestBytes);
}

// NodeLink stops first, so no announcement handler runs during teardown. Setting stopDeferred_
// ends the writer's gather wait at once, and the writer returns only once the queue is empty, so
// queued writes are committed before the join.
ServerContext::~ServerContext() {
    if (nodeLink_) {
        nodeLink_->Stop();
    }
    {
        std::lock_guard lock(deferredMutex_);
        stopDeferred_ = true;
    }
    deferredCv_.notify_all();
    if (deferredThread_.joinable()) {
        deferredThread_.join();
    }
}

// The check is ">", so up to 100001 writes can be queued. The writer thread starts with the first
// write ever deferred.
bool ServerContext::Defer(std::function<void(Database&)> write) {
    std::lock_guard lock(deferredMutex_);
    if (stopDeferred_ || deferred_.size() > 100000) {
        return false; // shutting down, or the disk cannot keep up: drop, never block a reply
    }
    deferred_.push_back(std::move(write));
    if (!deferredThread_.joinable()) {
        deferredThread_ = std::thread([this] { RunDeferred(); });
    }
    // The writer wakes for the first write of a batch and for a full one.
    if (deferred_.size() == 1 || deferred_.size() >= kDeferredBatch) {
        deferredCv_.notify_all();
    }
    return true;
}

// Sets flush only when something is queued, then waits until the queue is empty and no batch is
// being committed. With nothing queued or running it returns at once.
void ServerContext::FlushDeferred() {
    std::unique_lock lock(deferredMutex_);
    flushDeferred_ = !deferred_.empty();
    deferredCv_.notify_all();
    deferredCv_.wait(lock, [&] { return deferred_.empty() && deferredRunning_ == 0; });
}

// Each batch is swapped out and committed with the lock released, so Defer never waits on the
// database. deferredRunning_ lets FlushDeferred wait for the batch in flight. A batch that throws
// is logged with its size and is not retried.
void ServerContext::RunDeferred() {
    std::unique_lock lock(deferredMutex_);
    while (true) {
        deferredCv_.wait(lock, [&] { return stopDeferred_ || !deferred_.empty(); });
        if (deferred_.empty()) {
            return; // stopping, everything written
        }
        // Gather a while: one transaction for many writes keeps the WAL and
        // the checkpoints small, and every commit costs each SQLite reader
        // its cached pages (the search log alone, committed four times a
        // second, made searches half as dear again).
        deferredCv_.wait_for(lock, kDeferredGather, [&] {
            return stopDeferred_ || flushDeferred_ || deferred_.size() >= kDeferredBatch;
        });
        // One flush request is used up by the batch taken now.
        flushDeferred_ = false;
        std::deque<std::function<void(Database&)>> batch;
        batch.swap(deferred_);
        deferredRunning_ = batch.size();
        lock.unlock();
        try {
            auto db = Db();
            db->Transaction([&] {
                for (auto& write : batch) {
                    write(*db);
                }
            });
        } catch (const std::exception& e) {
            LogEvent(LogLevel::Error, "deferred_write_failed",
                     {{"writes", std::to_string(batch.size())}, {"error", e.what()}});
        }
        lock.lock();
        deferredRunning_ = 0;
        deferredCv_.notify_all();
    }
}

std::string ServerContext::DatabasePath() const {
    return storage_.target;
}

// Reuses the most recently returned connection. With none idle it opens a new one, with no cap on
// how many are open.
DbLease ServerContext::Db() {
    {
        std::lock_guard lock(mutex_);
        if (!pool_.empty()) {
            auto db = std::move(pool_.back());
            pool_.pop_back();
            return DbLease(*this, std::move(db));
        }
    }
    // Counted before Open, so a failed open still shows in opened_.
    ++opened_;
    return DbLease(*this, Database::Open(storage_));
}

// Without --search-database this is simply Db(). Replica leases carry forSearch, so they go back
// to searchPool_ and never to pool_.
DbLease ServerContext::SearchDb() {
    if (!searchStorage_) {
        return Db();
    }
    {
        std::lock_guard lock(mutex_);
        if (!searchPool_.empty()) {
            auto db = std::move(searchPool_.back());
            searchPool_.pop_back();
            return DbLease(*this, std::move(db), true);
        }
    }
    ++opened_;
    return DbLease(*this, Database::Open(*searchStorage_), true);
}

// The idle count is read under mutex_, while lent_ and opened_ are atomics read alongside it, so
// the three can be briefly out of step.
ServerContext::PoolState ServerContext::Pool() const {
    std::lock_guard lock(mutex_);
    return {pool_.size() + searchPool_.size(), lent_.load(), opened_.load()};
}

void ServerContext::Return(std::unique_ptr<Database> db, bool forSearch) {
    // A connection left inside a transaction (a handler that threw midway)
    // is not reused.
    // A lost connection is dropped too: the next user opens a fresh one,
    // which is how a node finds its database again after an outage.
    if (!db->Usable()) {
        return;
    }
    // Each pool keeps at most 64 idle connections; a connection beyond that is dropped with its
    // unique_ptr.
    db->ResetCached();
    std::lock_guard lock(mutex_);
    auto& pool = forSearch ? searchPool_ : pool_;
    if (!db->InTransaction() && pool.size() < 64) {
        pool.push_back(std::move(db));
    }
}

std::string ServerContext::MinimumVersion() const {
    std::lock_guard lock(mutex_);
    return minimumVersion_;
}

void ServerContext::SetMinimumVersion(std::string version) {
    std::lock_guard lock(mutex_);
    minimumVersion_ = std::move(version);
}

// The clock is copied under the lock and called outside it. An empty clock falls back to Unix
// seconds from system_clock.
std::int64_t ServerContext::Now() const {
    Clock clock;
    {
        std::lock_guard lock(mutex_);
        clock = clock_;
    }
    if (clock) {
        return clock();
    }
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void ServerContext::SetClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void ServerContext::AddArrivalHook(ArrivalHook hook) {
    std::lock_guard lock(mutex_);
    hooks_.push_back(std::move(hook));
}

void ServerContext::PublishArrival(const Listing& listing) const {
    RunHooks(listing);
}

// A step added again under the same name keeps its place in the running order.
void ServerContext::AddStoreStep(const std::string& name, StoreStep step) {
    std::lock_guard lock(mutex_);
    const auto same = std::find_if(storeSteps_.begin(), storeSteps_.end(),
                                   [&](const auto& named) { return named.first == name; });
    if (same != storeSteps_.end()) {
        same->second = std::move(step);
    } else {
        storeSteps_.emplace_back(name, std::move(step));
    }
}

// Steps run in registration order on a copy of the list. An exception from a step propagates to
// the caller inside its transaction.
void ServerContext::RunStoreSteps(Database& db, const Listing& listing, Stored how) const {
    std::vector<std::pair<std::string, StoreStep>> steps;
    {
        std::lock_guard lock(mutex_);
        steps = storeSteps_;
    }
    for (const auto& [name, step] : steps) {
        step(db, listing, how);
    }
}

void ServerContext::AddWithdrawalHook(WithdrawalHook hook) {
    std::lock_guard lock(mutex_);
    withdrawalHooks_.push_back(std::move(hook));
}

void ServerContext::PublishWithdrawal(std::int64_t listingId) const {
    std::vector<WithdrawalHook> hooks;
    {
        std::lock_guard lock(mutex_);
        hooks = withdrawalHooks_;
    }
    for (const auto& hook : hooks) {
        hook(listingId);
    }
}

void ServerContext::AddUpdateHook(UpdateHook hook) {
    std::lock_guard lock(mutex_);
    updateHooks_.push_back(std::move(hook));
}

// The lease is released before any hook runs. A listing no longer found is treated as withdrawn.
void ServerContext::PublishUpdate(std::int64_t listingId) {
    const auto listing = [&] {
        auto db = Db();
        return FindListing(*db, listingId);
    }();
    if (!listing) {
        PublishWithdrawal(listingId);
        return;
    }
    std::vector<UpdateHook> hooks;
    {
        std::lock_guard lock(mutex_);
        hooks = updateHooks_;
    }
    for (const auto& hook : hooks) {
        hook(*listing);
    }
}

// A no-op without NodeLink, that is with SQLite. Otherwise it runs pg_notify on kChannel with
// "KIND NODE DATA".
void ServerContext::Announce(Database& db, const std::string& kind, const std::string& data) {
    if (nodeLink_) {
        db.Cached("SELECT pg_notify(?, ?)")
            .BindAll(std::string(NodeLink::kChannel), nodeLink_->Message(kind, data))
            .Run();
    }
}

// A no-op without NodeLink. A second handler for the same kind replaces the first, since NodeLink
// keeps one per kind.
void ServerContext::OnAnnouncement(const std::string& kind,
                                   std::function<void(const std::string&)> handler) {
    if (nodeLink_) {
        nodeLink_->On(kind, std::move(handler));
    }
}

// With no NodeLink there are no other nodes to hear, so this is true.
bool ServerContext::HearsOtherNodes() const {
    return !nodeLink_ || nodeLink_->Listening();
}

std::uint64_t ServerContext::NodeLinkEpoch() const {
    return nodeLink_ ? nodeLink_->Epoch() : 0;
}

void ServerContext::RunHooks(const Listing& listing) const {
    std::vector<ArrivalHook> hooks;
    {
        std::lock_guard lock(mutex_);
        hooks = hooks_;
    }
    for (const auto& hook : hooks) {
        hook(listing);
    }
}

void ServerContext::SetTcpEndpoint(std::string host, int port) {
    std::lock_guard lock(mutex_);
    tcpHost_ = std::move(host);
    tcpPort_ = port;
}

std::string ServerContext::TcpHost() const {
    std::lock_guard lock(mutex_);
    return tcpHost_;
}

int ServerContext::TcpPort() const {
    std::lock_guard lock(mutex_);
    return tcpPort_;
}

} // namespace pelorind
