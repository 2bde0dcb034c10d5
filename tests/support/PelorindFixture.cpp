/*
 * Runs pelorind as a child process on loopback and talks to its admin web host over plain HTTP/1.0
 * sockets. Start forks and execs the binary with ports 0, then reads the child's standard output
 * until it has announced its TCP and HTTP addresses and a data line; only then are host, tcpPort,
 * httpPort and storageArgs usable. Restart kills the process and starts again on the same data
 * folder and database, while Stop also removes a folder it created. PelorindFixture holds one
 * server for a whole test suite.
 */
#include "support/PelorindFixture.h"

#include "support/PostgresCluster.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pelorin::test {

// The build folder comes from PELORIN_BUILD_DIR when set, otherwise from this program's own path
// three levels up: /b/tests/net/t gives /b/server/pelorind. If the link cannot be read, the result
// is the relative path server/pelorind.
std::filesystem::path PelorindBinary() {
    if (const char* build = std::getenv("PELORIN_BUILD_DIR"); build != nullptr) {
        return std::filesystem::path(build) / "server" / "pelorind";
    }
    // Run by hand: test programs live in <build>/tests/<area>/.
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path().parent_path() / "server" / "pelorind";
}

namespace {

std::filesystem::path MakeTempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto dir = base / ("pelorind-test-" + std::to_string(random()));
        // create_directory returns false when the name already exists, so a collision just tries
        // another random number; 100 failures throw.
        if (std::filesystem::create_directory(dir)) {
            return dir;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// "pelorind: tcp 127.0.0.1:50147" -> host and port.
bool ParseAddressLine(const std::string& line, const std::string& kind, std::string& host,
                      int& port) {
    const std::string prefix = "pelorind: " + kind + " ";
    if (line.rfind(prefix, 0) != 0) {
        return false;
    }
    const std::string address = line.substr(prefix.size());
    // The last colon splits host and port; a port text that does not parse to a positive number
    // rejects the line.
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    host = address.substr(0, colon);
    port = std::atoi(address.c_str() + colon + 1);
    return port > 0;
}

} // namespace

PelorindProcess::PelorindProcess() : PelorindProcess(Options{}) {
}

PelorindProcess::PelorindProcess(Options options) : options_(std::move(options)) {
}

PelorindProcess::~PelorindProcess() {
    Stop();
}

bool PelorindProcess::Start(std::string& error) {
    const auto binary = PelorindBinary();
    if (!std::filesystem::exists(binary)) {
        error = "pelorind is not built: " + binary.string();
        return false;
    }
    // A restart keeps the existing folder; otherwise a fresh one is made and owned, for Stop to
    // delete.
    if (!restarting_) {
        dataDir = MakeTempDir();
        ownsDataDir_ = true;
    }
    std::vector<std::string> args = {binary.string(),
                                     "--data",
                                     dataDir.string(),
                                     "--listen",
                                     "127.0.0.1",
                                     "--port",
                                     "0",
                                     "--http-port",
                                     "0",
                                     "--listings",
                                     std::to_string(options_.listings),
                                     "--markets",
                                     "120",
                                     "--seed",
                                     std::to_string(options_.seed),
                                     "--feed-rate",
                                     std::to_string(options_.feedRate)};
    args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
    // PELORIN_TEST_DATABASE=postgres: the same tests on a database of the
    // throw-away PostgreSQL cluster (CTest runs some programs both ways).
    if (const char* backend = std::getenv("PELORIN_TEST_DATABASE");
        backend != nullptr && std::string_view(backend) == "postgres" &&
        std::find(args.begin(), args.end(), "--database") == args.end()) {
        args.push_back("--database");
        if (!restarting_ || database_.empty()) {
            database_ = PostgresCluster::Shared().NewDatabase();
        }
        args.push_back(database_);
    }
    restarting_ = false;
    // storageArgs repeat the data folder and any --database value, from the environment or from
    // extraArgs, so other pelorind commands act on this server's storage.
    storageArgs = {"--data", dataDir.string()};
    if (const auto db = std::find(args.begin(), args.end(), "--database");
        db != args.end() && db + 1 != args.end()) {
        storageArgs.insert(storageArgs.end(), {"--database", *(db + 1)});
    }

    int out[2];
    if (::pipe(out) != 0) {
        error = "pipe failed";
        return false;
    }
    // O_CLOEXEC keeps the log descriptor out of the exec'd program except through its dup2 copy on
    // standard error; with no log file the child inherits the test's standard error.
    const int log =
        options_.logFile.empty()
            ? -1
            : ::open(options_.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (!options_.logFile.empty() && log < 0) {
        error = "cannot open " + options_.logFile.string();
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    // The child points standard output at the pipe and execs; _exit(127) on exec failure skips the
    // parent's cleanup handlers in the child.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        if (log >= 0) {
            ::dup2(log, STDERR_FILENO);
        }
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (log >= 0) {
        ::close(log);
    }
    if (pid_ < 0) {
        ::close(out[0]);
        error = "fork failed";
        return false;
    }

    // Read what it prints until the last address line, for at most 60 s
    // (a loaded machine running the whole suite can be slow).
    std::string pending;
    bool ok = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ok && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // After a quiet 200 ms poll, a non-blocking waitpid notices a child that already exited;
        // pid_ -1 then selects the ended-before-listening message and keeps Stop from signalling
        // it.
        if (::poll(&p, 1, 200) <= 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        // Zero means end of file: the parent closed its write end, so this happens once the child
        // exits or closes its output.
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto eol = pending.find('\n'); eol != std::string::npos; eol = pending.find('\n')) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            std::string h;
            int port = 0;
            if (ParseAddressLine(line, "tcp", h, port)) {
                host = h;
                tcpPort = port;
            } else if (ParseAddressLine(line, "http", h, port)) {
                httpPort = port;
                webHostUrl = "http://" + h + ":" + std::to_string(port);
            } else if (line.rfind("pelorind: data ", 0) == 0) {
                ok = tcpPort > 0 && httpPort > 0;
            }
        }
    }
    ::close(out[0]);
    if (!ok) {
        error = pid_ < 0 ? "pelorind ended before it listened" : "pelorind did not start in time";
        Stop();
        return false;
    }
    return true;
}

