#pragma once

// What an operator's Prometheus scrapes from GET /metrics: requests by code
// and outcome, their latency, listing arrivals, and values read at scrape
// time (connections, pending hits, the database pool, source health).
// Thread-safe throughout.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelorind {

class ServerMetrics {
public:
    ServerMetrics();
    ~ServerMetrics();
    ServerMetrics(const ServerMetrics&) = delete;
    ServerMetrics& operator=(const ServerMetrics&) = delete;

    // One request answered. code is a registered request code, or
    // "unknown"; outcome one of ok, error (the handler refused it),
    // failed (it broke), refused (maintenance or an old client), unknown.
    void Request(std::string_view code, std::string_view outcome, double seconds);
    // One listing arrived (stored and handed to the arrival hooks).
    void Arrival();

    // A counter whose running total read() gives when /metrics is asked
    // for (its owner counts; the total never goes down).
    void AddCounter(const std::string& name, const std::string& help, std::function<double()> read);

    // A gauge whose value read() gives when /metrics is asked for.
    void AddGauge(const std::string& name, const std::string& help, std::function<double()> read);
    // A gauge with one series per value of label, e.g. one per market feed.
    using Series = std::vector<std::pair<std::string, double>>;
    void AddGauges(const std::string& name, const std::string& help, const std::string& label,
                   std::function<Series()> read);

    // Everything in the Prometheus text exposition format.
    std::string Text();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pelorind
