/*
 * Stages the watch picture against a live server: it registers a new member, creates two groups,
 * registers five saved searches and files three into groups, then starts the member session.
 * Collected rows come from real search replies rewritten as scan records and passed through the
 * watch decoder, then the alarm page is shown with the first keyword's entry selected. All network
 * calls block the calling thread, and a failed registration is skipped rather than ending the
 * staging.
 */
#include "WatchScreenshot.h"

#include "core/common/Cp949.h"
#include "core/common/SettingsTable.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "core/watch/WatchRequests.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"
#include "ui/watch/WatchPart.h"

#include <QComboBox>
#include <QDateTime>
#include <QTimer>

namespace pelorin::ui {

namespace {

// Opens a new connection per request; false on any connect, send or receive failure, with the
// reply code discarded.
bool Exchange(const std::string& request, std::string& body) {
    net::TplSocket socket(Session().ClientVersion);
    std::string code;
    return socket.Connect(Session().ServerAddress, net::kConnectTimeoutMs, net::kReadTimeoutMs) &&
           socket.SendRequest(request) && socket.ReceiveReply(body, code);
}

// The first result page of a search turned into scan records of a watch.
std::string ScanRecordsFromSearch(const TplSearchInfo& info, int watchId, int rows) {
    net::TplSocket socket(Session().ClientVersion);
    std::string body, code, out;
    if (!socket.Connect(Session().ServerAddress, net::kConnectTimeoutMs, net::kReadTimeoutMs) ||
        !socket.SendRequest("SN00" + FormatSearchInfo(info)) || !socket.ReceiveReply(body, code))
        return out;
    int n = 0;
    for (const std::string& row : net::SplitFields(body, net::RECORD_SEP)) {
        std::vector<std::string> f = net::SplitFields(row, net::FIELD_SEP);
        // Short rows are skipped before n++ is reached, so only rows with at least 14 fields count
        // toward the limit; past the limit the loop keeps going but adds nothing.
        if (f.size() < 14 || n++ >= rows)
            continue;
        f.resize(14);
        // Each record becomes the watch id followed by exactly 14 fields, 15 in all.
        out += std::to_string(watchId);
        for (const std::string& field : f)
            out += net::FIELD_SEP + field;
        out += net::RECORD_SEP;
    }
    return out;
}

} // namespace

void StageWatchScreenshot(TplMainChrome& window, std::function<void()> done) {
    TplWatchPart* watch = TplWatchPart::Of(window);
    TplSearchPart* search = TplSearchPart::Of(window);
    if (!watch || !search || !window.Parts.Account) {
        done();
        return;
    }
    // The time stamp gives each run a new address, so registration does not collide with earlier
    // runs.
    const std::string email =
        "screens-" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "@pelorin.test";
    std::string memberId;
    if (!Exchange(net::BuildRequest("", "LG02", {email, "pw1234", K("펠로리"), "ANY"}), memberId) ||
        memberId.size() != 32) {
        done();
        return;
    }
    TplSession& session = Session();
    session.LoggedIn = true;
    session.MemberID = memberId;
    session.MemberEmail = email;
    session.MemberName = K("펠로리");

    // Two groups and five saved searches, three of them filed into groups.
    std::string camping, digital, reply;
    // Each group-add reply body is kept and later passed as the group argument of ENTRY_MOVE;
    // failures here are not checked.
    Exchange(watch::GroupChangeRequest(watch::GROUP_ADD, memberId, "0", K("캠핑"), "0"), camping);
    Exchange(watch::GroupChangeRequest(watch::GROUP_ADD, memberId, "0", K("디지털기기"), "0"),
             digital);
    struct Saved {
        const char* keyword;
        const std::string* group;
    };
    const Saved saved[] = {{"노트북", &digital},
                           {"아이폰", &digital},
                           {"텐트", &camping},
                           {"자전거", nullptr},
                           {"팝니다", nullptr}};
    std::vector<std::pair<int, TplSearchInfo>> ids;
    for (const Saved& s : saved) {
        search->rcbKeyword->setEditText(QString::fromUtf8(s.keyword));
        const TplSearchInfo info = search->CollectSearchInfo(0);
        net::TplSocket socket(session.ClientVersion);
        if (!socket.Connect(session.ServerAddress, net::kConnectTimeoutMs, net::kReadTimeoutMs))
            continue;
        // A failed connection or registration just drops that search, so ids can hold fewer than
        // five.
        const auto id = watch::RegisterWatch(socket, watch::WatchRegistrationInfo(info, email));
        if (!id)
            continue;
        ids.emplace_back(*id, info);
        if (s.group)
            Exchange(watch::GroupChangeRequest(watch::ENTRY_MOVE, std::to_string(*id), *s.group,
                                               "_", "0"),
                     reply);
    }
    search->rcbKeyword->setEditText({});
    settings::AutoStart.Write(1);
    window.Parts.Account->StartMemberSession();

    // Rows collected for the saved searches, as scans bring them.
    std::string body;
    // Each watch gets three rows fewer than the one before, never below 2: with five watches the
    // limits are 9, 6, 3, 2, 2.
    int rows = 9;
    for (const auto& [id, info] : ids) {
        body += ScanRecordsFromSearch(info, id, rows);
        rows = rows > 3 ? rows - 3 : 2;
    }
    const watch::WatchDecodeResult r = watch::DecodeWatchResults(*watch->List, body);
    watch->WMWatchResults(static_cast<int>(r.added));
    window.SwitchPage(PageAlarm);
    // The loop does not stop at the first match, so the last matching item ends up current.
    for (QTreeWidgetItemIterator it(watch->rtvAlarm); *it; ++it)
        if ((*it)->text(0).startsWith(QStringLiteral("노트북")))
            watch->rtvAlarm->setCurrentItem(*it);
    QTimer::singleShot(300, &window, [done = std::move(done)] { done(); });
}

} // namespace pelorin::ui
