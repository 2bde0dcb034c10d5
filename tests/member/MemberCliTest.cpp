// pelorin-cli's member commands against a real pelorind on loopback, as one
// table of cases run in order (each case sees what the earlier ones stored),
// plus the replies no server of ours sends, from a scripted peer.
#include "cli/MemberCommands.h"
#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "support/PelorindFixture.h"
#include "support/ScriptedPeer.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace pelorin;
using namespace pelorin::cli;

namespace {

// Splits at whitespace with no quoting, so no argument in the tables may hold a blank; passwords
// with blanks reach the command through the environment instead.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// status stays -1 until a command has run; out and err hold the command's two captured streams.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Runs one member command with the password variables set as given (unset
// when nullopt).
CliRun RunMember(std::vector<std::string> args, const std::optional<std::string>& password,
                 const std::optional<std::string>& newPassword = std::nullopt) {
    // Both variables are set or unset before every run, so a case never sees a password left by
    // the case before it.
    const auto set = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    set("PELORIN_PASSWORD", password);
    set("PELORIN_NEW_PASSWORD", newPassword);
    // Each command gets its own ScopedMemorySettings, alive only for this one call.
    ScopedMemorySettings settings;
    std::ostringstream out, err;
    CliRun r;
    // The command writes to the string streams, not the process's own output, so the checks below
    // can search both.
    r.status = RunMemberCommand(args, nullptr, out, err);
    r.out = out.str();
    r.err = err.str();
    // Unset again after the run so later tests, and the prompt test's forkpty child, do not
    // inherit a password.
    unsetenv("PELORIN_PASSWORD");
    unsetenv("PELORIN_NEW_PASSWORD");
    return r;
}

class MemberCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set in this process before Start so the spawned pelorind sees it in its environment.
        setenv("PELORIND_ARGON2", "min", 1); // the child inherits it
        test::PelorindProcess::Options options;
        options.listings = 300;
        server_ = std::make_unique<test::PelorindProcess>(options);
        std::string error;
        // If the server cannot start, the suite stops here with the reason Start gave.
        ASSERT_TRUE(server_->Start(error)) << error;
    }
    static void TearDownTestSuite() { server_.reset(); }

    // Yields two words, "--server" and "HOST:PORT", once Words splits the line.
    static std::string ServerOption() {
        return "--server " + server_->host + ":" + std::to_string(server_->tcpPort);
    }

    static std::unique_ptr<test::PelorindProcess> server_;
};

// The one server shared by every test of this suite: started once before the first and destroyed
// after the last.
std::unique_ptr<test::PelorindProcess> MemberCliTest::server_;

} // namespace

