#pragma once

#include "server/core/NodeLink.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerMetrics.h"
#include "server/store/Database.h"
#include "server/store/Listing.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelorind {

enum class Maintenance : int { Off = 0, Daily = 1, Other = 2 };

class ServerContext;

// A database connection borrowed from the context's pool for the length of
// one request (or one feeder step). SQLite connections are not shared
// between threads at the same time; the pool keeps one per concurrent user.
class DbLease {
public:
    DbLease(ServerContext& context, std::unique_ptr<Database> db, bool forSearch = false);
    ~DbLease();
    DbLease(DbLease&& other) noexcept;
    DbLease(const DbLease&) = delete;
    DbLease& operator=(const DbLease&) = delete;
    DbLease& operator=(DbLease&&) = delete;

    Database& operator*() const { return *db_; }
    Database* operator->() const { return db_.get(); }

private:
    ServerContext* context_;
    std::unique_ptr<Database> db_;
    bool forSearch_ = false;
};

// Shared state of one running server: configuration, storage, run-time
// switches and the listing-arrival hooks. Thread-safe throughout.
class ServerContext {
public:
    using Clock = std::function<std::int64_t()>; // Unix seconds
    using ArrivalHook = std::function<void(const Listing&)>;
    using WithdrawalHook = std::function<void(std::int64_t listingId)>;
    using UpdateHook = std::function<void(const Listing&)>;
    enum class Stored { New, Changed };
    using StoreStep = std::function<void(Database&, const Listing&, Stored)>;

    explicit ServerContext(ServerConfig config);
    ~ServerContext();
    ServerContext(const ServerContext&) = delete;
    ServerContext& operator=(const ServerContext&) = delete;

    const ServerConfig& Config() const { return config_; }
    std::string DatabasePath() const;
    const StorageLocation& Storage() const { return storage_; }

    DbLease Db();
    // A connection for SN00's reads: the replica given by --search-database
    // (a PostgreSQL streaming replica), else the same as Db().
    DbLease SearchDb();

    // Run-time switches (admin endpoint, signals).
    Maintenance GetMaintenance() const { return static_cast<Maintenance>(maintenance_.load()); }
    void SetMaintenance(Maintenance mode) { maintenance_.store(static_cast<int>(mode)); }
    std::string MinimumVersion() const;
    void SetMinimumVersion(std::string version);

    // The limits a reload may change. They start as the configuration's;
    // read them here, since Config() keeps the values of the start.
    struct LiveLimits {
        int maxConnections = 0;
        int maxConnectionsPerAddress = 0;
        int maxResults = 0;
        int maxRequestBytes = 0;
    };
    LiveLimits CurrentLimits() const;
    void SetLimits(const ServerConfig& fresh);

    std::int64_t Now() const;
    void SetClock(Clock clock);

    // Called for every listing the feeder adds, after it is committed, on the
    // feeder's thread. Hooks are registered at start-up, before the feeder runs.
    void AddArrivalHook(ArrivalHook hook);
    void PublishArrival(const Listing& listing) const;

    // Called for every listing stored new or changed, inside the transaction
    // that stores it and on the node that stores it (once), so that what the
    // step writes (the item clusters) commits with the listing and is there
    // when the arrival hooks run. Registered at start-up like the hooks; a
    // step registered again under its name replaces the earlier one, so that
    // handlers registered twice over one context never link a listing twice.
    void AddStoreStep(const std::string& name, StoreStep step);
    void RunStoreSteps(Database& db, const Listing& listing, Stored how) const;

    // Called for every listing taken out of the store (sold or removed at
    // its market) once that is committed, so that nothing still hands it
    // out. Registered at start-up like the arrival hooks.
    void AddWithdrawalHook(WithdrawalHook hook);
    void PublishWithdrawal(std::int64_t listingId) const;

    // Called for every listing changed in place (subject, price, category,
    // back on sale) once that is committed, with the listing as it is
    // stored now. Registered at start-up like the arrival hooks.
    void AddUpdateHook(UpdateHook hook);
    // Reads the listing as stored and runs the update hooks with it, or the
    // withdrawal hooks when it is gone by now.
    void PublishUpdate(std::int64_t listingId);

    // Nodes sharing one PostgreSQL database tell each other about changes
    // (see NodeLink); with SQLite there is one node and nothing to tell.
    const std::string& NodeId() const { return nodeId_; }
    bool SharedStorage() const { return storage_.backend == Backend::Postgres; }
    // Inside a transaction the message goes out when it commits, so what it
    // tells of is there for the other nodes to read. A listing announced
    // ("listing", its id) runs the arrival hooks of every other node; one
    // changed ("listing-changed") their update hooks, one taken out
    // ("listing-gone") their withdrawal hooks.
    void Announce(Database& db, const std::string& kind, const std::string& data);
    void OnAnnouncement(const std::string& kind, std::function<void(const std::string&)> handler);
    // True once this node hears the others (always with SQLite).
    bool HearsOtherNodes() const;
    // NodeLink::Epoch: 0 while this node does not hear the others, and with
    // SQLite, where there are none.
    std::uint64_t NodeLinkEpoch() const;

    // Writes that no reply waits for (search log, client reports) run on one
    // background thread, several per transaction, so searches never queue
    // for SQLite's write lock. Every commit makes each pooled SQLite reader
    // drop its page cache and its map of the file, so the writer gathers for
    // a while before it commits. Flush writes at once and waits until
    // everything queued is done. Defer is false when the write was dropped
    // (shutting down, or far behind).
    bool Defer(std::function<void(Database&)> write);
    void FlushDeferred();

    ServerMetrics& Metrics() { return metrics_; }
    // The database connections: idle in the pools, lent out now, opened
    // since the start.
    struct PoolState {
        std::size_t idle = 0;
        std::size_t lent = 0;
        std::uint64_t opened = 0;
    };
    PoolState Pool() const;

    // Where the TCP server actually listens, once it does.
    void SetTcpEndpoint(std::string host, int port);
    std::string TcpHost() const;
    int TcpPort() const;

private:
    friend class DbLease;
    void Return(std::unique_ptr<Database> db, bool forSearch);
    void RunDeferred();

    void RunHooks(const Listing& listing) const;

    const ServerConfig config_;
    StorageLocation storage_;
    std::string nodeId_;
    std::unique_ptr<NodeLink> nodeLink_;
    std::atomic<int> maintenance_{0};
    std::atomic<int> maxConnections_, maxConnectionsPerAddress_, maxResults_, maxRequestBytes_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Database>> pool_;
    std::vector<std::unique_ptr<Database>> searchPool_;
    std::optional<StorageLocation> searchStorage_;
    std::string minimumVersion_;
    Clock clock_;
    std::vector<ArrivalHook> hooks_;
    std::vector<WithdrawalHook> withdrawalHooks_;
    std::vector<UpdateHook> updateHooks_;
    std::vector<std::pair<std::string, StoreStep>> storeSteps_;
    std::string tcpHost_;
    int tcpPort_ = 0;
    ServerMetrics metrics_;
    std::atomic<std::size_t> lent_{0};
    std::atomic<std::uint64_t> opened_{0};

    std::mutex deferredMutex_;
    std::condition_variable deferredCv_;
    std::deque<std::function<void(Database&)>> deferred_;
    std::size_t deferredRunning_ = 0;
    bool stopDeferred_ = false;
    bool flushDeferred_ = false;
    std::thread deferredThread_;
};

} // namespace pelorind
