/*
 * Every harness points all server ports at one port, resets the session to logged out, turns off
 * popup delay, alarm sound and the tip dialog, then builds the window with the search part before
 * the watch part that takes it. Tests call Login and then StartMemberSession to get a member
 * session on the window's own Socket. Ask, Records and the server helpers each open a fresh
 * connection, so they never touch that Socket. The destructor switches watch off and waits for
 * running scans before the window goes. ScanRecord builds scan replies by hand for decoding tests.
 */
#pragma once

// The main window's frame with the search and watch parts installed, talking
// to one pelorind (with its feeder) shared by the whole test program, with
// settings and the program folder in a temporary folder; and small helpers
// that ask that server directly.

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

namespace pelorin::test {

// Given to every TplSocket made here and to the session as ClientVersion, so the harness's
// connections and the window's report the same version.
inline constexpr const char* kVersion = "1.0.0.1506";

inline PelorindProcess& SharedServer() {
    // A function-local static: the first call starts the server with 1500 listings, and every
    // later call, from any harness, returns that same process.
    static std::unique_ptr<PelorindProcess> server = [] {
        PelorindProcess::Options options;
        options.listings = 1500;
        return pelorin::test::StartPelorindOrAbort(options);
    }();
    return *server;
}

inline std::string NextEmail() {
    static int n = 0;
    return "watcher" + std::to_string(++n) + "-" +
           std::to_string(QDateTime::currentMSecsSinceEpoch()) + "@pelorin.test";
}

// One request on a fresh connection to the shared server.
inline bool Ask(const std::string& request, std::string& body) {
    // Port 3000 goes through the port map, which while a harness lives sends it to the harness's
    // port; the reply code is read and dropped, and the && stops at the first step that fails.
    net::TplSocket socket(kVersion);
    std::string code;
    return socket.Connect(SharedServer().host, 3000, 10000) && socket.SendRequest(request) &&
           socket.ReceiveReply(body, code);
}

inline std::vector<std::vector<std::string>> Records(const std::string& body) {
    std::vector<std::vector<std::string>> out;
    // Each record split on RECORD_SEP becomes one row of fields split on FIELD_SEP, so callers
    // index by position, e.g. groups[i][2] is a group's name.
    for (const auto& r : net::SplitFields(body, net::RECORD_SEP))
        out.push_back(net::SplitFields(r, net::FIELD_SEP));
    return out;
}

// One FD00 record: the watch, then a search row's first 14 fields.
inline std::string ScanRecord(int watchId, const std::string& linkId, const std::string& regDate) {
    // The watch ID comes first and each of the 14 fields follows a '\x01', so a record has 15
    // fields; records are not terminated here, and callers put '\x02' between them.
    std::string record = std::to_string(watchId);
    for (const std::string& f :
         {linkId, std::string("5"), std::string("m"), std::string("s"), std::string("http://x/"),
          std::string("1000"), std::string("3"), std::string("0"), std::string("1"),
          std::string("1"), std::string("0"), std::string(), std::string("0"), regDate})
        record += '\x01' + f;
    return record;
}

struct WatchHarness {
    // Defaults to the shared server; a ScriptedPeer's port can be passed instead.
    explicit WatchHarness(int port = SharedServer().tcpPort) {
        // The map ignores the requested port, so every connection the window or Ask makes reaches
        // this one.
        net::SetServerPortMapForTesting([port](int) { return port; });
        ui::TplSession& session = ui::Session();
        session.ServerAddress = "127.0.0.1";
        session.ClientVersion = kVersion;
        session.LoggedIn = false;
        session.MemberID = "0";
        session.MemberEmail.clear();
        // Files the window keeps in its program folder, such as Keyword.lst, land in the temporary
        // folder.
        ui::Startup().ExeFolder = Env.Path() + '/';
        ui::Startup().OsVersionText = QStringLiteral("6.1");
        // All three set to 0 so that searches and scans show no modal tip and play no sound; tests
        // that want them write the setting again after construction.
        settings::PopupDelay.Write(0);
        settings::UseAlarmSound.Write(0);
        settings::AlarmTip.Write(0);
        Window = std::make_unique<ui::TplMainChrome>();
        // The window uses the harness's Socket, the one StartMemberSession connects and loads
        // over.
        Window->Socket = &Socket;
        Search = new ui::TplSearchPart(*Window);
        // Stopped so the search part does not advance on its own; tests call tmrSearchTimer by
        // hand.
        Search->tmrState->stop();
        // The watch part takes the search part, so the search part must exist first.
        Watch = new ui::TplWatchPart(*Window, *Search);
        Window->Parts.Steps = {Search, Watch};
        Window->Parts.Members = {Watch};
        // A short scan period lets tests see scan results within their waits.
        Watch->ScanPeriodMs = 100;
        Window->resize(900, 700);
        Window->show();
    }
    // The member part joins last, as in the program: its interest items load
    // after the watch list.
    ui::TplMemberPart* AddMemberPart() {
        // Also becomes the account part, which tests use to run the program's own session start.
        auto* member = new ui::TplMemberPart(*Window, *Search, Watch);
        Window->Parts.Steps.push_back(member);
        Window->Parts.Members.push_back(member);
        Window->Parts.Account = member;
        return member;
    }
    ~WatchHarness() {
        // Switching off and waiting up to 20 s for scans to end comes before the window is
        // destroyed; the wait's result is ignored so teardown always continues.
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
        // LG02 answers with the new member's ID; a 32-character ID is taken as success, and on
        // failure QVERIFY returns before the session is filled.
        QVERIFY(Ask(net::BuildRequest("", "LG02", {Email, "pw1234", "watcher", "ANY"}), id));
        QCOMPARE(id.size(), std::size_t{32});
        ui::TplSession& session = ui::Session();
        session.LoggedIn = true;
        session.MemberID = id;
        session.MemberEmail = Email;
    }

