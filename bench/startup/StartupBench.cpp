// Time from starting the pelorin program to its main window being shown with
// the server's address fetched from pelorind's web host and the first tick's
// work done (the hidden --startup-probe option ends the program at that
// point), against a budget of one second.
#include "support/PelorindFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 7;
constexpr double kReferenceMs = 1000.0;

// One start; the web host answers from this process's event loop meanwhile.
double StartOnce(const QProcessEnvironment& environment, const QStringList& arguments) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&program, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(PELORIN_PROGRAM), arguments);
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return -1;
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    pelorin::test::PelorindProcess::Options options;
    options.listings = 2000;
    pelorin::test::PelorindProcess server(options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "startup: %s\n", error.c_str());
        return 1;
    }
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("PELORIN_WEB_HOST"),
                       QString::fromStdString(server.webHostUrl));
    environment.insert(QStringLiteral("PELORIN_CONFIG_DIR"), folder.path() + "/config");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());

    const QStringList arguments{QStringLiteral("--startup-probe"), QStringLiteral("--server-port"),
                                QString::number(server.tcpPort)};
    StartOnce(environment, arguments); // warm the file cache
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const double ms = StartOnce(environment, arguments);
        if (ms < 0) {
            std::fprintf(stderr, "startup: the program did not start cleanly\n");
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("startup: ratio %.3f (ours %.1f ms, reference %.0f ms)\n", median / kReferenceMs,
                median, kReferenceMs);
    return 0;
}
