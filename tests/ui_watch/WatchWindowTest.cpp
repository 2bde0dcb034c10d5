#include "WatchWindowTest.h"

#include "core/common/Cp949.h"
#include "core/common/SettingsTable.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "core/watch/WatchRequests.h"
#include "platform/TempEnvironment.h"
#include "support/PelorindFixture.h"
#include "support/ScriptedPeer.h"
#include "ui/member/MemberPart.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/ResultTabs.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"
#include "ui/watch/AlarmMsg.h"
#include "ui/watch/Popup.h"
#include "ui/watch/WatchPart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace pelorin;
using pelorin::test::PelorindProcess;

namespace {

constexpr const char* kVersion = "1.0.0.1506";

PelorindProcess& SharedServer() {
    static std::unique_ptr<PelorindProcess> server = [] {
        PelorindProcess::Options options;
        options.listings = 1500;
        auto p = std::make_unique<PelorindProcess>(options);
        std::string error;
        if (!p->Start(error))
            qFatal("pelorind did not start: %s", error.c_str());
        return p;
    }();
    return *server;
}

std::string NextEmail() {
    static int n = 0;
    return "watcher" + std::to_string(++n) + "-" +
           std::to_string(QDateTime::currentMSecsSinceEpoch()) + "@pelorin.test";
}

// One request on a fresh connection to the shared server.
bool Ask(const std::string& request, std::string& body) {
    net::TplSocket socket(kVersion);
    std::string code;
    return socket.Connect(SharedServer().host, 3000, 10000) && socket.SendRequest(request) &&
           socket.ReceiveReply(body, code);
}

std::vector<std::vector<std::string>> Records(const std::string& body) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : net::SplitFields(body, net::RECORD_SEP))
        out.push_back(net::SplitFields(r, net::FIELD_SEP));
    return out;
}

// One FD00 record: the watch, then a search row's first 14 fields.
std::string ScanRecord(int watchId, const std::string& linkId, const std::string& regDate) {
    std::string record = std::to_string(watchId);
    for (const std::string& f :
         {linkId, std::string("5"), std::string("m"), std::string("s"), std::string("http://x/"),
          std::string("1000"), std::string("3"), std::string("0"), std::string("1"),
          std::string("1"), std::string("0"), std::string(), std::string("0"), regDate})
        record += '\x01' + f;
    return record;
}

struct WatchHarness {
    explicit WatchHarness(int port = SharedServer().tcpPort) {
        net::SetServerPortMapForTesting([port](int) { return port; });
        ui::TplSession& session = ui::Session();
        session.ServerAddress = "127.0.0.1";
        session.ClientVersion = kVersion;
        session.LoggedIn = false;
        session.MemberID = "0";
        session.MemberEmail.clear();
        ui::Startup().ExeFolder = Env.Path() + '/';
        ui::Startup().OsVersionText = QStringLiteral("6.1");
        settings::PopupDelay.Write(0);
        settings::UseAlarmSound.Write(0);
        settings::AlarmTip.Write(0);
        Window = std::make_unique<ui::TplMainChrome>();
        Window->Socket = &Socket;
        ui::InstallSearchPart(*Window);
        ui::InstallWatchPart(*Window);
        Search = ui::TplSearchPart::Of(*Window);
        Search->tmrState->stop();
        Watch = ui::TplWatchPart::Of(*Window);
        Watch->ScanPeriodMs = 100;
        Window->resize(900, 700);
        Window->show();
    }
    ~WatchHarness() {
        Watch->SetWatchState(false);
        (void)QTest::qWaitFor([&] { return Watch->ScansRunning == 0; }, 20000);
        Window.reset();
        net::SetServerPortMapForTesting(nullptr);
        ui::Session().LoggedIn = false;
    }

    // Joins a new member and fills the session as a login does.
    void Login() {
        Email = NextEmail();
        std::string id;
        QVERIFY(Ask(net::BuildRequest("", "LG02", {Email, "pw1234", "watcher", "ANY"}), id));
        QCOMPARE(id.size(), std::size_t{32});
        ui::TplSession& session = ui::Session();
        session.LoggedIn = true;
        session.MemberID = id;
        session.MemberEmail = Email;
    }

    // What the session start runs on its one connection.
    void StartMemberSession(bool after = false) {
        ui::TplWindowHooks& hooks = Window->Hooks;
        hooks.ClearWatchList();
        QVERIFY(Socket.Connect(ui::Session().ServerAddress, 3000, 10000));
        for (const auto& step : hooks.LoadMemberData)
            QVERIFY(step(Socket));
        ui::SendCL06(Socket);
        if (after)
            hooks.AfterMemberSession();
    }

