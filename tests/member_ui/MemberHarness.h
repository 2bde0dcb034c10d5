#pragma once

// The main window with the search and member parts, against one pelorind on
// loopback for the whole test program, with settings in a temporary folder.
// Account dialogs are answered by a DialogDriver, message boxes by a
// TplMessageBoxScript.

#include "core/net/TplSocket.h"
#include "platform/TempEnvironment.h"
#include "support/PelorindFixture.h"
#include "ui/app/MainWindow.h"
#include "ui/member/LoginDialog.h"
#include "ui/member/MemberPart.h"
#include "ui/search/DetailControls.h"
#include "ui/search/ResultTabs.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/Session.h"
#include "ui/shell/WindowLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

namespace pelorin::test {

inline PelorindProcess& SharedServer() {
    static std::unique_ptr<PelorindProcess> server = [] {
        setenv("PELORIND_ARGON2", "min", 1); // the child inherits it
        PelorindProcess::Options options;
        options.listings = 3000;
        return pelorin::test::StartPelorindOrAbort(options);
    }();
    return *server;
}

// Answers the account dialogs shown while it lives: each step runs once on
// the dialog in front (fill the fields, press OK...); once the steps are
// used up, a dialog still open is cancelled.
class DialogDriver : public QObject {
public:
    using Action = std::function<void(ui::TfrmLogin&)>;
    explicit DialogDriver(std::vector<Action> steps) : Steps(std::move(steps)) {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, this, [this] { Poll(); });
        Timer.start();
    }
    std::size_t Used() const { return Next; }
    std::vector<int> Modes; // of each dialog step run on
    int Cancelled = 0;      // dialogs cancelled after the steps

private:
    void Poll() {
        auto* dialog = qobject_cast<ui::TfrmLogin*>(QApplication::activeModalWidget());
        if (!dialog || Running || !dialog->isVisible())
            return;
        Running = true;
        if (Next < Steps.size()) {
            Modes.push_back(dialog->Mode());
            Steps[Next++](*dialog);
        } else {
            ++Cancelled;
            dialog->reject();
        }
        Running = false;
    }
    std::vector<Action> Steps;
    std::size_t Next = 0;
    bool Running = false;
    QTimer Timer;
};

// Fills the fields a step names and presses OK.
struct Fields {
    QString email, pw1, pw2, pw3, name;
    int autoLogin = -1; // -1 leave, 0 untick, 1 tick
};
inline DialogDriver::Action PressOk(Fields f) {
    return [f](ui::TfrmLogin& d) {
        if (!f.email.isNull())
            d.retEmail->setText(f.email);
        for (auto [edit, text] : {std::pair{d.retPW1, f.pw1}, std::pair{d.retPW2, f.pw2},
                                  std::pair{d.retPW3, f.pw3}, std::pair{d.retName, f.name}})
            if (!text.isNull())
                edit->setText(text);
        if (f.autoLogin >= 0)
            d.rcbAutoLogin->setChecked(f.autoLogin == 1);
        d.rbbOkClick();
    };
}

class MemberWindow {
public:
    MemberWindow() {
        PelorindProcess& server = SharedServer();
        const int port = server.tcpPort;
        net::SetServerPortMapForTesting([port](int) { return port; });
        ui::SetWebHostAddress(QString::fromStdString(server.webHostUrl));
        ui::Startup().OsVersionText = QStringLiteral("6.1");
        ui::SetScreenGeometryProvider([] {
            return ui::ScreenGeometry{QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 994),
                                      QRect(0, 0, 1280, 1024)};
        });
        ui::Session() = ui::TplSession{};
    }
    ~MemberWindow() {
        Window.reset();
        net::SetServerPortMapForTesting(nullptr);
        ui::SetWebHostAddress({});
        ui::SetScreenGeometryProvider({});
    }

    // A new main window (the program starting), run to the end of its first
    // tick.
    bool Start() {
        Window.reset();
        Window =
            std::make_unique<ui::TfrmplPelorin>(ui::WindowPartSet{.Search = true, .Member = true});
        Search = ui::TplSearchPart::Of(*Window);
        Member = ui::TplMemberPart::Of(*Window);
        Search->tmrState->stop();
        // Listings of the last 30 days: rows enough for every test.
        Search->DetailCombos[search::DC_TERM]->setCurrentIndex(3);
        QSignalSpy finished(Window.get(), &ui::TfrmplPelorin::firstTickFinished);
        return QTest::qWaitFor([&] { return finished.count() > 0; }, 20000);
    }

    // Runs one search and waits for its end.
    bool SearchFor(const QString& keyword) {
        Search->tmrSearchTimer();
        Search->rcbKeyword->setEditText(keyword);
        Search->rbbSearchClick();
        const int tab = Search->rtcNormal->currentIndex();
        return QTest::qWaitFor([&] { return !Search->rtcNormal->IsRunningCaption(tab); }, 30000);
    }

    TempEnvironment Env; // declared first: outlives the window
    std::unique_ptr<ui::TfrmplPelorin> Window;
    ui::TplSearchPart* Search = nullptr;
    ui::TplMemberPart* Member = nullptr;
};

} // namespace pelorin::test
