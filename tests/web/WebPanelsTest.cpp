#include "WebPanelsTest.h"

#include "WebHarness.h"
#include "core/common/Cp949.h"
#include "core/search/Keyword.h"
#include "core/web/WebPanelRules.h"
#include "support/TestWebHost.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/QtText.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>

using namespace pelorin;
using namespace pelorin::ui;
using pelorin::test::PelorindProcess;
using pelorin::test::SharedServer;
using pelorin::test::WebHarness;

namespace {

// One pelorind for the tests that do not stop it.
// The load time-out for the host that never answers (the engine is warm by
// then).
constexpr int kSilentHostTimeoutMs = 2000;

QString PageUrl(const char* path) {
    return WebHostUrl(QString::fromLatin1(path));
}

bool WaitForSearchEnd(WebHarness& h) {
    return QTest::qWaitFor(
        [&] { return !h.Part->rtcNormal->IsRunningCaption(h.Part->rtcNormal->currentIndex()); },
        pelorin::test::kWaitMs);
}

void Search(WebHarness& h, const QString& keyword) {
    h.Part->tmrSearchTimer(); // no pause between searches
    h.Part->rcbKeyword->setEditText(keyword);
    h.Part->rbbSearchClick();
}

// Runs one statement on pelorind's database while it serves.
void ExecOnServer(const PelorindProcess& server, const std::string& statement) {
    sqlite3* db = nullptr;
    const std::string path = (server.dataDir / "pelorind.db").string();
    QVERIFY(sqlite3_open(path.c_str(), &db) == SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error);
    const QString message = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

void WebPanelsTest::keywordLinkStartsASearchInANewTab() {
    WebHarness h(SharedServer());
    QVERIFY(h.StartPanels());
    // Searches made here are what the bar offers, newest first.
    Search(h, QStringLiteral("아이폰 13"));
    QVERIFY(WaitForSearchEnd(h));
    Search(h, QStringLiteral("자전거"));
    QVERIFY(WaitForSearchEnd(h));
    const QString link = QStringLiteral("LINK://아이폰%2013/");
    QVERIFY(h.WaitForKeywordBarWith(link));
    const QString html = WebHarness::Html(h.Panels->ebdRecentKeyword);
    QVERIFY(html.indexOf(QStringLiteral("LINK://자전거/")) < html.indexOf(link));

    h.Part->CloseAllTabs(false);
    h.Window->SwitchPage(PageInterest);
    h.Part->rcbSearch->setCurrentIndex(1);
    h.Part->rcbKeyword->setEditText(QStringLiteral("something else"));
    h.ClickKeywordLink(link);
    QVERIFY(QTest::qWaitFor(
        [&] { return h.Part->rtcNormal->Caption(0).startsWith(QStringLiteral("아이폰 13")); },
        pelorin::test::kWaitMs));
    QCOMPARE(h.Part->rtcNormal->count(), 1); // the placeholder gave way to the new tab
    QCOMPARE(h.Window->CurrentPage(), int(PageNormal));
    QCOMPARE(h.Part->rcbSearch->currentIndex(), 0);
    QCOMPARE(h.Part->rcbKeyword->currentText(), QStringLiteral("아이폰 13"));
    QVERIFY(WaitForSearchEnd(h));
    // The bar itself stayed where it was.
    QCOMPARE(h.Panels->ebdRecentKeyword->ShownUrl().toString(), PageUrl(web::kRecentKeywordPath));
    QVERIFY(h.Launcher->Opened.isEmpty());
}

void WebPanelsTest::refusedLinkKeywordGivesTheSearchMessage() {
    WebHarness h(SharedServer());
    // The window comes up without the engine; the end of its first tick
    // starts it, after whatever that tick queued.
    QVERIFY(!h.Panels->EngineStarted());
    h.Web->WindowReady();
    QVERIFY(!h.Panels->EngineStarted());
    QTRY_VERIFY(h.Panels->EngineStarted());
    QVERIFY(h.StartPanels());
    TplMessageBoxScript answers;
    const int tabs = h.Part->rtcNormal->count();
    h.ShowKeywordBarHtml(QStringLiteral("<a href=\"link://a/\">a</a>"));
    QVERIFY(QTest::qWaitFor(
        [&] { return WebHarness::Html(h.Panels->ebdRecentKeyword).contains("link://a/"); },
        pelorin::test::kWaitMs));
    h.ClickKeywordLink(QStringLiteral("link://"));
    QVERIFY(QTest::qWaitFor([&] { return !answers.Calls.empty(); }, pelorin::test::kWaitMs));
    QCOMPARE(answers.Calls.size(), std::size_t{1});
    const search::KeywordCheck check = search::CheckKeyword("a", false);
    QCOMPARE(answers.Calls[0].Text, FromCp949(check.message));
    QCOMPARE(h.Part->rtcNormal->count(), tabs);
}

void WebPanelsTest::stoppedWebHostShowsTheOfflineBannerAndRecovers() {
    PelorindProcess::Options options;
    options.listings = 300;
    PelorindProcess first(options);
    std::string error;
    QVERIFY2(first.Start(error), error.c_str());
    WebHarness h(first);
    QVERIFY(h.StartPanels());
    QCOMPARE(h.Panels->ebdWB->ShownUrl().toString(), PageUrl(web::kBannerPath));

    QVERIFY(first.Stop());
    QSignalSpy failed(h.Panels, &TplWebPanels::bannerFailed);
    h.Panels->tmrBannerTimer(); // the hourly reload, now
    h.Panels->tmrRecentKeywordTimer();
    QVERIFY(failed.wait(pelorin::test::kWaitMs));
    const QString offline = h.Panels->OfflineBannerPath();
    QVERIFY(
        QTest::qWaitFor([&] { return h.Panels->ebdWB->ShownUrl() == QUrl::fromLocalFile(offline); },
                        pelorin::test::kWaitMs));
    QFile file(offline);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toStdString(), web::OfflineBannerPage());
    QVERIFY(QTest::qWaitFor(
        [&] { return h.Panels->ebdRecentKeyword->ShownUrl().toString() == "about:blank"; },
        pelorin::test::kWaitMs));
    // While the host is down, the retries keep failing and keep the notice.
    QVERIFY(failed.wait(pelorin::test::kWaitMs));

    // The host comes back on the same address: both panels return by
    // themselves within the retry period.
    PelorindProcess::Options again = options;
    again.extraArgs = {"--http-port", std::to_string(first.httpPort)};
    PelorindProcess second(again);
    QVERIFY2(second.Start(error), error.c_str());
    QVERIFY(h.WaitForPage(h.Panels->ebdWB, PageUrl(web::kBannerPath)));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return h.Panels->ebdRecentKeyword->ShownUrl().toString() ==
                   PageUrl(web::kRecentKeywordPath);
        },
        pelorin::test::kWaitMs));
    // Loaded again, the banner waits an hour, not the retry.
    QVERIFY(h.Panels->tmrBanner->interval() == web::kBannerReloadMs);
}