    // The conditions the search bar gives for a keyword.
    TplSearchInfo Conditions(const QString& keyword) {
        Search->rcbKeyword->setEditText(keyword);
        return Search->CollectSearchInfo(0);
    }
    int RegisterOnServer(const QString& keyword) {
        net::TplSocket socket(kVersion);
        if (!socket.Connect("127.0.0.1", 3000, 10000))
            return -1;
        return watch::RegisterWatch(socket,
                                    watch::WatchRegistrationInfo(Conditions(keyword), Email))
            .value_or(-1);
    }
    std::string GroupChange(int op, const std::string& key, const std::string& group,
                            const std::string& name, const std::string& order) {
        std::string reply;
        Ask(watch::GroupChangeRequest(op, key, group, name, order), reply);
        return reply;
    }
    std::vector<std::vector<std::string>> ServerGroups() {
        std::string body;
        Ask(watch::WatchGroupsRequest(ui::Session().MemberID), body);
        return Records(body);
    }
    std::vector<std::vector<std::string>> ServerEntries() {
        std::string body;
        Ask(watch::WatchEntriesRequest(Email), body);
        return Records(body);
    }

    ui::TplAlarmNode* Node(const QString& captionStart) const {
        for (QTreeWidgetItemIterator it(Watch->rtvAlarm); *it; ++it)
            if ((*it)->text(0).startsWith(captionStart))
                return Watch->rtvAlarm->Node(*it);
        return nullptr;
    }
    QStringList Captions() const {
        QStringList out;
        for (QTreeWidgetItemIterator it(Watch->rtvAlarm); *it; ++it)
            out << QString((*it)->parent() && (*it)->parent()->parent() ? "    " : "") +
                       (*it)->text(0);
        return out;
    }

    // Feeds listings until at least `want` of them carry the keyword;
    // returns how many do.
    int FeedMatching(const std::string& keyword, int want) {
        int matches = 0;
        for (int round = 0; round < 20 && matches < want; ++round)
            for (const auto& listing : SharedServer().FeedListingsNow(40))
                if (listing.subject.find(keyword) != std::string::npos)
                    ++matches;
        return matches;
    }

    pelorin::test::TempEnvironment Env;
    net::TplSocket Socket{kVersion};
    std::unique_ptr<ui::TplMainChrome> Window;
    ui::TplSearchPart* Search = nullptr;
    ui::TplWatchPart* Watch = nullptr;
    std::string Email;
};

} // namespace

void WatchWindowTest::loginWithoutWatchesGivesTwoNodesAndCannotSwitchOn() {
    WatchHarness h;
    h.Login();
    h.StartMemberSession(true); // AutoStart 1 tries to switch on
    QCOMPARE(h.Captions(), (QStringList{"전체 보기(0)", "기타"}));
    QVERIFY(!h.Watch->IsWatchOn);
    QVERIFY(!h.Watch->SetWatchState(true));
    QCOMPARE(h.Window->rmbAlarmState->text(), QStringLiteral("장터감시 Off"));
    QCOMPARE(h.Watch->mnuAlarmState->text(), QStringLiteral("장터감시 켜기"));
    QCOMPARE(h.Watch->ScansRunning, 0);
}

void WatchWindowTest::memberSessionLoadsTheTreeAndSwitchesWatchOn() {
    WatchHarness h;
    ui::InstallMemberPart(*h.Window); // the member part joins last, as in the program
    h.Login();
    QVERIFY(h.RegisterOnServer(QStringLiteral("자전거")) > 0);
    settings::AutoStart.Write(1);
    {
        ui::TplMessageBoxScript script;
        h.Window->Hooks.StartMemberSession();
        QVERIFY2(script.Calls.empty(),
                 script.Calls.empty() ? "" : qPrintable(script.Calls[0].Text));
    }
    QCOMPARE(h.Captions(), (QStringList{"전체 보기(0)", "기타", "    자전거(0)"}));
    QVERIFY(h.Watch->IsWatchOn);
    QCOMPARE(h.Window->rmbAlarmState->text(), QStringLiteral("장터감시 On"));
    // Logout switches it off and drops the tree.
    const std::string memberId = ui::Session().MemberID;
    h.Window->Logout();
    QVERIFY(!h.Watch->IsWatchOn);
    QCOMPARE(h.Window->rmbAlarmState->text(), QStringLiteral("장터감시 Off"));
    QCOMPARE(h.Watch->rtvAlarm->topLevelItemCount(), 0);
    QVERIFY(h.Window->rfsAlarmCount->text().isEmpty());
    // With AutoStart 0 a login makes one scan and leaves the switch off.
    settings::AutoStart.Write(0);
    ui::Session().LoggedIn = true;
    ui::Session().MemberEmail = h.Email;
    ui::Session().MemberID = memberId;
    ui::TplMessageBoxScript script;
    h.Window->Hooks.StartMemberSession();
    QVERIFY2(script.Calls.empty(), script.Calls.empty() ? "" : qPrintable(script.Calls[0].Text));
    QVERIFY(!h.Watch->IsWatchOn);
    QCOMPARE(h.Watch->ScansRunning, 1);
}

