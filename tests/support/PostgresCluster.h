#pragma once

// A throw-away PostgreSQL cluster for the tests: initdb into a temporary
// folder, a server listening only on a Unix socket in that folder (its own
// port number), run as an unprivileged user when the tests run as root. It
// is started on first use, once per test program, and stopped (and its
// folder removed) when the program ends; a watchdog stops it too when the
// program dies without ending cleanly.
//
//   const std::string uri = pelorin::test::PostgresCluster::Shared().NewDatabase();
//   // "postgresql://pelorin@/t3?host=/tmp/pelorin-pg-XXXX&port=NNNNN"

#include <filesystem>
#include <string>

namespace pelorin::test {

class PostgresCluster {
public:
    // Starts the shared cluster on first call; fails the calling test (and
    // every later one) with the reason when it cannot be started.
    static PostgresCluster& Shared();

    // A new, empty database of the cluster; its connection URI.
    std::string NewDatabase();
    // The URI of a database by name.
    std::string Uri(const std::string& database) const;
    // Runs SQL through psql against a database; true on success.
    bool Psql(const std::string& database, const std::string& sql) const;

    // Stops the server (immediate shutdown) or starts it again, keeping the
    // data: the storage's outage tests.
    bool StopServer();
    bool StartServer();

    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool Started() const { return started_; }
    const std::string& Error() const { return error_; }

private:
    PostgresCluster();
    bool Run(const std::string& command) const;
    std::string AsOwner(const std::string& command) const;

    std::filesystem::path folder_;
    int port_ = 0;
    int nextDatabase_ = 0;
    bool started_ = false;
    std::string error_;
};

} // namespace pelorin::test
