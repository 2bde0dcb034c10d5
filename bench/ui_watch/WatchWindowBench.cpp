// The market watch in the window, measured whole.
//
// Prints
//   watch_alarm_p50: ratio X (ours A ms, reference B ms)
//   watch_alarm_p99: ratio X (ours A ms, reference B ms)
//     A = time from a listing's arrival at pelorind (the feeder adds it) to
//         the popup naming it in the window, over at least 100 fed listings
//         that match the member's watches, market watch on at its ten-second
//         period; B = the goal: the scan period plus 1 s for p99, half the
//         period plus 1 s for p50 (arrivals fall anywhere in a period).
//   watch_select_node_p99: ratio X (ours A ms, reference B ms)
//     A = selecting a node of a tree of 50 entries in 10 groups with 5,000
//         collected rows, filling rlvAlarm and painting it; B = one 16 ms
//         frame.
//
// PELORIN_BENCH_FEED (default 150) sets the number of listings fed.

#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "core/watch/WatchRequests.h"
#include "platform/TempEnvironment.h"
#include "support/PelorindFixture.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/Session.h"
#include "ui/watch/WatchPart.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

using namespace pelorin;
using Clock = std::chrono::steady_clock;

namespace {

// One version string is given to every socket this benchmark opens and to the session, so all
// requests present the same client version.
constexpr const char* kVersion = "1.0.0.1506";

// Nearest-rank quantile of a copy, 0 when empty; for 150 values, p 0.99 gives index 0.99 × 149 +
// 0.5 = 148.01, truncated to 148, the second largest, and p 0.5 gives index 75.
double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

// Flushing writes each result line at once, before the next measurement starts.
void Print(const char* name, double ours, double reference) {
    std::printf("%s: ratio %.2f (ours %.1f ms, reference %.1f ms)\n", name, ours / reference, ours,
                reference);
    std::fflush(stdout);
}

// The main window with its search and watch parts, shown. Members are built in declaration order,
// so Env and Socket exist before Chrome is given a pointer to Socket, and Chrome is destroyed
// before Socket.
struct Window {
    Window() {
        // Set before the chrome and its parts are constructed.
        ui::Startup().OsVersionText = QStringLiteral("6.1");
        Chrome = std::make_unique<ui::TplMainChrome>();
        Chrome->Socket = &Socket;
        auto* search = new ui::TplSearchPart(*Chrome);
        Watch = new ui::TplWatchPart(*Chrome, *search);
        Chrome->resize(1000, 700);
        Chrome->show();
    }
    test::TempEnvironment Env;
    net::TplSocket Socket{kVersion};
    std::unique_ptr<ui::TplMainChrome> Chrome;
    ui::TplWatchPart* Watch = nullptr;
};

// Sends one request on a fresh connection and reads its reply body; false if connecting, sending
// or receiving fails.
bool Ask(const std::string& request, std::string& body) {
    net::TplSocket socket(kVersion);
    std::string code;
    return socket.Connect("127.0.0.1", 3000, 10000) && socket.SendRequest(request) &&
           socket.ReceiveReply(body, code);
}

int AlarmLatency() {
    test::PelorindProcess::Options options;
    options.listings = 2000;
    test::PelorindProcess server(options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "pelorind did not start: %s\n", error.c_str());
        return 1;
    }
    // While this map is installed, every port lookup returns the fixture's TCP port whatever port
    // is asked for; it is removed again after the run.
    net::SetServerPortMapForTesting([port = server.tcpPort](int) { return port; });
    Window w;
    ui::TplSession& session = ui::Session();
    session.ServerAddress = "127.0.0.1";
    session.ClientVersion = kVersion;
    const std::string email = "bench-watch@pelorin.test";
    std::string id;
    // A join must answer with a 32-character body, which becomes the member ID of the session.
    if (!Ask(net::BuildRequest("", "LG02", {email, "pw1234", "bench", "ANY"}), id) ||
        id.size() != 32) {
        std::fprintf(stderr, "join failed\n");
        return 1;
    }
    session.LoggedIn = true;
    session.MemberID = id;
    session.MemberEmail = email;
    // Watches on the words most listings end with.
    ui::TplSearchPart* search = ui::TplSearchPart::Of(*w.Chrome);
    // Each word is put in the keyword box and CollectSearchInfo reads the whole form, so the seven
    // watches differ only in their keyword; each registration uses its own connection.
    for (const char* word :
         {"팝니다", "판매", "판매합니다", "급처합니다", "팔아요", "내놓습니다", "정리합니다"}) {
        search->rcbKeyword->setEditText(QString::fromUtf8(word));
        net::TplSocket socket(kVersion);
        if (!socket.Connect("127.0.0.1", 3000, 10000) ||
            !watch::RegisterWatch(
                socket, watch::WatchRegistrationInfo(search->CollectSearchInfo(0), email))) {
            std::fprintf(stderr, "watch registration failed\n");
            return 1;
        }
    }
    // The member data is cleared and loaded again over the window's socket so that the watch part
    // holds the watches just registered before it is switched on.
    w.Watch->ClearMemberData();
    if (!w.Socket.Connect("127.0.0.1", 3000, 10000))
        return 1;
    w.Watch->LoadMemberData(w.Socket);
    if (!w.Watch->SetWatchState(true)) {
        std::fprintf(stderr, "market watch did not switch on\n");
        return 1;
    }

