// The real pelorind program with its feeder: listings added through the
// feeder reach FD00 exactly once per matching entry.

#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "support/PelorindFixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using pelorin::K;
using pelorin::net::FIELD_SEP;
using pelorin::net::RECORD_SEP;
using pelorin::net::SplitFields;

// Starts a real pelorind process with 1000 listings and points the client's port lookup at its TCP
// port, so each test talks to it over the network.
class FedWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("PELORIND_ARGON2", "min", 1); // the child inherits it
        pelorin::test::PelorindProcess::Options options;
        options.listings = 1000;
        server_ = std::make_unique<pelorin::test::PelorindProcess>(options);
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
        // Whatever port the client asks for, the map returns the process's TCP port; TearDown
        // clears the map afterwards.
        pelorin::net::SetServerPortMapForTesting([port = server_->tcpPort](int) { return port; });
    }
    void TearDown() override {
        pelorin::net::SetServerPortMapForTesting({});
        server_.reset();
    }

    std::string Ask(std::string_view code, const std::vector<std::string>& fields) {
        // Each request opens its own socket. If any step fails, the test is marked failed and the
        // body is returned as it stands.
        pelorin::net::TplSocket socket("1.0.0.1506");
        std::string body;
        std::string replyCode;
        const bool ok = socket.Connect(server_->host, 3000, 10000) &&
                        socket.SendRequest(pelorin::net::BuildRequest("", code, fields)) &&
                        socket.ReceiveReply(body, replyCode);
        EXPECT_TRUE(ok) << code << " " << socket.ErrorCode;
        return body;
    }

    pelorin::cli::ScopedMemorySettings settings_; // the client's port memory stays here
    std::unique_ptr<pelorin::test::PelorindProcess> server_;
};

TEST_F(FedWatchTest, FedListingsReachScanOnce) {
    const std::string email = "feed@example.kr";
    // A successful join answers the 32-character identifier.
    ASSERT_EQ(Ask("LG02", {email, "pw1234", "feeder", "ANY"}).size(), 32u);
    // Words the generator uses for several kinds of goods.
    std::map<std::string, std::string> watchIds; // keyword -> WatchID
    for (const char* keyword : {"팝니다", "판매", "미개봉", "서울"}) {
        // A 22-field watch record with the keyword in the twelfth field; FL02 answers the WatchID.
        const std::string record[] = {"1", email, "0", "",         "",  "",  "0", "0",
                                      "",  "",    "0", K(keyword), "3", "3", "3", "3",
                                      "3", "0",   "7", "1",        "0", "0"};
        watchIds[K(keyword)] = Ask("FL02", {std::begin(record), std::end(record)});
    }
    // Nothing matches before any listing is fed.
    ASSERT_EQ(Ask("FD00", {email}), "");

    // Feeds 60 listings at once and returns them, so the expected hits can be worked out from
    // their subjects.
    const auto fed = server_->FeedListingsNow(60);
    ASSERT_EQ(fed.size(), 60u);
    std::set<std::pair<std::string, std::string>> expected; // (WatchID, LinkID)
    for (const auto& listing : fed) {
        for (const auto& [keyword, watchId] : watchIds) {
            // A subject that holds two keywords gives one pair for each matching watch.
            if (listing.subject.find(keyword) != std::string::npos) {
                expected.insert({watchId, std::to_string(listing.id)});
            }
        }
    }
    ASSERT_FALSE(expected.empty());

    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& record : SplitFields(Ask("FD00", {email}), RECORD_SEP)) {
        const auto fields = SplitFields(record, FIELD_SEP);
        ASSERT_EQ(fields.size(), 15u);
        // Field 0 is the WatchID and field 1 the LinkID; a repeated pair means a listing was
        // delivered twice.
        EXPECT_TRUE(seen.insert({fields[0], fields[1]}).second) << "delivered twice";
    }
    EXPECT_EQ(seen, expected);
    // Hits are handed out once, so a second FD00 is empty.
    EXPECT_EQ(Ask("FD00", {email}), "");
}

} // namespace
