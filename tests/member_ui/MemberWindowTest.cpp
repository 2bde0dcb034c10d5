// The member side of the main window against pelorind on loopback: the
// account dialog, automatic login, the member session, logout, interest
// items, the row menu and the market lists.
#include "MemberHarness.h"
#include "core/common/Cp949.h"
#include "core/common/SettingsTable.h"
#include "core/member/Account.h"
#include "core/member/LoginSettings.h"
#include "core/net/PayloadCipher.h"
#include "support/ScriptedPeer.h"
#include "ui/member/MarketListPage.h"
#include "ui/options/ConfigDialog.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/ResultTabs.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::ui;
using test::DialogDriver;
using test::Fields;
using test::PressOk;
namespace st = pelorin::settings;

namespace {

// Numbers start at 1 and grow for the whole program, shared by every test that calls NewEmail.
int Counter() {
    static int n = 0;
    return ++n;
}

// A fresh address per test: the server keeps its members for the program.
QString NewEmail(const char* who) {
    return QStringLiteral("%1.%2@example.com").arg(QString::fromLatin1(who)).arg(Counter());
}

// Gathers the text of every message box the script recorded, in the order they were shown.
QStringList Texts(const TplMessageBoxScript& script) {
    QStringList texts;
    for (const auto& call : script.Calls)
        texts << call.Text;
    return texts;
}

// Joins through the dialog (automatic login as given); the messages shown.
QStringList JoinThroughTheDialog(test::MemberWindow& w, const QString& email,
                                 const QString& password, const QString& name, bool autoLogin) {
    // Written before the dialog opens, so the join runs with this automatic-login setting.
    st::AutoLogin.Write(autoLogin ? 1 : 0);
    TplMessageBoxScript script;
    // A single OK press: the address, the password typed twice, an empty field, and then the name.
    // The script and the driver end when this function returns.
    DialogDriver driver({PressOk({email, password, password, {}, name})});
    w.Window->rbbJoinClick();
    return Texts(script);
}

} // namespace

TEST(MemberWindow, JoinLoginLogoutAndAutomaticLoginAtTheNextStart) {
    test::MemberWindow w;
    ASSERT_TRUE(w.Start());
    const QString email = NewEmail("join");
    // The password mixes Korean, Latin letters and an inner blank. The later login adds trailing
    // blanks to it.
    const QString password = QStringLiteral("비번pass 1");
    {
        const QStringList shown =
            JoinThroughTheDialog(w, email, password, QStringLiteral("홍&길동"), false);
        EXPECT_EQ(shown, QStringList{QStringLiteral("홍&길동님, 가입을 축하드립니다.\r\r즐거운 "
                                                    "장터검색이 되시기 바랍니다. ^^")});
        EXPECT_TRUE(Session().LoggedIn);
        EXPECT_EQ(Session().MemberEmail, ToCp949(email));
        // A joined member gets a 32-character ID, unlike the "0" that logout leaves behind.
        EXPECT_EQ(Session().MemberID.size(), 32u);
        EXPECT_EQ(w.Window->rlbEmail->text(), email + QStringLiteral("님"));
        EXPECT_FALSE(w.Window->rbbLogin->isVisible());
        EXPECT_TRUE(w.Window->rbbLogout->isVisible());
        // Join was called with autoLogin false, so nothing is stored for the next start, not even
        // the password.
        EXPECT_EQ(st::AutoLogin.Read(), 0); // joined without automatic login
        EXPECT_TRUE(st::LoginPassword.Read().empty());
    }
    {
        // The scripted answer 1 accepts the logout question; the comment beside it gives that
        // question.
        TplMessageBoxScript script({1}); // "로그아웃하시겠습니까?" -> OK
        w.Window->rbbLogoutClick();
        EXPECT_EQ(Texts(script), QStringList{QStringLiteral("로그아웃하시겠습니까?")});
        EXPECT_FALSE(Session().LoggedIn);
        // Logout resets the ID to "0" and brings the login button back.
        EXPECT_EQ(Session().MemberID, "0");
        EXPECT_TRUE(w.Window->rbbLogin->isVisible());
        EXPECT_FALSE(w.Window->rlbEmail->isVisible());
    }
    {
        // A wrong password keeps the dialog open; the right one with
        // automatic login ticked logs in and stores it.
        TplMessageBoxScript script;
        // Both presses tick the sixth field, the automatic-login box. The second press gives only
        // a password, so the address from the first press must still be in the dialog.
        DialogDriver driver({PressOk({email, QStringLiteral("wrong"), {}, {}, {}, 1}),
                             PressOk({{}, password + QStringLiteral("  "), {}, {}, {}, 1})});
        w.Window->rbbLoginClick();
        // Both presses were used, which shows the dialog stayed open after the refused login.
        EXPECT_EQ(driver.Used(), 2u);
        EXPECT_EQ(Texts(script), QStringList{QStringLiteral("이메일이나 비밀번호를 확인하세요.")});
        EXPECT_TRUE(Session().LoggedIn);
        EXPECT_EQ(Session().MemberName, K("홍&길동"));
        EXPECT_EQ(st::AutoLogin.Read(), 1);
        // The address is stored in Cp949, the same form as Session().MemberEmail.
        EXPECT_EQ(st::LoginEmail.Read(), ToCp949(email));
        // The password without the trailing blanks, enciphered.
        EXPECT_EQ(net::DecipherPayload(st::LoginPassword.Read()), ToCp949(password));
    }
    {
        // The next start logs in by itself.
        TplMessageBoxScript script;
        // The session is wiped to act as a fresh program start. Start() then has only the stored
        // settings to log in with.
        Session() = TplSession{};
        ASSERT_TRUE(w.Start());
        // An automatic login that succeeds shows no message, and the state label stays empty.
        EXPECT_TRUE(script.Calls.empty()) << Texts(script).join('|').toStdString();
        EXPECT_TRUE(Session().LoggedIn);
        EXPECT_EQ(Session().MemberEmail, ToCp949(email));
        EXPECT_TRUE(w.Window->rbbLogout->isVisible());
        EXPECT_TRUE(w.Window->rfsState->text().isEmpty());
    }
}