    const char* feedEnv = std::getenv("PELORIN_BENCH_FEED");
    // Values below 20, and text that is not a number (atoi gives 0), become 20.
    const int feed = feedEnv ? std::max(20, std::atoi(feedEnv)) : 150;
    std::mutex m;
    std::map<std::string, Clock::time_point> arrived;
    bool feeding = true;
    // Feeds one listing about every 150 ms, so 150 listings take over 22 s. The arrival time is
    // taken before the feed call and stored by listing ID under the mutex, because the poll reads
    // the map on the main thread.
    std::thread feeder([&] {
        for (int i = 0; i < feed; ++i) {
            const auto at = Clock::now();
            for (const auto& listing : server.FeedListingsNow(1)) {
                std::lock_guard lock(m);
                arrived[std::to_string(listing.id)] = at;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        std::lock_guard lock(m);
        feeding = false;
    });

    std::vector<double> latencies;
    std::size_t seenRows = 0;
    int seenPopups = 0;
    Clock::time_point quietSince = Clock::now();
    QTimer poll;
    // Runs every 2 ms. When the popup count changes, the rows added since the last visit are
    // matched by LinkID against the fed listings. Rows that were not fed are skipped, and for each
    // match the latency runs from arrival to this poll.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (w.Watch->PopupsRaised != seenPopups) {
            seenPopups = w.Watch->PopupsRaised;
            const ResultTable& rows = *w.Watch->List->Results;
            std::lock_guard lock(m);
            for (; seenRows < rows.Count(); ++seenRows) {
                const auto it = arrived.find(std::string(
                    rows.Text(static_cast<ResultTable::Row>(seenRows), ResultField::LinkID)));
                if (it != arrived.end())
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(now - it->second).count());
            }
            // Each new popup restarts the quiet interval that decides the end.
            quietSince = now;
        }
        std::lock_guard lock(m);
        // Done once the feed ended and two scan periods brought nothing new.
        if (!feeding && now - quietSince >
                            std::chrono::milliseconds(2 * ui::TplWatchPart::SCAN_PERIOD_MS + 2000))
            QApplication::quit();
    });
    poll.start(2);
    QApplication::exec();
    // The loop quits only after feeding turned false, so the feeder has finished its last feed by
    // now.
    feeder.join();
    w.Watch->SetWatchState(false);
    net::SetServerPortMapForTesting(nullptr);
    if (latencies.size() < 100)
        std::fprintf(stderr, "only %zu matching listings reached a popup\n", latencies.size());
    const double period = ui::TplWatchPart::SCAN_PERIOD_MS;
    std::printf("watch_alarm: %zu matching listings of %d fed\n", latencies.size(), feed);
    // Goals at a ten-second period: 6,000 ms for p50 and 11,000 ms for p99.
    Print("watch_alarm_p50", Percentile(latencies, 0.5), period / 2 + 1000);
    Print("watch_alarm_p99", Percentile(latencies, 0.99), period + 1000);
    // Fewer than 100 matched listings fail the run even though both lines are printed.
    return latencies.size() >= 100 ? 0 : 1;
}

