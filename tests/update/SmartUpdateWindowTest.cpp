// TfrmplSmartUpdate with its worker against a loopback web host: the
// hand-over to the new program, the four results and their messages, and
// the cancel button.
#include "ui/update/SmartUpdateWindow.h"

#include "core/update/VersionCheck.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/Session.h"
#include "ui/update/SmartUpdate.h"
#include "update/UpdateTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QtTest>
#include <gtest/gtest.h>

namespace pelorin::ui {
namespace {

// SetUp gives the program folder program A and an old page. It publishes version 2.0, with program
// B and a new page, to the loopback host. It points the startup folder and web host at these, and
// swaps the program starter for a recorder. TearDown undoes these settings.
class SmartUpdateWindowTest : public ::testing::Test {
public:
    void SetUp() override {
        test::WriteFile(Folder() / "pelorin", "program A");
        test::WriteFile(Folder() / "ncb.htm", "old page");
        test::PublishToHost(Host, Work.Path(), {{"pelorin", ProgramB}, {"ncb.htm", "new page"}},
                            "2.0");
        // The trailing slash matters: the expected Started entry is built by plain string joining,
        // as folder + "sm|" + folder.
        Startup().ExeFolder = QString::fromStdString(Folder().string() + "/");
        SetWebHostAddress(QString::fromStdString(Host.Url()));
        // The recorder reports success, so a run counts as handed over. Each entry has the form
        // "program|folder".
        SetProgramStarter([this](const QString& program, const QString& folder) {
            Started.push_back(program + "|" + folder);
            return true;
        });
    }
    void TearDown() override {
        SetProgramStarter({});
        SetWebHostAddress({});
        Startup().ExeFolder.clear();
    }

    std::filesystem::path Folder() const { return Program.Path(); }

    // The action list as the version check gives it, as PendingUpdateList.
    void CheckNow() {
        std::string error;
        // The check fills PendingUpdateList. Each test calls CheckNow before RunWindow and expects
        // at least one action.
        ASSERT_TRUE(CheckForUpdates(PendingUpdateList(), error)) << error;
        ASSERT_FALSE(PendingUpdateList().empty());
    }

