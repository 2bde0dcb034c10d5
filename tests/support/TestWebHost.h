#pragma once

// The web host of the tests, on a free loopback port and a thread of its
// own (so it answers whether or not the test runs an event loop): GET path
// gets its body, anything else a 404. A path can be served cut (the header
// promises every byte, half of them come, then the connection closes) or
// trickled (small pieces with pauses, so that a run can be stopped in the
// middle). A host can also misbehave on every request: an HTTP error
// status, bytes that are no HTTP at all, or no answer.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pelorin::test {

class TestWebHost {
public:
    enum class Mode { Full, Cut, Trickle };
    enum class Misbehaviour { None, Status404, Status500, Garbage, Silent };

    // Serving path with body from the start.
    TestWebHost(const std::string& path, std::string body) : TestWebHost() {
        Put(path, std::move(body));
    }
    explicit TestWebHost(Misbehaviour misbehaviour = Misbehaviour::None) : Answering(misbehaviour) {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(Listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        Thread = std::thread([this] { Serve(); });
    }
    ~TestWebHost() {
        Stopping = true;
        ::shutdown(Listener, SHUT_RDWR);
        ::close(Listener);
        Thread.join();
        for (int client : Held)
            ::close(client);
    }
    TestWebHost(const TestWebHost&) = delete;
    TestWebHost& operator=(const TestWebHost&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port); }

    void Put(const std::string& path, std::string body, Mode mode = Mode::Full) {
        std::lock_guard lock(Mutex);
        Files[path] = {std::move(body), mode};
    }
    void Remove(const std::string& path) {
        std::lock_guard lock(Mutex);
        Files.erase(path);
    }
    int Requests(const std::string& path) {
        std::lock_guard lock(Mutex);
        return Counts[path];
    }

private:
    struct File {
        std::string body;
        Mode mode = Mode::Full;
    };

    void Serve() {
        while (!Stopping) {
            const int client = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            if (Answer(client))
                ::close(client);
            else
                Held.push_back(client); // a silent host keeps its peers open
        }
    }

    // false when the connection is to stay open.
    bool Answer(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        if (Answering != Misbehaviour::None)
            return Misbehave(client);
        const auto start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        File file;
        bool found = false;
        {
            std::lock_guard lock(Mutex);
            ++Counts[path];
            if (auto it = Files.find(path); it != Files.end()) {
                file = it->second;
                found = true;
            }
        }
        if (!found) {
            Send(client,
                 "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return true;
        }
        Send(client, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.body.size()) +
                         "\r\nConnection: close\r\n\r\n");
        if (file.mode == Mode::Cut) {
            Send(client, file.body.substr(0, file.body.size() / 2));
        } else if (file.mode == Mode::Trickle) {
            for (std::size_t at = 0; at < file.body.size() && !Stopping; at += 512) {
                if (!Send(client, file.body.substr(at, 512)))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else {
            Send(client, file.body);
        }
        return true;
    }

    bool Misbehave(int client) {
        switch (Answering) {
        case Misbehaviour::Status404:
        case Misbehaviour::Status500: {
            const std::string body = "<html><body>error</body></html>";
            Send(client, std::string(Answering == Misbehaviour::Status404
                                         ? "HTTP/1.1 404 Not Found\r\n"
                                         : "HTTP/1.1 500 Server Error\r\n") +
                             "Content-Type: text/html\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            return true;
        }
        case Misbehaviour::Garbage:
            Send(client, std::string("\x01\x02\xFF garbage \x00\x7F\r\n\r\n", 18));
            return true;
        case Misbehaviour::Silent:
            return false;
        case Misbehaviour::None:
            break;
        }
        return true;
    }

    static bool Send(int client, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    const Misbehaviour Answering;
    std::vector<int> Held; // the serving thread's
    int Listener = -1;
    int Port = 0;
    std::atomic<bool> Stopping{false};
    std::thread Thread;
    std::mutex Mutex;
    std::map<std::string, File> Files;
    std::map<std::string, int> Counts;
};

} // namespace pelorin::test
