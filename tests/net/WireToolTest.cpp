// The pelorin-wire program, run as a child process.
#include "core/common/Cp949.h"
#include "core/net/PayloadCipher.h"
#include "support/ScriptedPeer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

using namespace pelorin;
using pelorin::test::ScriptedPeer;
using pelorin::test::Step;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// PELORIN_WIRE_BIN is a macro that must be defined at build time with the tool's path; it is
// pasted into every shell command below.
const std::string kWire = PELORIN_WIRE_BIN;

// status is -1 when popen fails or the child does not exit normally. out holds standard output
// only.
struct ToolRun {
    int status;
    std::string out;
};

// Runs a shell command line and returns its exit status and standard output.
ToolRun Shell(const std::string& command) {
    ToolRun r{-1, {}};
    // popen runs the line through the shell, so the redirections and pipes in the tests work.
    std::FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    // pclose waits for the child and returns its wait status, which the macros below decode.
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Each test gets its own directory from mkdtemp, and TearDown removes it.
class WireTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in this array in place, so the array must be writable.
        char tmpl[] = "/tmp/pelorin-wire-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // This overload of remove_all reports errors through ec instead of throwing during
        // teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string File(const std::string& name, const std::string& content) {
        const fs::path p = dir_ / name;
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete before the path is returned.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    fs::path dir_;
};

TEST_F(WireTool, EncipherThenDecipherRoundTrips) {
    // The sizes cover empty input, the sizes around 8, and one above 8192.
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 8193u}) {
        std::string plain(n, '\0');
        for (std::size_t i = 0; i < n; ++i)
            plain[i] = static_cast<char>(i * 37 + 11);
        const std::string in = File("in" + std::to_string(n), plain);
        const ToolRun enc = Shell(kWire + " encipher < " + in);
        EXPECT_EQ(enc.status, 0);
        // As with the socket, enciphering adds exactly 16 bytes.
        EXPECT_EQ(enc.out.size(), n + 16);
        EXPECT_EQ(net::DecipherPayload(enc.out), plain); // the tool agrees with the library
        // Piping encipher into decipher must give back the original bytes.
        const ToolRun both = Shell(kWire + " encipher < " + in + " | " + kWire + " decipher");
        EXPECT_EQ(both.status, 0);
        EXPECT_EQ(both.out, plain) << n;
    }
}

TEST_F(WireTool, DecipherOfTooFewBytesFails) {
    // "fifteen bytes!!" is 15 bytes, fewer than the 16 that enciphering adds. Decipher must exit
    // with 1 and print nothing; its error text is thrown away.
    const ToolRun r =
        Shell(kWire + " decipher < " + File("short", "fifteen bytes!!") + " 2>/dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

TEST_F(WireTool, UsageErrors) {
    // Exit code 2 marks a usage error: no command, an unknown command, a host without a port, or
    // send without a request code.
    EXPECT_EQ(Shell(kWire + " 2>/dev/null").status, 2);
    EXPECT_EQ(Shell(kWire + " frobnicate 2>/dev/null").status, 2);
    EXPECT_EQ(Shell(kWire + " send nohostport CT00 2>/dev/null").status, 2);
    EXPECT_EQ(Shell(kWire + " send 127.0.0.1:1 2>/dev/null").status, 2);
}

TEST_F(WireTool, SendPrintsEveryReplyFrameWithVisibleSeparators) {
    ScriptedPeer peer({{
        Step::ExpectRequestWithPrefix("9.9.9.9", "SN00"),
        Step::SendReply("SN00", K("가방") +
                                    "\x01"
                                    "12000\x02" +
                                    K("나") +
                                    "\x01"
                                    "5\x02"),
        Step::SendReply("SN00", "ERRORINVALID_PROTOCOL"),
        Step::SendReply("SN00", "_PLEND_"),
        Step::Close(),
    }});
    // Arguments after the code become fields, with '' an empty one. The Korean argument must reach
    // the peer in CP949, as K gives at 538.
    const ToolRun r = Shell(kWire + " send 127.0.0.1:" + std::to_string(peer.Port()) +
                            " SN00 아이폰 '' 1 --prefix 9.9.9.9 --timeout 2000");
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(peer.Wait());
    EXPECT_PEER_OK(peer);
    const auto req = peer.Requests().at(0);
    EXPECT_EQ(req.fields, (std::vector<std::string>{K("아이폰"), "", "1"}));
    EXPECT_NE(r.out.find("[1] code SN00"), std::string::npos) << r.out;
    // \x01 and \x02 are printed as <01> and <02>, a line break follows each <02>, and the text is
    // shown again in readable form.
    EXPECT_NE(r.out.find("가방<01>12000<02>\n나<01>5<02>"), std::string::npos) << r.out;
    // 21 is the length of "ERRORINVALID_PROTOCOL" (5 + 16). An error reply is reported as a frame
    // with its code, -4, and printing goes on.
    EXPECT_NE(r.out.find("[2] code SN00, 21 bytes, error -4"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[3] code SN00"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("_PLEND_"), std::string::npos) << r.out;
    // When the peer closes, the tool prints the frame count and the close text and still exits 0.
    EXPECT_NE(r.out.find("-- end after 3 frame(s): Connection Closed Gracefully."),
              std::string::npos)
        << r.out;
}

// The peer stays silent for 3000 ms after one reply, which is well past the 300 ms limit given to
// the tool.
TEST_F(WireTool, SendStopsAtAReadTimeOut) {
    ScriptedPeer peer(
        {{Step::ExpectRequest("CT00"), Step::SendReply("CT00", "x"), Step::Delay(3000ms)}});
    const ToolRun r =
        Shell(kWire + " send 127.0.0.1:" + std::to_string(peer.Port()) + " CT00 --timeout 300");
    EXPECT_EQ(r.status, 0);
    // After the time-out the tool reports the one frame it printed and the code -321, and exits 0.
    EXPECT_NE(r.out.find("-- end after 1 frame(s): code -321"), std::string::npos) << r.out;
}

TEST_F(WireTool, SendReportsARefusedConnection) {
    const ToolRun r =
        Shell(kWire + " send 127.0.0.1:" + std::to_string(pelorin::test::ClosedLoopbackPort()) +
              " CT00 2>&1");
    EXPECT_EQ(r.status, 1);
    // 2>&1 brings standard error into out. 10061 is the Winsock code for a refused connection.
    EXPECT_NE(r.out.find("10061"), std::string::npos) << r.out;
}

} // namespace
