// pelorind as a service manager runs it: readiness and reload told over
// NOTIFY_SOCKET, SIGHUP taking the configuration file again (limits too).

#include "support/PelorindFixture.h"
#include "support/WireClient.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

// The service manager's end of NOTIFY_SOCKET: a datagram socket whose
// messages ("READY=1", ...) the test reads one by one.
class NotifySocket {
public:
    explicit NotifySocket(std::filesystem::path path) : path_(std::move(path)) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        std::filesystem::remove(path_);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() {
        close(fd_);
        std::filesystem::remove(path_);
    }
    bool Bound() const { return bound_; }
    const std::filesystem::path& Path() const { return path_; }

    // The next message, or "" when none comes within a minute.
    std::string Next() const {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 60000) != 1)
            return "";
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    }
    // The first message that holds want, skipping others (STATUS=..., WATCHDOG=1).
    bool Await(const std::string& want) const {
        for (std::string m = Next(); !m.empty(); m = Next())
            if (m.find(want) != std::string::npos)
                return true;
        return false;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool bound_ = false;
};

TEST(Operations, ReadinessAndReloadReachTheServiceManager) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("pelorind-ops-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto config = dir / "pelorind.conf";
    const auto write = [&](const std::string& text) {
        std::ofstream(config) << text;
        std::filesystem::permissions(config, std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_write);
    };
    write("maintenance = \"off\"\nmin-version = \"1.0.0.0\"\n");

    NotifySocket manager(dir / "notify");
    ASSERT_TRUE(manager.Bound());
    setenv("NOTIFY_SOCKET", manager.Path().c_str(), 1);
    PelorindProcess server({.listings = 500, .extraArgs = {"--config", config.string()}});
    std::string error;
    const bool started = server.Start(error);
    unsetenv("NOTIFY_SOCKET");
    ASSERT_TRUE(started) << error;
    EXPECT_TRUE(manager.Await("READY=1"));
    EXPECT_NE(server.HttpGet("/admin/status")->find("maintenance 0\n"), std::string::npos);

    // A request of 6000 bytes: answered (with an error) under the default
    // frame limit, the connection closed unanswered under a smaller one.
    const auto bigRequestAnswered = [&server] {
        WireClient client;
        return client.Connect(server.host, server.tcpPort) &&
               client.SendRequest("CT00", {std::string(6000, '1')}) && client.Receive().has_value();
    };
    struct Step {
        const char* file;
        const char* status; // expected in /admin/status after SIGHUP
        bool bigRequestAnswered = true;
    };
    const Step steps[] = {
        {"maintenance = \"other\"\nmin-version = \"1.0.0.9\"\n",
         "maintenance 2\nmin-version 1.0.0.9\n"},
        // The limits are read where they are enforced, so a reload moves them.
        {"maintenance = \"other\"\nmin-version = \"1.0.0.9\"\nmax-results = 3\n"
         "max-connections = 50\nmax-connections-per-address = 5\nmax-request-bytes = 4096\n",
         "max-results 3\nmax-connections 50\nmax-connections-per-address 5\n"
         "max-request-bytes 4096\n",
         false},
        // A file that no longer parses changes nothing and stops nothing.
        {"maintenance = \"sometimes\"\n", "maintenance 2\nmin-version 1.0.0.9\n", false},
        {"maintenance = \"daily\"\n", "maintenance 1\nmin-version 1.0.0.0\n"},
        {"maintenance = \"daily\"\n",
         "max-results 2000\nmax-connections 4096\nmax-connections-per-address 256\n"
         "max-request-bytes 65536\n"},
    };
    for (const Step& step : steps) {
        write(step.file);
        ASSERT_EQ(kill(server.Pid(), SIGHUP), 0);
        EXPECT_TRUE(manager.Await("RELOADING=1")) << step.file;
        EXPECT_TRUE(manager.Await("READY=1")) << step.file;
        const auto status = server.HttpGet("/admin/status");
        ASSERT_TRUE(status) << step.file;
        EXPECT_NE(status->find(step.status), std::string::npos) << step.file << *status;
        EXPECT_EQ(bigRequestAnswered(), step.bigRequestAnswered) << step.file;
    }
    EXPECT_TRUE(server.Stop());
    EXPECT_TRUE(manager.Await("STOPPING=1"));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace pelorin::test
