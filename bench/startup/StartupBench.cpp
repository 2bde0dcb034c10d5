// Time from starting the pelorin program to its main window being shown with
// the server's address fetched (the hidden --startup-probe option ends the
// program at that point), against a budget of one second.
#include "app/TinyWebHost.h"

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
double StartOnce(const QProcessEnvironment& environment) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&program, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(PELORIN_PROGRAM), {QStringLiteral("--startup-probe")});
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return -1;
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    pelorin::test::TinyWebHost host("127.0.0.1\n");
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("PELORIN_WEB_HOST"), host.Url());
    environment.insert(QStringLiteral("PELORIN_CONFIG_DIR"), folder.path() + "/config");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());

    StartOnce(environment); // warm the file cache
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const double ms = StartOnce(environment);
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
    return host.Requests >= kRuns ? 0 : 1;
}
