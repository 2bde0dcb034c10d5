#pragma once

#include "server/core/Handler.h"
#include "server/core/ServerContext.h"
#include "server/core/TcpServer.h"
#include "server/store/Listing.h"
#include "server/store/StorageBackend.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace pelorind::testing {

// What one exchange through the client link gave back.
struct Answer {
    bool ok = false;       // a reply was read and it was not an error reply
    int errorCode = 0;     // TplSocket's ErrorCode
    std::string body;      // reply body (with "ERROR" for error replies)
    std::string errorText; // text after "ERROR"
};

// A pelorind on loopback (port 0, temporary data folder, small seeded world,
// every handler registered) for the member-side tests, with client helpers
// that go through TplSocket, the frame and the cipher of src/core. Every
// test runs once per storage backend: SQLite in the data folder, and a fresh
// database of the shared throw-away PostgreSQL cluster.
class MemberServerTest : public ::testing::TestWithParam<Backend> {
protected:
    static constexpr int kFailureLimit = 8; // failed logins per address

    void SetUp() override;
    void TearDown() override;

    // One request on a fresh connection, as the client sends it.
    Answer Ask(std::string_view code, const std::vector<std::string>& fields);
    // The same from another local address (127.0.0.2), through the same
    // frame and cipher: the server sees a different client address.
    Answer AskFrom(const std::string& localAddress, std::string_view code,
                   const std::vector<std::string>& fields);
    // A request sent without reading a reply (CL06).
    void Tell(std::string_view code, const std::vector<std::string>& fields);

    // Joins and returns the member id (the session is opened by the join).
    std::string Join(const std::string& email, const std::string& password = "pw1234",
                     const std::string& name = "tester");

    // A listing stored as the feeder stores it, then handed to the arrival
    // hooks; returns it with its id. With a shared database its hits are
    // stored behind the arrival: settled waits for them.
    Listing Arrive(std::string_view subjectUtf8, int marketId = 0, std::int64_t price = 50000,
                   bool settled = true);

    // The 22-field search record of a watch registration.
    static std::vector<std::string> WatchRecord(const std::string& email,
                                                std::string_view keywordUtf8);

    std::unique_ptr<ServerContext> context_;
    std::unique_ptr<HandlerRegistry> registry_;
    std::unique_ptr<TcpServer> server_;
    std::filesystem::path dataDir_;
    int port_ = 0;
    std::vector<int> marketIds_;
};

std::vector<std::vector<std::string>> Records(const std::string& body);

// The backends every request test runs on, and their names in test names.
std::vector<Backend> AllBackends();
std::string BackendName(const ::testing::TestParamInfo<Backend>& info);
// ServerConfig::database for a backend: empty (SQLite in the data folder)
// or a new database of the shared PostgreSQL test cluster.
std::string DatabaseFor(Backend backend);

} // namespace pelorind::testing
