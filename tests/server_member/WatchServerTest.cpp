/*
 * Drives the member server's watch requests end to end, once for each storage backend the suite is
 * instantiated with. FL02 registers a watch entry, FL00 lists the member's entries, FD06 deletes
 * one, FF00 lists groups, FF04 creates, renames, moves and deletes groups and moves entries
 * between them, and FD00 hands out unread hits. Listings come in through the fixture's Arrive, and
 * the hits they produce are read through FD00 only. SetUp joins one member first, so id_ and
 * email_ exist for every request of a test.
 */
#include "MemberServer.h"
#include "core/common/Cp949.h"
#include "core/net/TplSocket.h"
#include "server/app/Handlers.h"
#include "server/store/Database.h"

namespace pelorind::testing {
namespace {

using pelorin::K;

class WatchTest : public MemberServerTest {
protected:
    void SetUp() override {
        MemberServerTest::SetUp();
        id_ = Join(email_);
    }

    // Registers a default record with the given keyword and returns the new entry id that FL02
    // answers with.
    std::string AddWatch(std::string_view keyword) {
        const auto answer = Ask("FL02", WatchRecord(email_, keyword));
        EXPECT_TRUE(answer.ok) << answer.errorText;
        return answer.body;
    }
    std::vector<std::vector<std::string>> Groups() { return Records(Ask("FF00", {id_}).body); }
    std::vector<std::vector<std::string>> Entries() { return Records(Ask("FL00", {email_}).body); }
    std::vector<std::vector<std::string>> Scan() { return Records(Ask("FD00", {email_}).body); }
    // FF04 takes an operation code, the member or entry key, the group, a name and an order.
    // Answers come back as the body; a failed request becomes "ERROR", so a refusal reported in
    // the body ("-1") can be told apart from one reported as an error.
    std::string Group(std::string op, std::string key, std::string group, std::string name,
                      std::string order) {
        const auto answer = Ask("FF04", {op, key, group, name, order});
        return answer.ok ? answer.body : "ERROR";
    }

    const std::string email_ = "kim@example.kr";
    std::string id_;
};

TEST_P(WatchTest, GroupsKeepTheirOrder) {
    EXPECT_TRUE(Groups().empty());
    const std::string a = Group("0", id_, "0", K("카메라"), "0");
    const std::string b = Group("0", id_, "0", K("노트북"), "0");
    const std::string c = Group("0", id_, "0", K("자전거"), "0");
    // A new group comes first.
    auto groups = Groups();
    ASSERT_EQ(groups.size(), 3u);
    // Records are {id, order, name}; each new group takes order 1 and pushes the others down, so
    // the last created comes first.
    EXPECT_EQ(groups[0], (std::vector<std::string>{c, "1", K("자전거")}));
    EXPECT_EQ(groups[1], (std::vector<std::string>{b, "2", K("노트북")}));
    EXPECT_EQ(groups[2], (std::vector<std::string>{a, "3", K("카메라")}));

    // Move c before the group of order 3 (a): b, c, a.
    EXPECT_EQ(Group("2", id_, c, "_", "3"), "0");
    groups = Groups();
    EXPECT_EQ(groups[0][0], b);
    EXPECT_EQ(groups[1][0], c);
    EXPECT_EQ(groups[2][0], a);
    // Dropped on the others group (order beyond the last): last.
    EXPECT_EQ(Group("2", id_, b, "_", "4"), "0");
    groups = Groups();
    EXPECT_EQ((std::vector<std::string>{groups[0][0], groups[1][0], groups[2][0]}),
              (std::vector<std::string>{c, a, b}));
    EXPECT_EQ(groups[2][1], "3");

    EXPECT_EQ(Group("1", id_, a, K("렌즈"), "0"), "0");
    EXPECT_EQ(Groups()[1][2], K("렌즈"));

    // Deleting c renumbers the rest, so a moves to order 1 and b to order 2.
    EXPECT_EQ(Group("3", id_, c, "_", "1"), "0");
    groups = Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::vector<std::string>{a, "1", K("렌즈")}));
    EXPECT_EQ(groups[1][1], "2");
}