    // Runs the window until it closes by itself; its result code.
    int RunWindow(const std::function<void(TfrmplSmartUpdate&)>& during = {}) {
        // The during hook runs while the window is open. The labels are read before the window is
        // destroyed at scope end, and the test allows 20 seconds for the window to hide.
        TfrmplSmartUpdate window(nullptr);
        window.open();
        if (during)
            during(window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
        Files = window.rlbFiles->text();
        Bytes = window.rlbBytes->text();
        return window.UpdateResult;
    }

    // Big enough that a trickled download is still running when cancelled.
    const std::string ProgramB = test::Incompressible(200000, 5);
    test::TempFolder Program;
    test::TempFolder Work;
    test::TestWebHost Host;
    QStringList Started;
    QString Files;
    QString Bytes;
};

TEST_F(SmartUpdateWindowTest, ASuccessfulRunStartsTheNewProgram) {
    CheckNow();
    TplMessageBoxScript script;
    EXPECT_EQ(RunWindow(), 0);
    EXPECT_TRUE(script.Calls.empty());
    EXPECT_TRUE(UpdateHandedOver());
    const QString folder = QString::fromStdString(Folder().string() + "/");
    // The new program is placed as "sm" in the program folder and started from there. It does not
    // replace pelorin directly.
    EXPECT_EQ(Started, QStringList{folder + "sm|" + folder});
    EXPECT_EQ(test::ReadFile(Folder() / "sm"), ProgramB);
    EXPECT_EQ(test::ReadFile(Folder() / "ncb.htm"), "new page");
    EXPECT_EQ(Files, "2 / 2");
    // The last download's bytes, with thousands separators.
    const auto size = std::filesystem::file_size(Work.Path() / "release" / "pelorin_2.0.icf");
    // The English locale adds commas, so a 200123-byte file shows as "200,123 / 200,123".
    const QString shown = QLocale(QLocale::English).toString(static_cast<qlonglong>(size));
    EXPECT_EQ(Bytes, shown + " / " + shown);
}

// Each case expects one of the window's result codes: 1 for cancel, 2 for a cut download, and 3
// when the new program cannot start. A successful run gives 0. Each failure shows exactly one
// message and leaves nothing handed over.
TEST_F(SmartUpdateWindowTest, EachFailureShowsItsMessageAndStartsNothing) {
    const struct {
        const char* name;
        std::function<void(SmartUpdateWindowTest&)> arrange;
        std::function<void(TfrmplSmartUpdate&)> during;
        int result;
        QString text;
        bool folderAsBefore; // the run failed before putting anything in place
    } cases[] = {
        {"cancel pressed",
         [](SmartUpdateWindowTest& t) {
             t.Host.Put("/plupdate/pelorin_2.0.icf",
                        test::ReadFile(t.Work.Path() / "release" / "pelorin_2.0.icf"),
                        test::TestWebHost::Mode::Trickle);
         },
         [](TfrmplSmartUpdate& w) {
             // Waiting for "2 / 2" means the second, trickled download has begun, so the cancel
             // interrupts it. The window stays visible after Escape until the run winds down.
             ASSERT_TRUE(QTest::qWaitFor([&] { return w.rlbFiles->text() == "2 / 2"; }, 10000));
             // Esc and the close button ask for the same as the cancel button.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&w, &escape);
             EXPECT_TRUE(w.isVisible());
         },
         1, QStringLiteral("스마트업데이트가 중지되었습니다."), true},
        {"download cut",
         [](SmartUpdateWindowTest& t) {
             t.Host.Put("/plupdate/pelorin_2.0.icf",
                        test::ReadFile(t.Work.Path() / "release" / "pelorin_2.0.icf"),
                        test::TestWebHost::Mode::Cut);
         },
         {},
         2,
         QStringLiteral("스마트업데이트 서버와의 통신이 원활하지 않습니다.\r\r"
                        "스마트업데이트를 종료합니다."),
         true},
        {"new program cannot be started",
         [](SmartUpdateWindowTest&) {
             // The starter refuses, so the files are already in place. That is why this case
             // expects the folder to differ from the snapshot.
             SetProgramStarter([](const QString&, const QString&) { return false; });
         },
         {},
         3,
         QStringLiteral("스마트업데이트가 비정상적으로 종료되었습니다.\r\r"
                        "잠시 후 다시 이용해 주시기 바랍니다."),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop calls SetUp and TearDown itself because gtest runs them only once around the
        // whole TEST_F. Each case needs a freshly written folder, host and starter.
        SetUp();
        CheckNow();
        c.arrange(*this);
        const auto before = test::Snapshot(Folder());
        TplMessageBoxScript script;
        EXPECT_EQ(RunWindow(c.during), c.result);
        ASSERT_EQ(script.Calls.size(), 1u);
        EXPECT_EQ(script.Calls[0].Text, c.text);
        EXPECT_FALSE(UpdateHandedOver());
        EXPECT_EQ(test::Snapshot(Folder()) == before, c.folderAsBefore);
        TearDown();
    }
}

TEST_F(SmartUpdateWindowTest, ARunOfOtherFilesOnlyRestartsNothing) {
    // Republishing with an empty version and only the page leaves the program out of the action
    // list. The run then ends with the completion message instead of a restart.
    test::PublishToHost(Host, Work.Path(), {{"ncb.htm", "newer page"}}, "");
    CheckNow();
    TplMessageBoxScript script;
    EXPECT_EQ(RunWindow(), 0);
    ASSERT_EQ(script.Calls.size(), 1u);
    EXPECT_EQ(script.Calls[0].Text, QStringLiteral("스마트업데이트가 완료되었습니다."));
    EXPECT_TRUE(Started.isEmpty());
    EXPECT_FALSE(UpdateHandedOver());
    EXPECT_EQ(test::ReadFile(Folder() / "ncb.htm"), "newer page");
}

TEST(SmartUpdateSeams, ThePublishedVersionIsComparedWithTheRunningOne) {
    // The one-argument IsPublishedVersionCurrent compares the Pelorin.exe_<version>.icf name in
    // the page with Session().ClientVersion. The version is cleared afterwards so other tests see
    // none.
    Session().ClientVersion = "1.0.0.1506";
    EXPECT_TRUE(IsPublishedVersionCurrent("x Pelorin.exe_1.0.0.1506.icf y"));
    EXPECT_FALSE(IsPublishedVersionCurrent("x Pelorin.exe_1.0.0.1507.icf y"));
    Session().ClientVersion.clear();
}

} // namespace
} // namespace pelorin::ui
