// The automatic login at the first tick against replies no server of ours
// sends: a reply naming nobody fails the login and turns it off, a failure
// that left no error code shows nothing and keeps it for the next start.
#include "MemberHarness.h"
#include "core/common/SettingsTable.h"
#include "core/member/LoginSettings.h"
#include "core/net/Protocol.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>
#include <optional>

using namespace pelorin;
using namespace pelorin::ui;
namespace st = pelorin::settings;

TEST(AutoLogin, RepliesWithoutANameFailAndFailuresWithoutACodeAreQuiet) {
    using test::Step;
    const QString failed =
        QStringLiteral("자동 로그인을 실패하였습니다.\r\r로그인 계정을 확인해 주시기 바랍니다.");
    const struct {
        const char* what;
        std::optional<std::string> reply; // nullopt: no server address, no code
        QString message;                  // empty: none
        int autoLoginAfter;
    } cases[] = {
        {"empty reply", std::string(), failed, 0},
        {"blanks only", " \r\n", failed, 0},
        {"failure without a code", std::nullopt, QString(), 1},
    };
    test::MemberWindow w;
    ASSERT_TRUE(w.Start());
    for (const auto& c : cases) {
        ASSERT_TRUE(member::StoreLogin(true, "auto@example.com", "pw"));
        std::vector<test::Script> scripts;
        if (c.reply)
            scripts.push_back(
                {Step::ExpectRequest("LG00"), Step::SendReply("LG00", *c.reply), Step::Close()});
        test::ScriptedPeer peer(scripts, std::chrono::seconds(2));
        const int port = peer.Port();
        net::SetServerPortMapForTesting([port](int) { return port; });
        const std::string server = Session().ServerAddress;
        if (!c.reply)
            Session().ServerAddress.clear();
        TplMessageBoxScript script;
        w.Member->AutoLogin(*w.Window->Socket);
        Session().ServerAddress = server;
        QStringList shown;
        for (const auto& call : script.Calls)
            shown << call.Text;
        EXPECT_EQ(shown, c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.what;
        EXPECT_EQ(st::AutoLogin.Read(), c.autoLoginAfter) << c.what;
        EXPECT_FALSE(Session().LoggedIn) << c.what;
    }
}