TEST_P(WatchTest, GroupChangesThatAreRefused) {
    const std::string a = Group("0", id_, "0", K("카메라"), "0");
    const std::string other = Join("lee@example.kr");
    const std::string theirs = Group("0", other, "0", K("카메라"), "0");
    EXPECT_NE(theirs, "ERROR"); // names are per member

    // Duplicate, reserved and empty names are reported as request errors, while renames and
    // deletions that cannot apply answer "-1" in the body.
    EXPECT_EQ(Group("0", id_, "0", K("카메라"), "0"), "ERROR");  // exists
    EXPECT_EQ(Group("0", id_, "0", K("기타"), "0"), "ERROR");    // reserved
    EXPECT_EQ(Group("0", id_, "0", K("새 그룹"), "0"), "ERROR"); // reserved
    EXPECT_EQ(Group("0", id_, "0", "", "0"), "ERROR");
    EXPECT_EQ(Group("0", id_, "0",
                    "a\x02"
                    "b",
                    "0"),
              "ERROR"); // would split FF00 records
    EXPECT_EQ(Group("1", id_, a, K("전체 보기 2"), "0"), "-1");
    // Group "0" is the others group, which can be neither renamed nor deleted.
    EXPECT_EQ(Group("1", id_, "0", K("이름"), "0"), "-1"); // the others group
    EXPECT_EQ(Group("3", id_, "0", "_", "2"), "-1");
    EXPECT_EQ(Group("3", id_, theirs, "_", "1"), "-1"); // another member's
    // Unknown operation codes and a request with too few fields fail as requests.
    EXPECT_EQ(Group("9", id_, a, "_", "1"), "ERROR");
    EXPECT_EQ(Group("x", id_, a, "_", "1"), "ERROR");
    EXPECT_FALSE(Ask("FF04", {"3", id_, a}).ok);
    EXPECT_EQ(Groups().size(), 1u);
    // The other member still has its one group: the refused delete of "theirs" removed nothing.
    EXPECT_EQ(Records(AskFrom("127.0.0.1", "FF00", {other}).body).size(), 1u);
}

TEST_P(WatchTest, EntriesRoundTripAndMoveBetweenGroups) {
    const std::string group = Group("0", id_, "0", K("폰"), "0");
    // Beyond the keyword, the test sets the assigned-only flag, both price bounds, the
    // stated-price flag, dealing kind 2, rank 2 and the cheat flag 0.
    auto record = WatchRecord(email_, "  아이폰   13 아이폰 ");
    record[2] = "1"; // assigned only
    record[8] = "100000";
    record[9] = "900000";
    record[10] = "1";
    record[12] = "2"; // parcel
    record[17] = "2"; // top 30%
    record[19] = "0"; // fraud reports excluded
    const auto first = Ask("FL02", record);
    ASSERT_TRUE(first.ok) << first.errorText;
    const std::string second = AddWatch("갤럭시");

    auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Entries come back with category names after each category id (empty here), the keyword
    // normalised as the parser does ("아이폰 13"), and the group at index 16.
    EXPECT_EQ(entries[0], (std::vector<std::string>{first.body, "0", "", "0", "", "100000",
                                                    "900000", "1", K("아이폰 13"), "2", "3", "3",
                                                    "3", "3", "2", "0", "0", "1"}));
    EXPECT_EQ(entries[1][0], second);

    // Moved entries go first into their group.
    EXPECT_EQ(Group("12", second, group, "_", "0"), "0");
    entries = Entries();
    EXPECT_EQ(entries[0][0], second);
    EXPECT_EQ(entries[0][16], group);
    // Moving to a group that does not exist answers "-1" rather than an error.
    EXPECT_EQ(Group("12", second, "999999", "_", "0"), "-1");

    // Deleting the group deletes its entries.
    EXPECT_EQ(Group("3", id_, group, "_", "1"), "0");
    entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0][0], first.body);

    EXPECT_EQ(Ask("FD06", {first.body}).body, "0");
    EXPECT_TRUE(Entries().empty());
    // A second delete of the same id and a non-numeric id both fail as requests.
    EXPECT_FALSE(Ask("FD06", {first.body}).ok);
    EXPECT_FALSE(Ask("FD06", {"abc"}).ok);
}

