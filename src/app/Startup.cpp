/*
 * Reads the pelorin command line and picks the program's path: an unattended hook, help or version
 * text, a silent install or uninstall without a display, or the full start-up with a window.
 * RunProgram checks the options and creates either a QCoreApplication or a QApplication.
 * RunWindows then runs the start-up steps, claims the single-instance mutex, connects the
 * termination signals and the window, and enters the event loop. TplOptions holds every option,
 * and Description builds the help text they are listed under.
 */
#include "Startup.h"

#include "SearchProbe.h"
#include "core/common/SettingsTable.h"
#include "platform/FileVersion.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "ui/app/MainWindow.h"
#include "ui/setup/Unattended.h"
#include "ui/setup/Uninstall.h"
#include "ui/shell/Resources.h"
#include "ui/shell/Session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

namespace pelorin::app {

namespace {

using namespace pelorin::ui;

// The mutex of the first instance; a second start hands over to it.
const QString kInstanceName = QStringLiteral("MUTEX_PELORINZEPHKORN");

// The constructor marks the probe options HiddenFromHelp, so they parse as usual but are left out
// of --help.
struct TplOptions {
    QCommandLineOption WebHost{QStringLiteral("web-host"),
                               QStringLiteral("Address of the service's web host (default: "
                                              "$PELORIN_WEB_HOST, else %1).")
                                   .arg(QString::fromLatin1(kDefaultWebHost)),
                               QStringLiteral("URL")};
    QCommandLineOption ServerPort{
        QStringLiteral("server-port"),
        QStringLiteral("Store N as the server's port (ServerPort) before starting, for a "
                       "pelorind that does not listen on the usual port."),
        QStringLiteral("N")};
    QCommandLineOption Silent{QStringLiteral("silent"),
                              QStringLiteral("No dialogs: with --folder, install into DIR "
                                             "(accepting the user agreement, no restart); with "
                                             "--uninstall, remove the program.")};
    QCommandLineOption Folder{QStringLiteral("folder"),
                              QStringLiteral("The installation folder for --silent."),
                              QStringLiteral("DIR")};
    QCommandLineOption Uninstall{QStringLiteral("uninstall"),
                                 QStringLiteral("Remove the program, its shortcuts, settings and "
                                                "autostart entry (asks first unless --silent).")};
    QCommandLineOption Probe{QStringLiteral("startup-probe")};
    QCommandLineOption SearchProbe{QStringLiteral("search-probe"), QString(),
                                   QStringLiteral("KEYWORD")};
    QCommandLineOption ProbePicture{QStringLiteral("probe-picture"), QString(),
                                    QStringLiteral("FILE")};
    QCommandLineOption Help = QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                                 QStringLiteral("Show this help and exit."));
    QCommandLineOption Version =
        QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                           QStringLiteral("Print the program's version and exit."));

    TplOptions() {
        for (QCommandLineOption* hidden : {&Probe, &SearchProbe, &ProbePicture})
            hidden->setFlags(QCommandLineOption::HiddenFromHelp);
    }
};

// The fixed text lists the exit statuses the kStatus constants return. The hooks' MoreUsage lines
// are appended only when non-empty.
QString Description(const TplStartupHooks& hooks) {
    QString text = QStringLiteral(
        "Pelorin (펠로리): the desktop client of the second-hand market search service.\n"
        "\n"
        "Started as pelorin_setup, or as pelorin outside its installation folder, it\n"
        "installs itself into a folder you choose (shortcuts in the menu and on the\n"
        "desktop) and restarts from there. A program installed from the package runs\n"
        "where it is.\n"
        "\n"
        "Tokens (first argument, any letter case):\n"
        "  /autorun              started with the desktop session\n"
        "  WOLFSTONEGRIP         skip the installation and version checks (developers)\n"
        "  PELORINREPLACEZEPHKORN FILE   delete FILE, an older copy of this program\n"
        "  PELORINSMARTUPDATEZEPHKORN    a smart update has just been put in place\n"
        "\n"
        "Unattended use (no display needed):\n"
        "  pelorin_setup --silent --folder DIR\n"
        "  pelorin --uninstall --silent\n"
        "\n"
        "Exit statuses:\n"
        "  0  done\n"
        "  1  the program could not be installed, removed or started\n"
        "  2  a wrong command line\n"
        "  3  the installation folder was refused\n");
    if (!hooks.MoreUsage.isEmpty())
        text += QStringLiteral("\nMore unattended commands:\n") + hooks.MoreUsage;
    return text;
}

void PrintLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

// Off Windows, any of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM counts as having a display.
bool HasDisplay() {
#ifdef _WIN32
    return true; // a Windows session always has its desktop
#else
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
#endif
}

int RunWindows(const QCommandLineParser& parser, const TplOptions& options,
               const TplStartupHooks& hooks) {
    // Called even when --web-host is unset, in which case value() is an empty string.
    SetWebHostAddress(parser.value(options.WebHost));
    // This --uninstall is the interactive one, because --silent --uninstall never reaches
    // RunWindows.
    if (parser.isSet(options.Uninstall)) {
        InitStartupValues();
        return UninstallPelorin(nullptr) ? kStatusOk : kStatusFailed;
    }

    TplStartupActions actions = TplStartupActions::Defaults();
    actions.CheckForUpdates = hooks.CheckForUpdates;
    QStringList carried;
    // --web-host is handed to RunStartupSteps, as the option and its value, only when it was
    // given.
    if (parser.isSet(options.WebHost))
        carried << QStringLiteral("--web-host") << parser.value(options.WebHost);
    const TplStartupOutcome outcome = RunStartupSteps(
        parser.positionalArguments(), platform::RunningProgramPath(), actions, carried);
    // The start-up steps chose to end the program, so their exit code is returned before any
    // instance lock or window exists.
    if (outcome.Window == TplFirstWindow::None)
        return outcome.ExitCode;

    platform::TplSingleInstance instance(kInstanceName);
    // Another instance already holds the mutex, so this start ends with status 0.
    if (!instance.TryAcquire())
        return 0;
    // The session ending (or Ctrl+C) ends the program the normal way, so that
    // the window still saves its layout and the parts their data.
    platform::TplTerminationSignals termination;
    QObject::connect(&termination, &platform::TplTerminationSignals::terminationRequested, qApp,
                     [] { QApplication::exit(0); });

    if (outcome.Window == TplFirstWindow::SmartUpdate && hooks.RunSmartUpdateWindow)
        return hooks.RunSmartUpdateWindow();
    // The window lives in this frame until exec returns, which the probes' captures by reference
    // rely on.
    TfrmplPelorin window(WindowPartSet::All());
    QObject::connect(&instance, &platform::TplSingleInstance::activateRequested, &window,
                     &TfrmplPelorin::WMActivateRunning);
    QObject::connect(&window, &TfrmplPelorin::programEnding, qApp, &QApplication::exit,
                     Qt::QueuedConnection);
    if (parser.isSet(options.Probe)) {
        // Start-up measurement: end as soon as the window is up and knows
        // the server's address.
        QObject::connect(
            &window, &TfrmplPelorin::firstTickFinished, qApp, [] { QApplication::exit(0); },
            Qt::QueuedConnection);
    }
    if (parser.isSet(options.SearchProbe))
        StartSearchProbe(window, parser.value(options.SearchProbe),
                         parser.value(options.ProbePicture));
    return QApplication::exec();
}

} // namespace

