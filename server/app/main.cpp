/*
 * Starts pelorind from the command line. The publish, markets and sources subcommands, and the
 * help, version, config-check and seed actions, each run and exit. The default action blocks the
 * stop and reload signals, raises the descriptor limit, starts the service, and serves until told
 * to stop. Serve waits on those signals, reloads run-time settings on SIGHUP and keeps systemd
 * informed.
 */
#include "pelorin/version.h"
#include "server/app/Service.h"
#include "server/core/CommandLine.h"
#include "server/core/ConfigFile.h"
#include "server/core/EventLog.h"
#include "server/core/ServerContext.h"
#include "server/ingest/MarketsCommand.h"
#include "server/release/Publish.h"
#include "server/world/Storage.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/resource.h>
#include <systemd/sd-daemon.h>

namespace {

using pelorind::CommandLine;

// An unset variable reads as an empty string.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Waits for SIGINT or SIGTERM. SIGHUP reads the configuration again and
// hands the service what may change at run time; a configuration that no
// longer parses is reported and the running one kept. Under systemd
// (Type=notify) the manager hears when the service is ready, reloading or
// stopping, and gets the watchdog's keep-alive in between.
void Serve(pelorind::Service& service, const std::vector<std::string>& args,
           const sigset_t& signals) {
    sd_notify(0, "READY=1\nSTATUS=serving");
    std::uint64_t watchdogUs = 0;
    const bool watchdog = sd_watchdog_enabled(0, &watchdogUs) > 0 && watchdogUs > 0;
    // Keep-alives go out at half the watchdog interval. For example, 1500000 microseconds gives a
    // ping of 750000, a timespec of 0 seconds and 750000000 nanoseconds.
    const std::uint64_t pingUs = watchdogUs / 2;
    const timespec ping{static_cast<time_t>(pingUs / 1000000),
                        static_cast<long>(pingUs % 1000000) * 1000};
    for (;;) {
        // With a watchdog, the wait times out after one ping interval and returns a negative
        // value. Without one, sigwait blocks, and a failed sigwait also reads as negative.
        const int received = watchdog ? sigtimedwait(&signals, nullptr, &ping) : [&] {
            int s = 0;
            return sigwait(&signals, &s) == 0 ? s : -1;
        }();
        // Any negative result, whether timeout or failure, sends one keep-alive and waits again.
        if (received < 0) {
            sd_notify(0, "WATCHDOG=1");
            continue;
        }
        // SIGINT or SIGTERM leaves the loop; only SIGHUP reloads.
        if (received != SIGHUP)
            break;
        sd_notify(0, "RELOADING=1");
        // The same arguments the service started with are parsed again, with the environment as it
        // is now.
        const CommandLine cl = pelorind::ParseCommandLine(args, Env("XDG_DATA_HOME"), Env("HOME"));
        if (cl.error.empty()) {
            const pelorind::ServerConfig& c = cl.config;
            service.Reload(c);
            const std::string rate = std::to_string(c.feedRate);
            pelorind::LogEvent(
                pelorind::LogLevel::Info, "reloaded",
                {{"maintenance", c.maintenance},
                 {"feed_rate", rate},
                 {"min_version", c.minimumVersion},
                 {"max_results", std::to_string(c.maxResults)},
                 {"max_connections", std::to_string(c.maxConnections)},
                 {"max_connections_per_address", std::to_string(c.maxConnectionsPerAddress)},
                 {"max_request_bytes", std::to_string(c.maxRequestBytes)}});
        } else {
            pelorind::LogEvent(pelorind::LogLevel::Error, "reload_failed",
                               {{"error", cl.error}, {"kept", "the running configuration"}});
        }
        // Ready is announced again after a reload, whether it was applied or failed.
        sd_notify(0, "READY=1\nSTATUS=serving");
    }
    sd_notify(0, "STOPPING=1");
}

} // namespace

int main(int argc, char** argv) {
    // Subcommands run before any signal setup or service start and return their own exit codes.
    if (argc > 1 && std::string(argv[1]) == "publish")
        return pelorind::RunPublish(std::vector<std::string>(argv + 2, argv + argc), std::cout,
                                    std::cerr);
    if (argc > 1 && std::string(argv[1]) == "markets")
        return pelorind::ingest::RunMarketsCommand(std::vector<std::string>(argv + 2, argv + argc),
                                                   std::cout, std::cerr);
    if (argc > 1 && std::string(argv[1]) == "sources")
        return pelorind::ingest::RunSourcesCommand(std::vector<std::string>(argv + 2, argv + argc),
                                                   std::cout, std::cerr);
    const CommandLine cl = pelorind::ParseCommandLine(
        std::vector<std::string>(argv + 1, argv + argc), Env("XDG_DATA_HOME"), Env("HOME"));
    if (!cl.error.empty()) {
        std::cerr << "pelorind: " << cl.error << " (pelorind --help shows the usage)\n";
        // A command-line error exits with 2; a failed start or seed exits with 1.
        return 2;
    }
    if (cl.action == CommandLine::Action::Help) {
        std::cout << pelorind::UsageText();
        return 0;
    }
    if (cl.action == CommandLine::Action::Version) {
        std::cout << "pelorind " << PELORIN_VERSION << "\n";
        return 0;
    }
    if (cl.action == CommandLine::Action::CheckConfig) {
        std::cout << pelorind::EffectiveConfig(cl.config);
        return 0;
    }
    if (cl.action == CommandLine::Action::Seed) {
        // Seeding prepares storage on a context of its own without starting a service.
        pelorind::ServerContext context(cl.config);
        return pelorind::PrepareStorage(context) ? 0 : 1;
    }

    // Every thread started from here on inherits the blocked signals, so
    // only the sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a socket whose peer has gone then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // Thousands of connections need as many descriptors as the system allows.
    if (rlimit limit{}; getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    pelorind::Service service(cl.config);
    if (!service.Start()) {
        return 1;
    }
    std::cout << "pelorind: tcp " << service.TcpAddress() << "\n";
    if (service.HttpPort() > 0) {
        std::cout << "pelorind: http " << cl.config.listenAddress << ":" << service.HttpPort()
                  << "\n";
    }
    std::cout << "pelorind: data " << cl.config.dataDir.string() << std::endl;

    // Blocks until SIGINT or SIGTERM; the service is stopped only after Serve returns.
    Serve(service, std::vector<std::string>(argv + 1, argv + argc), signals);
    pelorind::LogEvent(pelorind::LogLevel::Info, "stopping", {});
    service.Stop();
    return 0;
}