bool PelorindProcess::Stop() {
    bool clean = true;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        bool ended = false;
        // Up to 100 polls 50 ms apart, about 5 s, for SIGTERM to work before SIGKILL.
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        // Clean means it ended within the wait and exited with status 0; being killed or exiting
        // non-zero returns false.
        clean = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
    }
    if (ownsDataDir_) {
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
        ownsDataDir_ = false;
    }
    return clean;
}

bool PelorindProcess::Restart(std::string& error) {
    if (Running()) {
        Kill();
    }
    // An empty dataDir means Start never ran, so the restart gets a fresh folder like a first
    // start. Kill, unlike Stop, leaves the folder in place.
    restarting_ = !dataDir.empty();
    return Start(error);
}

void PelorindProcess::Kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

std::optional<std::string> PelorindProcess::Http(const std::string& method, const std::string& path,
                                                 int* status) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(httpPort));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // HTTP/1.0 with Connection: close lets the loop below read until the server closes.
        const std::string request = method + " " + path + " HTTP/1.0\r\nHost: " + host + ":" +
                                    std::to_string(httpPort) +
                                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            ssize_t n = 0;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                response.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    const auto headerEnd = response.find("\r\n\r\n");
    // A failed connect or send leaves response empty, so the result is nullopt and status is left
    // unchanged.
    if (headerEnd == std::string::npos || response.size() < 12) {
        return std::nullopt;
    }
    const int code = std::atoi(response.c_str() + 9); // "HTTP/1.1 200"
    if (status != nullptr) {
        *status = code;
    }
    // status is set for any code, but only a 200 returns the body.
    if (code != 200) {
        return std::nullopt;
    }
    return response.substr(headerEnd + 4);
}

std::optional<std::string> PelorindProcess::HttpGet(const std::string& path, int* status) const {
    return Http("GET", path, status);
}

std::optional<std::string> PelorindProcess::HttpPost(const std::string& path, int* status) const {
    return Http("POST", path, status);
}

// Each admin call succeeds only when the server answers 200.
bool PelorindProcess::SetMaintenance(const std::string& mode) const {
    return HttpPost("/admin/maintenance?mode=" + mode).has_value();
}

std::vector<PelorindProcess::FedListing> PelorindProcess::FeedListingsNow(int count) const {
    std::vector<FedListing> listings;
    // Each body line is an id, a tab and a subject: 42, a tab and Tent give id 42 and subject
    // Tent. atoll reads leading digits; lines whose id is not positive are dropped, and a line
    // without a tab gets an empty subject.
    if (auto body = HttpPost("/admin/feed-now?count=" + std::to_string(count))) {
        std::istringstream in(*body);
        std::string line;
        while (std::getline(in, line)) {
            const auto tab = line.find('\t');
            FedListing listing;
            listing.id = std::atoll(line.c_str());
            listing.subject = tab == std::string::npos ? "" : line.substr(tab + 1);
            if (listing.id > 0) {
                listings.push_back(std::move(listing));
            }
        }
    }
    return listings;
}

std::vector<long long> PelorindProcess::FeedNow(int count) const {
    std::vector<long long> ids;
    for (const auto& listing : FeedListingsNow(count)) {
        ids.push_back(listing.id);
    }
    return ids;
}

bool PelorindProcess::SetFeedRate(int perMinute) const {
    return HttpPost("/admin/feed?rate=" + std::to_string(perMinute)).has_value();
}

bool PelorindProcess::SetMinimumVersion(const std::string& version) const {
    return HttpPost("/admin/min-version?version=" + version).has_value();
}

std::unique_ptr<PelorindProcess> PelorindFixture::server_;

void PelorindFixture::SetUpTestSuite() {
    server_ = std::make_unique<PelorindProcess>();
    std::string error;
    // On failure the server is dropped and FAIL records it; Server then throws for each test of
    // the suite.
    if (!server_->Start(error)) {
        server_.reset();
        FAIL() << error;
    }
}

void PelorindFixture::TearDownTestSuite() {
    // Destroying the process runs Stop: SIGTERM, then removal of its data folder.
    server_.reset();
}

PelorindProcess& PelorindFixture::Server() {
    if (!server_) {
        throw std::runtime_error("pelorind did not start");
    }
    return *server_;
}

std::unique_ptr<PelorindProcess> StartPelorindOrAbort(PelorindProcess::Options options) {
    auto server = std::make_unique<PelorindProcess>(std::move(options));
    std::string error;
    // A failed start prints the error to standard error and aborts the whole test program.
    if (!server->Start(error)) {
        std::fprintf(stderr, "pelorind did not start: %s\n", error.c_str());
        std::abort();
    }
    return server;
}

} // namespace pelorin::test