void WebPanelsTest::badAnswersShowTheOfflineBanner_data() {
    using Answer = pelorin::test::TestWebHost::Misbehaviour;
    QTest::addColumn<int>("answer");
    QTest::newRow("404") << int(Answer::Status404);
    QTest::newRow("500") << int(Answer::Status500);
    QTest::newRow("garbage") << int(Answer::Garbage);
    QTest::newRow("no answer within the time-out") << int(Answer::Silent);
}

void WebPanelsTest::badAnswersShowTheOfflineBanner() {
    QFETCH(int, answer);
    WebHarness h(SharedServer());
    QVERIFY(h.StartPanels());
    pelorin::test::TestWebHost bad(static_cast<pelorin::test::TestWebHost::Misbehaviour>(answer));
    SetWebHostAddress(QString::fromStdString(bad.Url()));
    h.Panels->ebdWB->LoadTimeoutMs = kSilentHostTimeoutMs;
    QSignalSpy failed(h.Panels, &TplWebPanels::bannerFailed);
    h.Panels->tmrBannerTimer();
    QVERIFY(failed.wait(pelorin::test::kWaitMs));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return h.Panels->ebdWB->ShownUrl() ==
                   QUrl::fromLocalFile(h.Panels->OfflineBannerPath());
        },
        pelorin::test::kWaitMs));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return WebHarness::Html(h.Panels->ebdWB)
                .contains(QStringLiteral("인터넷 연결이 원활하지 않습니다."));
        },
        pelorin::test::kWaitMs));
    // Back to the good host: the retry brings the banner back.
    SetWebHostAddress(QString::fromStdString(SharedServer().webHostUrl));
    QVERIFY(QTest::qWaitFor(
        [&] { return h.Panels->ebdWB->ShownUrl().toString() == PageUrl(web::kBannerPath); },
        pelorin::test::kWaitMs));
}

