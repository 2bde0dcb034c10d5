/*
 * Runs a command-line program as a child process with PELORIN_PASSWORD in its environment and
 * collects its standard output as one JSON value per line, gathered across ReadFor calls; the
 * destructor terminates it if it still runs.
 */
#include "support/CliFollower.h"

#include <QProcessEnvironment>

namespace pelorin::test {

CliFollower::CliFollower(const std::string& cli, const QStringList& args,
                         const std::string& password) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELORIN_PASSWORD", QString::fromStdString(password));
    process_.setProcessEnvironment(env);
    process_.start(QString::fromStdString(cli), args);
    process_.waitForStarted(5000);
}

CliFollower::~CliFollower() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        process_.waitForFinished(10000);
    }
}

const std::vector<nlohmann::json>& CliFollower::ReadFor(std::chrono::milliseconds time,
                                                        std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (lines_.size() < count && std::chrono::steady_clock::now() < until) {
        process_.waitForReadyRead(200);
        buffer_ += process_.readAllStandardOutput().toStdString();
        // Each complete line is parsed and erased; a trailing partial line waits in buffer_ for
        // later output.
        for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
            // With exceptions off, a non-JSON line becomes a discarded value instead of throwing.
            lines_.push_back(nlohmann::json::parse(buffer_.substr(0, end), nullptr, false));
            buffer_.erase(0, end + 1);
        }
    }
    return lines_;
}

} // namespace pelorin::test
