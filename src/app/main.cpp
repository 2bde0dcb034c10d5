// The pelorin program: start-up values, one instance per user, the main
// window.
#include "Screenshot.h"
#include "UpdateCommands.h"
#include "core/common/SettingsTable.h"
#include "platform/FileVersion.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "ui/app/MainWindow.h"
#include "ui/shell/Resources.h"
#include "ui/shell/Session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

namespace pelorin::ui {
void InstallWindowParts(TplMainChrome& window);
}

namespace {

// The mutex of the first instance; a second start hands over to it.
const QString kInstanceName = QStringLiteral("MUTEX_PELORINZEPHKORN");

// --version needs no display: answer it before the application starts.
bool PrintVersionIfAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--version") {
            const std::string version =
                pelorin::platform::GetFileVersionString(pelorin::platform::RunningProgramPath());
            std::printf("%s\n", version.c_str());
            return true;
        }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    using namespace pelorin::ui;
    if (PrintVersionIfAsked(argc, argv))
        return 0;
    if (const auto status = pelorin::app::RunUpdateCommand(argc, argv))
        return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pelorin"));
    // The window hides in the tray; only a confirmed close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    UseKoreanFont();

    QCommandLineParser options;
    QCommandLineOption webHost(QStringLiteral("web-host"),
                               QStringLiteral("Address of the service's web host."),
                               QStringLiteral("URL"));
    QCommandLineOption serverPort(
        QStringLiteral("server-port"),
        QStringLiteral("Store N as the server's port (ServerPort) before starting, for a "
                       "pelorind that does not listen on the usual port."),
        QStringLiteral("N"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"), {}, QStringLiteral("kind"));
    screenshot.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption output(QStringLiteral("out"), {}, QStringLiteral("file"));
    output.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption probe(QStringLiteral("startup-probe"));
    probe.setFlags(QCommandLineOption::HiddenFromHelp);
    options.addOptions({webHost, serverPort, screenshot, output, probe});
    options.addPositionalArgument(QStringLiteral("token"), {}, QStringLiteral("[/autorun]"));
    options.addHelpOption();
    options.process(app);

    SetWebHostAddress(options.value(webHost));
    if (options.isSet(serverPort)) {
        bool valid = false;
        const int port = options.value(serverPort).toInt(&valid);
        if (!valid || port < 1 || port > 65535) {
            std::fprintf(stderr, "pelorin: --server-port takes a port number (1-65535)\n");
            return 2;
        }
        pelorin::settings::ServerPort.Write(port);
    }
    InitStartupValues();
    const QStringList tokens = options.positionalArguments();
    Startup().AutoRunMode =
        !tokens.isEmpty() && tokens.first().toUpper() == QStringLiteral("/AUTORUN");

    if (options.isSet(screenshot))
        return pelorin::app::RunScreenshot(options.value(screenshot), options.value(output));

    pelorin::platform::TplSingleInstance instance(kInstanceName);
    if (!instance.TryAcquire())
        return 0;

    TfrmplPelorin window(&InstallWindowParts);
    QObject::connect(&instance, &pelorin::platform::TplSingleInstance::activateRequested, &window,
                     &TfrmplPelorin::WMActivateRunning);
    QObject::connect(&window, &TfrmplPelorin::programEnding, &app, &QApplication::exit,
                     Qt::QueuedConnection);
    // The session ending (or Ctrl+C) ends the program the normal way, so that
    // the window still saves its layout and the parts their data.
    pelorin::platform::TplTerminationSignals termination;
    QObject::connect(&termination, &pelorin::platform::TplTerminationSignals::terminationRequested,
                     &app, [] { QApplication::exit(0); });
    if (options.isSet(probe)) {
        // Start-up measurement: end as soon as the window is up and knows
        // the server's address.
        QObject::connect(
            &window, &TfrmplPelorin::firstTickFinished, &app, [] { QApplication::exit(0); },
            Qt::QueuedConnection);
    }
    return QApplication::exec();
}