void WebPanelsTest::clientPageOnAVersionMismatch() {
    WebHarness h(SharedServer());
    // The check of the update side: the marker's version against ours.
    h.Panels->IsPublishedVersionCurrent = [](const std::string& page) {
        const std::size_t marker = page.find("Pelorin.exe_");
        return marker == std::string::npos ||
               page.find("Pelorin.exe_" + Session().ClientVersion + ".icf") != std::string::npos;
    };
    QVERIFY(h.StartPanels());
    // No main program published: the banner stays.
    QVERIFY(!WebHarness::Html(h.Panels->ebdRecentKeyword).contains("Pelorin.exe_"));
    QCOMPARE(h.Panels->ebdWB->ShownUrl().toString(), PageUrl(web::kBannerPath));

    // A newer main program is published.
    const auto release = SharedServer().dataDir / "release";
    std::filesystem::create_directories(release);
    std::ofstream(release / "Pelorin.exe") << "program";
    std::ofstream(release / "versions.txt") << "Pelorin.exe 9.9.9.9\n";
    h.Panels->tmrRecentKeywordTimer();
    QVERIFY(h.WaitForPage(h.Panels->ebdWB, PageUrl(web::kClientPagePath)));
    QVERIFY(WebHarness::Html(h.Panels->ebdWB).contains(QStringLiteral("새 버전")));

    // The running version published: the next banner reload shows the banner.
    std::ofstream(release / "versions.txt") << "Pelorin.exe " << Session().ClientVersion << "\n";
    h.Panels->tmrRecentKeywordTimer();
    QVERIFY(QTest::qWaitFor([&] { return WebHarness::Settled(h.Panels->ebdRecentKeyword); },
                            pelorin::test::kWaitMs));
    h.Panels->tmrBannerTimer();
    QVERIFY(h.WaitForPage(h.Panels->ebdWB, PageUrl(web::kBannerPath)));
    std::filesystem::remove_all(release);
}