void WatchWindowTest::registeredWatchRaisesCountsAndAPopupForFedListings() {
    WatchHarness h;
    settings::PopupDelay.Write(10); // the popups stay while the test looks at them
    h.Login();
    h.StartMemberSession();
    // A search for the keyword; its tip dialog answered with OK registers
    // the search through the add-watch command.
    settings::AlarmTip.Write(1);
    bool tipShown = false;
    QTimer::singleShot(100, [&] {
        if (auto* tip = qobject_cast<ui::TfrmAlarmMsg*>(QApplication::activeModalWidget())) {
            tipShown = true;
            tip->rbbOk->click();
        }
    });
    {
        ui::TplMessageBoxScript script({1});
        h.Search->rcbKeyword->setEditText(QStringLiteral("팝니다"));
        h.Search->rbbSearchClick();
        QVERIFY(tipShown);
        QCOMPARE(script.Calls.size(), std::size_t{1});
        QCOMPARE(script.Calls[0].Text,
                 QStringLiteral("팝니다 물품을 장터감시에 등록하시겠습니까?"));
    }
    QCOMPARE(settings::AlarmTip.Read(), 1);
    h.Search->tmrSearchTimer();
    QVERIFY(QTest::qWaitFor([&] { return !h.Search->rtcNormal->IsRunningCaption(0); }, 30000));
    QVERIFY(h.Watch->IsWatchOn);
    QCOMPARE(h.Window->rmbAlarmState->text(), QStringLiteral("장터감시 On"));
    QCOMPARE(h.Window->CurrentPage(), int(ui::PageAlarm));
    ui::TplAlarmNode* entry = h.Node(QStringLiteral("팝니다("));
    QVERIFY(entry && entry->Entry);
    QCOMPARE(entry->parent()->text(0), QStringLiteral("기타"));
    QVERIFY(QTest::qWaitFor([&] { return entry->Entry->WatchID > 0; }, 10000));
    QCOMPARE(h.ServerEntries().size(), std::size_t{1});
    // The same conditions again are refused.
    {
        ui::TplMessageBoxScript script;
        h.Watch->rbbAddAlarmClick();
        QCOMPARE(script.Calls.size(), std::size_t{1});
        QCOMPARE(script.Calls[0].Text, QStringLiteral("이미 등록되어 있는 물품입니다."));
    }

    const int matches = h.FeedMatching(K("팝니다"), 2);
    QVERIFY(matches >= 2);
    QVERIFY(QTest::qWaitFor(
        [&] { return static_cast<int>(h.Watch->List->Results->Count()) >= matches; }, 20000));
    QVERIFY(QTest::qWaitFor([&] { return h.Watch->PopupsRaised >= 1; }, 5000));
    QTest::qWait(500); // a late duplicate would show here
    QCOMPARE(static_cast<int>(h.Watch->List->Results->Count()), matches);
    QCOMPARE(entry->Entry->ResultCount, matches);
    QCOMPARE(entry->text(0), QStringLiteral("팝니다(%1)").arg(matches));
    QCOMPARE(h.Node(QStringLiteral("전체 보기"))->text(0),
             QStringLiteral("전체 보기(%1)").arg(matches));
    QVERIFY(h.Window->rfsAlarmCount->text().startsWith(QStringLiteral("장터감시 ")));
    QVERIFY(h.Window->rfsAlarmCount->text().endsWith(QStringLiteral("건")));
    QVERIFY(h.Watch->LastAlarmText.startsWith(QStringLiteral("'팝니다' ")));
    // A click on a popup's text shows every collected row on the watch page.
    h.Window->SwitchPage(ui::PageNormal);
    h.Watch->rtvAlarm->setCurrentItem(entry);
    const QList<ui::TfrmPopup*> popups = h.Window->findChildren<ui::TfrmPopup*>();
    QVERIFY(!popups.isEmpty());
    popups.last()->rulItemClick();
    QVERIFY(!popups.last()->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return h.Window->CurrentPage() == ui::PageAlarm; }, 2000));
    QCOMPARE(h.Watch->rtvAlarm->currentItem(), h.Watch->rtvAlarm->Root());
    QCOMPARE(h.Watch->AlarmRows->rowCount(), matches);
    QCOMPARE(h.Window->rfsState->text(), QStringLiteral("%1건이 검색되었습니다.").arg(matches));
}

