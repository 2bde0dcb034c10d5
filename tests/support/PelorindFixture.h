#pragma once

// The real pelorind, started from the build folder (PELORIN_BUILD_DIR, set
// by CTest) on loopback with a temporary data folder, free ports and a small
// sample world, and stopped again when the object goes.
//
//   class MyTest : public pelorin::test::PelorindFixture {};
//   TEST_F(MyTest, Searches) {
//       WireClient c; c.Connect(Server().host, Server().tcpPort); ...
//   }
//
// One server per test suite (PelorindFixture), or a PelorindProcess of your
// own with other options.

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelorin::test {

// The pelorind program of this build.
std::filesystem::path PelorindBinary();

class PelorindProcess {
public:
    struct Options {
        int listings = 5000;
        int seed = 1;
        int feedRate = 0;
        std::vector<std::string> extraArgs; // more pelorind arguments
        std::filesystem::path logFile{};    // its standard error (the log) when set
    };

    PelorindProcess(); // default Options
    explicit PelorindProcess(Options options);
    ~PelorindProcess();
    PelorindProcess(const PelorindProcess&) = delete;
    PelorindProcess& operator=(const PelorindProcess&) = delete;

    // Starts the program and waits until it prints where it listens.
    // Returns false with error set when it does not come up.
    bool Start(std::string& error);
    // SIGTERM, then SIGKILL after 5 s. True when the program ended by
    // itself with exit status 0 (or was not running).
    bool Stop();
    // SIGKILL: the program dies without any clean-up (the data stays).
    void Kill();
    // Starts the program again on the data (and database) of the last
    // start, killing it first if it runs.
    bool Restart(std::string& error);
    bool Running() const { return pid_ > 0; }
    int Pid() const { return pid_; }

    std::string host = "127.0.0.1";
    int tcpPort = 0;
    int httpPort = 0;
    std::string webHostUrl; // "http://127.0.0.1:<httpPort>"
    std::filesystem::path dataDir;
    // The arguments that name its storage ("--data DIR" and, on PostgreSQL,
    // "--database URI"), for pelorind's operator commands.
    std::vector<std::string> storageArgs;

    // Plain HTTP/1.0 against the web host: the body, or nullopt when the
    // status is not 200 (status receives it when given).
    std::optional<std::string> HttpGet(const std::string& path, int* status = nullptr) const;
    std::optional<std::string> HttpPost(const std::string& path, int* status = nullptr) const;

    // Admin interface: maintenance "off" | "daily" | "other"; listings added
    // at once (their ids); feeder rate per minute; minimum version prefix.
    bool SetMaintenance(const std::string& mode) const;
    std::vector<long long> FeedNow(int count) const;
    struct FedListing {
        long long id = 0;
        std::string subject; // code page 949
    };
    std::vector<FedListing> FeedListingsNow(int count) const;
    bool SetFeedRate(int perMinute) const;
    bool SetMinimumVersion(const std::string& version) const;

private:
    std::optional<std::string> Http(const std::string& method, const std::string& path,
                                    int* status) const;

    Options options_;
    int pid_ = -1;
    bool ownsDataDir_ = false;
    bool restarting_ = false;
    std::string database_; // the throw-away PostgreSQL database, when on one
};

// Starts a pelorind for a whole test program and keeps it until the program
// ends; aborts the program with the reason when it does not come up.
std::unique_ptr<PelorindProcess> StartPelorindOrAbort(PelorindProcess::Options options);

// Starts one pelorind for the test suite; every test of the suite talks to
// the same server (and so sees what earlier tests stored).
class PelorindFixture : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    static PelorindProcess& Server();

private:
    static std::unique_ptr<PelorindProcess> server_;
};

} // namespace pelorin::test
