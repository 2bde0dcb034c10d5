// A node's memory of shared sessions: what it answers without the database,
// when it stops trusting itself, and which sliding times it hands over to
// be written.

#include "server/member/SessionMemory.h"

#include <gtest/gtest.h>

namespace {

using pelorind::member::SessionMemory;

// A fixed clock value well away from zero, so kStart - 1 is still a valid earlier time.
constexpr std::int64_t kStart = 1'800'000'000;
// The link epoch under which sessions are remembered; the tests below use 0 for a node not hearing
// the others.
constexpr std::uint64_t kEpoch = 3;

class SessionMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The email is stored in mixed case and looked up below in other cases; Generation() is
        // read at the call, so this remember is current.
        memory_.Remember("m1", "Kim@Example.kr", "10.0.0.1", kStart, kStart, kEpoch,
                         memory_.Generation());
    }
    // The defaults match the session remembered in SetUp, with the email in lower case.
    std::optional<std::string> ByEmail(std::int64_t now, std::uint64_t epoch = kEpoch,
                                       const char* email = "kim@example.kr",
                                       const char* address = "10.0.0.1") {
        return memory_.RecallByEmail(email, address, now, epoch);
    }
    SessionMemory memory_;
};

TEST_F(SessionMemoryTest, AnswersOnlyWhatTheDatabaseConfirmedLately) {
    struct Case {
        const char* what;
        std::int64_t now;
        const char* email;
        const char* address;
        bool known;
    };
    // Each row changes one thing from the remembered session; only a change of letter case and a
    // time inside kTrustSeconds are answered.
    const Case cases[] = {
        {"same session, any letter case", kStart + 10, "KIM@example.KR", "10.0.0.1", true},
        {"another address", kStart + 10, "kim@example.kr", "10.0.0.2", false},
        {"another member", kStart + 10, "lee@example.kr", "10.0.0.1", false},
        {"last moment of trust", kStart + SessionMemory::kTrustSeconds - 1, "kim@example.kr",
         "10.0.0.1", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(memory_.RecallByEmail(c.email, c.address, c.now, kEpoch).has_value(), c.known)
            << c.what;
    }
    // RecallByEmail returns the member id, while Recall checks a member id together with its
    // address.
    EXPECT_EQ(ByEmail(kStart + 1), "m1");
    EXPECT_TRUE(memory_.Recall("m1", "10.0.0.1", kStart + 1, kEpoch));
    EXPECT_FALSE(memory_.Recall("m1", "10.0.0.9", kStart + 1, kEpoch));
}

TEST_F(SessionMemoryTest, StopsTrustingItselfAndAsksTheDatabaseAgain) {
    // At exactly kTrustSeconds after the confirmed time, trust is gone.
    EXPECT_FALSE(ByEmail(kStart + SessionMemory::kTrustSeconds)) << "trusted too long";
    // That refusal also dropped the entry, so an earlier time is refused too.
    EXPECT_FALSE(ByEmail(kStart + 1)) << "an untrusted session was kept";

    memory_.Remember("m1", "kim@example.kr", "10.0.0.1", kStart, kStart, kEpoch,
                     memory_.Generation());
    // A time before the confirmed one is refused instead of being taken as fresh.
    EXPECT_FALSE(ByEmail(kStart - 1)) << "a clock that went back is not trusted";
}

TEST_F(SessionMemoryTest, ForgetsEverythingWhenTheOtherNodesMayHaveGoneUnheard) {
    EXPECT_FALSE(ByEmail(kStart + 1, 0)) << "answered while not hearing the other nodes";
    // Asking with epoch 0 cleared the memory, so the old epoch no longer finds the session.
    EXPECT_FALSE(ByEmail(kStart + 1, kEpoch)) << "kept across a lost link";

    memory_.Remember("m1", "kim@example.kr", "10.0.0.1", kStart, kStart, kEpoch,
                     memory_.Generation());
    // An epoch other than the remembered one refuses and clears, as the next check shows.
    EXPECT_FALSE(ByEmail(kStart + 1, kEpoch + 1)) << "kept across a new link";
    EXPECT_FALSE(ByEmail(kStart + 1, kEpoch));

    // Remembering under epoch 0 stores nothing that can be recalled.
    memory_.Remember("m1", "kim@example.kr", "10.0.0.1", kStart, kStart, 0, memory_.Generation());
    EXPECT_FALSE(ByEmail(kStart + 1, 0)) << "remembered while not hearing the other nodes";
}

TEST_F(SessionMemoryTest, AForgottenMemberStaysForgottenEvenByAnAnswerInFlight) {
    memory_.Remember("m1", "kim@example.kr", "10.0.0.2", kStart, kStart, kEpoch,
                     memory_.Generation());
    memory_.Remember("m2", "lee@example.kr", "10.0.0.1", kStart, kStart, kEpoch,
                     memory_.Generation());
    // A look-up began, then the account was deleted on another node.
    const auto before = memory_.Generation();
    memory_.Forget("m1");
    // This Remember carries the generation read before Forget, so it is ignored although its time
    // is newer.
    memory_.Remember("m1", "kim@example.kr", "10.0.0.1", kStart, kStart + 1, kEpoch, before);
    EXPECT_FALSE(ByEmail(kStart + 2));
    // Forget removed every session of m1, including the one at 10.0.0.2.
    EXPECT_FALSE(memory_.Recall("m1", "10.0.0.2", kStart + 2, kEpoch));
    EXPECT_EQ(ByEmail(kStart + 2, kEpoch, "lee@example.kr"), "m2") << "another member went too";

    // One session gone from the database: the member's others stay.
    memory_.Remember("m2", "lee@example.kr", "10.0.0.2", kStart, kStart, kEpoch,
                     memory_.Generation());
    memory_.ForgetSession("m2", "10.0.0.1");
    EXPECT_FALSE(ByEmail(kStart + 3, kEpoch, "lee@example.kr"));
    EXPECT_TRUE(memory_.Recall("m2", "10.0.0.2", kStart + 3, kEpoch));
}

TEST_F(SessionMemoryTest, HandsOverEachDueSlidingTimeOnce) {
    EXPECT_TRUE(ByEmail(kStart + SessionMemory::kTouchEverySeconds - 1));
    // Before kTouchEverySeconds have passed, no sliding time is due for writing.
    EXPECT_TRUE(memory_.TakeDue().empty()) << "due before a minute";

    const std::int64_t due = kStart + SessionMemory::kTouchEverySeconds;
    EXPECT_TRUE(ByEmail(due));
    EXPECT_TRUE(ByEmail(due + 10));
    const SessionMemory::Key session{"m1", "10.0.0.1"};
    // Several recalls past the due time yield one key, which stays out of TakeDue until Written or
    // NotWritten is called.
    EXPECT_EQ(memory_.TakeDue(), std::vector<SessionMemory::Key>{session});
    EXPECT_TRUE(ByEmail(due + 20));
    EXPECT_TRUE(memory_.TakeDue().empty()) << "handed over twice while being written";

    // Written: trusted anew, due again a minute later.
    memory_.Written(session, due + 30);
    // Written restarts trust at due + 30, so due + 29 + kTrustSeconds is the last trusted second;
    // that recall is also past the touch interval, so the session is due again.
    EXPECT_TRUE(ByEmail(due + 30 + SessionMemory::kTrustSeconds - 1));
    EXPECT_EQ(memory_.TakeDue().size(), 1u);

    // Not written (the database was away): handed over again next time.
    memory_.NotWritten(session);
    // After NotWritten, due + 29 + kTrustSeconds still answers and the session is handed over
    // again.
    EXPECT_TRUE(ByEmail(due + 31 + SessionMemory::kTrustSeconds - 2));
    EXPECT_EQ(memory_.TakeDue().size(), 1u);
}

} // namespace