void WatchWindowTest::addingIsRefusedWhereNothingCanBeWatched() {
    WatchHarness h;
    { // the placeholder tab "새 검색"
        ui::TplMessageBoxScript script;
        h.Watch->rbbAddAlarmClick();
        QVERIFY(script.Calls.empty());
    }
    h.Search->rcbKeyword->setEditText(QStringLiteral("노트북"));
    h.Search->rbbSearchClick();
    h.Search->tmrSearchTimer();
    QVERIFY(QTest::qWaitFor([&] { return !h.Search->rtcNormal->IsRunningCaption(0); }, 30000));
    { // logged out, and no login follows
        ui::TplMessageBoxScript script;
        h.Watch->rbbAddAlarmClick();
        QCOMPARE(script.Calls.size(), std::size_t{1});
        QCOMPARE(script.Calls[0].Text,
                 QStringLiteral("장터감시 등록은 로그인을 하셔야 사용하실 수 있습니다."));
    }
    QCOMPARE(h.Watch->List->WatchCount(), 0);
    h.Login();
    h.StartMemberSession();
    h.Search->rbbDonationItemClick();
    const int tab = h.Search->rtcNormal->currentIndex();
    QVERIFY(QTest::qWaitFor([&] { return !h.Search->rtcNormal->IsRunningCaption(tab); }, 30000));
    { // donation items are not watched, and nothing is said
        ui::TplMessageBoxScript script;
        h.Watch->rbbAddAlarmClick();
        QVERIFY(script.Calls.empty());
    }
    QCOMPARE(h.Watch->List->WatchCount(), 0);
    QVERIFY(h.ServerEntries().empty());
}

void WatchWindowTest::overlappingTicksNeverCountARowTwice() {
    WatchHarness h;
    h.Login();
    QVERIFY(h.RegisterOnServer(QStringLiteral("판매")) > 0);
    h.StartMemberSession();
    QVERIFY(h.Watch->SetWatchState(true));
    const int matches = h.FeedMatching(K("판매"), 3);
    int most = 0;
    for (int i = 0; i < 20; ++i) { // ticks and switches on top of running scans
        h.Watch->tmrAlarmTimer();
        h.Watch->SetWatchState(true);
        most = std::max(most, h.Watch->ScansRunning);
        QTest::qWait(5);
    }
    QCOMPARE(most, 1);
    QVERIFY(QTest::qWaitFor(
        [&] { return static_cast<int>(h.Watch->List->Results->Count()) >= matches; }, 20000));
    QTest::qWait(500);
    QCOMPARE(static_cast<int>(h.Watch->List->Results->Count()), matches);
    QCOMPARE(h.Watch->List->WatchAt(1)->ResultCount, matches);
    QCOMPARE(h.Watch->List->WatchAt(1)->AlarmedCount, matches);
}

void WatchWindowTest::reservedAndTakenGroupNames_data() {
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // empty: accepted
    const QString reserved = QStringLiteral("예약된 이름입니다.");
    const QString taken = QStringLiteral("같은 이름의 그룹이 존재합니다.");
    QTest::newRow("new group kept as is") << false << QStringLiteral("새 그룹") << reserved;
    QTest::newRow("all") << false << QStringLiteral("전체 보기") << reserved;
    QTest::newRow("others with more") << false << QStringLiteral("기타 물건") << reserved;
    QTest::newRow("new group prefix") << false << QStringLiteral("새 그룹2") << reserved;
    QTest::newRow("empty") << false << QString() << taken;
    QTest::newRow("same name") << false << QStringLiteral("가전제품") << taken;
    QTest::newRow("beginning of another") << false << QStringLiteral("가전") << taken;
    QTest::newRow("longer than another") << false << QStringLiteral("가전제품 중고") << QString();
    QTest::newRow("fresh name") << false << QStringLiteral("카메라") << QString();
    QTest::newRow("rename to others") << true << QStringLiteral("기타") << reserved;
    QTest::newRow("rename to a taken name") << true << QStringLiteral("가전") << taken;
    QTest::newRow("rename") << true << QStringLiteral("디지털") << QString();
}

