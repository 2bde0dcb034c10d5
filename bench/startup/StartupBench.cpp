// Time from starting the pelorin program to its main window being shown with
// the server's address fetched from pelorind's web host, the web panels
// built and the first tick's work done (the hidden --startup-probe option
// ends the program at that point), against a budget of one second. Beside
// it: the time until the banner has been drawn (the browser engine starts
// after the window), and the memory of the running client with its web
// panels against without them (the program and every process it started,
// the browser engine's among them).
#include "support/PelorindFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kRuns = 7;
constexpr double kReferenceMs = 1000.0;
constexpr int kPanelRuns = 3;
constexpr int kProbeGiveUpMs = 60000;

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

// The processes below pid (its children, theirs, ...), from /proc.
std::vector<qint64> Descendants(qint64 pid) {
    std::multimap<qint64, qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields[1].toLongLong(), child);
    }
    std::vector<qint64> found, queue{pid};
    while (!queue.empty()) {
        const qint64 parent = queue.back();
        queue.pop_back();
        const auto [begin, end] = children.equal_range(parent);
        for (auto it = begin; it != end; ++it) {
            found.push_back(it->second);
            queue.push_back(it->second);
        }
    }
    return found;
}

// Proportional set size of one process (shared pages split among their
// users), in kilobytes.
double PssKb(qint64 pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : rollup.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble();
    return 0;
}

struct ProbeRun {
    double readyMs = -1; // until the program reported "web-probe: ready"
    double memoryMb = 0; // the program and all its processes
    int processes = 0;   // processes the program started
};

// One start up to the web probe's report; the memory is measured then, and
// the program is asked to end.
ProbeRun RunToProbe(QProcessEnvironment environment, const QStringList& arguments, bool panels) {
    environment.insert(QStringLiteral("PELORIN_WEB_PROBE"), QStringLiteral("1"));
    if (!panels)
        environment.insert(QStringLiteral("PELORIN_WEB_PANELS"), QStringLiteral("0"));
    ProbeRun run;
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QElapsedTimer clock;
    QByteArray output;
    QObject::connect(&program, &QProcess::readyReadStandardOutput, &loop, [&] {
        output += program.readAllStandardOutput();
        if (run.readyMs >= 0 || !output.contains("web-probe: ready"))
            return;
        run.readyMs = clock.nsecsElapsed() / 1e6;
        const qint64 pid = program.processId();
        const std::vector<qint64> others = Descendants(pid);
        double kb = PssKb(pid);
        for (qint64 other : others)
            kb += PssKb(other);
        run.memoryMb = kb / 1024.0;
        run.processes = static_cast<int>(others.size());
        program.terminate();
    });
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&program, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kProbeGiveUpMs, &loop, [&] { program.kill(); });
    clock.start();
    program.start(QStringLiteral(PELORIN_PROGRAM), arguments);
    loop.exec();
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    const double median = Median(times);
    std::printf("startup: ratio %.3f (ours %.1f ms, reference %.0f ms)\n", median / kReferenceMs,
                median, kReferenceMs);

    // The panels: time to the banner drawn, and memory with against without.
    const QStringList probeArguments{QStringLiteral("--server-port"),
                                     QString::number(server.tcpPort)};
    std::vector<double> bannerMs, withMb, withoutMb;
    int processes = 0;
    for (int run = 0; run < kPanelRuns; ++run) {
        const ProbeRun with = RunToProbe(environment, probeArguments, true);
        const ProbeRun without = RunToProbe(environment, probeArguments, false);
        if (with.readyMs < 0 || without.readyMs < 0) {
            std::fprintf(stderr, "startup: the banner was not drawn\n");
            return 1;
        }
        bannerMs.push_back(with.readyMs);
        withMb.push_back(with.memoryMb);
        withoutMb.push_back(without.memoryMb);
        processes = with.processes;
    }
    const double banner = Median(bannerMs);
    std::printf("startup-banner: ratio %.3f (ours %.1f ms, reference %.0f ms)\n",
                banner / kReferenceMs, banner, kReferenceMs);
    const double memoryWith = Median(withMb), memoryWithout = Median(withoutMb);
    std::printf("web-panels-memory: ratio %.3f (ours %.1f MB, reference %.1f MB)\n",
                memoryWith / memoryWithout, memoryWith, memoryWithout);
    std::printf("web-panels: %d engine processes beside the program\n", processes);
    return 0;
}
