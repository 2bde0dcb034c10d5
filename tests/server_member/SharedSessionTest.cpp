// Sessions kept in a database that several nodes share: a node answers a
// member it found live lately from its memory, yet the sliding time still
// reaches the database, and the window still closes.

#include "MemberServer.h"
#include "core/common/Cp949.h"
#include "server/store/Database.h"

#include <atomic>

namespace pelorind::testing {
namespace {

constexpr std::int64_t kStart = 1'800'000'000;
constexpr std::int64_t kIdle = 12 * 3600;

class SharedSessionTest : public MemberServerTest {
protected:
    void SetUp() override {
        MemberServerTest::SetUp();
        context_->SetClock([this] { return now_.load(); });
    }
    std::int64_t LastUsed(const std::string& memberId) {
        auto db = context_->Db();
        auto read = db->Prepare("SELECT last_used FROM member_sessions WHERE member_id = ?");
        read.Bind(1, memberId);
        return read.Step() ? read.Int(0) : -1;
    }
    bool Scan(std::int64_t at) {
        now_ = at;
        return Ask("FD00", {"kim@example.kr"}).ok;
    }
    std::atomic<std::int64_t> now_{kStart};
};

TEST_P(SharedSessionTest, TheWindowSlidesInTheDatabaseAndStillCloses) {
    const std::string id = Join("kim@example.kr");
    ASSERT_EQ(LastUsed(id), kStart);

    // Two minutes of scans every ten seconds: the last use is written
    // behind, about once a minute, not with every scan.
    for (std::int64_t t = 10; t <= 120; t += 10) {
        ASSERT_TRUE(Scan(kStart + t)) << t;
    }
    context_->FlushDeferred();
    const std::int64_t slid = LastUsed(id);
    EXPECT_GE(slid, kStart + 60);
    EXPECT_LE(slid, kStart + 120);

    // Quiet for almost the whole window after that: still logged in, and
    // that scan slides the window again.
    const std::int64_t late = slid + kIdle - 1;
    EXPECT_TRUE(Scan(late));
    context_->FlushDeferred();
    EXPECT_EQ(LastUsed(id), late);

    // Quiet for longer than the window: over, for every member request.
    now_ = late + kIdle + 1;
    const auto refused = Ask("FD00", {"kim@example.kr"});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.errorText, pelorin::K("로그인 후 이용해 주십시오."));
    EXPECT_FALSE(Ask("FF00", {id}).ok);
    EXPECT_EQ(LastUsed(id), -1) << "the closed session was kept";
}

// Only a shared database keeps sessions there; SQLite's node keeps them in
// its own memory (AccountTest covers both).
INSTANTIATE_TEST_SUITE_P(Shared, SharedSessionTest, ::testing::Values(Backend::Postgres),
                         BackendName);

} // namespace
} // namespace pelorind::testing