void WatchWindowTest::reservedAndTakenGroupNames() {
    QFETCH(bool, rename);
    QFETCH(QString, name);
    QFETCH(QString, message);
    WatchHarness h;
    h.Login();
    const std::string member = ui::Session().MemberID;
    QVERIFY(!h.GroupChange(watch::GROUP_ADD, member, "0", K("휴대폰"), "0").empty());
    QVERIFY(!h.GroupChange(watch::GROUP_ADD, member, "0", K("가전제품"), "0").empty());
    h.StartMemberSession();
    const QStringList before = h.Captions();
    if (rename) {
        h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("휴대폰")));
        h.Watch->mnuRenameGroupClick();
    } else {
        h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("전체 보기")));
        h.Watch->pumTreePopup();
        QVERIFY(h.Watch->mnuAddGroup->isVisible());
        h.Watch->mnuAddGroupClick();
    }
    auto* editor = h.Watch->rtvAlarm->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(name);
    ui::TplMessageBoxScript script;
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(50);
    if (message.isEmpty()) {
        QVERIFY(script.Calls.empty());
        const auto groups = h.ServerGroups();
        QCOMPARE(groups.size(), std::size_t{rename ? 2u : 3u});
        bool found = false;
        for (const auto& g : groups)
            found = found || g[2] == ui::ToCp949(name);
        QVERIFY(found);
        ui::TplAlarmNode* node = h.Node(name);
        QVERIFY(node && node->Group);
    } else {
        QCOMPARE(script.Calls.size(), std::size_t{1});
        QCOMPARE(script.Calls[0].Text, message);
        QCOMPARE(h.Captions(), before); // a new group is gone, a renamed one keeps its name
        const auto groups = h.ServerGroups();
        QCOMPARE(groups.size(), std::size_t{2});
        QCOMPARE(groups[0][2], K("가전제품"));
        QCOMPARE(groups[1][2], K("휴대폰"));
    }
}

void WatchWindowTest::groupsAreAddedMovedAndDeletedOnTheServer() {
    WatchHarness h;
    h.Login();
    const int first = h.RegisterOnServer(QStringLiteral("아이폰"));
    const int second = h.RegisterOnServer(QStringLiteral("갤럭시"));
    QVERIFY(first > 0 && second > 0);
    const std::string member = ui::Session().MemberID;
    QVERIFY(!h.GroupChange(watch::GROUP_ADD, member, "0", K("폰"), "0").empty());
    QVERIFY(!h.GroupChange(watch::GROUP_ADD, member, "0", K("카메라"), "0").empty());
    h.StartMemberSession();
    QCOMPARE(h.Captions(), (QStringList{"전체 보기(0)", "카메라", "폰", "기타", "    아이폰(0)",
                                        "    갤럭시(0)"}));
    ui::TplAlarmNode* phones = h.Node(QStringLiteral("폰"));
    ui::TplAlarmNode* cameras = h.Node(QStringLiteral("카메라"));
    // An entry dropped on a group moves there first on the server.
    h.Watch->rtvAlarmDragDrop(h.Node(QStringLiteral("갤럭시")), phones);
    QCOMPARE(phones->child(0)->text(0), QStringLiteral("갤럭시(0)"));
    // Dropping on the group it is in sends nothing and changes nothing.
    h.Watch->rtvAlarmDragDrop(h.Node(QStringLiteral("갤럭시")), phones);
    QCOMPARE(phones->childCount(), 1);
    auto entries = h.ServerEntries();
    QCOMPARE(entries.size(), std::size_t{2});
    QCOMPARE(entries[0][8], K("갤럭시"));
    QCOMPARE(entries[0][16], phones->Group->GroupID);
    // A group dropped on the one right after it stays; on "기타" it goes last.
    h.Watch->rtvAlarmDragDrop(cameras, phones);
    QCOMPARE(h.Watch->rtvAlarm->Root()->child(0)->text(0), QStringLiteral("카메라"));
    h.Watch->rtvAlarmDragDrop(cameras, h.Node(QStringLiteral("기타")));
    QCOMPARE(h.Watch->rtvAlarm->Root()->child(1)->text(0), QStringLiteral("카메라"));
    QCOMPARE(phones->Group->Order, 1);
    QCOMPARE(cameras->Group->Order, 2);
    auto groups = h.ServerGroups();
    QCOMPARE(groups[0][2], K("폰"));
    QCOMPARE(groups[1][2], K("카메라"));
    // "기타" can be neither dragged, renamed nor deleted.
    QVERIFY(!h.Watch->rtvAlarmDragOver(h.Node(QStringLiteral("기타"))));
    h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("기타")));
    h.Watch->pumTreePopup();
    QVERIFY(!h.Watch->mnuDeleteGroup->isVisible());
    QVERIFY(!h.Watch->mnuRenameGroup->isVisible());
    // Cancel keeps the group; OK deletes it with its entries on the server.
    h.Watch->rtvAlarm->setCurrentItem(phones);
    {
        ui::TplMessageBoxScript script({2});
        h.Watch->mnuDeleteGroupClick();
        QCOMPARE(
            script.Calls.at(0).Text,
            QStringLiteral("[폰] 그룹을 삭제하시겠습니까?\r\r소속 아이템들도 전부 삭제됩니다."));
    }
    QCOMPARE(h.ServerGroups().size(), std::size_t{2});
    {
        ui::TplMessageBoxScript script({1});
        h.Watch->mnuDeleteGroupClick();
    }
    QCOMPARE(h.ServerGroups().size(), std::size_t{1});
    entries = h.ServerEntries();
    QCOMPARE(entries.size(), std::size_t{1});
    QCOMPARE(entries[0][8], K("아이폰"));
    QCOMPARE(h.Watch->List->WatchCount(), 1);
    QCOMPARE(h.Captions(), (QStringList{"전체 보기(0)", "카메라", "기타", "    아이폰(0)"}));
    QCOMPARE(cameras->Group->Order, 1);
    // The conditions of a deleted entry can be watched again.
    QVERIFY(watch::FindSameWatch(*h.Watch->List, h.Conditions(QStringLiteral("갤럭시"))) < 0);
    // Deleting an entry asks, then sends FD06.
    h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("아이폰")));
    h.Watch->pumTreePopup();
    QVERIFY(h.Watch->mnuDeleteItem->isVisible());
    {
        ui::TplMessageBoxScript script({1});
        h.Watch->mnuDeleteItemClick();
        QCOMPARE(script.Calls.at(0).Text, QStringLiteral("[아이폰] 아이템을 삭제하시겠습니까?"));
    }
    QVERIFY(h.ServerEntries().empty());
    QCOMPARE(h.Captions(), (QStringList{"전체 보기(0)", "카메라", "기타"}));
    // With no saved search left, the next tick switches market watch off.
    QVERIFY(h.Watch->SetWatchState(true)); // three nodes: root and two groups
    QVERIFY(QTest::qWaitFor([&] { return h.Watch->ScansRunning == 0; }, 10000));
    h.Watch->tmrAlarmTimer();
    QVERIFY(!h.Watch->IsWatchOn);
    QCOMPARE(h.Window->rmbAlarmState->text(), QStringLiteral("장터감시 Off"));
    // An unsaved group goes without a question or a request.
    auto* unsaved = new ui::TplAlarmNode(ui::IMG_GROUP); // as "그룹 추가" leaves it
    unsaved->setText(0, QStringLiteral("새 그룹"));
    h.Watch->rtvAlarm->Root()->insertChild(0, unsaved);
    QCOMPARE(h.Watch->rtvAlarm->Root()->childCount(), 3);
    h.Watch->rtvAlarm->setCurrentItem(h.Watch->rtvAlarm->Root()->child(0));
    {
        ui::TplMessageBoxScript script;
        h.Watch->mnuDeleteGroupClick();
        QVERIFY(script.Calls.empty());
    }
    QCOMPARE(h.Watch->rtvAlarm->Root()->childCount(), 2);
}