TEST_P(WatchTest, CategoriesComeBackWithTheirNames) {
    std::string parent;
    std::string child;
    {
        auto db = context_->Db();
        // Any child category that is not an "all" entry will do; its parent goes into field 6 and
        // it into field 7.
        auto row = db->Prepare("SELECT parent_id, category_id FROM categories "
                               "WHERE parent_id <> 0 AND is_all = 0 LIMIT 1");
        ASSERT_TRUE(row.Step());
        parent = std::to_string(row.Int(0));
        child = std::to_string(row.Int(1));
    }
    auto record = WatchRecord(email_, "노트북");
    record[6] = parent;
    record[7] = child;
    const auto added = Ask("FL02", record);
    ASSERT_TRUE(added.ok) << added.errorText;
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0][1], parent);
    EXPECT_FALSE(entries[0][2].empty());
    EXPECT_EQ(entries[0][3], child);
    EXPECT_FALSE(entries[0][4].empty());
}

TEST_P(WatchTest, BadRegistrationsStoreNothing) {
    // Five records each fail one rule: a blank keyword, 21 fields, dealing kind 7, an unknown
    // category, and a child category "5" under the record's default parent. Each must answer error
    // -1 and store nothing.
    auto noKeyword = WatchRecord(email_, "   ");
    auto shortRecord = WatchRecord(email_, "아이폰");
    shortRecord.resize(21);
    auto badKind = WatchRecord(email_, "아이폰");
    badKind[12] = "7";
    auto unknownCategory = WatchRecord(email_, "아이폰");
    unknownCategory[6] = "99999";
    auto orphanCategory = WatchRecord(email_, "아이폰");
    orphanCategory[7] = "5";
    for (const auto& record : {noKeyword, shortRecord, badKind, unknownCategory, orphanCategory}) {
        const auto answer = Ask("FL02", record);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.errorCode, -1);
    }
    EXPECT_TRUE(Entries().empty());
}

TEST_P(WatchTest, ScanSeesEachArrivedListingOnce) {
    const std::string phone = AddWatch("아이폰");
    const std::string pro = AddWatch("프로 아이폰");
    AddWatch("자전거");
    EXPECT_TRUE(Scan().empty());

    // Only the first listing contains both words of the "프로 아이폰" watch; the second matches none.
    const auto first = Arrive("아이폰 13 프로 팝니다", 0, 800000);
    Arrive("갤럭시 S22 팝니다");
    auto rows = Scan();
    // One row per matching entry, in the order the entries were registered, each carrying 15
    // fields about the listing.
    ASSERT_EQ(rows.size(), 2u); // one per matching entry
    EXPECT_EQ(rows[0][0], phone);
    EXPECT_EQ(rows[1][0], pro);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 15u);
        EXPECT_EQ(row[1], std::to_string(first.id));
        EXPECT_EQ(row[2], std::to_string(first.marketId));
        EXPECT_EQ(row[4], first.subject);
        EXPECT_EQ(row[6], first.priceText);
    }
    // A scan hands out its hits once; the next sees none until a new listing arrives.
    EXPECT_TRUE(Scan().empty()); // not again

    // "아이폰 12" lacks "프로", so only the plain phone entry hits.
    const auto second = Arrive("아이폰 12");
    rows = Scan();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], phone);
    EXPECT_EQ(rows[0][1], std::to_string(second.id));

    // A deleted entry finds nothing more, and its unread hits go with it.
    Arrive("아이폰 11");
    // The hit of "아이폰 11" is still unread when the entry is deleted, and the scan after must not
    // return it.
    ASSERT_EQ(Ask("FD06", {phone}).body, "0");
    EXPECT_TRUE(Scan().empty());
    Arrive("아이폰 SE");
    EXPECT_TRUE(Scan().empty());
}