TEST_F(MemberCliTest, CommandsInOrder) {
    // A listing and its market from the sample world, through the search's
    // own server: any listing will do.
    const std::string member = "--email cli.user@example.com " + ServerOption();
    // The password travels only through PELORIN_PASSWORD, so Words never splits it at its blank.
    const std::string pw = "pass워드 1"; // kept as typed, inner blank included
    // status is compared exactly; inOut and inErr only have to occur somewhere in their stream,
    // and an empty text always does.
    const struct {
        const char* what;
        std::string line;
        std::optional<std::string> password;
        std::optional<std::string> newPassword;
        int status;
        const char* inOut; // expected in standard output ("" = nothing checked)
        const char* inErr; // expected in standard error
    } cases[] = {
        {"login before joining",
         "account login " + member,
         pw,
         {},
         EXIT_LOGIN_REFUSED,
         "",
         "이메일이나 비밀번호를 확인하세요."},
        {"join",
         "account join --name 길동&Co " + member,
         pw,
         {},
         EXIT_OK,
         "길동&Co",
         "길동&Co님, 가입을 축하드립니다."},
        {"join again",
         "account join --name 길동 " + member,
         pw,
         {},
         EXIT_REFUSED,
         "",
         "이미 가입되어 있는 이메일입니다."},
        {"login",
         "account login --json " + member,
         pw,
         {},
         EXIT_OK,
         "\"MemberName\":\"길동&Co\"",
         ""},
        {"wrong password",
         "account login " + member,
         "nope",
         {},
         EXIT_LOGIN_REFUSED,
         "",
         "이메일이나 비밀번호를 확인하세요."},
        {"no password",
         "account login " + member,
         std::nullopt,
         {},
         EXIT_NO_PASSWORD,
         "",
         "PELORIN_PASSWORD"},
        {"blank password",
         "account login " + member,
         "  ",
         {},
         EXIT_NO_PASSWORD,
         "",
         "비밀번호를 입력하세요."},
        {"address without a dot after @",
         "account login --email a.b@c " + ServerOption(),
         pw,
         {},
         EXIT_BAD_ACCOUNT,
         "",
         "이메일 형식이 잘못되었습니다."},
        {"address with a quote",
         "account login --email o'b@c.com " + ServerOption(),
         pw,
         {},
         EXIT_BAD_ACCOUNT,
         "",
         "이메일은 (', \") 문자를 포함할 수 없습니다."},
        {"keep an item", "interest add 17 --keyword 아이폰 " + member, pw, {}, EXIT_OK, "", ""},
        {"keep it again",
         "interest add 17 " + member,
         pw,
         {},
         EXIT_REFUSED,
         "",
         "이미 등록된 물품입니다."},
        {"keep another", "interest add 18 " + member, pw, {}, EXIT_OK, "", ""},
        {"list them", "interest list " + member, pw, {}, EXIT_OK, "17\t아이폰\t", "2 interest"},
        {"delete one", "interest delete 18 " + member, pw, {}, EXIT_OK, "", "1 interest"},
        {"delete all", "interest delete --all " + member, pw, {}, EXIT_OK, "", "every"},
        {"nothing left", "interest list --json " + member, pw, {}, EXIT_OK, "", "0 interest"},
        {"a link id that is no number",
         "interest add 1x " + member,
         pw,
         {},
         EXIT_USAGE,
         "",
         "LINKID"},
        {"assign a market", "markets assign 3 " + member, pw, {}, EXIT_OK, "", "assigned"},
        {"assign it again",
         "markets assign 3 " + member,
         pw,
         {},
         EXIT_REFUSED,
         "",
         "이미 지정검색 장터에 등록된 장터입니다."},
        {"exclude a market", "markets exclude 4 " + member, pw, {}, EXIT_OK, "", "excluded"},
        {"exclude it again",
         "markets exclude 4 " + member,
         pw,
         {},
         EXIT_REFUSED,
         "",
         "이미 검색에서 제외된 장터입니다."},
        {"both lists", "markets list " + member, pw, {}, EXIT_OK, "assigned\t3\t", ""},
        {"both lists as JSON",
         "markets list --json " + member,
         pw,
         {},
         EXIT_OK,
         "{\"List\":\"excluded\",\"MarketID\":4,",
         ""},
        {"remove from either list",
         "markets remove 3 4 999 " + member,
         pw,
         {},
         EXIT_REFUSED,
         "",
         "market 999 is in neither list"},
        {"edit the name only",
         "account edit --name 새이름 " + member,
         pw,
         {},
         EXIT_OK,
         "",
         "변경되었습니다."},
        {"the password still works", "account login " + member, pw, {}, EXIT_OK, "새이름", ""},
        {"edit with a wrong password", "account edit " + member, "nope", "x", EXIT_LOGIN_REFUSED,
         "", "기존 비밀번호가 틀립니다."},
        {"change the password", "account edit " + member, pw, "새 비밀번호", EXIT_OK, "",
         "변경되었습니다."},
        {"the old one fails", "account login " + member, pw, {}, EXIT_LOGIN_REFUSED, "", ""},
        {"the new one works", "account login " + member, "새 비밀번호", {}, EXIT_OK, "새이름", ""},
        {"a password argument is refused",
         "account login --password x " + member,
         pw,
         {},
         EXIT_USAGE,
         "",
         "never taken from the command line"},
        {"no --email", "interest list " + ServerOption(), pw, {}, EXIT_USAGE, "", "--email"},
        {"unknown subcommand",
         "markets sort " + member,
         pw,
         {},
         EXIT_USAGE,
         "",
         "list|assign|exclude|remove"},
        {"join needs a name", "account join " + member, pw, {}, EXIT_USAGE, "", "--name"},
        {"delete needs ids or --all", "interest delete " + member, pw, {}, EXIT_USAGE, "", "--all"},
    };
    // Cases run in table order against one account: "join" must come before "login", "keep an
    // item" before "keep it again", and the password change before "the new one works".
    for (const auto& c : cases) {
        const CliRun r = RunMember(Words(c.line), c.password, c.newPassword);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        // find("") returns 0, never npos, so an empty expectation passes whatever was printed.
        EXPECT_NE(r.out.find(c.inOut), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << c.what << "\n" << r.err;
    }
    // The removal above emptied both lists.
    const CliRun lists =
        RunMember(Words("markets list --json " + member), std::string("새 비밀번호"));
    // The password is the one set by "change the password"; a clean exit with no output at all
    // shows that empty lists print nothing, even with --json.
    EXPECT_EQ(lists.status, EXIT_OK) << lists.err;
    EXPECT_EQ(lists.out, "");
}

// Covers a login for an address never joined and a server that cannot be reached, outside the
// ordered table.
TEST_F(MemberCliTest, UnknownMembersAndLostServers) {
    // A request for nobody's session is the server's error text, on one line.
    const CliRun nobody = RunMember(
        Words("account login --email nobody@example.com " + ServerOption()), std::string("x"));
    EXPECT_EQ(nobody.status, EXIT_LOGIN_REFUSED);
    // Nothing is expected to be listening on ClosedLoopbackPort, so the connect attempt should
    // fail.
    const CliRun gone = RunMember(Words("interest list --email a@b.com --server 127.0.0.1:" +
                                        std::to_string(test::ClosedLoopbackPort())),
                                  std::string("x"));
    EXPECT_EQ(gone.status, EXIT_CONNECTION_FAILED);
    // The failure must carry this error text and end in exactly one newline, so it is reported as
    // a single line.
    EXPECT_NE(gone.err.find("(error 10061)"), std::string::npos) << gone.err;
    EXPECT_EQ(std::count(gone.err.begin(), gone.err.end(), '\n'), 1) << gone.err;
}

// Each case starts a fresh ScriptedPeer that sends replies pelorind does not, and checks that the
// command exits with its own status for each.
TEST(MemberCliReplies, RepliesThatCannotBeReadGiveTheirOwnStatus) {
    using test::Step;
    // F is one separator byte, used to build multi-field reply bodies.
    const std::string F(1, net::FIELD_SEP);
    const struct {
        const char* what;
        std::vector<test::Script> scripts;
        std::string line;
        int status;
        const char* inErr;
    } cases[] = {
        {"login reply without a name",
         {{Step::ExpectRequest("LG00"), Step::SendReply("LG00", " \r\n"), Step::Close()}},
         "account login",
         EXIT_BAD_REPLY,
         "login reply"},
        {"an empty join reply",
         {{Step::ExpectRequest("LG02"), Step::SendReply("LG02", ""), Step::Close()}},
         "account join --name n",
         EXIT_BAD_REPLY,
         "join reply"},
        {"an interest record cut short",
         {{Step::ExpectRequest("LG00"), Step::SendReply("LG00", "id" + F + "n"),
           Step::ExpectRequest("IL00"), Step::SendReply("IL00", "17" + F + "k" + F + "m"),
           Step::Close()}},
         "interest list",
         EXIT_BAD_REPLY,
         "관심물품을 불러오는데 실패하였습니다."},
        {"a market list with a bad identifier",
         {{Step::ExpectRequest("LG00"), Step::SendReply("LG00", "id" + F + "n"),
           Step::ExpectRequest("IM00"), Step::SendReply("IM00", "x" + F + "m"), Step::Close()}},
         "markets list",
         EXIT_BAD_REPLY,
         "could not be read"},
        {"the server's error text",
         {{Step::ExpectRequest("LG00"), Step::SendReply("LG00", "id" + F + "n"),
           Step::ExpectRequest("IL00"),
           Step::SendReply("IL00", "ERROR" + K("로그인 후 이용해 주십시오.")), Step::Close()}},
         "interest list",
         EXIT_SERVER_ERROR,
         "로그인 후 이용해 주십시오."},
        {"the connection dropped mid-reply",
         {{Step::ExpectRequest("LG00"), Step::SendRaw(std::string("\0\0\0\x40", 4)),
           Step::Close()}},
         "account login",
         EXIT_CONNECTION_FAILED,
         ""},
    };
    for (const auto& c : cases) {
        test::ScriptedPeer peer(c.scripts);
        const CliRun r = RunMember(
            Words(c.line + " --email a@b.com --server 127.0.0.1:" + std::to_string(peer.Port())),
            std::string("pw"));
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << c.what << "\n" << r.err;
        // Waiting lets the peer finish its script before the next case starts a new one; its
        // result is not checked here.
        peer.Wait(std::chrono::seconds(5));
    }
}

// Runs the built pelorin-cli under a pseudo-terminal, so the password prompt can be answered like
// a person typing.
TEST(MemberCliPrompt, ThePasswordIsAskedOnTheTerminalWithoutEcho) {
    using test::Step;
    const std::string F(1, net::FIELD_SEP);
    // PELORIN_BUILD_DIR must name the build tree that holds src/cli/pelorin-cli; without it the
    // test stops here.
    const char* buildDir = std::getenv("PELORIN_BUILD_DIR");
    ASSERT_NE(buildDir, nullptr);
    const std::string cli = std::string(buildDir) + "/src/cli/pelorin-cli";
    // The peer checks the LG00 request's fields, so the typed password must arrive as typed,
    // without its newline.
    test::ScriptedPeer peer(
        {{Step::ExpectRequest("LG00", std::vector<std::string>{"a@b.com", "typed secret"}),
          Step::SendReply("LG00", "id7" + F + "name7"), Step::Close()}});
    const std::string server = "127.0.0.1:" + std::to_string(peer.Port());
    int terminal = -1;
    // The child's terminal is the slave side of a new pty; the parent reads and writes the master
    // side through terminal.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With no password in the environment, the command has to ask for one on the terminal.
        unsetenv("PELORIN_PASSWORD");
        execl(cli.c_str(), cli.c_str(), "account", "login", "--email", "a@b.com", "--server",
              server.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails: _exit ends the child without running the parent's test code
        // a second time.
        _exit(127);
    }
    // Everything the terminal shows, until the program has ended.
    std::string shown;
    // At most 200 polls of 50 ms, about ten seconds; an empty wanted reads until the program ends
    // or time runs out, and a read of 0 or less means the program has closed the terminal.
    const auto readUntil = [&](const std::string& wanted) {
        for (int i = 0; i < 200 && (wanted.empty() || shown.find(wanted) == std::string::npos);
             ++i) {
            pollfd p{terminal, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                return; // the program has ended
            shown.append(buffer, static_cast<std::size_t>(n));
        }
    };
    readUntil("Password for a@b.com: ");
    ASSERT_NE(shown.find("Password for a@b.com: "), std::string::npos) << shown;
    const std::string typed = "typed secret\n";
    ASSERT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // Collects the rest of the output, the echo check needs all of it.
    readUntil("");
    int status = -1;
    pid_t ended = 0;
    // Up to 100 tries 50 ms apart, about five seconds, before the child is killed.
    for (int i = 0; i < 100 && ended != child; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended != child)
            usleep(50000);
    }
    if (ended != child) {
        kill(child, SIGKILL); // it still waits: the test fails below
        waitpid(child, &status, 0);
    }
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == EXIT_OK) << shown;
    // A terminal with echo on would have shown the typed text back.
    EXPECT_EQ(shown.find("typed secret"), std::string::npos) << shown; // never echoed
    // The login result is printed as the identifier and name separated by a tab.
    EXPECT_NE(shown.find("id7\tname7"), std::string::npos) << shown;
    EXPECT_TRUE(peer.Wait(std::chrono::seconds(5)));
    // The message after << is built only when the expectation fails, so front() is reached only
    // when Failures() holds something.
    EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
}