void WatchWindowTest::entriesLoadIntoTheirGroupsAndSelectionFiltersTheList() {
    WatchHarness h;
    h.Login();
    const int a = h.RegisterOnServer(QStringLiteral("노트북"));
    const int b = h.RegisterOnServer(QStringLiteral("모니터"));
    const std::string member = ui::Session().MemberID;
    const std::string group = h.GroupChange(watch::GROUP_ADD, member, "0", K("컴퓨터"), "0");
    QCOMPARE(h.GroupChange(watch::ENTRY_MOVE, std::to_string(b), group, "_", "0"),
             std::string("0"));
    h.StartMemberSession();
    QCOMPARE(h.Captions(),
             (QStringList{"전체 보기(0)", "컴퓨터", "    모니터(0)", "기타", "    노트북(0)"}));
    // Rows as a scan brings them: three for a, one for b.
    std::string body;
    for (int i = 0; i < 4; ++i) {
        const int id = i < 3 ? a : b;
        body +=
            ScanRecord(id, std::to_string(100 + i), "2026-12-0" + std::to_string(i + 1)) + "\x02";
    }
    QVERIFY(watch::DecodeWatchResults(*h.Watch->List, body).ok);
    ui::TplAlarmNode* notebook = h.Node(QStringLiteral("노트북"));
    h.Watch->rtvAlarm->setCurrentItem(notebook);
    QCOMPARE(h.Watch->AlarmRows->rowCount(), 3);
    QCOMPARE(notebook->text(0), QStringLiteral("노트북(3)"));
    QCOMPARE(h.Search->rcbKeyword->currentText(), QStringLiteral("노트북"));
    QCOMPARE(h.Window->rfsState->text(), QStringLiteral("3건이 검색되었습니다."));
    QCOMPARE(h.Watch->AlarmRows->Text(0, ui::TplResultListModel::ColRegDate),
             QStringLiteral("2026-12-03"));
    // A group leaves the list as it was and empties the conditions.
    h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("컴퓨터")));
    QCOMPARE(h.Watch->AlarmRows->rowCount(), 3);
    QVERIFY(h.Search->rcbKeyword->currentText().isEmpty());
    QVERIFY(h.Window->rfsState->text().isEmpty());
    h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("전체 보기")));
    QCOMPARE(h.Watch->AlarmRows->rowCount(), 4);
    QCOMPARE(h.Node(QStringLiteral("전체 보기"))->text(0), QStringLiteral("전체 보기(4)"));
    // The delete command removes the selected collected rows here only.
    h.Window->SwitchPage(ui::PageAlarm);
    h.Watch->rlvAlarm->clearSelection();
    h.Watch->rlvAlarm->selectionModel()->select(
        h.Watch->AlarmRows->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    h.Watch->rlvAlarm->selectionModel()->select(
        h.Watch->AlarmRows->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    {
        ui::TplMessageBoxScript script({1});
        h.Window->Hooks.DeleteWatchResults();
        QCOMPARE(script.Calls.at(0).Text, QStringLiteral("선택하신 물품(들)을 삭제하시겠습니까?"));
    }
    QCOMPARE(h.Watch->AlarmRows->rowCount(), 2);
    QCOMPARE(h.Watch->List->Results->Count(), std::size_t{2});
    QCOMPARE(h.Node(QStringLiteral("전체 보기"))->text(0), QStringLiteral("전체 보기(2)"));
    std::string caption;
    QVERIFY(h.Window->Hooks.SelectedWatchCaption(caption));
    QCOMPARE(caption, K("전체 보기(2)"));
    // Logout drops the tree and the list.
    h.Window->Logout();
    QCOMPARE(h.Watch->rtvAlarm->topLevelItemCount(), 0);
    QCOMPARE(h.Watch->List->WatchCount(), 0);
    QCOMPARE(h.Watch->AlarmRows->rowCount(), 0);
}

void WatchWindowTest::badOrLostScanRepliesRaiseNoPopupAndScanningGoesOn() {
    using pelorin::test::ScriptedPeer;
    using pelorin::test::Step;
    auto row = [](const std::string& link) { return ScanRecord(11, link, "2026-12-01"); };
    ScriptedPeer peer({
        {Step::ExpectRequest("FD00"),
         Step::SendReply("FD00", row("1") + "\x02" + row("2") +
                                     "\x02"
                                     "11\x01"
                                     "3\x01"
                                     "cut"),
         Step::ExpectRequest("CL06"), Step::ExpectClose()},
        {Step::ExpectRequest("FD00"), Step::Reset()},
        {Step::ExpectRequest("FD00"), Step::SendReply("FD00", row("4")),
         Step::ExpectRequest("CL06"), Step::ExpectClose()},
    });
    WatchHarness h(peer.Port());
    ui::Session().LoggedIn = true;
    ui::Session().MemberEmail = "peer@pelorin.test";
    TplSearchInfo info;
    info.Keyword = K("k&b");
    h.Watch->List->WatchAt(h.Watch->List->AddWatch(info))->WatchID = 11;
    auto scan = [&] {
        h.Watch->StartScan();
        QVERIFY(QTest::qWaitFor([&] { return h.Watch->ScansRunning == 0; }, 15000));
    };
    scan(); // two good rows, then a cut record
    QCOMPARE(h.Watch->List->Results->Count(), std::size_t{2});
    QCOMPARE(h.Watch->List->WatchAt(1)->ResultCount, 2);
    QCOMPARE(h.Window->rfsAlarmCount->text(), QStringLiteral("장터감시 0건"));
    QCOMPARE(h.Watch->PopupsRaised, 0);
    QVERIFY(!h.Watch->List->LastDecode.ok);
    scan(); // the connection is lost mid-scan
    QCOMPARE(h.Watch->PopupsRaised, 0);
    QCOMPARE(h.Watch->List->Results->Count(), std::size_t{2});
    scan(); // and the next scan goes on
    QCOMPARE(h.Watch->PopupsRaised, 1);
    QCOMPARE(h.Watch->LastAlarmText, QStringLiteral("'k&b' 3건"));
    QVERIFY(peer.Wait(std::chrono::seconds(10)));
    QVERIFY2(peer.Failures().empty(), peer.Failures().empty() ? "" : peer.Failures()[0].c_str());
}

// A registration the server refuses does not stay in the tree as if watched.
void WatchWindowTest::refusedRegistrationLeavesNoEntry() {
    using pelorin::test::ScriptedPeer;
    using pelorin::test::Step;
    ScriptedPeer peer({
        {Step::ExpectRequest("FL02"),
         Step::SendReply("FL02", "ERROR" + K("장터감시는 더 등록할 수 없습니다.")),
         Step::ExpectRequest("CL06"), Step::ExpectClose()},
        {Step::ExpectRequest("FL02"), Step::SendReply("FL02", "abc"), Step::ExpectRequest("CL06"),
         Step::ExpectClose()},
        {Step::ExpectRequest("FL02"), Step::SendReply("FL02", "77"), Step::ExpectRequest("CL06"),
         Step::ExpectClose()},
    });
    WatchHarness h(peer.Port());
    ui::Session().LoggedIn = true;
    ui::Session().MemberEmail = "peer@pelorin.test";
    h.Watch->ApplyWatchGroups({}, true);
    struct Case {
        QString keyword;
        QString message; // empty: kept
    };
    for (const Case& c :
         {Case{"카메라", "장터감시는 더 등록할 수 없습니다."},
          Case{"렌즈", "렌즈 물품을 장터감시에 등록하지 못했습니다."}, Case{"삼각대", {}}}) {
        ui::TplMessageBoxScript script;
        TplSearchInfo info;
        info.Keyword = ui::ToCp949(c.keyword);
        h.Watch->AddWatchEntry(info);
        QVERIFY(h.Node(c.keyword + "("));
        QVERIFY(QTest::qWaitFor(
            [&] { return !script.Calls.empty() || h.Watch->List->FindWatch(77); }, 10000));
        if (c.message.isEmpty()) {
            QVERIFY(script.Calls.empty());
            QVERIFY(h.Node(c.keyword + "("));
        } else {
            QCOMPARE(script.Calls.at(0).Text, c.message);
            QVERIFY(!h.Node(c.keyword + "("));
        }
    }
    QCOMPARE(h.Watch->List->WatchCount(), 1);
    // The workers end (their last step runs here) and close their connections.
    QVERIFY(QTest::qWaitFor([&] { return peer.Wait(std::chrono::milliseconds(0)); }, 10000));
    QVERIFY2(peer.Failures().empty(), peer.Failures().empty() ? "" : peer.Failures()[0].c_str());
}

void WatchWindowTest::tipDialogStoresItsChoiceAndRegisters() {
    pelorin::test::TempEnvironment env;
    struct Case {
        bool tick;
        int button; // 0 OK, 1 Cancel, 2 close
        int result;
        int alarmTip;
    };
    for (const Case c :
         {Case{true, 0, 1, 0}, Case{false, 0, 1, 1}, Case{true, 2, 2, 0}, Case{false, 1, 2, 1}}) {
        ui::TfrmAlarmMsg dialog(nullptr);
        QVERIFY(!dialog.rcbAlarmTip->isChecked());
        QCOMPARE(dialog.size(), QSize(292, 274));
        QTimer::singleShot(0, &dialog, [&] {
            dialog.rcbAlarmTip->setChecked(c.tick);
            (c.button == 0   ? dialog.rbbOk
             : c.button == 1 ? dialog.rbbCancel
                             : dialog.rbbClose)
                ->click();
        });
        QCOMPARE(dialog.exec(), c.result);
        QCOMPARE(settings::AlarmTip.Read(), c.alarmTip);
    }
    // With AlarmTip 0 no dialog comes up at all.
    WatchHarness h;
    settings::AlarmTip.Write(0);
    h.Watch->ShowWatchTip();
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void WatchWindowTest::popupSlidesUpAtTheCornerAndHidesOnAClick() {
    WatchHarness h;
    settings::PopupDelay.Write(1);
    ui::TfrmPopup* popup =
        ui::TplPopup::Start(h.Window.get(), QStringLiteral("'a&b' 2건\r\n'c' 1건"));
    QPointer<ui::TfrmPopup> guard(popup);
    QCOMPARE(popup->rulItem->text(), QStringLiteral("'a&b' 2건\n'c' 1건"));
    QVERIFY(QTest::qWaitFor([&] { return guard && guard->x() != -1000 && guard->height() == 121; },
                            5000));
    const QRect area = popup->screen()->availableGeometry();
    QCOMPARE(popup->x(), area.right() + 1 - 162);
    QCOMPARE(popup->y() + popup->height(), area.bottom() + 1);
    // Two alarms: two windows at the same corner.
    QPointer<ui::TfrmPopup> second(ui::TplPopup::Start(h.Window.get(), QStringLiteral("'d' 1건")));
    QCOMPARE(h.Window->findChildren<ui::TfrmPopup*>().size(), 2);
    popup->imgLogoClick();
    QVERIFY(!popup->isVisible());
    // Freed after the delay, without sliding down.
    QVERIFY(QTest::qWaitFor([&] { return guard.isNull() && second.isNull(); }, 10000));
}
