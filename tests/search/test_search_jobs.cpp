// Search runs against a scripted loopback peer: the frame sequences, the
// progress values, failures, and closing a job or its owner mid-run.

#include "RecordingOwner.h"
#include "RowText.h"
#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "core/search/TplNormalSearch.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>
#include <thread>

namespace pelorin::search {
namespace {

using pelorin::test::ScriptedPeer;
using pelorin::test::Step;
using pelorin::testing::Page;
using pelorin::testing::RecordingOwner;
using pelorin::testing::WireRow;
using Progress = std::vector<int>;

// The version every run here is started with; the first test checks that the request frame begins
// with it.
const std::string kVersion = "1.0.0.1506";

// Each test gets a fresh settings scope and a fresh owner, so progress messages and end counts
// never carry over from another test.
class SearchJobTest : public ::testing::Test {
protected:
    // Built once for the whole suite, before any test starts a worker or pumps events with
    // ProcessUntil.
    static void SetUpTestSuite() { pelorin::testing::EnsureQtApp(); }
    // Clears the routing set by RouteTo so that later tests dial their real ports again.
    void TearDown() override { net::SetServerPortMapForTesting(nullptr); }

    // Every attempt, whatever port it means, dials this one.
    void RouteTo(int port) {
        // The lambda ignores the port it is asked about, so every connect, including any retry,
        // reaches the scripted peer.
        net::SetServerPortMapForTesting([port](int) { return port; });
    }
    // The condition every job here searches for; members left unset stay empty. The first test
    // compares the request's fields against WireFields of this same value.
    static TplSearchInfo Info() {
        TplSearchInfo i;
        i.SearchKind = "0";
        i.MemberKey = "0";
        i.Keyword = K("아이폰");
        i.PriceFrom = i.PriceTo = "0";
        i.Reserved23 = i.Reserved25 = "0";
        return i;
    }
    // The job is made through the owner so that its progress and end are recorded under its JobID.
    // The checks ensure each test begins with a run already in flight.
    std::shared_ptr<TplNormalSearch> Start() {
        auto job = owner.NewJob(Info());
        EXPECT_TRUE(StartSearchWorker(job, {"127.0.0.1", kVersion}));
        EXPECT_TRUE(job->Running());
        return job;
    }
    // Formats the condition behind the same "SN00" prefix and parses it the way the peer parses a
    // request, so the result can be compared field by field with what the peer received.
    static std::vector<std::string> WireFields(const TplSearchInfo& i) {
        return pelorin::test::ParseRequest("SN00" + FormatSearchInfo(i)).fields;
    }

