#pragma once

// `pelorin-cli watch follow --json` run as a process, its lines read as they
// come (PELORIN_PASSWORD set for it).
//
//   CliFollower follow(cliPath, {"watch", "follow", "--json", ...});
//   const auto& lines = follow.ReadFor(std::chrono::seconds(5), 3);

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pelorin::test {

class CliFollower {
public:
    CliFollower(const std::string& cli, const QStringList& args,
                const std::string& password = "pw1234");
    ~CliFollower();
    CliFollower(const CliFollower&) = delete;
    CliFollower& operator=(const CliFollower&) = delete;

    // Reads for about the given time, or until count lines are in.
    const std::vector<nlohmann::json>& ReadFor(std::chrono::milliseconds time,
                                               std::size_t count = 1000);

private:
    QProcess process_;
    std::string buffer_;
    std::vector<nlohmann::json> lines_;
};

} // namespace pelorin::test