TEST_P(WatchTest, AWithdrawnListingIsNeverHandedOut) {
    AddWatch("자전거");
    // Sold before its hits were written, sold after: neither is handed out,
    // while one that stays is.
    const auto early = Arrive("자전거 로드", 0, 50000, /*settled=*/false);
    context_->PublishWithdrawal(early.id);
    const auto late = Arrive("자전거 MTB");
    context_->PublishWithdrawal(late.id);
    const auto kept = Arrive("자전거 미니벨로", 0, 50000, /*settled=*/false);
    context_->FlushDeferred();
    const auto rows = Scan();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], std::to_string(kept.id));
}

TEST_P(WatchTest, UnreadHitsAreBoundedOldestGoFirst) {
    AddWatch("자전거");
    std::vector<std::int64_t> ids;
    // 305 hits against a cap of 300: the five oldest (ids[0] to ids[4]) are dropped, so the scan
    // starts at ids[5] and ends at the last arrival.
    for (int i = 0; i < 305; ++i) {
        ids.push_back(Arrive("자전거 " + std::to_string(i)).id);
    }
    const auto rows = Scan();
    ASSERT_EQ(rows.size(), 300u);
    EXPECT_EQ(rows.front()[1], std::to_string(ids[5]));
    EXPECT_EQ(rows.back()[1], std::to_string(ids.back()));
    EXPECT_TRUE(Scan().empty());
}

TEST_P(WatchTest, ScanFollowsTheMembersMarketLists) {
    auto assignedOnly = WatchRecord(email_, "카메라");
    assignedOnly[2] = "1";
    const std::string assigned = Ask("FL02", assignedOnly).body;
    const std::string plain = AddWatch("카메라");
    const std::string m0 = std::to_string(marketIds_[0]);
    const std::string m1 = std::to_string(marketIds_[1]);

    // Before any market list, the assigned-only entry cannot match, so only the plain entry hits.
    Arrive("카메라 본체", marketIds_[0]);
    auto rows = Scan();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], plain);

    // IM02 assigns marketIds_[0] to the member and DM08 with "2" excludes marketIds_[1];
    // afterwards the first market's listing hits both entries and the second market's listing hits
    // none.
    ASSERT_EQ(Ask("IM02", {id_, m0}).body, "0");
    ASSERT_EQ(Ask("DM08", {"2", id_, m1}).body, "0");
    Arrive("카메라 렌즈", marketIds_[0]);
    Arrive("카메라 가방", marketIds_[1]); // excluded market
    rows = Scan();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], assigned);
    EXPECT_EQ(rows[1][0], plain);

    // After DM08 with "6" and "0", a listing from marketIds_[1] gives one hit again, the plain
    // entry, since the assigned-only entry still needs an assigned market.
    ASSERT_EQ(Ask("DM08", {"6", id_, "0"}).body, "0");
    Arrive("카메라 스트랩", marketIds_[1]);
    EXPECT_EQ(Scan().size(), 1u);
}

TEST_P(WatchTest, UnreadHitsAndSessionsSurviveARestart) {
    const std::string phone = AddWatch("아이폰");
    Arrive("아이폰 13");
    // A fresh set of handlers over the same data folder reloads the watches.
    server_->Stop();
    server_.reset();
    registry_ = std::make_unique<HandlerRegistry>();
    context_ = std::make_unique<ServerContext>(context_->Config());
    RegisterAllHandlers(*registry_, *context_);
    server_ = std::make_unique<TcpServer>(*context_, *registry_);
    server_->Start();
    port_ = server_->Port();
    pelorin::net::SetServerPortMapForTesting([port = port_](int) { return port; });

    // The session came through the restart too: no new login is needed.
    Arrive("아이폰 14");
    const auto rows = Scan();
    // One hit from before the restart, read from storage, and one from after, found by watches
    // reloaded at startup.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], phone);
    EXPECT_EQ(rows[1][0], phone);
}

// Runs every test above once per storage backend, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, WatchTest, ::testing::ValuesIn(AllBackends()), BackendName);

} // namespace
} // namespace pelorind::testing