TEST(MemberWindow, EditingTheNameOnlyKeepsTheAutomaticLogin) {
    test::MemberWindow w;
    ASSERT_TRUE(w.Start());
    const QString email = NewEmail("edit");
    const QString password = QStringLiteral("first-pass");
    // This join runs with automatic login ticked, so the password is stored enciphered from the
    // start.
    JoinThroughTheDialog(w, email, password, QStringLiteral("처음"), true);
    ASSERT_TRUE(Session().LoggedIn);
    ASSERT_EQ(net::DecipherPayload(st::LoginPassword.Read()), ToCp949(password));
    {
        TplMessageBoxScript script;
        // The edit dialog is pressed twice. First comes a wrong current password, then the right
        // one with a new name and no new password.
        DialogDriver driver({PressOk({{}, QStringLiteral("bad"), {}, {}, {}}),
                             PressOk({{}, password, {}, {}, QStringLiteral("나중")})});
        w.Window->rbbEditClick();
        // The dialog opens in the same mode for both presses, so the wrong-password message does
        // not switch it to another mode.
        EXPECT_EQ(driver.Modes, (std::vector<int>{2, 2}));
        EXPECT_EQ(Texts(script), (QStringList{QStringLiteral("기존 비밀번호가 틀립니다."),
                                              QStringLiteral("변경되었습니다.")}));
        EXPECT_EQ(Session().MemberName, K("나중"));
        // The empty new password keeps the current one for the next login.
        EXPECT_EQ(st::AutoLogin.Read(), 1);
        EXPECT_EQ(net::DecipherPayload(st::LoginPassword.Read()), ToCp949(password));
    }
    // A fresh start after the edit must still log in automatically, and it must bring back the
    // edited name from the server.
    Session() = TplSession{};
    TplMessageBoxScript script;
    ASSERT_TRUE(w.Start());
    EXPECT_TRUE(script.Calls.empty()) << Texts(script).join('|').toStdString();
    EXPECT_TRUE(Session().LoggedIn);
    EXPECT_EQ(Session().MemberName, K("나중"));
}

