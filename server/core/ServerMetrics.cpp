/*
 * Wraps a prometheus-cpp registry. Request counts and latency histograms are labelled by request
 * code and recorded as requests finish. Gauges and counters added with a read function are only
 * pulled when Text renders a scrape. Each gauge reader remembers the series it set last time, so a
 * label value that disappears also leaves the output. readersMutex keeps a scrape and a
 * registration from interleaving.
 */
#include "server/core/ServerMetrics.h"

#include <mutex>
#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>
#include <set>

namespace pelorind {

struct ServerMetrics::Impl {
    // One family of gauges filled by a read function. With an empty label the family has a single
    // unlabelled series.
    struct Reader {
        prometheus::Family<prometheus::Gauge>* family;
        std::string label; // empty: a single gauge
        std::function<Series()> read;
        // Pointers into family; each stays valid until Text removes it from the family.
        std::set<prometheus::Gauge*> shown; // the series of the last scrape
    };

    std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
    // One series per pair of code and outcome, created on first use by Request.
    prometheus::Family<prometheus::Counter>& requests =
        prometheus::BuildCounter()
            .Name("pelorind_requests_total")
            .Help("Requests answered, by request code and outcome")
            .Register(*registry);
    prometheus::Family<prometheus::Histogram>& latency =
        prometheus::BuildHistogram()
            .Name("pelorind_request_duration_seconds")
            .Help("Time from a request's last byte to its last reply frame, by request code")
            .Register(*registry);
    // A single unlabelled series, created together with the Impl.
    prometheus::Counter& arrivals = prometheus::BuildCounter()
                                        .Name("pelorind_arrivals_total")
                                        .Help("Listings stored and handed to the watches")
                                        .Register(*registry)
                                        .Add({});
    std::mutex readersMutex; // readers, and the gauges they set, one scrape at a time
    std::vector<Reader> readers;
    // read returns a running total, which Text turns into increments of counter.
    struct CounterReader {
        prometheus::Counter* counter;
        std::function<double()> read;
    };
    std::vector<CounterReader> counters;
};

namespace {

// From a quick cached reply to a search that runs into the row limit.
const prometheus::Histogram::BucketBoundaries kLatencyBuckets = {
    0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

} // namespace

ServerMetrics::ServerMetrics() : impl_(std::make_unique<Impl>()) {
}

ServerMetrics::~ServerMetrics() = default;

// Add with labels already seen returns the existing series, so repeated calls grow one counter per
// code and outcome pair and one histogram per code.
void ServerMetrics::Request(std::string_view code, std::string_view outcome, double seconds) {
    const std::string c(code);
    impl_->requests.Add({{"code", c}, {"outcome", std::string(outcome)}}).Increment();
    impl_->latency.Add({{"code", c}}, kLatencyBuckets).Observe(seconds);
}

void ServerMetrics::Arrival() {
    impl_->arrivals.Increment();
}

// Registers a single unlabelled counter whose value follows read at each scrape.
void ServerMetrics::AddCounter(const std::string& name, const std::string& help,
                               std::function<double()> read) {
    std::lock_guard lock(impl_->readersMutex);
    auto& counter =
        prometheus::BuildCounter().Name(name).Help(help).Register(*impl_->registry).Add({});
    impl_->counters.push_back({&counter, std::move(read)});
}

void ServerMetrics::AddGauge(const std::string& name, const std::string& help,
                             std::function<double()> read) {
    // A single gauge is AddGauges with no label and one entry keyed by the empty string.
    AddGauges(name, help, "", [read = std::move(read)] { return Series{{"", read()}}; });
}

void ServerMetrics::AddGauges(const std::string& name, const std::string& help,
                              const std::string& label, std::function<Series()> read) {
    std::lock_guard lock(impl_->readersMutex);
    auto& family = prometheus::BuildGauge().Name(name).Help(help).Register(*impl_->registry);
    impl_->readers.push_back({&family, label, std::move(read), {}});
}

std::string ServerMetrics::Text() {
    {
        std::lock_guard lock(impl_->readersMutex);
        for (Impl::Reader& reader : impl_->readers) {
            std::set<prometheus::Gauge*> shown;
            // Each scrape calls read anew and overwrites each gauge's value.
            for (const auto& [labelValue, value] : reader.read()) {
                const prometheus::Labels labels =
                    reader.label.empty() ? prometheus::Labels{}
                                         : prometheus::Labels{{reader.label, labelValue}};
                // Add returns the same gauge for the same labels, so shown holds stable pointers
                // across scrapes.
                prometheus::Gauge& gauge = reader.family->Add(labels);
                gauge.Set(value);
                shown.insert(&gauge);
            }
            // A series that is gone (a feed removed) leaves the scrape too.
            for (prometheus::Gauge* gauge : reader.shown)
                if (shown.count(gauge) == 0)
                    reader.family->Remove(gauge);
            reader.shown = std::move(shown);
        }
        for (Impl::CounterReader& reader : impl_->counters) {
            // Example: read gives 120 and the counter holds 100, so it grows by 20. If read falls
            // to 90, grown is negative and the counter stays at 100 until the source passes it.
            const double grown = reader.read() - reader.counter->Value();
            if (grown > 0)
                reader.counter->Increment(grown);
        }
    }
    // Serialising happens after readersMutex is released.
    return prometheus::TextSerializer().Serialize(impl_->registry->Collect());
}

} // namespace pelorind