void WebPanelsTest::changedNoticeIndexRefetchesTheNotices() {
    WebHarness h(SharedServer());
    QSignalSpy fetched(h.Ticker, &TplNoticeTicker::noticesFetched);
    QSignalSpy shown(h.Ticker, &TplNoticeTicker::noticeShown);
    h.Ticker->tmrNoticeTimer();
    QVERIFY(fetched.wait(pelorin::test::kWaitMs));
    QCOMPARE(fetched.takeFirst().at(0).toBool(), true); // the first fetch always loads
    const auto index = SharedServer().HttpGet("/plupdate/noticeindex.txt");
    QVERIFY(index);
    QCOMPARE(h.Ticker->Fetcher().LastNoticeIndex, *index);
    QVERIFY(h.Ticker->TickerRunning());
    QVERIFY(shown.wait(pelorin::test::kWaitMs));
    QVERIFY(!shown.first().at(0).toString().isEmpty());

    // The index unchanged: nothing new, the next fetch in ten minutes.
    h.Ticker->tmrNoticeTimer();
    QVERIFY(fetched.wait(pelorin::test::kWaitMs));
    QCOMPARE(fetched.takeFirst().at(0).toBool(), false);
    QCOMPARE(h.Ticker->tmrNotice->interval(), web::kNoticeIntervalMs);

    // The notices change, the new text stored in UTF-8 (the wrong encoding
    // for this file): the ticker takes the new list and shows it readable.
    ExecOnServer(SharedServer(), "DELETE FROM notices; INSERT INTO notices(position, link, text) "
                                 "VALUES(1, '/notice/77', X'" +
                                     Hex("새 공지 & 안내") + "')");
    h.Ticker->tmrNoticeTimer();
    QVERIFY(fetched.wait(pelorin::test::kWaitMs));
    QCOMPARE(fetched.takeFirst().at(0).toBool(), true);
    QVERIFY(QTest::qWaitFor(
        [&] { return h.Ticker->lblNotice->text() == QStringLiteral("새 공지 & 안내"); },
        pelorin::test::kWaitMs));

    // A click on the notice opens its page, once.
    h.Launcher->Opened.clear();
    QTest::mouseClick(h.Ticker->lblNotice, Qt::LeftButton);
    QCOMPARE(h.Launcher->Opened,
             QStringList{QString::fromStdString(SharedServer().webHostUrl) + "/notice/77"});
    // A line without a link (and so without a blank) is an empty pass that
    // opens nothing.
    ExecOnServer(SharedServer(), "UPDATE notices SET link = '', text = 'oneword'");
    h.Ticker->tmrNoticeTimer();
    QVERIFY(fetched.wait(pelorin::test::kWaitMs));
    QCOMPARE(fetched.takeFirst().at(0).toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(h.Ticker->lblNotice->text().isEmpty(), pelorin::test::kWaitMs);
    h.Launcher->Opened.clear();
    QTest::mouseClick(h.Ticker->lblNotice, Qt::LeftButton);
    QTest::mouseClick(h.Window->rfsNotice, Qt::LeftButton);
    QVERIFY(h.Launcher->Opened.isEmpty());
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

} // namespace

void WebPanelsTest::restingNoticeIsNotRedrawn() {
    WebHarness h(SharedServer());
    ui::TplNoticeLabel* label = h.Ticker->lblNotice;
    label->setText(QStringLiteral("공지"));
    label->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.Window.get()));
    QVERIFY(label->isVisible());
    h.Ticker->StepNoticeLabel(10);
    QTest::qWait(50); // what the showing left to paint
    PaintCounter counter, pane;
    label->installEventFilter(&counter);
    h.Window->rfsNotice->installEventFilter(&pane);
    // The steps of a resting notice name the same top again and again; a
    // moving step paints once, at once, and leaves nothing to paint later
    // (a second composition of the window).
    const struct {
        int top;
        int paints; // in all, after the step
    } steps[] = {{10, 0}, {10, 0}, {9, 1}, {9, 1}, {8, 2}};
    for (const auto& s : steps) {
        h.Ticker->StepNoticeLabel(s.top);
        QCOMPARE(label->TextTop(), s.top);
        QCOMPARE(counter.Paints, s.paints);
        const int paneNow = pane.Paints;
        QTest::qWait(30);
        QCOMPARE(counter.Paints, s.paints);
        QCOMPARE(pane.Paints, paneNow);
    }
    // An empty notice shows nothing, moving or not.
    label->setText(QString());
    QTest::qWait(50);
    const int before = counter.Paints;
    h.Ticker->StepNoticeLabel(7);
    QCOMPARE(counter.Paints, before);
}