int RunProgram(int argc, char** argv, const TplStartupHooks& hooks) {
    // The hook sees the raw argv before parsing and before any application object. A value it
    // returns is the exit status; nullopt falls through to the normal start.
    if (hooks.RunUnattended)
        if (const std::optional<int> status = hooks.RunUnattended(argc, argv))
            return *status;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    TplOptions options;
    QCommandLineParser parser;
    // A single-dash word such as -help is read as --help, while -h and -v still match their short
    // names.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({options.WebHost, options.ServerPort, options.Silent, options.Folder,
                       options.Uninstall, options.Probe, options.SearchProbe, options.ProbePicture,
                       options.Help, options.Version});
    parser.addPositionalArgument(QStringLiteral("token"),
                                 QStringLiteral("One of the tokens above (optional)."),
                                 QStringLiteral("[token [file]]"));
    parser.setApplicationDescription(Description(hooks));
    // Parse errors, unknown options among them, exit with kStatusUsage before any application
    // object exists.
    if (!parser.parse(arguments)) {
        PrintLine(stderr, QStringLiteral("pelorin: ") + parser.errorText() +
                              QStringLiteral(" (see pelorin --help)"));
        return kStatusUsage;
    }

    // The port is checked before anything runs, so "0", "70000" or "abc" exit with kStatusUsage.
    // It is only written later, once an application object exists.
    if (parser.isSet(options.ServerPort)) {
        bool valid = false;
        const int port = parser.value(options.ServerPort).toInt(&valid);
        if (!valid || port < 1 || port > 65535) {
            PrintLine(stderr,
                      QStringLiteral("pelorin: --server-port takes a port number (1-65535)"));
            return kStatusUsage;
        }
    }
    const bool silent = parser.isSet(options.Silent);
    // --silent needs exactly one of --uninstall and --folder. Both set, or neither set, compare
    // equal and are refused.
    if (silent && parser.isSet(options.Uninstall) == parser.isSet(options.Folder)) {
        PrintLine(stderr, QStringLiteral("pelorin: --silent goes with either --folder DIR or "
                                         "--uninstall (see pelorin --help)"));
        return kStatusUsage;
    }
    if (parser.isSet(options.Folder) && !silent) {
        PrintLine(stderr,
                  QStringLiteral("pelorin: --folder goes with --silent (see pelorin --help)"));
        return kStatusUsage;
    }

    // Help, version and silent runs use a QCoreApplication and need no display. Help wins over
    // version, and both return before any setting is written.
    const bool unattended = parser.isSet(options.Help) || parser.isSet(options.Version) || silent;
    if (unattended) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("pelorin"));
        if (parser.isSet(options.Help)) {
            std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
            return kStatusOk;
        }
        if (parser.isSet(options.Version)) {
            PrintLine(stdout, QString::fromStdString(
                                  platform::GetFileVersionString(platform::RunningProgramPath())));
            return kStatusOk;
        }
        if (parser.isSet(options.ServerPort))
            settings::ServerPort.Write(parser.value(options.ServerPort).toInt());
        SetWebHostAddress(parser.value(options.WebHost));
        InitStartupValues();
        // After the checks above, silent with --folder installs, and silent without --folder must
        // have --uninstall, so it removes.
        if (silent && parser.isSet(options.Folder))
            return RunSilentInstall(parser.value(options.Folder), platform::RunningProgramPath());
        return RunSilentUninstall();
    }

    // Only the windowed path needs a display, and it is checked before the QApplication is
    // created.
    if (!HasDisplay()) {
        PrintLine(stderr, QStringLiteral("pelorin: no display to show the window on (DISPLAY is "
                                         "not set); see pelorin --help for what runs without one"));
        return kStatusFailed;
    }
    // The web panels' engine shares the window's OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pelorin"));
    // The window hides in the tray; only a confirmed close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    UseKoreanFont();
    // Written after the application object exists, the same order the unattended branch keeps.
    if (parser.isSet(options.ServerPort))
        settings::ServerPort.Write(parser.value(options.ServerPort).toInt());
    return RunWindows(parser, options, hooks);
}

} // namespace pelorin::app