    // What the session start runs on its one connection.
    void StartMemberSession(bool after = false) {
        const ui::TplWindowParts& parts = Window->Parts;
        // Clearing first lets a second session start, after a logout, begin from empty data.
        for (ui::MemberData* data : parts.Members)
            data->ClearMemberData();
        QVERIFY(Socket.Connect(ui::Session().ServerAddress, 3000, 10000));
        // Each member part loads in Parts.Members order over the one connection, and CL06 goes
        // last on it.
        for (ui::MemberData* data : parts.Members)
            QVERIFY(data->LoadMemberData(Socket));
        ui::SendCL06(Socket);
        // Only with after set do the parts get MemberDataLoaded, which for the watch part may
        // switch watch on by AutoStart.
        if (after)
            for (ui::MemberData* data : parts.Members)
                data->MemberDataLoaded();
    }

    // The conditions the search bar gives for a keyword.
    TplSearchInfo Conditions(const QString& keyword) {
        Search->rcbKeyword->setEditText(keyword);
        // Only the keyword is set; every other condition is whatever the search bar already holds.
        return Search->CollectSearchInfo(0);
    }
    int RegisterOnServer(const QString& keyword) {
        // Registers under Email, so Login must come first; -1 if the connection fails or no ID
        // comes back.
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
        // An empty reply means Ask failed; for GROUP_ADD the reply is the new group's ID.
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
        // The first node in tree order whose caption starts with the text, so "노트북" finds
        // "노트북(3)"; null when none does.
        for (QTreeWidgetItemIterator it(Watch->rtvAlarm); *it; ++it)
            if ((*it)->text(0).startsWith(captionStart))
                return Watch->rtvAlarm->Node(*it);
        return nullptr;
    }
    QStringList Captions() const {
        // Nodes two levels down, the entries under groups, get four spaces, e.g. {"전체 보기(0)",
        // "기타", "    자전거(0)"}.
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
        // At most 20 rounds of 40, 800 listings; the keyword is compared as Cp949 bytes, so
        // callers pass K(...), and fewer than want come back if the rounds run out.
        for (int round = 0; round < 20 && matches < want; ++round)
            for (const auto& listing : SharedServer().FeedListingsNow(40))
                if (listing.subject.find(keyword) != std::string::npos)
                    ++matches;
        return matches;
    }

    // Declared first so ExeFolder can use its path in the constructor.
    pelorin::test::TempEnvironment Env;
    // Declared before Window, which points at it; the destructor resets Window explicitly, so the
    // window is gone before this socket.
    net::TplSocket Socket{kVersion};
    std::unique_ptr<ui::TplMainChrome> Window;
    ui::TplSearchPart* Search = nullptr;
    ui::TplWatchPart* Watch = nullptr;
    std::string Email;
};

} // namespace pelorin::test
