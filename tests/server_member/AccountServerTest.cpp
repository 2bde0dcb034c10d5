/*
 * Drives the member server through its request codes, once per storage backend, and checks joins,
 * logins, password changes, account deletion and session rules. Each test joins members with the
 * fixture's Join helper, then sends requests with Ask from the default address or AskFrom from
 * another address. It checks the answer's ok flag, error code, error text or body, and sometimes
 * reads the database directly. Refused() builds the body that every failed login must have, so a
 * wrong password and an unknown e-mail look the same to the client. One test fills the shared
 * password-hashing pool from extra threads to show that busy hashing gives a time-limit error
 * rather than a refusal.
 */
#include "MemberServer.h"
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "server/member/MemberService.h"
#include "server/store/Database.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace pelorind::testing {
namespace {

using pelorin::K;
using pelorin::net::FIELD_SEP;

// The refused-login body is a zero field, the field separator, then the error name; both a wrong
// password and an unknown address must get exactly this.
std::string Refused() {
    return std::string("0") + FIELD_SEP + "ERROR_NONE";
}

using AccountTest = MemberServerTest;

TEST_P(AccountTest, JoinLoginAndChange) {
    const std::string id = Join("kim@example.kr", "pw1234", K("김철수"));
    // The identifier must be lower-case hexadecimal only: find_first_not_of returns npos when no
    // other character occurs.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Two joins must get different identifiers.
    EXPECT_NE(Join("lee@example.kr"), id);

    // The e-mail is unique without regard to letter case.
    EXPECT_EQ(Ask("LG02", {"KIM@example.kr", "x", "y", "ANY"}).body, "0");

    // A successful login answers the identifier and the stored name, joined by the field
    // separator.
    EXPECT_EQ(Ask("LG00", {"kim@example.kr", "pw1234"}).body, id + FIELD_SEP + K("김철수"));
    EXPECT_EQ(Ask("LG00", {"kim@example.kr", "pw12345"}).body, Refused());
    EXPECT_EQ(Ask("LG00", {"nobody@example.kr", "pw1234"}).body, Refused());

    // A wrong current password makes LG04 answer -1 and leaves the stored password as it was,
    // which the next two logins confirm.
    EXPECT_EQ(Ask("LG04", {"kim@example.kr", "wrong", "new5678", "Kim"}).body, "-1");
    EXPECT_EQ(Ask("LG04", {"kim@example.kr", "pw1234", "new5678", "Kim"}).body, "0");
    EXPECT_EQ(Ask("LG00", {"kim@example.kr", "pw1234"}).body, Refused());
    EXPECT_EQ(Ask("LG00", {"kim@example.kr", "new5678"}).body, id + FIELD_SEP + "Kim");

    // Single blanks keep the password and the name.
    EXPECT_EQ(Ask("LG04", {"kim@example.kr", "new5678", " ", " "}).body, "0");
    // The name stays as it was set by the earlier change.
    EXPECT_EQ(Ask("LG00", {"kim@example.kr", "new5678"}).body, id + FIELD_SEP + "Kim");
}

// While password hashing is full, every request that needs it gets the
// time-limit error (the client shows a delay), never a wrong password, and
// nothing is counted against the address; searches are not held up.
TEST_P(AccountTest, FullPasswordHashingAnswersBusyNeverWrongPassword) {
    const std::string id = Join("kim@example.kr", "pw1234", "Kim");
    auto service = member::MemberService::For(*context_);
    auto& hashing = service->Hashing();
    // All blockers wait on one shared future, so a single set_value frees them together.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // One blocker at a time, each in before the next (the first ones on the
    // hashing threads, the others queued), so none is refused.
    std::atomic<std::size_t> started{0};
    std::vector<std::future<std::optional<int>>> blockers;
    // One blocker per slot of Capacity, so after the loop the pool has no room for hashing work.
    for (std::size_t i = 0; i < hashing.Capacity(); ++i) {
        // Each blocker calls Run on its own thread, because Run holds its caller until the task
        // has run.
        blockers.push_back(std::async(std::launch::async, [&] {
            return hashing.Run([&] {
                ++started;
                released.wait();
                return 0;
            });
        }));
        // Waits until this blocker is either running, which started counts up to the thread count,
        // or in flight. For example, with 2 threads and capacity 4, the third blocker waits for
        // started to reach 2 and InFlight to reach 3.
        while (started < std::min(i + 1, hashing.Threads()) || hashing.InFlight() < i + 1) {
            std::this_thread::yield();
        }
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> requests = {
        {"LG00", {"kim@example.kr", "pw1234"}},
        {"LG00", {"kim@example.kr", "wrong"}},
        {"LG00", {"nobody@example.kr", "pw1234"}},
        {"LG02", {"new@example.kr", "pw1234", "New", "ANY"}},
        {"LG04", {"kim@example.kr", "pw1234", "new5678", "Kim"}},
    };
    for (int round = 0; round < 2; ++round) { // more than the failure limit allows
        for (const auto& [code, fields] : requests) {
            const Answer a = Ask(code, fields);
            // Each request that needs hashing must fail with the time-limit error text, not answer
            // with a refusal body.
            EXPECT_FALSE(a.ok) << code << " " << a.body;
            EXPECT_EQ(a.errorCode, pelorin::net::ERR_TIMEOUT_TEXT) << code << " " << a.body;
        }
    }
    // CT00 needs no hashing, so it answers while the pool is full.
    const Answer search = Ask("CT00", {});
    EXPECT_TRUE(search.ok) << search.body;
    // Frees every blocker. Each get then returns the 0 its task gave, so no thread still uses the
    // locals captured by reference.
    release.set_value();
    for (auto& b : blockers) {
        EXPECT_EQ(b.get(), 0);
    }
    // Nothing was changed or counted: the old password still logs in.
    EXPECT_EQ(Ask("LG00", {"kim@example.kr", "pw1234"}).body, id + FIELD_SEP + "Kim");
    // The join attempted while the pool was full left no member, so that address still cannot log
    // in.
    EXPECT_EQ(Ask("LG00", {"new@example.kr", "pw1234"}).body, Refused());
}

// Reads the stored column directly: the value must start with the argon2id prefix and must not
// contain the plain password.
TEST_P(AccountTest, PasswordsAreStoredOnlyAsArgon2idHashes) {
    Join("kim@example.kr", "plain-secret");
    auto db = context_->Db();
    auto row = db->Prepare("SELECT password_hash FROM members");
    ASSERT_TRUE(row.Step());
    EXPECT_TRUE(row.Text(0).starts_with("$argon2id$")) << row.Text(0);
    EXPECT_EQ(row.Text(0).find("plain-secret"), std::string::npos);
}

TEST_P(AccountTest, BadJoinsAreRefusedAndStoreNothing) {
    // Each case breaks one rule: no at sign, a domain without a dot, a quote in the address, an
    // empty password, an empty name, a 51-character name, a control byte in the name, a blank in
    // the address, or too few fields.
    const std::vector<std::vector<std::string>> cases = {
        {"no-at-sign.kr", "pw", "name", "ANY"},
        {"a.b@kr", "pw", "name", "ANY"},
        {"o'neil@example.kr", "pw", "name", "ANY"},
        {"kim@example.kr", "", "name", "ANY"},
        {"kim@example.kr", "pw", "", "ANY"},
        {"kim@example.kr", "pw", std::string(51, 'n'), "ANY"},
        {"kim@example.kr", "pw", "two\x02records", "ANY"},
        {"kim @example.kr", "pw", "name", "ANY"},
        {"kim@example.kr", "pw"},
    };
    for (const auto& fields : cases) {
        const auto answer = Ask("LG02", fields);
        EXPECT_FALSE(answer.ok) << fields[0];
        // Every bad join gets error code -1 rather than a reply body.
        EXPECT_EQ(answer.errorCode, -1) << fields[0];
    }
    auto db = context_->Db();
    // None of the refused joins left a row behind.
    EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM members"), 0);
}

TEST_P(AccountTest, LoginAttemptsAreLimitedPerAddress) {
    Join("kim@example.kr", "pw1234");
    // The first kFailureLimit wrong guesses each get the ordinary refusal body; only after them is
    // the address blocked.
    for (int i = 0; i < kFailureLimit; ++i) {
        EXPECT_EQ(Ask("LG00", {"kim@example.kr", "guess" + std::to_string(i)}).body, Refused());
    }
    // Even the right password is now turned away with error -1, and so is a join from the same
    // address.
    const auto blocked = Ask("LG00", {"kim@example.kr", "pw1234"});
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.errorCode, -1);
    EXPECT_FALSE(Ask("LG02", {"new@example.kr", "pw", "n", "ANY"}).ok);
    // Another address is not held up.
    EXPECT_TRUE(AskFrom("127.0.0.2", "LG00", {"kim@example.kr", "pw1234"}).ok);
}

TEST_P(AccountTest, MemberRequestsNeedASessionAtTheRequestingAddress) {
    const std::string id = Join("kim@example.kr");
    // One favourite and one watch are created, so the later counts can show that the other address
    // changed nothing.
    ASSERT_EQ(Ask("FF04", {"0", id, "0", K("카메라"), "0"}).ok, true);
    ASSERT_TRUE(Ask("FL02", WatchRecord("kim@example.kr", "아이폰")).ok);
    const std::string other = "127.0.0.2";

    // Every member request, deletion with LG06 included, must be refused from an address where
    // this member has no session.
    const std::vector<std::pair<std::string, std::vector<std::string>>> requests = {
        {"FF00", {id}},
        {"FF04", {"0", id, "0", "x", "0"}},
        {"FL00", {"kim@example.kr"}},
        {"FL02", WatchRecord("kim@example.kr", "갤럭시")},
        {"FD00", {"kim@example.kr"}},
        {"FD06", {"1"}},
        {"IL00", {"kim@example.kr"}},
        {"IL06", {"kim@example.kr", "0"}},
        {"IM00", {id}},
        {"IM02", {id, std::to_string(marketIds_[0])}},
        {"DM08", {"0", id, "0"}},
        {"LG06", {"kim@example.kr"}},
        {"FF00", {"0123456789abcdef0123456789abcdef"}}, // no such member: same refusal
    };
    for (const auto& [code, fields] : requests) {
        const auto answer = AskFrom(other, code, fields);
        EXPECT_FALSE(answer.ok) << code;
        // Every refusal carries the same error text, so an unknown member identifier cannot be
        // told apart from a known one.
        EXPECT_EQ(answer.errorText, K("로그인 후 이용해 주십시오.")) << code;
    }
    // Nothing was changed or deleted from there; the owner still sees it all.
    EXPECT_EQ(Records(Ask("FF00", {id}).body).size(), 1u);
    EXPECT_EQ(Records(Ask("FL00", {"kim@example.kr"}).body).size(), 1u);
    // The first 32 characters of a login body are the identifier.
    EXPECT_EQ(Ask("LG00", {"kim@example.kr", "pw1234"}).body.substr(0, 32), id);

    // Logging in there opens a session there.
    ASSERT_TRUE(AskFrom(other, "LG00", {"kim@example.kr", "pw1234"}).ok);
    EXPECT_TRUE(AskFrom(other, "FF00", {id}).ok);
}

// Puts data in every member table, deletes the account with LG06, then checks that no table holds
// a row for the identifier.
TEST_P(AccountTest, DeletingTheAccountRemovesEverything) {
    const std::string id = Join("kim@example.kr");
    const std::string keep = Join("lee@example.kr");
    ASSERT_TRUE(Ask("FF04", {"0", id, "0", K("카메라"), "0"}).ok);
    ASSERT_TRUE(Ask("FL02", WatchRecord("kim@example.kr", "아이폰")).ok);
    ASSERT_TRUE(Ask("FL02", WatchRecord("lee@example.kr", "아이폰")).ok);
    // Arrive adds a listing whose subject matches the watch, so IL02 has a listing to keep.
    const auto listing = Arrive("아이폰 13 미개봉");
    ASSERT_EQ(Ask("IL02", {"kim@example.kr", std::to_string(listing.id), "x"}).body, "0");
    ASSERT_EQ(Ask("IM02", {id, std::to_string(marketIds_[0])}).body, "0");
    // DM08 with first field 2 adds a market to the excluded list.
    ASSERT_EQ(Ask("DM08", {"2", id, std::to_string(marketIds_[1])}).body, "0");

    EXPECT_EQ(Ask("LG06", {"kim@example.kr"}).body, "0");

    auto db = context_->Db();
    for (const char* table : {"watch_groups", "watches", "watch_hits", "interest_items",
                              "assigned_markets", "excluded_markets", "members"}) {
        // The table name comes from the fixed list above; only the identifier is bound.
        auto count =
            db->Prepare(std::string("SELECT COUNT(*) FROM ") + table + " WHERE member_id = ?");
        count.Bind(1, id);
        ASSERT_TRUE(count.Step());
        EXPECT_EQ(count.Int(0), 0) << table;
    }
    EXPECT_EQ(Ask("LG00", {"kim@example.kr", "pw1234"}).body, Refused());
    EXPECT_FALSE(Ask("FL00", {"kim@example.kr"}).ok);
    // The other member keeps everything and still gets matches.
    EXPECT_EQ(Records(Ask("FD00", {"lee@example.kr"}).body).size(), 1u);
    Arrive("아이폰 14");
    // FD00 hands out each hit once. The earlier call drained the first hit, so the new arrival
    // gives exactly one record.
    EXPECT_EQ(Records(Ask("FD00", {"lee@example.kr"}).body).size(), 1u);
    // The address can join again, with a new identifier.
    EXPECT_NE(Join("kim@example.kr"), id);
}

// Sends each member code with empty, blank, odd-byte and out-of-range field lists, and expects
// error -1 every time.
TEST_P(AccountTest, MalformedMemberRequestsGetAnErrorAndChangeNothing) {
    const std::string id = Join("kim@example.kr");
    ASSERT_TRUE(Ask("FL02", WatchRecord("kim@example.kr", "아이폰")).ok);
    const std::vector<std::vector<std::string>> shapes = {
        {}, {""}, {"\x81"}, {"x", "\xff\xfe", "-1", "99999999999999999999999"}};
    for (const char* code : {"LG00", "LG02", "LG04", "LG06", "FF00", "FF04", "FL00", "FL02", "FD06",
                             "FD00", "IL00", "IL02", "IL06", "IM00", "IM02", "IM06", "DM08"}) {
        for (const auto& fields : shapes) {
            if (fields.size() == 4 &&
                (code == std::string("LG00") || code == std::string("LG04"))) {
                continue; // a wrong login, answered as such: see JoinLoginAndChange
            }
            const auto answer = Ask(code, fields);
            EXPECT_FALSE(answer.ok) << code << " with " << fields.size() << " fields";
            EXPECT_EQ(answer.errorCode, -1) << code;
        }
    }
    // CL06 with no fields is sent without waiting for a reply; the checks after it show that it
    // changed nothing.
    Tell("CL06", {});
    EXPECT_EQ(Records(Ask("FL00", {"kim@example.kr"}).body).size(), 1u);
    EXPECT_EQ(Ask("LG00", {"kim@example.kr", "pw1234"}).body.substr(0, 32), id);
}

TEST_P(AccountTest, ClientReportIsKeptWithoutAReply) {
    const std::string id = Join("kim@example.kr");
    Tell("CL06", {"10.0"});
    // The report needs no reply and is written in the background, behind
    // whatever the server is busy with: wait for it to reach the database.
    ASSERT_TRUE(Ask("FF00", {id}).ok);
    std::string stored;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reads again after FlushDeferred, with a 20 ms pause between reads, until the version arrives
    // or 20 seconds pass. This keeps the wait bounded on a slow machine.
    while (stored != "10.0" && std::chrono::steady_clock::now() < deadline) {
        context_->FlushDeferred();
        auto row = context_->Db()->Prepare("SELECT os_version FROM members");
        ASSERT_TRUE(row.Step());
        stored = row.Text(0);
        if (stored != "10.0") {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_EQ(stored, "10.0");
}

// Runs every test once for each backend from AllBackends, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, AccountTest, ::testing::ValuesIn(AllBackends()), BackendName);

} // namespace
} // namespace pelorind::testing
