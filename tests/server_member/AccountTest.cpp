/*
 * Unit tests for the member building blocks without a server: password hashing and checking, the
 * bounded hashing pool, member identifiers, e-mail rules and the session table. The password tests
 * use PasswordCost::Minimal so that hashing stays quick. The pool test parks one task on the
 * hashing thread and one in the queue, then checks that a third is refused at once. The session
 * tests give a SessionTable an injected clock that Advance moves forward, so window expiry,
 * snapshots and failure blocking are checked without real waiting.
 */
#include "server/member/AccountRules.h"
#include "server/member/PasswordHash.h"
#include "server/member/PasswordWork.h"
#include "server/member/SessionTable.h"

#include <future>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pelorind::member {
namespace {

TEST(PasswordHash, VerifiesOnlyTheRightPasswordAndIsSalted) {
    const auto cost = PasswordCost::Minimal();
    const auto first = HashPassword("secret 1", cost);
    const auto second = HashPassword("secret 1", cost);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->starts_with("$argon2id$"));
    EXPECT_NE(*first, *second); // a fresh salt each time
    EXPECT_EQ(first->find("secret"), std::string::npos);
    EXPECT_TRUE(VerifyPassword(*first, "secret 1"));
    EXPECT_TRUE(VerifyPassword(*second, "secret 1"));
    EXPECT_FALSE(VerifyPassword(*first, "secret 2"));
    // A trailing blank makes a different password.
    EXPECT_FALSE(VerifyPassword(*first, "secret 1 "));
    EXPECT_FALSE(VerifyPassword(*first, ""));
}

// An empty value, a non-hash, a broken hash and a long filler string must each make VerifyPassword
// return false.
TEST(PasswordHash, MalformedStoredHashNeverVerifies) {
    for (const std::string& stored :
         std::vector<std::string>{"", "plain", "$argon2id$v=19$garbage", std::string(200, 'x')}) {
        EXPECT_FALSE(VerifyPassword(stored, "plain")) << stored;
    }
}

TEST(PasswordWork, RunsOnItsThreadsAndRefusesBeyondTheQueue) {
    // PasswordWork(1, 1) gives a capacity of two: one task running and one waiting.
    PasswordWork work(1, 1);
    EXPECT_EQ(work.Capacity(), 2u);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> start;
    auto running = std::async(std::launch::async, [&] {
        return work.Run([&] {
            start.set_value();
            released.wait();
            return 1;
        });
    });
    start.get_future().wait(); // on the hashing thread, the queue empty again
    auto waiting = std::async(std::launch::async, [&] { return work.Run([] { return 2; }); });
    // Waits until the second task counts as in flight, so the pool is full before the third call.
    while (work.InFlight() < 2) {
        std::this_thread::yield();
    }
    EXPECT_EQ(work.Run([] { return 3; }), std::nullopt); // full: refused at once
    release.set_value();
    EXPECT_EQ(running.get(), 1);
    EXPECT_EQ(waiting.get(), 2);
    // Once drained, the pool accepts work again, and an exception thrown inside the task reaches
    // Run's caller.
    EXPECT_EQ(work.Run([] { return 4; }), 4);
    EXPECT_THROW(work.Run([]() -> int { throw std::runtime_error("out of memory"); }),
                 std::runtime_error);
}

// 200 fresh identifiers must each be 32 lower-case hex characters, and all must differ.
TEST(MemberId, IsRandomHexNotACounter) {
    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        const auto id = NewMemberId();
        ASSERT_EQ(id.size(), 32u);
        ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 200u);
}

TEST(AccountRules, EmailAsTheDialogAcceptsIt) {
    const struct {
        const char* email;
        bool ok;
    } cases[] = {
        {"a@b.kr", true},
        {"first.last@mail.example.com", true},
        {"", false},
        {"nobody", false},
        {"a.b@kr", false},
        {"@b.kr", false},
        {"o'neil@b.kr", false},
        {"a\"b@c.kr", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAcceptableEmail(c.email), c.ok) << c.email;
    }
    // An address with a 120-character local part is refused.
    EXPECT_FALSE(IsAcceptableEmail(std::string(120, 'a') + "@b.kr"));
}

