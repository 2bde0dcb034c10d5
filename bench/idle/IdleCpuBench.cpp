// The processor time the pelorin program spends with its main window shown
// and nothing to do but the notice ticker (pelorind's web host publishes
// notices, nobody is logged in, no search runs), against an empty QWidget
// window of the same size in a process of its own, sampled the same way in
// the same run:
//
//   idle_cpu_window: ratio X (ours A %, reference B %)
//
// A and B are percent of one core: the processor time (user and system) of
// the process and every process it started (the browser engine's among
// them), over PELORIN_BENCH_IDLE_SECONDS (default 20) after a settling time
// of PELORIN_BENCH_SETTLE_SECONDS (default 10). Under an X server when
// DISPLAY is set; otherwise the bench runs itself again under xvfb-run,
// which is where the whole-window repaints of a software OpenGL show.
#include "support/PelorindFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kEmptyWindowArgument = "--empty-window";

int Seconds(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

struct ProcStat {
    qint64 parent = 0;
    qint64 ticks = 0; // user + system
};

// "pid (name) state ppid ... utime stime ...": the name may hold blanks.
bool ReadStat(qint64 pid, ProcStat& out) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return false;
    out.parent = f[1].toLongLong();
    out.ticks = f[11].toLongLong() + f[12].toLongLong();
    return true;
}

// Ticks of pid and of the processes below it, per process.
std::map<qint64, qint64> TreeTicks(qint64 pid) {
    std::multimap<qint64, qint64> children;
    std::map<qint64, ProcStat> stats;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = entry.toLongLong(&number);
        ProcStat stat;
        if (number && ReadStat(id, stat)) {
            stats[id] = stat;
            children.emplace(stat.parent, id);
        }
    }
    std::map<qint64, qint64> ticks;
    std::vector<qint64> queue{pid};
    while (!queue.empty()) {
        const qint64 id = queue.back();
        queue.pop_back();
        if (auto it = stats.find(id); it != stats.end())
            ticks[id] = it->second.ticks;
        const auto [begin, end] = children.equal_range(id);
        for (auto it = begin; it != end; ++it)
            queue.push_back(it->second);
    }
    return ticks;
}

struct CpuShare {
    double all = 0;    // the process and those below it
    double itself = 0; // the process alone
};

// Percent of one core over the window; processes that ended meanwhile count
// for what they used before.
CpuShare SampleCpu(qint64 pid, int seconds) {
    const std::map<qint64, qint64> before = TreeTicks(pid);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const std::map<qint64, qint64> after = TreeTicks(pid);
    const double wall = clock.nsecsElapsed() / 1e9;
    qint64 used = 0, own = 0;
    for (const auto& [id, ticks] : after) {
        const auto it = before.find(id);
        const qint64 delta = ticks - (it == before.end() ? 0 : it->second);
        used += delta;
        if (id == pid)
            own = delta;
    }
    const double percentPerTick = 100.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
    return {static_cast<double>(used) * percentPerTick, static_cast<double>(own) * percentPerTick};
}

// Starts program, lets it settle, samples it, ends it; all is -1 when it
// ended early.
CpuShare Measure(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment, int settle, int seconds) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {-1, -1};
    QEventLoop settling;
    QTimer::singleShot(settle * 1000, &settling, &QEventLoop::quit);
    settling.exec();
    if (process.state() != QProcess::Running)
        return {-1, -1};
    const CpuShare cpu = SampleCpu(process.processId(), seconds);
    const bool stillRunning = process.state() == QProcess::Running;
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    return stillRunning ? cpu : CpuShare{-1, -1};
}

int EmptyWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(700, 650); // the main window's default size
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], kEmptyWindowArgument) == 0)
        return EmptyWindow(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfb.isEmpty()) {
            std::fprintf(stderr, "idle_cpu_window: no DISPLAY and no xvfb-run (package xvfb)\n");
            return 1;
        }
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                const_cast<char*>("-s"),
                                const_cast<char*>("-screen 0 1280x1024x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(xvfb.toLocal8Bit().constData(), args.data());
        std::perror("idle_cpu_window: xvfb-run");
        return 1;
    }
    QCoreApplication app(argc, argv);
    pelorin::test::PelorindProcess::Options options;
    options.listings = 2000;
    pelorin::test::PelorindProcess server(options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "idle_cpu_window: %s\n", error.c_str());
        return 1;
    }
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("PELORIN_WEB_HOST"),
                       QString::fromStdString(server.webHostUrl));
    environment.insert(QStringLiteral("PELORIN_CONFIG_DIR"), folder.path() + "/config");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    const int settle = Seconds("PELORIN_BENCH_SETTLE_SECONDS", 10);
    const int seconds = Seconds("PELORIN_BENCH_IDLE_SECONDS", 20);

    const CpuShare ours =
        Measure(QStringLiteral(PELORIN_PROGRAM),
                {QStringLiteral("--server-port"), QString::number(server.tcpPort)}, environment,
                settle, seconds);
    const CpuShare reference =
        Measure(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kEmptyWindowArgument)}, environment, settle, seconds);
    if (ours.all < 0 || reference.all < 0) {
        std::fprintf(stderr, "idle_cpu_window: a window ended before it was measured\n");
        return 1;
    }
    // An empty window may use no measurable time at all: the ratio is then
    // taken against one tick over the sampling time.
    const double floor = 100.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    std::printf("idle_cpu_window: ratio %.2f (ours %.2f %%, reference %.2f %%)\n",
                ours.all / std::max(reference.all, floor), ours.all, reference.all);
    std::printf("idle_cpu_window: the program itself %.2f %%, the processes it started %.2f %%\n",
                ours.itself, ours.all - ours.itself);
    return 0;
}
