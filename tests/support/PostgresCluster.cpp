/*
 * Runs a throw-away PostgreSQL cluster entirely through shell commands. The constructor makes a
 * temporary folder, runs initdb into it, starts a server reachable only through a Unix socket in
 * that folder, and launches a background watchdog. Shared() hands out one function-local static
 * instance; a failed start is kept in error_ and reported on every call. Each command goes through
 * Run, which counts exit status 0 as success, and server binaries also go through AsOwner.
 * NewDatabase hands out numbered databases, and Uri builds socket-based connection URIs for them.
 */
#include "support/PostgresCluster.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <unistd.h>

namespace pelorin::test {
namespace {

const char* const kBin = "/usr/lib/postgresql/15/bin/";
const char* const kUser = "pelorin"; // the cluster's superuser

// Wraps text in single quotes for sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s' and paths or SQL reach the command as one argument.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

} // namespace

// The static local is built once, even with concurrent first calls; a failed start is never
// retried, so every later call adds the same failure again.
PostgresCluster& PostgresCluster::Shared() {
    static PostgresCluster cluster;
    if (!cluster.started_) {
        ADD_FAILURE() << "PostgreSQL test cluster not running: " << cluster.error_;
    }
    return cluster;
}

PostgresCluster::PostgresCluster() {
    std::random_device random;
    // Gives a port in 20000–49999; with listen_addresses empty it only names the socket file
    // inside the folder.
    port_ = 20000 + static_cast<int>(random() % 30000);
    std::string pattern = (std::filesystem::temp_directory_path() / "pelorin-pg-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the path it created.
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a temporary folder";
        return;
    }
    folder_ = pattern;
    // As root the server binaries run as nobody (see AsOwner), so nobody must own the folder to
    // create the data and log files in it.
    if (geteuid() == 0 && !Run("chown nobody " + Quote(folder_.string()))) {
        error_ = "cannot hand the folder to nobody";
        return;
    }
    const std::string data = (folder_ / "data").string();
    // -N skips syncing to disk and -A trust lets the superuser connect without a password; all
    // output goes to initdb.log, which the error message names.
    if (!Run(AsOwner(std::string(kBin) + "initdb -N -A trust -U " + kUser +
                     " -E UTF8 --locale=C.UTF-8 --lc-collate=C -D " + Quote(data) + " >" +
                     Quote((folder_ / "initdb.log").string()) + " 2>&1"))) {
        error_ = "initdb failed, see " + (folder_ / "initdb.log").string();
        return;
    }
    if (!StartServer()) {
        error_ = "the server did not start, see " + (folder_ / "server.log").string();
        return;
    }
    // Whatever happens to this program, the cluster goes with it.
    Run("(while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 1; done; " +
        AsOwner(std::string(kBin) + "pg_ctl -D " + Quote(data) + " -m immediate stop") +
        "; rm -rf " + Quote(folder_.string()) + ") >/dev/null 2>&1 &");
    // Reached only when every step succeeded; the watchdog started just before checks this
    // process's pid every second with kill -0, and once it is gone stops the server and removes
    // the folder; the trailing & lets system return at once.
    started_ = true;
}

PostgresCluster::~PostgresCluster() {
    // An empty folder_ means mkdtemp failed and there is nothing to stop; StopServer still runs
    // after a failed initdb or start, and its result is ignored.
    if (!folder_.empty()) {
        StopServer();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool PostgresCluster::StartServer() {
    // An empty listen_addresses disables TCP, leaving the -k socket directory as the only way in;
    // fsync, synchronous_commit and full_page_writes off give up durability for speed.
    const std::string options = "-k " + folder_.string() + " -p " + std::to_string(port_) +
                                " -c listen_addresses= -c fsync=off -c synchronous_commit=off"
                                " -c full_page_writes=off -c max_connections=300";
    // -w makes pg_ctl wait, up to 60 s (-t 60), until the server accepts connections, so true
    // means it is ready to use.
    return Run(AsOwner(std::string(kBin) + "pg_ctl -w -t 60 -D " +
                       Quote((folder_ / "data").string()) + " -l " +
                       Quote((folder_ / "server.log").string()) + " -o " + Quote(options) +
                       " start >/dev/null 2>&1"));
}

bool PostgresCluster::StopServer() {
    // Immediate mode drops connections without a checkpoint, but the data folder stays, so
    // StartServer can bring the same data back.
    return Run(AsOwner(std::string(kBin) + "pg_ctl -w -D " + Quote((folder_ / "data").string()) +
                       " -m immediate stop >/dev/null 2>&1"));
}

std::string PostgresCluster::NewDatabase() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // The counter is raised under the mutex, so concurrent callers get distinct names t1, t2, …; a
    // failed CREATE is reported, yet the URI is still returned.
    const std::string name = "t" + std::to_string(++nextDatabase_);
    EXPECT_TRUE(Psql("postgres", "CREATE DATABASE " + name)) << "cannot create " << name;
    return Uri(name);
}

std::string PostgresCluster::Uri(const std::string& database) const {
    // The empty host part plus host=folder makes libpq connect over the Unix socket in that
    // folder; port 23456 gives …?host=<folder>&port=23456.
    return std::string("postgresql://") + kUser + "@/" + database + "?host=" + folder_.string() +
           "&port=" + std::to_string(port_);
}

bool PostgresCluster::Psql(const std::string& database, const std::string& sql) const {
    // -X skips any psqlrc, and ON_ERROR_STOP makes a failing statement end psql with a nonzero
    // status, so Psql returns false.
    return Run("psql -X -q -v ON_ERROR_STOP=1 -d " + Quote(Uri(database)) + " -c " + Quote(sql) +
               " >/dev/null");
}

bool PostgresCluster::Run(const std::string& command) const {
    return std::system(command.c_str()) == 0;
}

std::string PostgresCluster::AsOwner(const std::string& command) const {
    // PostgreSQL refuses to run as root.
    return geteuid() == 0 ? "runuser -u nobody -- sh -c " + Quote(command) : command;
}

} // namespace pelorin::test