TEST(MemberWindow, UnusableStoredLoginsCancelTheAutomaticLogin) {
    const QString cancelled =
        QStringLiteral("자동 로그인이 취소되었습니다.\r\r로그인 계정을 확인해 주시기 바랍니다.");
    const QString failed =
        QStringLiteral("자동 로그인을 실패하였습니다.\r\r로그인 계정을 확인해 주시기 바랍니다.");
    // Each case stores a login the automatic login cannot use. All three must switch automatic
    // login off and leave the stored address as it was.
    const struct {
        const char* what;
        std::string email;
        std::optional<std::string> password; // nullopt: no LoginPassword
        QString message;
    } cases[] = {
        {"a quote in the address", "o\"brien@example.com", std::string("pw"), cancelled},
        {"no password stored", "someone@example.com", std::nullopt, cancelled},
        {"a refused login", "nobody.here@example.com", std::string("pw"), failed},
    };
    for (const auto& c : cases) {
        // A fresh window per case, set up before the settings are written and Start() reads them.
        test::MemberWindow w;
        st::AutoLogin.Write(1);
        st::LoginEmail.Write(c.email);
        // Stored as the program stores it: an enciphered password with a zero
        // byte would read back cut, so StoreLogin takes one without.
        if (c.password) {
            ASSERT_TRUE(member::StoreLogin(true, c.email, *c.password)) << c.what;
        }
        TplMessageBoxScript script;
        ASSERT_TRUE(w.Start()) << c.what;
        // The quote and the missing password give the cancelled message. The refused login gives
        // the failed one.
        EXPECT_EQ(Texts(script), QStringList{c.message}) << c.what;
        EXPECT_EQ(st::AutoLogin.Read(), 0) << c.what;
        EXPECT_EQ(st::LoginEmail.Read(), c.email) << c.what; // nothing else changes
        EXPECT_FALSE(Session().LoggedIn) << c.what;
        EXPECT_TRUE(w.Window->rfsState->text().isEmpty()) << c.what;
    }
}

