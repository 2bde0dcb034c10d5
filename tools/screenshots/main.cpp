// pelorin-screenshot: shows one window of the program with staged content,
// saves its picture as a PNG file and ends (scripts/screenshots.sh runs it
// for every window under Xvfb). Not part of the shipped program.
#include "DialogScreenshot.h"
#include "Screenshot.h"
#include "core/common/SettingsTable.h"
#include "ui/shell/Resources.h"
#include "ui/shell/Session.h"
#include "ui/update/SmartUpdate.h"
#include "ui/web/WebPanels.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

int main(int argc, char** argv) {
    using namespace pelorin;
    // The web panels' engine shares the window's OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pelorin"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    const QCommandLineOption webHost(QStringLiteral("web-host"),
                                     QStringLiteral("Address of the service's web host."),
                                     QStringLiteral("URL"));
    const QCommandLineOption serverPort(QStringLiteral("server-port"),
                                        QStringLiteral("The server's port (ServerPort)."),
                                        QStringLiteral("N"));
    const QCommandLineOption drive(
        QStringLiteral("drive"),
        QStringLiteral("Show the dialog KIND for a keyboard driver and print where the focus "
                       "goes and how it closed (no FILE)."));
    parser.addOptions({webHost, serverPort, drive});
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("kind"), QStringLiteral("The window to show."));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The PNG file to write."));
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (parser.isSet(drive) && arguments.size() == 1) {
        ui::UseKoreanFont();
        return ui::DriveDialog(arguments[0]);
    }
    if (arguments.size() != 2) {
        std::fputs("usage: pelorin-screenshot [--web-host URL] [--server-port N] KIND FILE\n"
                   "       pelorin-screenshot --drive KIND\n",
                   stderr);
        return 2;
    }

    ui::UseKoreanFont();
    if (parser.isSet(serverPort))
        settings::ServerPort.Write(parser.value(serverPort).toInt());
    ui::SetWebHostAddress(parser.value(webHost));
    ui::InitStartupValues();
    // The banner as the program shows it: the client page while the
    // published version differs.
    ui::PublishedVersionCheck() = &ui::IsPublishedVersionCurrent;
    const int status = app::RunScreenshot(arguments[0], arguments[1]);
    if (status == 2)
        std::fprintf(stderr, "pelorin-screenshot: no window named %s\n",
                     arguments[0].toLocal8Bit().constData());
    return status;
}
