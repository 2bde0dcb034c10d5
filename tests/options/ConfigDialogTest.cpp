// TfrmConfig: its defaults on a fresh machine, every option through the
// settings store, Cancel, the Run entry, the pages from outside, shortcuts
// and the smart-update button.
#include "ui/options/ConfigDialog.h"

#include "core/common/SettingsTable.h"
#include "platform/Autostart.h"
#include "platform/FileVersion.h"
#include "platform/TempEnvironment.h"
#include "server/release/Signing.h"
#include "support/TestWebHost.h"
#include "ui/options/OptionsPart.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/Session.h"
#include "ui/update/SmartUpdate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace pelorin::ui {
namespace {

namespace st = pelorin::settings;

// SetUp makes the later-Windows answer the default. TearDown clears the seams and web host so that
// no test inherits another's hooks.
class ConfigDialogTest : public ::testing::Test {
protected:
    void SetUp() override { Startup().IsVistaOrLater = true; }
    void TearDown() override {
        ConfigSeams() = {};
        SetWebHostAddress({});
    }
    test::TempEnvironment Env;
};

// This is a snapshot of the nine controls, in the same order as the store's values in the
// round-trip test.
struct Shown {
    bool autoRun, startTray, autoLogin, exitTray, autoStart;
    int popup;
    bool sound, tip;
    int browser;
};

Shown Read(const TfrmConfig& d) {
    return {d.rcbAutoRun->isChecked(),    d.rcbStartTray->isChecked(), d.rcbAutoLogin->isChecked(),
            d.rcbExitTray->isChecked(),   d.rcbAutoStart->isChecked(), d.rsePopupTime->value(),
            d.rcbAlarmSound->isChecked(), d.rcbAlarmTip->isChecked(),  d.rrgIE->checkedId()};
}

// EXPECT_TRUE on this comparison is used because Shown has no printer for EXPECT_EQ.
bool operator==(const Shown& a, const Shown& b) {
    return a.autoRun == b.autoRun && a.startTray == b.startTray && a.autoLogin == b.autoLogin &&
           a.exitTray == b.exitTray && a.autoStart == b.autoStart && a.popup == b.popup &&
           a.sound == b.sound && a.tip == b.tip && a.browser == b.browser;
}

TEST_F(ConfigDialogTest, AFreshMachineShowsTheDefaults) {
    for (const bool vista : {true, false}) {
        Startup().IsVistaOrLater = vista;
        TfrmConfig dialog(nullptr);
        // A fresh store shows popup 7 and exit-to-tray, auto-start, sound and tip ticked. The
        // browser choice is id 1 on later Windows and 0 otherwise.
        const Shown expected{false, false, false, true, true, 7, true, true, vista ? 1 : 0};
        EXPECT_TRUE(Read(dialog) == expected) << "vista " << vista;
        EXPECT_EQ(dialog.CurrentPageIndex(), 0);
        EXPECT_EQ(dialog.rpnTitle->text(), QStringLiteral("프로그램 기본 설정"));
        EXPECT_EQ(dialog.size(), TfrmConfig::kSize);
        for (QGroupBox* page : dialog.Pages)
            EXPECT_EQ(page->geometry(), TfrmConfig::kPageRect);
    }
}

TEST_F(ConfigDialogTest, EveryOptionRoundTripsThroughTheStore) {
    // Each option away from its default, then back to the other value.
    const struct {
        Shown shown;
        // Each value is the stored form of the matching Shown field: ticks become 1 or 0, and
        // popup and browser are kept as numbers.
        std::array<std::int32_t, 9> stored; // in the table's order
    } cases[] = {
        {{true, true, true, false, false, 3, false, false, 2}, {1, 1, 1, 0, 0, 3, 0, 0, 2}},
        {{false, false, false, true, true, 10, true, true, 0}, {0, 0, 0, 1, 1, 10, 1, 1, 0}},
    };
    // This array must follow the order of Shown and of stored, since one index walks all three.
    const st::IntegerSetting* values[] = {&st::AutoRun,       &st::StartTray, &st::AutoLogin,
                                          &st::ExitTray,      &st::AutoStart, &st::PopupDelay,
                                          &st::UseAlarmSound, &st::AlarmTip,  &st::WBType};
    for (const auto& c : cases) {
        {
            TfrmConfig dialog(nullptr);
            dialog.rcbAutoRun->setChecked(c.shown.autoRun);
            dialog.rcbStartTray->setChecked(c.shown.startTray);
            dialog.rcbAutoLogin->setChecked(c.shown.autoLogin);
            dialog.rcbExitTray->setChecked(c.shown.exitTray);
            dialog.rcbAutoStart->setChecked(c.shown.autoStart);
            dialog.rsePopupTime->setValue(c.shown.popup);
            dialog.rcbAlarmSound->setChecked(c.shown.sound);
            dialog.rcbAlarmTip->setChecked(c.shown.tip);
            dialog.rrgIE->button(c.shown.browser)->setChecked(true);
            dialog.rbbOk->click();
            EXPECT_EQ(dialog.result(), TplDialog::ResultOk);
        }
        for (std::size_t i = 0; i < std::size(values); ++i)
            EXPECT_EQ(values[i]->Read(-1), c.stored[i]) << values[i]->name;
        // A new dialog must show exactly the values written by the first one.
        TfrmConfig again(nullptr);
        EXPECT_TRUE(Read(again) == c.shown);
    }
}

TEST_F(ConfigDialogTest, PopupTimeStaysWithinThreeToTenSeconds) {
    st::PopupDelay.Write(60);
    TfrmConfig dialog(nullptr);
    // The stored 60 shows as 10, and typing 1 gives 3, so the field holds values from 3 to 10.
    EXPECT_EQ(dialog.rsePopupTime->value(), 10);
    dialog.rsePopupTime->setValue(1);
    EXPECT_EQ(dialog.rsePopupTime->value(), 3);
}

// Clamping in the field must not reach the store: out-of-range values such as 0 and 60 survive OK
// unless a value was typed.
TEST_F(ConfigDialogTest, APopupTimeTheFieldCannotShowIsKeptUnlessChanged) {
    const struct {
        int stored;
        int typed; // 0: the field is left alone
        int after;
    } cases[] = {
        {0, 0, 0},   // the popup reads 0 as no extra time
        {60, 0, 60}, // above the field's range
        {0, 5, 5},   {60, 4, 4}, {6, 0, 6},
    };
    for (const auto& c : cases) {
        st::PopupDelay.Write(c.stored);
        TfrmConfig dialog(nullptr);
        if (c.typed != 0)
            dialog.rsePopupTime->setValue(c.typed);
        dialog.rbbOk->click();
        EXPECT_EQ(st::PopupDelay.Read(), c.after) << c.stored << " " << c.typed;
    }
}

TEST(StartupValues, VistaOrLaterDoesNotFollowTheKernelRelease) {
    // Whatever release the kernel has (5.15 compares below "6.0" as text),
    // this platform gives the later answer.
    InitStartupValues();
    EXPECT_TRUE(Startup().IsVistaOrLater) << Startup().OsVersionText.toStdString();
}

TEST_F(ConfigDialogTest, CancelAndCloseWriteNothing) {
    for (const bool viaClose : {false, true}) {
        TfrmConfig dialog(nullptr);
        dialog.rcbAutoRun->setChecked(true);
        dialog.rcbExitTray->setChecked(false);
        dialog.rsePopupTime->setValue(4);
        dialog.rrgIE->button(2)->setChecked(true);
        (viaClose ? dialog.rbbClose : dialog.rbbCancel)->click();
        EXPECT_EQ(dialog.result(), TplDialog::ResultCancel);
        for (const auto& entry : st::kAllSettings) {
            if (entry.kind == st::Kind::Integer) {
                // -7 is returned only when nothing was stored, so any write by the dialog would
                // show here.
                EXPECT_EQ(ReadSettingInteger(entry.name, -7), -7) << entry.name;
            }
        }
        EXPECT_TRUE(platform::ReadRunEntry().isEmpty());
    }
}

TEST_F(ConfigDialogTest, UntickedAutoLoginDropsTheStoredPassword) {
    st::LoginPassword.Write("secret");
    TfrmConfig dialog(nullptr);
    // With a fresh store the box starts unticked, so OK alone must clear the password.
    ASSERT_FALSE(dialog.rcbAutoLogin->isChecked()); // already unticked
    dialog.rbbOk->click();
    EXPECT_EQ(st::LoginPassword.Read(), "");
    st::LoginPassword.Write("secret");
    TfrmConfig ticked(nullptr);
    ticked.rcbAutoLogin->setChecked(true);
    ticked.rbbOk->click();
    EXPECT_EQ(st::LoginPassword.Read(), "secret");
}

TEST_F(ConfigDialogTest, AutoRunWritesTheRunningProgramIntoTheRunEntry) {
    // The stored program path differs on purpose. The Run entry must name the program actually
    // running, not this path.
    st::ProgramPath.Write("/some/other/folder/");
    TfrmConfig on(nullptr);
    on.rcbAutoRun->setChecked(true);
    on.rbbOk->click();
    const QString entry = platform::ReadRunEntry();
    EXPECT_TRUE(entry.startsWith(platform::RunningProgramPath())) << entry.toStdString();
    EXPECT_TRUE(entry.endsWith(QStringLiteral(" /autorun"))) << entry.toStdString();
    // A web host given on the command line goes along.
    SetWebHostAddress(QStringLiteral("http://host.example:9/"));
    // A second OK on the same dialog writes the Run entry again, now with the web host.
    on.rbbOk->click();
    EXPECT_TRUE(platform::ReadRunEntry().endsWith(
        QStringLiteral(" /autorun --web-host http://host.example:9")));
    SetWebHostAddress({});
    TfrmConfig off(nullptr);
    // After the write, a new dialog shows AutoRun ticked. Unticking it and pressing OK removes the
    // entry.
    EXPECT_TRUE(off.rcbAutoRun->isChecked());
    off.rcbAutoRun->setChecked(false);
    off.rbbOk->click();
    EXPECT_TRUE(platform::ReadRunEntry().isEmpty());
}

TEST_F(ConfigDialogTest, PagesShowTheirTitleAndTheMarketPagesComeFromOutside) {
    int assignedMade = 0;
    // The counter shows how often the dialog asks this hook for the page.
    ConfigSeams().AssignedMarketPage = [&](QWidget* parent) {
        ++assignedMade;
        return new QLabel(QStringLiteral("assigned list"), parent);
    };
    TfrmConfig dialog(nullptr);
    // Changing the tree item's text checks that the title is taken from the item at the moment the
    // page is selected.
    dialog.rtvConfig->topLevelItem(1)->setText(0, QStringLiteral("A&B"));
    // Two rounds over every page check that only the selected page is visible and that the page
    // built through the hook is not built again.
    for (int round = 0; round < 2; ++round)
        for (int page = 0; page < TfrmConfig::kPageCount; ++page) {
            dialog.SelectPage(page);
            EXPECT_EQ(dialog.CurrentPageIndex(), page);
            for (int other = 0; other < TfrmConfig::kPageCount; ++other)
                EXPECT_EQ(dialog.Pages[static_cast<std::size_t>(other)]->isVisibleTo(&dialog),
                          other == page);
        }
    EXPECT_EQ(assignedMade, 1) << "a page is made once while the dialog stays open";
    EXPECT_NE(dialog.rgbAssignedMarket->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(dialog.rgbAssignedMarket->findChild<QLabel*>()->text(), "assigned list");
    // No page given: a note in its place.
    EXPECT_EQ(dialog.rgbExceptMarket->findChild<QLabel*>()->text(),
              QStringLiteral("로그인하시면 장터 목록이 나타납니다."));
    dialog.SelectPage(1);
    // The ampersand is doubled when copied into the title, so it is shown as a plain character.
    EXPECT_EQ(dialog.rpnTitle->text(), QStringLiteral("A&&B"));
}

TEST_F(ConfigDialogTest, TheUninstallButtonCallsTheUninstallGiven) {
    {
        // Without an Uninstall hook the button only shows one message box, and no end of the
        // program is asked for.
        TplMessageBoxScript script;
        TfrmConfig dialog(nullptr);
        dialog.rbtUninstall->click();
        ASSERT_EQ(script.Calls.size(), 1u);
        EXPECT_FALSE(dialog.EndProgramRequested);
    }
    QWidget* owner = nullptr;
    // A hook that returns true gets the dialog as owner, and the dialog then asks for the program
    // to end.
    ConfigSeams().Uninstall = [&](QWidget* w) {
        owner = w;
        return true;
    };
    TfrmConfig dialog(nullptr);
    dialog.rbtUninstall->click();
    EXPECT_EQ(owner, &dialog);
    EXPECT_TRUE(dialog.EndProgramRequested);
}

TEST_F(ConfigDialogTest, MakeIconsAsksThenWritesBothShortcuts) {
    QDir().mkpath(Env.Home() + "/Desktop");
    // One shortcut goes on the desktop under the test home, the other into the applications folder
    // under Env's data path.
    const QString desktop = Env.Home() + QStringLiteral("/Desktop/펠로리.desktop");
    const QString menu = Env.Path(QStringLiteral("data/applications/펠로리.desktop"));
    st::ProgramPath.Write("/opt/pelorin");
    {
        // Answering 2 to a box offered with Cancel declines, so no shortcut file may appear.
        TplMessageBoxScript script({2});
        TfrmConfig dialog(nullptr);
        dialog.rbtMakeIcon->click();
        ASSERT_EQ(script.Calls.size(), 1u);
        EXPECT_TRUE(script.Calls[0].WithCancel);
        EXPECT_FALSE(QFileInfo::exists(desktop));
    }
    // A web host other than the default goes along; the default does not.
    const struct {
        QString webHost;
        QByteArray exec;
    } cases[] = {
        {{}, "Exec=/opt/pelorin/pelorin\n"},
        {QString::fromLatin1(kDefaultWebHost), "Exec=/opt/pelorin/pelorin\n"},
        {QStringLiteral("http://host.example:9"),
         "Exec=/opt/pelorin/pelorin --web-host http://host.example:9\n"},
    };
    for (const auto& c : cases) {
        SetWebHostAddress(c.webHost);
        // Answering 1 goes ahead and writes both files.
        TplMessageBoxScript script({1});
        TfrmConfig dialog(nullptr);
        dialog.rbtMakeIcon->click();
        for (const QString& shortcut : {desktop, menu}) {
            QFile file(shortcut);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << shortcut.toStdString();
            // The Exec line is ProgramPath followed by "/pelorin". The web host is added only when
            // it is set and differs from the default.
            EXPECT_TRUE(file.readAll().contains(c.exec)) << c.exec.toStdString();
        }
    }
    SetWebHostAddress({});
}

TEST_F(ConfigDialogTest, SmartUpdateSaysWhenCurrentOrWhenTheCheckFails) {
    test::TestWebHost host;
    // An update list of only a line end has nothing newer to install. It is signed with the
    // development seed so that the check accepts it.
    const std::string list = "\r\n";
    host.Put("/plupdate/plicf.lst", list);
    host.Put("/plupdate/plicf.lst.sig",
             *pelorind::SignList(list, pelorind::DevelopmentSigningSeed()));
    SetWebHostAddress(QString::fromStdString(host.Url()));
    {
        TplMessageBoxScript script;
        TfrmConfig dialog(nullptr);
        dialog.rbtSmartUpdate->click();
        ASSERT_EQ(script.Calls.size(), 1u);
        EXPECT_EQ(script.Calls[0].Text, QStringLiteral("최신버전입니다."));
    }
    // Without the signature the check fails. The message names the host and does not ask for the
    // program to end.
    host.Remove("/plupdate/plicf.lst.sig"); // not genuine any more
    TplMessageBoxScript script;
    TfrmConfig dialog(nullptr);
    dialog.rbtSmartUpdate->click();
    ASSERT_EQ(script.Calls.size(), 1u);
    EXPECT_EQ(script.Calls[0].Text, VersionCheckFailedText());
    EXPECT_TRUE(script.Calls[0].Text.contains(QString::fromStdString(host.Url())));
    EXPECT_FALSE(dialog.EndProgramRequested);
}

TEST_F(ConfigDialogTest, TheOptionsButtonOpensTheDialogModally) {
    TplMainChrome window;
    window.Parts.Options = new TplOptionsPart(window);
    QString shownTitle;
    // The single-shot timer runs inside the modal loop that the click starts. It finds the dialog,
    // checks its parent, ticks StartTray and presses OK.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmConfig*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownTitle = dialog->rlbTitle->text();
        EXPECT_EQ(dialog->parentWidget(), &window);
        dialog->rcbStartTray->setChecked(true);
        dialog->rbbOk->click();
    });
    // click returns only after the modal dialog closes, so the checks below see its result.
    window.rbbConfig->click();
    EXPECT_EQ(shownTitle, QStringLiteral("환경설정"));
    // StartTray reads 1, so the dialog opened from the main window saved through the same store.
    EXPECT_EQ(st::StartTray.Read(), 1);
}

} // namespace
} // namespace pelorin::ui