class SessionTableTest : public ::testing::Test {
protected:
    // Fake time that the table reads through the lambda below; tests move it forward with Advance.
    SessionTable::Clock::time_point now{std::chrono::hours(1000)};
    // The 600 s idle window, the limit of 3 failures and the 60 s block are the values the tests
    // below rely on.
    SessionTable::Options options{std::chrono::seconds(600), 3, std::chrono::seconds(60)};
    SessionTable table{options, [this] { return now; }};

    void Advance(int seconds) { now += std::chrono::seconds(seconds); }
};

TEST_F(SessionTableTest, OnlyTheLoginAddressMayActAndTheWindowSlides) {
    table.Open("m1", "10.0.0.1");
    EXPECT_TRUE(table.Touch("m1", "10.0.0.1"));
    EXPECT_FALSE(table.Touch("m1", "10.0.0.2"));
    EXPECT_FALSE(table.Touch("m2", "10.0.0.1"));

    // Each use moves the window on, so steady use never expires ...
    for (int i = 0; i < 5; ++i) {
        // Each 500 s step stays inside the 600 s window, so five steps (2500 s in all) keep the
        // session alive.
        Advance(500);
        EXPECT_TRUE(table.Touch("m1", "10.0.0.1")) << i;
    }
    // ... but an idle session does, and stays gone.
    Advance(601);
    EXPECT_FALSE(table.Touch("m1", "10.0.0.1"));
    Advance(1);
    EXPECT_FALSE(table.Touch("m1", "10.0.0.1"));
    EXPECT_EQ(table.SessionCount(), 0u);
}

TEST_F(SessionTableTest, SeveralAddressesPerMemberAndDeletionEndsAll) {
    table.Open("m1", "10.0.0.1");
    table.Open("m1", "10.0.0.2");
    table.Open("m2", "10.0.0.1");
    // MembersAt lists every member with a session at that address.
    EXPECT_EQ(table.MembersAt("10.0.0.1"), (std::vector<std::string>{"m1", "m2"}));
    table.CloseMember("m1");
    EXPECT_FALSE(table.Touch("m1", "10.0.0.1"));
    EXPECT_FALSE(table.Touch("m1", "10.0.0.2"));
    EXPECT_TRUE(table.Touch("m2", "10.0.0.1"));
}

TEST_F(SessionTableTest, SnapshotKeepsLiveSessionsWithTheirIdleTime) {
    table.Open("m1", "10.0.0.1");
    Advance(500);
    table.Open("m2", "10.0.0.2");
    Advance(200); // m1 has been idle 700 s: beyond the window
    const auto saved = table.Snapshot();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].memberId, "m2");
    // idleSeconds counts from the last use, so m2 is saved with 200 s.
    EXPECT_EQ(saved[0].idleSeconds, 200);

    SessionTable restored{options, [this] { return now; }};
    restored.Restore(saved);
    restored.Restore({{"m3", "10.0.0.3", 601}}); // expired while saved
    EXPECT_TRUE(restored.Touch("m2", "10.0.0.2"));
    EXPECT_FALSE(restored.Touch("m1", "10.0.0.1"));
    EXPECT_FALSE(restored.Touch("m3", "10.0.0.3"));
}

TEST_F(SessionTableTest, TooManyFailuresBlockTheAddressForAWhile) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(table.LoginBlocked("10.0.0.9"));
        table.RecordFailure("10.0.0.9");
    }
    // The third failure reaches the limit of 3. Other addresses are unaffected, and the block
    // lifts after 60 s.
    EXPECT_TRUE(table.LoginBlocked("10.0.0.9"));
    EXPECT_FALSE(table.LoginBlocked("10.0.0.8"));
    Advance(61);
    EXPECT_FALSE(table.LoginBlocked("10.0.0.9"));
}

} // namespace
} // namespace pelorind::member
