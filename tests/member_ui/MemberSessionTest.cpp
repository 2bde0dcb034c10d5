// The member session's loads on one connection against a scripted server:
// a load that fails does not keep the next ones or CL06 from being sent,
// and the first failure is the one reported.
#include "MemberHarness.h"
#include "core/net/Protocol.h"
#include "support/ScriptedPeer.h"
#include "ui/app/MainWindow.h"
#include "ui/shell/MainChrome.h"
#include "ui/watch/WatchPart.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::ui;

namespace {

using test::Step;

const std::string kServerError = "ERROR" + std::string("no such table"); // code -1

// The window's parts with the watch tree, logged in, talking to port.
struct SessionWindow {
    explicit SessionWindow(int port) {
        // Every port the code asks for is mapped to the scripted peer's port, whatever number is
        // passed in, and this is set before any part is built.
        net::SetServerPortMapForTesting([port](int) { return port; });
        // The global session is reset to its defaults and then filled in by hand, so the member
        // part starts out logged in without a login exchange with the peer.
        Session() = TplSession{};
        Session().ServerAddress = "127.0.0.1";
        Session().LoggedIn = true;
        Session().MemberID = "m1";
        Session().MemberEmail = "session@example.com";
        Startup().OsVersionText = QStringLiteral("6.1");
        // The window is handed the socket before its parts are built. Socket is declared before
        // Window, so it already exists here and is destroyed only after the window.
        Window.Socket = &Socket;
        BuildWindowParts(Window, WindowPartSet{.Search = true, .Watch = true, .Member = true});
        // The search part's state timer is stopped so that it does not fire while the test drives
        // the member part.
        TplSearchPart::Of(Window)->tmrState->stop();
        Member = TplMemberPart::Of(Window);
    }
    // Clears the port mapping so that tests run after this one start without it.
    ~SessionWindow() { net::SetServerPortMapForTesting(nullptr); }

    test::TempEnvironment Env;
    net::TplSocket Socket{"1.0.0.1506"};
    TplMainChrome Window;
    TplMemberPart* Member = nullptr;
};

// Collects the request codes the peer recorded, in the order Requests() holds them.
std::vector<std::string> Codes(const test::ScriptedPeer& peer) {
    std::vector<std::string> codes;
    for (const auto& r : peer.Requests())
        codes.push_back(r.code);
    return codes;
}

Step Answer(const char* code, const std::string& body) {
    return Step::SendReply(code, body);
}

} // namespace

TEST(MemberSession, AFailedLoadStillSendsTheOthersAndCL06) {
    // Each case makes exactly one of the three loads reply with kServerError, and the other two
    // get an empty body.
    const struct {
        const char* what;
        std::string groups, entries, interest; // reply bodies
    } cases[] = {
        {"groups fail", kServerError, "", ""},
        {"entries fail", "", kServerError, ""},
        {"interest items fail", "", "", kServerError},
    };
    for (const auto& c : cases) {
        // The script demands all four requests in this fixed order, FF00, FL00, IL00 and then
        // CL06, and only then closes. A load that stopped the chain would leave the peer waiting
        // and fail the Wait below.
        test::ScriptedPeer peer(
            {{Step::ExpectRequest("FF00"), Answer("FF00", c.groups), Step::ExpectRequest("FL00"),
              Answer("FL00", c.entries), Step::ExpectRequest("IL00"), Answer("IL00", c.interest),
              Step::ExpectRequest("CL06"), Step::Close()}});
        // A fresh window per case, built after the peer so that its port is known.
        SessionWindow w(peer.Port());
        TplMessageBoxScript script;
        w.Member->StartMemberSession();
        EXPECT_TRUE(peer.Wait(std::chrono::seconds(10))) << c.what;
        EXPECT_EQ(Codes(peer), (std::vector<std::string>{"FF00", "FL00", "IL00", "CL06"}))
            << c.what;
        // One message box for the whole session, the failing load's. Its text ends with the -1
        // code carried by kServerError.
        ASSERT_EQ(script.Calls.size(), 1u) << c.what;
        EXPECT_TRUE(script.Calls[0].Text.endsWith(QStringLiteral("[tID] -1"))) << c.what;
        // A failed load does not log the member out.
        EXPECT_TRUE(Session().LoggedIn) << c.what;
    }
}

TEST(MemberSession, RefreshSendsCL06AfterAFailedInterestLoad) {
    test::ScriptedPeer peer({{Step::ExpectRequest("IL00"), Answer("IL00", kServerError),
                              Step::ExpectRequest("CL06"), Step::Close()}});
    SessionWindow w(peer.Port());
    // On the interest page the refresh loads only the interest items. That is why this script
    // expects just IL00 and then CL06.
    w.Window.SwitchPage(PageInterest);
    TplMessageBoxScript script;
    w.Member->rbbRefreshClick();
    EXPECT_TRUE(peer.Wait(std::chrono::seconds(10)));
    EXPECT_EQ(Codes(peer), (std::vector<std::string>{"IL00", "CL06"}));
    ASSERT_EQ(script.Calls.size(), 1u);
    EXPECT_TRUE(script.Calls[0].Text.endsWith(QStringLiteral("[tID] -1")));
}