TEST(MemberWindow, InterestItemsAddedTwiceListedAndDeleted) {
    test::MemberWindow w;
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(w.SearchFor(QStringLiteral("노트북")));
    // The rows of the current result tab, filled by the search for the keyword.
    TplResultListModel& rows = *w.Search->NormalRows;
    ASSERT_GE(rows.rowCount(), 3);

    // Logged out: the menu item asks for a login first (declined here).
    {
        TplMessageBoxScript script;
        // A driver with no presses cancels whatever dialog opens. Here that is the login dialog
        // offered by the menu item.
        DialogDriver driver({});
        w.Search->rlvNormal->selectRow(0);
        w.Member->mnuAddInterestClick();
        EXPECT_EQ(driver.Cancelled, 1);
        EXPECT_EQ(Texts(script), QStringList{QStringLiteral(
                                     "관심물품 등록은 로그인을 하셔야 사용하실 수 있습니다.")});
        // A declined login leaves the results page showing.
        EXPECT_EQ(w.Window->CurrentPage(), int(PageNormal));
    }
    JoinThroughTheDialog(w, NewEmail("interest"), QStringLiteral("pw"), QStringLiteral("관심"),
                         false);
    ASSERT_TRUE(Session().LoggedIn);
    // A newly joined member starts with an empty interest list.
    EXPECT_EQ(w.Member->InterestRows->rowCount(), 0);

    // Kept to check the newest-first order after the refresh below.
    const QString firstLink = QString::fromStdString(rows.Item(0)->LinkID);
    w.Search->rlvNormal->selectRow(0);
    const QString market = rows.MarketName(0),
                  subject = rows.Text(0, TplResultListModel::ColSubject);
    {
        TplMessageBoxScript script;
        // Adding switches to the interest page and fills in the row locally, without a message.
        w.Member->mnuAddInterestClick();
        EXPECT_TRUE(script.Calls.empty()) << Texts(script).join('|').toStdString();
        EXPECT_EQ(w.Window->CurrentPage(), int(PageInterest));
        ASSERT_EQ(w.Member->InterestRows->rowCount(), 1);
        TplResultListModel& interest = *w.Member->InterestRows;
        EXPECT_EQ(interest.Text(0, 4), QStringLiteral("노트북")); // the tab's keyword
        EXPECT_EQ(interest.Text(0, 5), market);
        EXPECT_EQ(interest.Text(0, 6), subject);
        // The new row's price stays 0 until the list comes back from the server.
        EXPECT_EQ(interest.Item(0)->Price, 0); // until the list is loaded again
    }
    {
        TplMessageBoxScript script;
        // The selection in rlvNormal is still row 0, so the same item is added again.
        w.Window->rbbNormalClick();
        w.Member->mnuAddInterestClick(); // the same row again
        EXPECT_EQ(Texts(script), QStringList{QStringLiteral("이미 등록된 물품입니다.")});
        // Even the duplicate ends on the interest page.
        EXPECT_EQ(w.Window->CurrentPage(), int(PageInterest));
        EXPECT_EQ(w.Member->InterestRows->rowCount(), 1);
    }
    // Any message box from here to the check below counts as a failure.
    TplMessageBoxScript quiet; // nothing is expected from here on
    for (int row : {1, 2}) {
        w.Window->rbbNormalClick();
        w.Search->rlvNormal->selectRow(row);
        w.Member->mnuAddInterestClick();
    }
    // Loaded again from the server: three items, newest first, with prices.
    w.Member->rbbRefreshClick();
    EXPECT_TRUE(quiet.Calls.empty()) << Texts(quiet).join('|').toStdString();
    TplResultListModel& interest = *w.Member->InterestRows;
    ASSERT_EQ(interest.rowCount(), 3);
    EXPECT_EQ(QString::fromStdString(interest.Item(2)->LinkID), firstLink);
    EXPECT_EQ(interest.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("검색어"));
    EXPECT_EQ(interest.headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("물품 가격"));

    // Two of three, then every row; the delete asks first.
    {
        // The scripted answer 2 is Cancel, so the confirmation is refused and no row is removed.
        TplMessageBoxScript script({2}); // Cancel: nothing goes
        w.Member->rlvInterest->clearSelection();
        w.Member->rlvInterest->selectRow(0);
        w.Member->mnuDeleteClick();
        EXPECT_EQ(Texts(script),
                  QStringList{QStringLiteral("선택하신 물품(들)을 삭제하시겠습니까?")});
        EXPECT_EQ(interest.rowCount(), 3);
    }
    {
        TplMessageBoxScript script;
        w.Member->rlvInterest->clearSelection();
        // Rows 0 and 2 are both selected through the selection model, so the delete removes two of
        // the three at once.
        w.Member->rlvInterest->selectionModel()->select(
            interest.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w.Member->rlvInterest->selectionModel()->select(
            interest.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w.Member->rbbDelete->click();
        // One row is left locally, and the refresh below shows the server kept that same row.
        ASSERT_EQ(interest.rowCount(), 1);
        w.Member->rbbRefreshClick();
        ASSERT_EQ(interest.rowCount(), 1); // the server kept the same one
        w.Member->mnuSelectAllClick();
        w.Member->mnuDeleteClick();
        EXPECT_EQ(interest.rowCount(), 0);
        w.Member->rbbRefreshClick();
        EXPECT_EQ(interest.rowCount(), 0);
        // Two messages in all, one confirmation per delete. The script's default answer let both
        // deletes go ahead.
        EXPECT_EQ(script.Calls.size(), 2u) << Texts(script).join('|').toStdString();
    }
}

TEST(MemberWindow, RowMenuOffersEachItemWhereItBelongs) {
    test::MemberWindow w;
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(w.SearchFor(QStringLiteral("아이폰")));
    JoinThroughTheDialog(w, NewEmail("menu"), QStringLiteral("pw"), QStringLiteral("메뉴"), false);
    TplMessageBoxScript quiet;
    w.Search->rlvNormal->selectRow(0);
    w.Member->mnuAddInterestClick();
    w.Window->rbbNormalClick();
    w.Search->rlvNormal->selectRow(1);
    w.Member->mnuAddInterestClick();
    // Two interest items, so the interest page has rows to select.
    ASSERT_EQ(w.Member->InterestRows->rowCount(), 2);
    EXPECT_TRUE(quiet.Calls.empty());

    // One popup menu, owned by the search part, serves every page; the member part's items appear
    // in it.
    QMenu* menu = w.Search->pumItem;
    // The popup handler is run again before each check, because it sets each item's visibility for
    // the current page and selection.
    const auto shown = [&](QAction* item) {
        w.Search->pumItemPopup();
        return item->isVisible();
    };
    struct Case {
        const char* what;
        int page;
        bool selected;
        bool view, addInterest, markets, selectAll, remove;
    };
    // The columns in order: view, add interest, markets, select all, remove. View covers both link
    // items, markets covers both market items, and mnuConfig must show in every case.
    const Case cases[] = {
        {"results, a row", PageNormal, true, true, true, true, false, false},
        {"results, none", PageNormal, false, false, false, false, false, false},
        {"donations, a row", PageDonation, true, true, true, false, false, false},
        {"interest, one of two", PageInterest, true, true, false, false, true, true},
        {"interest, none", PageInterest, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        w.Window->SwitchPage(c.page);
        // Only the interest page has its own list. For every other page, the donation page
        // included, the selection is made in rlvNormal.
        TplResultList* list = c.page == PageInterest ? w.Member->rlvInterest : w.Search->rlvNormal;
        list->clearSelection();
        if (c.selected)
            list->selectRow(0);
        EXPECT_EQ(shown(w.Search->mnuGoLink), c.view) << c.what;
        EXPECT_EQ(shown(w.Search->mnuCopyLink), c.view) << c.what;
        EXPECT_EQ(shown(w.Member->mnuAddInterest), c.addInterest) << c.what;
        EXPECT_EQ(shown(w.Member->mnuAssignedMarket), c.markets) << c.what;
        EXPECT_EQ(shown(w.Member->mnuExceptMarket), c.markets) << c.what;
        EXPECT_EQ(shown(w.Member->mnuSelectAll), c.selectAll) << c.what;
        EXPECT_EQ(shown(w.Member->mnuDelete), c.remove) << c.what;
        EXPECT_TRUE(shown(w.Search->mnuConfig)) << c.what;
    }
    // Menu order: the member's items sit between the row items and the options.
    const QList<QAction*> actions = menu->actions();
    EXPECT_LT(actions.indexOf(w.Search->mnuCheatView), actions.indexOf(w.Member->mnuAddInterest));
    EXPECT_LT(actions.indexOf(w.Member->mnuAddInterest),
              actions.indexOf(w.Member->mnuAssignedMarket));
    EXPECT_LT(actions.indexOf(w.Member->mnuExceptMarket), actions.indexOf(w.Member->mnuDelete));
    EXPECT_LT(actions.indexOf(w.Member->mnuDelete), actions.indexOf(w.Search->mnuConfig));

    // The market items name the row's market.
    w.Window->SwitchPage(PageNormal);
    w.Search->rlvNormal->selectRow(0);
    // The popup records the selected row's market in SelectedMarketName and names it in both
    // market items.
    w.Search->pumItemPopup();
    const QString market = w.Search->NormalRows->MarketName(0);
    EXPECT_EQ(w.Member->SelectedMarketName, market);
    // Each '&' in the market name is doubled so the menu shows it as a literal '&'. For example,
    // "A&B" becomes "A&&B".
    EXPECT_EQ(w.Member->mnuAssignedMarket->text(),
              QString(market).replace('&', "&&") +
                  QStringLiteral(" 장터를 지정검색 장터로 등록(&G)"));
    EXPECT_EQ(w.Member->mnuExceptMarket->text(),
              QString(market).replace('&', "&&") + QStringLiteral(" 장터를 검색에서 제외(&E)"));
}

TEST(MemberWindow, AssigningAndExcludingMarketsAndTheirPages) {
    test::MemberWindow w;
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(w.SearchFor(QStringLiteral("자전거")));
    ASSERT_GE(w.Search->NormalRows->rowCount(), 1);
    w.Search->rlvNormal->selectRow(0);
    w.Search->pumItemPopup();
    const QString market = w.Member->SelectedMarketName;
    // std::stoi throws if the row's MarketID is not a number.
    const int marketId = std::stoi(w.Search->NormalRows->Item(0)->MarketID);

    {
        // Logged out: the question first, then the login (declined).
        TplMessageBoxScript script;
        DialogDriver driver({});
        // Logged out, the question is asked first. Only after it is answered does the login
        // requirement appear.
        w.Member->mnuAssignedMarketClick();
        EXPECT_EQ(Texts(script),
                  (QStringList{market + QStringLiteral(" 장터를 지정검색 장터로 등록하시겠습니까?"),
                               QStringLiteral("지정검색 장터 등록기능은 로그인을 하셔야 사용하실 "
                                              "수 있습니다.")}));
        EXPECT_EQ(driver.Cancelled, 1); // the login dialog was offered
    }
    JoinThroughTheDialog(w, NewEmail("markets"), QStringLiteral("pw"), QStringLiteral("장터"),
                         false);
    ASSERT_TRUE(Session().LoggedIn);
    const QString hint = QStringLiteral("\r\r환경설정의 [지정검색 장터 설정] 메뉴에서 확인하시기 "
                                        "바랍니다.");
    {
        TplMessageBoxScript script;
        // The first assign registers the market. The second asks again and reports the market as
        // already assigned, with the same hint appended.
        w.Member->mnuAssignedMarketClick();
        w.Member->mnuAssignedMarketClick();
        EXPECT_EQ(
            Texts(script),
            (QStringList{market + QStringLiteral(" 장터를 지정검색 장터로 등록하시겠습니까?"),
                         market + QStringLiteral(" 장터를 지정검색 장터로 등록하였습니다.") + hint,
                         market + QStringLiteral(" 장터를 지정검색 장터로 등록하시겠습니까?"),
                         QStringLiteral("이미 지정검색 장터에 등록된 장터입니다.") + hint}));
    }
    {
        TplMessageBoxScript script({2}); // the question answered Cancel: nothing is sent
        w.Member->mnuExceptMarketClick();
        // Only the question was shown, so nothing was sent and no result message followed.
        EXPECT_EQ(script.Calls.size(), 1u);
    }
    {
        TplMessageBoxScript script;
        w.Member->mnuExceptMarketClick();
        // The question, then the result message with the market's name.
        EXPECT_EQ(script.Calls.size(), 2u);
        EXPECT_TRUE(script.Calls[1].Text.startsWith(
            market + QStringLiteral(" 장터를 검색대상에서 제외시켰습니다.")));
    }

    // The options dialog shows them on its market pages.
    {
        TplMessageBoxScript script;
        TfrmConfig dialog(w.Window.get());
        dialog.show();
        dialog.SelectPage(TfrmConfig::PageAssignedMarket);
        auto* shown = dialog.findChild<TplAssignedMarketPage*>();
        ASSERT_NE(shown, nullptr);
        // The config dialog's market pages load in the background, so the test waits up to 5000 ms
        // for each page's Loaded flag.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->Loaded; }, 5000));
        ASSERT_EQ(shown->rlbAssignedMarket->count(), 1);
        EXPECT_EQ(shown->rlbAssignedMarket->item(0)->text(), market);
        dialog.SelectPage(TfrmConfig::PageExceptMarket);
        auto* excluded = dialog.findChild<TplExceptMarketPage*>();
        ASSERT_NE(excluded, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return excluded->Loaded; }, 5000));
        EXPECT_EQ(excluded->rlbExceptMarket->count(), 1);
        EXPECT_TRUE(script.Calls.empty()) << Texts(script).join('|').toStdString();
    }

    // The pages list them and delete them.
    TplMessageBoxScript pages;
    // Standalone pages with null arguments, loaded by direct calls rather than through the dialog.
    TplAssignedMarketPage assigned(w.Window.get(), nullptr, nullptr);
    TplExceptMarketPage excepted(w.Window.get(), nullptr, nullptr);
    EXPECT_TRUE(assigned.LoadAssignedMarkets());
    EXPECT_TRUE(excepted.LoadExceptedMarkets());
    EXPECT_TRUE(assigned.Loaded);
    ASSERT_EQ(assigned.rlbAssignedMarket->count(), 1);
    EXPECT_EQ(assigned.rlbAssignedMarket->item(0)->text(), market);
    // The assigned page keeps the server's market ID, which matches the row the market came from.
    EXPECT_EQ(assigned.MarketIds(), std::vector<int>{marketId});
    ASSERT_EQ(excepted.rlbExceptMarket->count(), 1);
    EXPECT_TRUE(pages.Calls.empty()) << Texts(pages).join('|').toStdString();
    {
        TplMessageBoxScript script;
        // With nothing selected, the delete shows a message and sends nothing.
        assigned.rbtDeleteAssignedMarketClick(); // nothing selected
        EXPECT_EQ(Texts(script), QStringList{QStringLiteral("삭제하실 장터를 선택해 주세요.")});
        assigned.rbtSelectAllAssignedMarketClick();
        assigned.rbtDeleteAssignedMarketClick();
        EXPECT_EQ(assigned.rlbAssignedMarket->count(), 0);
        excepted.rbtSelectAllExceptMarketClick();
        excepted.rbtDeleteExceptMarketClick();
        EXPECT_EQ(excepted.rlbExceptMarket->count(), 0);
        // That message is the only one: deleting from these pages asks for no confirmation.
        EXPECT_EQ(script.Calls.size(), 1u);
    }
    // A page built after the deletes loads an empty list, which shows the server dropped the
    // market.
    TplAssignedMarketPage reopened(w.Window.get(), nullptr, nullptr);
    EXPECT_TRUE(reopened.LoadAssignedMarkets());
    EXPECT_EQ(reopened.rlbAssignedMarket->count(), 0);
}

TEST(MemberWindow, AssignedMarketSearchAfterLogoutAsksForALogin) {
    test::MemberWindow w;
    ASSERT_TRUE(w.Start());
    JoinThroughTheDialog(w, NewEmail("assigned"), QStringLiteral("pw"), QStringLiteral("지정"),
                         false);
    ASSERT_TRUE(Session().LoggedIn);
    w.Search->rcbAssignedMarket->click();
    // A logged-in member can tick assigned-market search with a plain click.
    EXPECT_TRUE(w.Search->rcbAssignedMarket->isChecked()); // a member may tick it
    {
        TplMessageBoxScript script({1});
        w.Window->rbbLogoutClick();
    }
    // Logout clears the tick as well as the session.
    EXPECT_FALSE(w.Search->rcbAssignedMarket->isChecked()); // logout unticks it
    const QString needsLogin =
        QStringLiteral("장터 지정검색은 로그인을 하셔야 사용하실 수 있습니다.");
    {
        TplMessageBoxScript script;
        DialogDriver driver({}); // the login is declined
        // The click while logged out shows the login requirement, offers the login dialog, and
        // leaves the box unticked.
        w.Search->rcbAssignedMarket->click();
        EXPECT_EQ(Texts(script), QStringList{needsLogin});
        EXPECT_EQ(driver.Cancelled, 1);
        EXPECT_FALSE(w.Search->rcbAssignedMarket->isChecked());
    }
    {
        // Ticked by the stored conditions while logged out: the search asks
        // for a login instead of searching every market.
        TplMessageBoxScript script;
        DialogDriver driver({});
        const int tabs = w.Search->rtcNormal->count();
        // setChecked sets the tick directly and skips the click path that checks for a login.
        w.Search->rcbAssignedMarket->setChecked(true);
        w.Search->rcbKeyword->setEditText(QStringLiteral("노트북"));
        w.Search->rbbSearchClick();
        EXPECT_EQ(Texts(script), QStringList{needsLogin});
        EXPECT_EQ(driver.Cancelled, 1);
        EXPECT_FALSE(w.Search->rcbAssignedMarket->isChecked());
        // The search opened no new tab and gave the current tab no job, so nothing was searched.
        EXPECT_EQ(w.Search->rtcNormal->count(), tabs);
        EXPECT_FALSE(w.Search->rtcNormal->Job(w.Search->rtcNormal->currentIndex()));
    }
}

TEST(MemberWindow, InterestPageNeedsAMember) {
    test::MemberWindow w;
    ASSERT_TRUE(w.Start());
    DialogDriver driver({}); // declined
    w.Window->SwitchPage(PageDonation);
    w.Member->rbbInterestClick();
    EXPECT_EQ(driver.Cancelled, 1);
    // A declined login ends on the results page, not on the donation page the test started from.
    EXPECT_EQ(w.Window->CurrentPage(), int(PageNormal));
}

TEST(MemberWindow, UnreadableMemberRepliesKeepWhatIsShown) {
    using test::Step;
    // Inside a record, F separates the fields. R separates records.
    const std::string F(1, '\x01'), R(1, '\x02');
    // Builds one interest record of fourteen fields. The link ID also forms the URL, and the price
    // is the sixth field.
    const auto record = [&](const std::string& linkId, const std::string& price) {
        return linkId + F + K("키워드") + F + K("장터") + F + K("제목") + F + "http://m/" + linkId +
               F + price + F + "1" + F + "0" + F + "0" + F + "0" + F + "0" + F + "" + F + "0" + F +
               "2026-12-01 10:00:00";
    };
    test::MemberWindow w;
    ASSERT_TRUE(w.Start());
    // The member is set up by hand, with no login exchange. The scripted replies below stand in
    // for the server.
    Session().LoggedIn = true;
    Session().MemberID = "m1";
    Session().MemberEmail = "a@b.com";
    w.Window->SwitchPage(PageInterest);
    // Three connections in turn: the refresh, the delete, and the assigned-market page. Each ends
    // with Close.
    test::ScriptedPeer peer({
        // Refresh: two records (the first with a field the list does not
        // know after its last), then one whose price is no number.
        {Step::ExpectRequest("IL00", std::vector<std::string>{"a@b.com"}),
         Step::SendReply("IL00", record("1", K("1,000원")) + F + "new" + R + record("2", K("0원")) +
                                     R + record("3", K("천원"))),
         Step::ExpectRequest("CL06"), Step::Close()},
        // Deleting one: an answer that is not "0".
        {Step::ExpectRequest("IL06", std::vector<std::string>{"a@b.com", "2 "}),
         Step::SendReply("IL06", "-1"), Step::Close()},
        // The assigned-market page: a line with a later field, one without a
        // name, then one it never reaches.
        {Step::ExpectRequest("IM00"),
         Step::SendReply("IM00", "12" + F + K("골프") + F + "new" + R + "13" + R + "14" + F + "A"),
         Step::Close()},
    });
    const int port = peer.Port();
    // Installed after the peer exists, so every port the window asks for reaches it.
    net::SetServerPortMapForTesting([port](int) { return port; });
    {
        TplMessageBoxScript script;
        w.Member->rbbRefreshClick();
        EXPECT_EQ(Texts(script),
                  QStringList{QStringLiteral("관심물품을 불러오는데 실패하였습니다.")});
        TplResultListModel& interest = *w.Member->InterestRows;
        // The record with an unreadable price stops the load but keeps the two rows before it. The
        // extra trailing field in the first record does not stop it.
        ASSERT_EQ(interest.rowCount(), 2); // the rows before the bad one stay
        // Column 7 is the price column, and the second row's price was "0원".
        EXPECT_EQ(interest.Text(1, 7), QStringLiteral("본문 참조")); // "0원"
        // The refresh button is enabled again after the failed load.
        EXPECT_TRUE(w.Member->rbbRefresh->isEnabled());
    }
    {
        TplMessageBoxScript script;
        w.Member->rlvInterest->clearSelection();
        // Row 1 is link "2". The delete sends it as "2 " after the address, and the reply "-1" is
        // not the success answer "0".
        w.Member->rlvInterest->selectRow(1);
        w.Member->mnuDeleteClick();
        EXPECT_EQ(Texts(script),
                  (QStringList{QStringLiteral("선택하신 물품(들)을 삭제하시겠습니까?"),
                               QStringLiteral("관심물품 삭제 오류입니다.")}));
        EXPECT_EQ(w.Member->InterestRows->rowCount(), 2); // nothing removed
    }
    {
        TplMessageBoxScript script;
        TplAssignedMarketPage page(w.Window.get(), nullptr, nullptr);
        EXPECT_TRUE(page.LoadAssignedMarkets());
        // Loaded stays false after the bad line, so the page loads again the next time it is
        // shown.
        EXPECT_FALSE(page.Loaded);                     // loaded again the next time
        // "13" has no name and stops the load, so the line "14" is never reached.
        ASSERT_EQ(page.rlbAssignedMarket->count(), 1); // the line before the bad one
        EXPECT_EQ(page.rlbAssignedMarket->item(0)->text(), QStringLiteral("골프"));
        EXPECT_TRUE(script.Calls.empty()); // and no message of its own
    }
    // Waits for all three connections to finish, then reports any step the peer saw go wrong.
    EXPECT_TRUE(peer.Wait(std::chrono::seconds(5)));
    EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
}