    pelorin::cli::ScopedMemorySettings settings;
    RecordingOwner owner;
};

// Progress is the table's row total after each page, with -1 at the end: the empty page gives 0,
// the two-row page gives 2, and the end marker gives -1. The empty page counts as page 1, so both
// rows carry page number 2.
TEST_F(SearchJobTest, EmptyPageThenPageThenEnd) {
    WireRow a, b;
    a.LinkID = "1";
    b.LinkID = "2";
    // The exact text "0원" is stored as "본문 참조", which the check on row 1's price shows.
    b.Price = "0원";
    ScriptedPeer peer({{
        Step::ExpectRequestWithPrefix(kVersion, "SN00"),
        Step::SendReply("SN00", "_PLNONE_"),
        Step::SendReply("SN00", Page({a, b})),
        Step::SendReply("SN00", "_PLEND_"),
        Step::ExpectClose(),
    }});
    RouteTo(peer.Port());
    // Starts out of range, so an unchanged value shows that the callback never saw a page with
    // rows.
    std::pair<ResultTable::Row, std::size_t> pageRange{99, 99};
    auto job = Start();
    // Only a positive progress records LastPage. That happens only for the two-row page, so the
    // range should be first row 0 with 2 rows added.
    owner.onProgress = [&](int, int progress) {
        if (progress > 0)
            pageRange = {job->LastPage.firstRow, job->LastPage.added};
    };
    ASSERT_TRUE(owner.WaitEnded(1));
    EXPECT_EQ(owner.messages[job->JobID], (Progress{0, 2, -1}));
    EXPECT_FALSE(job->Running());
    ASSERT_EQ(job->Results.Count(), 2u);
    EXPECT_EQ(job->Results.PageNo(0), 2);
    EXPECT_EQ(job->Results.PageNo(1), 2);
    EXPECT_EQ(job->Results.Text(1, ResultField::Price), K("본문 참조"));
    EXPECT_EQ(pageRange, (std::pair<ResultTable::Row, std::size_t>{0, 2}));
    EXPECT_EQ(job->PageCounter(), 3); // the end marker is a frame too
    ASSERT_TRUE(peer.Wait());
    EXPECT_PEER_OK(peer);
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_EQ(peer.Requests()[0].fields, WireFields(Info()));
}

// Each body is the only reply and ends the run at once. _PLEND_ and DENYKEYWORD give -1, and an
// ERROR text gives -2. The two maintenance texts differ only in their last digit: 1 gives -98 and
// 0 gives -99.
TEST_F(SearchJobTest, EndingFrames) {
    struct Case {
        const char* what;
        std::string body;
        Progress progress;
    };
    const Case cases[] = {
        {"end at once", "_PLEND_", {-1}},
        {"keyword refused", "DENYKEYWORD", {-1}},
        {"error reply", "ERROR" + K("알 수 없는 오류"), {-2}},
        {"full-text failure", "ERROR" + K("전체 텍스트 작업 실행이 실패했습니다"), {-2}},
        {"maintenance", "ERROR" + K("시스템 점검시간1"), {-98}},
        {"daily maintenance", "ERROR" + K("시스템 점검시간0"), {-99}},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer({{
            Step::ExpectRequest("SN00"), Step::SendReply("SN00", c.body),
            Step::ExpectClose(), // nothing more is read: the worker hangs up
        }});
        RouteTo(peer.Port());
        auto job = Start();
        // One owner serves every case and WaitEnded takes a running total, so each case waits for
        // one end more than it has already seen.
        const int before = owner.ended;
        ASSERT_TRUE(owner.WaitEnded(before + 1)) << c.what;
        EXPECT_EQ(owner.messages[job->JobID], c.progress) << c.what;
        EXPECT_EQ(job->Results.Count(), 0u);
        ASSERT_TRUE(peer.Wait()) << c.what;
        EXPECT_PEER_OK(peer);
        // Drops the owner's hold on this case's job. Messages stay, each under its own job's id.
        owner.jobs.clear();
    }
}

TEST_F(SearchJobTest, RefusedConnectionEndsWithFailure) {
    RouteTo(pelorin::test::ClosedLoopbackPort());
    auto job = Start();
    ASSERT_TRUE(owner.WaitEnded(1));
    // 10061 is not a code of -98 or less: the run reports -2.
    EXPECT_EQ(owner.messages[job->JobID], (Progress{-2}));
}

TEST_F(SearchJobTest, ConnectTimeOutEndsWithItsCode) {
    // Nothing answers the connect, so the run ends with the raw timeout code as its only progress.
    // The last test shows that DescribeSearchEnd gives this code no texts.
    pelorin::test::BlackholeListener hole;
    RouteTo(hole.Port());
    auto job = Start();
    ASSERT_TRUE(owner.WaitEnded(1));
    EXPECT_EQ(owner.messages[job->JobID], (Progress{net::ERR_CONNECT_CONNECT_TIMEOUT}));
}

// The peer hangs up after one page. The run reports that page's total (1) and then -2, and the row
// it already stored stays in the table.
TEST_F(SearchJobTest, PeerClosingMidRunEndsTheRunAndKeepsItsRows) {
    ScriptedPeer peer({{
        Step::ExpectRequest("SN00"),
        Step::SendReply("SN00", Page({WireRow{}})),
        Step::Close(),
    }});
    RouteTo(peer.Port());
    auto job = Start();
    ASSERT_TRUE(owner.WaitEnded(1));
    EXPECT_EQ(owner.messages[job->JobID], (Progress{1, -2}));
    EXPECT_EQ(job->Results.Count(), 1u);
}

// The second row of the first page fails to decode, so that page keeps only its first row and
// drops the third. Totals are therefore 1 and then 2, one page is counted bad, and the error names
// row 2.
TEST_F(SearchJobTest, AMalformedPageKeepsItsGoodRowsAndTheRunGoesOn) {
    WireRow bad;
    bad.MarketRank = "top";
    ScriptedPeer peer({{
        Step::ExpectRequest("SN00"),
        Step::SendReply("SN00", Page({WireRow{}, bad, WireRow{}})),
        Step::SendReply("SN00", Page({WireRow{}})),
        Step::SendReply("SN00", "_PLEND_"),
    }});
    RouteTo(peer.Port());
    auto job = Start();
    ASSERT_TRUE(owner.WaitEnded(1));
    EXPECT_EQ(owner.messages[job->JobID], (Progress{1, 2, -1}));
    EXPECT_EQ(job->Results.Count(), 2u);
    EXPECT_EQ(job->BadPages, 1);
    EXPECT_NE(job->LastDecodeError.find("row 2"), std::string::npos) << job->LastDecodeError;
}

// The first progress erases the job from the owner's map. Once this block's pointer is gone, that
// map held the last reference, so the job is destroyed while the peer is still delaying. The run
// must then stop without reading the second page.
TEST_F(SearchJobTest, ClosingTheJobMidRunStopsTheWorkerWithoutTouchingIt) {
    ScriptedPeer peer({{
        Step::ExpectRequest("SN00"),
        Step::SendReply("SN00", Page({WireRow{}})),
        Step::Delay(std::chrono::milliseconds(100)),
        Step::SendReply("SN00", Page({WireRow{}})),
        Step::ExpectClose(),
    }});
    RouteTo(peer.Port());
    std::weak_ptr<TplNormalSearch> watched;
    owner.onProgress = [&](int jobId, int) { owner.jobs.erase(jobId); }; // close the tab
    int jobId = 0;
    {
        auto job = Start();
        watched = job;
        jobId = job->JobID;
    }
    // Progress reaches the owner only while events are pumped, so events are processed until the
    // peer has finished its script.
    ASSERT_TRUE(
        pelorin::testing::ProcessUntil([&] { return peer.Wait(std::chrono::milliseconds(0)); }));
    EXPECT_PEER_OK(peer); // the worker hung up instead of reading on
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(owner.messages[jobId], (Progress{1}));
}

// The owner is destroyed while its first page is still waiting to be handed over. The worker must
// still hang up, and the table never receives that page.
TEST_F(SearchJobTest, OwnerGoingAwayReleasesAWaitingWorker) {
    ScriptedPeer peer({{
        Step::ExpectRequest("SN00"),
        Step::SendReply("SN00", Page({WireRow{}})),
        Step::ExpectClose(),
    }});
    RouteTo(peer.Port());
    auto gone = std::make_unique<RecordingOwner>();
    auto job = gone->NewJob(Info());
    ASSERT_TRUE(StartSearchWorker(job, {"127.0.0.1", kVersion}));
    // The page's hand-over is queued but never processed before the owner goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gone.reset();
    ASSERT_TRUE(peer.Wait());
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(job->Results.Count(), 0u);
    // Pumps events for 100 ms with a condition that never holds, so anything queued for the
    // destroyed owner is processed before the test ends.
    pelorin::testing::ProcessUntil([] { return false; }, std::chrono::milliseconds(100));
}

// The second run's empty page is its page 1, so its two rows are tagged page 2, not a number
// carried on from the first run. Clear also restarts the row ids at 1.
TEST_F(SearchJobTest, ANewRunOfTheSameJobStartsItsPagesAtOne) {
    ScriptedPeer peer({
        {Step::ExpectRequest("SN00"), Step::SendReply("SN00", Page({WireRow{}})),
         Step::SendReply("SN00", "_PLEND_")},
        {Step::ExpectRequest("SN00"), Step::SendReply("SN00", "_PLNONE_"),
         Step::SendReply("SN00", Page({WireRow{}, WireRow{}})), Step::SendReply("SN00", "_PLEND_")},
    });
    RouteTo(peer.Port());
    auto job = Start();
    ASSERT_TRUE(owner.WaitEnded(1));
    job->Results.Clear(); // refreshing a tab empties its table
    ASSERT_TRUE(StartSearchWorker(job, {"127.0.0.1", kVersion}));
    ASSERT_TRUE(owner.WaitEnded(2));
    EXPECT_EQ(owner.messages[job->JobID], (Progress{1, -1, 0, 2, -1}));
    ASSERT_EQ(job->Results.Count(), 2u);
    EXPECT_EQ(job->Results.PageNo(0), 2);
    EXPECT_EQ(job->Results.ID(0), 1);
}

// The first progress starts a second run on the same job while the first run is still delaying.
// The old run's second page (link 2) must never appear: the messages are the old run's 1, the new
// run's 1 and the new run's end, and the old run's connection must close.
TEST_F(SearchJobTest, AnOlderRunStillGoingNeverWritesIntoTheNewRun) {
    WireRow old1, old2, fresh;
    old1.LinkID = "1";
    old2.LinkID = "2";
    fresh.LinkID = "3";
    ScriptedPeer peer({
        {Step::ExpectRequest("SN00"), Step::SendReply("SN00", Page({old1})),
         Step::Delay(std::chrono::milliseconds(200)), Step::SendReply("SN00", Page({old2})),
         Step::ExpectClose()},
        {Step::ExpectRequest("SN00"), Step::SendReply("SN00", Page({fresh})),
         Step::SendReply("SN00", "_PLEND_")},
    });
    RouteTo(peer.Port());
    auto job = Start();
    bool restarted = false;
    owner.onProgress = [&](int, int) {
        if (restarted)
            return;
        restarted = true; // the tab is refreshed while its first run goes on
        job->Results.Clear();
        EXPECT_TRUE(StartSearchWorker(job, {"127.0.0.1", kVersion}));
    };
    ASSERT_TRUE(owner.WaitEnded(1));
    ASSERT_TRUE(
        pelorin::testing::ProcessUntil([&] { return peer.Wait(std::chrono::milliseconds(0)); }));
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(owner.messages[job->JobID], (Progress{1, 1, -1}));
    ASSERT_EQ(job->Results.Count(), 1u);
    EXPECT_EQ(job->Results.Text(0, ResultField::LinkID), "3");
}

// The end text shows the count with thousands separators (12345 becomes 12,345). A connect timeout
// code produces neither a state text nor a message.
TEST(SearchEnd, TextsOfTheEndingValues) {
    EXPECT_EQ(Cp949ToUtf8(DescribeSearchEnd(PROGRESS_END, 12345).stateText),
              "12,345건이 검색되었습니다.");
    EXPECT_EQ(DescribeSearchEnd(PROGRESS_FAILED, 0).status, -2);
    EXPECT_EQ(Cp949ToUtf8(DescribeSearchEnd(PROGRESS_FAILED, 0).stateText),
              "검색중단 (재검색해 주세요.)");
    EXPECT_EQ(DescribeSearchEnd(PROGRESS_DAILY_MAINTENANCE, 0).status, -99);
    EXPECT_FALSE(DescribeSearchEnd(PROGRESS_MAINTENANCE, 0).message.empty());
    const SearchEnd silent = DescribeSearchEnd(net::ERR_CONNECT_CONNECT_TIMEOUT, 0);
    EXPECT_TRUE(silent.stateText.empty() && silent.message.empty());
}

} // namespace
} // namespace pelorin::search