int SelectNode() {
    Window w;
    ui::TplWatchPart& watch = *w.Watch;
    watch::WatchGroupsReply groups;
    // Groups g1 to g10. Entry e goes to group g(1 + e % 10), so each group holds five of the 50
    // entries, whose IDs are 1001 to 1050.
    for (int g = 1; g <= 10; ++g)
        groups.groups.push_back({"g" + std::to_string(g), g, K("그룹 ") + std::to_string(g)});
    watch::WatchEntriesReply entries;
    for (int e = 1; e <= 50; ++e) {
        watch::WatchEntryRecord r;
        r.WatchID = 1000 + e;
        r.Info.Keyword = K("키워드") + std::to_string(e);
        r.Info.WatchGroupID = "g" + std::to_string(1 + e % 10);
        entries.entries.push_back(r);
    }
    watch.ApplyWatchGroups(groups, true);
    watch.ApplyWatchEntries(entries);
    std::string body;
    // Each of the 5,000 rows is a run of fields separated by \x01 and closed by \x02. Its first
    // field, 1001 + i % 50, ties it to one entry, giving each entry 100 rows; the date cycles
    // through days 1 to 28 with a leading zero below 10.
    for (int i = 0; i < 5000; ++i) {
        const int day = 1 + i % 28;
        body += std::to_string(1001 + i % 50) + "\x01" + std::to_string(500000 + i) + "\x01" +
                std::to_string(1 + i % 12) + "\x01" + K("알뜰장터") + "\x01" + K("중고 물건 ") +
                std::to_string(i) +
                "\x01"
                "http://market.test/" +
                std::to_string(i) + "\x01" + std::to_string(1000 * (1 + i % 97)) + K("원") +
                "\x01"
                "3\x01"
                "0\x01"
                "1\x01"
                "1\x01"
                "0\x01\x01"
                "0\x01" +
                "2026-11-" + (day < 10 ? "0" : "") + std::to_string(day) + " 10:00:00\x02";
    }
    watch::DecodeWatchResults(*watch.List, body);
    // Showing the alarm page and processing events before timing keeps its first layout and paint
    // out of the measurement.
    w.Chrome->SwitchPage(ui::PageAlarm);
    QApplication::processEvents();

    // Collects every item of the tree, groups and entries alike, as they are iterated.
    std::vector<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(watch.rtvAlarm); *it; ++it)
        nodes.push_back(*it);
    std::vector<double> times;
    // Five rounds over all nodes. Each timing covers the selection, which refills rlvAlarm, and
    // the synchronous repaint of both views.
    for (int round = 0; round < 5; ++round)
        for (QTreeWidgetItem* node : nodes) {
            QElapsedTimer t;
            t.start();
            watch.rtvAlarm->setCurrentItem(node);
            watch.rlvAlarm->viewport()->repaint();
            watch.rtvAlarm->viewport()->repaint();
            times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
    std::printf("watch_select_node: %zu selections, %zu rows, median %.2f ms\n", times.size(),
                watch.List->Results->Count(), Percentile(times, 0.5));
    Print("watch_select_node_p99", Percentile(times, 0.99), 16.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen only when the caller has not chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Each part returns 0 or 1, so OR-ing makes the exit status 1 if either failed.
    int status = SelectNode();
    status |= AlarmLatency();
    return status;
}
