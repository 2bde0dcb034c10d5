#pragma once

// The main window's frame with the search part installed, talking to a real
// pelorind on loopback, with settings and the program folder in a temporary
// folder and every opened link recorded instead of shown.

#include "core/common/Cp949.h"
#include "core/net/TplSocket.h"
#include "platform/TempEnvironment.h"
#include "support/PelorindFixture.h"
#include "ui/search/DetailControls.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/ResultTabs.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/Session.h"
#include "ui/web/Browser.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace pelorin::test {

class RecordingLauncher : public ui::TplUrlLauncher {
public:
    bool OpenWithDesktop(const QString& url) override {
        if (NoBrowser)
            return false;
        Opened.append(url);
        return true;
    }
    bool StartProgram(const QString&, const QStringList& arguments) override {
        if (NoBrowser)
            return false;
        Opened.append(arguments.value(0));
        return true;
    }
    QStringList Opened;
    bool NoBrowser = false; // a desktop where no browser can be started
};

// One pelorind for the whole test program: small pages, so that a search
// arrives in several of them.
inline PelorindProcess& SharedServer() {
    static std::unique_ptr<PelorindProcess> server = [] {
        PelorindProcess::Options options;
        options.listings = 8000;
        options.extraArgs = {"--page-size", "25", "--max-results", "400"};
        return pelorin::test::StartPelorindOrAbort(options);
    }();
    return *server;
}

struct SearchHarness {
    SearchHarness() {
        const int port = SharedServer().tcpPort;
        net::SetServerPortMapForTesting([port](int) { return port; });
        ui::TplSession& session = ui::Session();
        session.ServerAddress = SharedServer().host;
        session.ClientVersion = "1.0.0.1506";
        session.LoggedIn = false;
        session.MemberID = "0";
        ui::Startup().ExeFolder = Env.Path() + '/';
        ui::Startup().OsVersionText = QStringLiteral("6.1");
        Launcher = std::make_shared<RecordingLauncher>();
        Browser = std::make_unique<ui::TplBrowser>(nullptr, true, Launcher);
        ui::SetCurrentBrowser(Browser.get());
        Window = std::make_unique<ui::TplMainChrome>();
        Window->Socket = &Socket;
        Part = new ui::TplSearchPart(*Window);
        Window->Parts.Steps = {Part};
        Part->tmrState->stop(); // the outcome texts stay until a test ticks it
        // Listings of the last 30 days: enough rows for several pages.
        Part->DetailCombos[search::DC_TERM]->setCurrentIndex(3);
        Window->resize(900, 700);
        Window->show();
    }
    ~SearchHarness() {
        Window.reset();
        ui::SetCurrentBrowser(nullptr);
        net::SetServerPortMapForTesting(nullptr);
    }

    // Types a keyword and presses the search button.
    void Search(const QString& keyword) {
        Part->rcbKeyword->setEditText(keyword);
        Part->rbbSearchClick();
        Part->tmrSearchTimer(); // no need to wait out the button's pause
    }
    bool WaitForEnd(int tab) {
        return QTest::qWaitFor([&] { return !Part->rtcNormal->IsRunningCaption(tab); }, 30000);
    }
    QString Caption(int tab) const { return Part->rtcNormal->Caption(tab); }
    int Tabs() const { return Part->rtcNormal->count(); }
    int Rows() const { return Part->NormalRows->rowCount(); }

    TempEnvironment Env;
    net::TplSocket Socket{"1.0.0.1506"};
    std::shared_ptr<RecordingLauncher> Launcher;
    std::unique_ptr<ui::TplBrowser> Browser;
    std::unique_ptr<ui::TplMainChrome> Window;
    ui::TplSearchPart* Part = nullptr;
};

} // namespace pelorin::test
