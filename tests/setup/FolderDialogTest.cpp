// The install-folder dialog: the agreement page, the folder page with its
// proposal and this platform's folder rules.
#include "ui/setup/FolderDialog.h"

#include "SetupTestSupport.h"
#include "platform/ProgramFolder.h"
#include "platform/TempEnvironment.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"

#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using namespace pelorin::ui;
using pelorin::platform::CheckProgramFolder;
using pelorin::platform::FolderCheck;
using pelorin::platform::FolderCheckMessage;

// Each test gets a fresh temporary environment; creating its data folder first gives the dialog a
// place for its default proposal data/pelorin/.
class FolderDialogTest : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(Env.Path("data")); }
    pelorin::test::TempEnvironment Env;
};

TEST_F(FolderDialogTest, AgreementPageComesFirstAndOkRevealsTheFolderPage) {
    TplMessageBoxScript boxes;
    TfrmFolder dialog;
    // Tag tracks the page: 0 for the agreement and 1 for the folder page, as the OK click below
    // shows.
    EXPECT_EQ(dialog.size(), TfrmFolder::kSize);
    EXPECT_EQ(dialog.Tag, 0);
    EXPECT_EQ(dialog.rlbTitle->text(), QStringLiteral("소프트웨어 최종 사용자 사용권 계약서"));
    EXPECT_EQ(dialog.windowTitle(), dialog.rlbTitle->text()); // the window list's name too
    EXPECT_TRUE(dialog.rmmEULA->isReadOnly());
    EXPECT_TRUE(dialog.rmmEULA->toPlainText().startsWith(
        QStringLiteral("펠로리 소프트웨어 최종 사용자 사용권 계약서")));
    // The proposal is ready before the folder page shows.
    EXPECT_EQ(dialog.retPath->text(), Env.Path("data/pelorin/"));

    dialog.rbbOk->click();
    EXPECT_EQ(dialog.Tag, 1);
    EXPECT_EQ(dialog.rlbTitle->text(), QStringLiteral("펠로리 폴더 선택"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("펠로리 폴더 선택"));
    // Accepting the agreement only turns the page; it must not finish the dialog with a result,
    // and no message box may appear.
    EXPECT_FALSE(dialog.isVisible() && dialog.result() != 0);
    EXPECT_TRUE(boxes.Calls.empty());
}

TEST_F(FolderDialogTest, DecliningTheAgreementTellsWhyAndEnds) {
    // Close and Cancel must behave alike: mark the agreement declined, end with ResultCancel and
    // show exactly one explanatory box.
    for (bool viaClose : {false, true}) {
        TplMessageBoxScript boxes;
        TfrmFolder dialog;
        (viaClose ? dialog.rbbClose : dialog.rbbCancel)->click();
        EXPECT_TRUE(dialog.AgreementDeclined);
        EXPECT_EQ(dialog.result(), TplDialog::ResultCancel);
        ASSERT_EQ(boxes.Calls.size(), 1u);
        EXPECT_EQ(boxes.Calls[0].Title, QStringLiteral("사용자 라이센스 계약 동의"));
        EXPECT_EQ(boxes.Calls[0].Text,
                  QStringLiteral("프로그램을 사용하시려면 사용자 라이센스 계약에 동의하셔야 "
                                 "합니다.\r\r프로그램을 종료합니다."));
    }
}

TEST_F(FolderDialogTest, RefusedFolderGivesItsMessageAndKeepsTheLastAcceptedOne) {
    QDir().mkpath(Env.Path("home/my 폴더"));
    TplMessageBoxScript boxes;
    TfrmFolder dialog;
    dialog.rbbOk->click();

    dialog.SelectFolder(Env.Path("home/my 폴더"));
    EXPECT_EQ(dialog.retPath->text(), Env.Path("home/my 폴더/pelorin/"));
    EXPECT_TRUE(boxes.Calls.empty());

    // Both of these folders are refused: a system folder as Restricted, and a name code page 949
    // cannot hold as NotAFolder. Each shows its own message in order, while the path field and the
    // tree selection stay on the last accepted folder.
    dialog.SelectFolder(QStringLiteral("/usr/share"));
    // A name the settings cannot keep (code page 949 has no such letter).
    QDir().mkpath(Env.Path("home/emoji 😀"));
    dialog.SelectFolder(Env.Path("home/emoji 😀"));
    ASSERT_EQ(boxes.Calls.size(), 2u);
    EXPECT_EQ(boxes.Calls[0].Text, FolderCheckMessage(FolderCheck::Restricted));
    EXPECT_EQ(boxes.Calls[1].Text, FolderCheckMessage(FolderCheck::NotAFolder));
    EXPECT_EQ(dialog.retPath->text(), Env.Path("home/my 폴더/pelorin/"));
    EXPECT_EQ(dialog.FolderModel->filePath(dialog.rstFolder->currentIndex()),
              Env.Path("home/my 폴더"));
}

TEST_F(FolderDialogTest, SelectProgramFolderReturnsThePathAfterOkAndEmptyAfterCancel) {
    for (bool ok : {true, false}) {
        TplMessageBoxScript boxes;
        // The timer fires only once SelectProgramFolder's modal loop is running, so the active
        // modal widget is the dialog; the first OK accepts the agreement and the second click
        // decides the folder.
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<TfrmFolder*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->rbbOk->click(); // the agreement
            (ok ? dialog->rbbOk : dialog->rbbCancel)->click();
        });
        bool declined = true;
        const QString chosen = SelectProgramFolder(&declined);
        // declined starts true so the test can see the function clear it; only a refused agreement
        // may leave it set.
        EXPECT_FALSE(declined);
        EXPECT_EQ(chosen, ok ? Env.Path("data/pelorin/") : QString());
    }
}

TEST_F(FolderDialogTest, FolderRulesOfThisPlatform) {
    pelorin::test::WriteFile(Env.Path("a file"), "x");
    const struct {
        QString folder;
        FolderCheck expected;
    } cases[] = {
        {Env.Home(), FolderCheck::Accepted},
        {Env.Home() + "/", FolderCheck::Accepted},
        {QStringLiteral("relative/folder"), FolderCheck::NotAFolder},
        {Env.Path("missing"), FolderCheck::NotAFolder},
        {Env.Path("a file"), FolderCheck::NotAFolder},
        {Env.Home() + "/../home", FolderCheck::NotAFolder},
        {QStringLiteral("/usr"), FolderCheck::Restricted},
        {QStringLiteral("/usr/local/share"), FolderCheck::Restricted},
        {QStringLiteral("/etc"), FolderCheck::Restricted},
        {QStringLiteral("/var/lib"), FolderCheck::Restricted},
        {QStringLiteral("/proc"), FolderCheck::Restricted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckProgramFolder(c.folder), c.expected) << c.folder.toStdString();
    // Accepted has no message, so an empty text means nothing to show.
    EXPECT_TRUE(FolderCheckMessage(FolderCheck::Accepted).isEmpty());
    EXPECT_EQ(FolderCheckMessage(FolderCheck::NotAFolder),
              QStringLiteral("사용할 수 없는 폴더입니다. 다른 폴더를 선택해 주세요."));
}

} // namespace
