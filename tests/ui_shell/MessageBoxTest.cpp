/*
 * Qt Test cases for the message dialog TfrmMsg, its blocking ShowMessageBox entry, the
 * TplMessageBoxScript seam, the TfrmSplash about box and the TplDropShadow window. Layout cases
 * build a dialog, call SetMessage and compare sizes and positions against fixed margins. Result
 * cases run the real modal dialog and drive it from a zero-delay timer that fires once the modal
 * loop is running. The shadow case overwrites the global TplDropShadow::Available predicate, then
 * puts the platform's predicate back before checking that no shadow appears on this desktop.
 */
#include "ui/shell/MessageBox.h"

#include "pelorin/version.h"
#include "platform/FileVersion.h"
#include "platform/TempEnvironment.h"
#include "ui/shell/Chrome.h"
#include "ui/shell/DropShadow.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/Splash.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace pelorin::ui;

// Each private slot runs as one test under QTEST_MAIN; a slot with a _data twin runs once for each
// row that twin adds.
class MessageBoxTest : public QObject {
    Q_OBJECT
private slots:
    void sizesFollowTheText_data();
    void sizesFollowTheText();
    void lineBreaksAndAmpersandsShowAsWritten();
    void titleDefaultsToTheProgramName();
    void buttonsGiveTheirResults_data();
    void buttonsGiveTheirResults();
    void theSeamAnswersWithoutShowing();
    void aboutBoxShowsTheStampedVersion();
    void draggingTheTitleMovesTheDialog();
    void dialogsHaveADropShadowWhereTheDesktopCanDrawOne();
};

// Rows cover OK alone and OK with Cancel for one short word that must leave the dialog at its
// minimum size, a 60-character line that widens it, and seven lines split by bare carriage returns
// that make it taller.
void MessageBoxTest::sizesFollowTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withCancel");
    QTest::newRow("one word, OK") << "확인" << false;
    QTest::newRow("one word, OK and Cancel") << "확인" << true;
    QTest::newRow("long line") << QString(60, QChar(u'가')) << false;
    QTest::newRow("many lines") << "a\rb\rc\rd\re\rf\rg" << true;
}

void MessageBoxTest::sizesFollowTheText() {
    QFETCH(QString, text);
    QFETCH(bool, withCancel);
    TfrmMsg dialog(nullptr);
    dialog.SetMessage(text, {}, withCancel);
    const QSize label = dialog.rlbMsg->size();
    // The dialog is the label plus 36 px of width and 93 px of height, but at least 140 wide (OK
    // only) or 206 wide (with Cancel) and at least 108 high; a 100x15 label with Cancel gives
    // max(136, 206) = 206 by max(108, 108) = 108.
    const int minWidth = withCancel ? 206 : 140;
    QCOMPARE(dialog.width(), std::max(label.width() + 36, minWidth));
    QCOMPARE(dialog.height(), std::max(label.height() + 93, 108));
    if (text == "확인") {
        QCOMPARE(dialog.size(), QSize(minWidth, 108));
    }
    // Buttons sit in the bottom bar: OK centred alone, or the pair centred.
    QCOMPARE(dialog.rbbOk->y(), 4);
    if (withCancel) {
        // Buttons are 82 wide with a 6 px gap, so the pair starts 3 + 82 left of the centre: at
        // width 206 OK is at 103 - 85 = 18 and Cancel is at 18 + 88 = 106.
        QCOMPARE(dialog.rbbOk->x(), dialog.width() / 2 - 3 - 82);
        QCOMPARE(dialog.rbbCancel->x(), dialog.rbbOk->x() + 82 + 6);
        QVERIFY(!dialog.rbbCancel->isHidden());
    } else {
        // A lone OK is centred on its 82 px width: at width 140 it sits at 70 - 41 = 29.
        QCOMPARE(dialog.rbbOk->x(), dialog.width() / 2 - 41);
        QVERIFY(dialog.rbbCancel->isHidden());
    }
    // The label keeps the same (18, 18) position in its parent for every row, however large the
    // text makes it.
    QCOMPARE(dialog.rlbMsg->pos(), QPoint(18, 18));
}

void MessageBoxTest::lineBreaksAndAmpersandsShowAsWritten() {
    TfrmMsg dialog(nullptr);
    // Two carriage returns in a row must give an empty middle line, so this label is about three
    // single-line heights tall, with up to 2 px of slack.
    dialog.SetMessage("첫 문장.\r\r둘째 문장.", {}, false);
    const int threeLines = dialog.rlbMsg->height();
    dialog.SetMessage("첫 문장.", {}, false);
    const int oneLine = dialog.rlbMsg->height();
    QVERIFY2(threeLines >= 3 * oneLine - 2, "a blank line between the sentences");

    // The ampersand is kept in the label text and takes width of its own, so A&B must be wider
    // than AB.
    dialog.SetMessage("A&B", {}, false);
    QCOMPARE(dialog.rlbMsg->text(), QString("A&B"));
    const int withAmpersand = dialog.rlbMsg->width();
    dialog.SetMessage("AB", {}, false);
    QVERIFY2(withAmpersand > dialog.rlbMsg->width(),
             "the & is drawn, not taken as a shortcut mark");
}

// An empty title argument shows the program name; any given title replaces it.
void MessageBoxTest::titleDefaultsToTheProgramName() {
    TfrmMsg dialog(nullptr);
    dialog.SetMessage("x", {}, false);
    QCOMPARE(dialog.rlbTitle->text(), QString("펠로리"));
    dialog.SetMessage("x", "확인", false);
    QCOMPARE(dialog.rlbTitle->text(), QString("확인"));
}

// Result 1 is OK and 2 is the cancel-like answer: the Cancel button, the title-bar close button
// and Esc all give 2, even with no Cancel button shown, while Enter picks OK.
void MessageBoxTest::buttonsGiveTheirResults_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << "ok" << true << 1;
    QTest::newRow("Cancel") << "cancel" << true << 2;
    QTest::newRow("close button") << "close" << false << 2;
    QTest::newRow("Esc with OK only") << "esc" << false << 2;
    QTest::newRow("Esc with OK and Cancel") << "esc" << true << 2;
    QTest::newRow("Enter") << "enter" << true << 1;
}

void MessageBoxTest::buttonsGiveTheirResults() {
    QFETCH(QString, action);
    QFETCH(bool, withCancel);
    QFETCH(int, result);
    // The real dialog, through ShowMessageBox: act on it once it is up.
    QTimer::singleShot(0, [action] {
        // No event loop runs until ShowMessageBox opens the dialog, so when this timer fires the
        // dialog is already the active modal widget.
        auto* dialog = qobject_cast<TfrmMsg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (action == "ok")
            QTest::mouseClick(dialog->rbbOk, Qt::LeftButton);
        else if (action == "cancel")
            QTest::mouseClick(dialog->rbbCancel, Qt::LeftButton);
        else if (action == "close")
            QTest::mouseClick(dialog->rbbClose, Qt::LeftButton);
        else if (action == "esc")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::keyClick(dialog, Qt::Key_Return);
    });
    // ShowMessageBox blocks until the timer's action closes the dialog, then returns the result
    // for that action.
    QCOMPARE(ShowMessageBox(nullptr, "질문입니다.", {}, withCancel), result);
}

void MessageBoxTest::theSeamAnswersWithoutShowing() {
    // While script lives, ShowMessageBox takes its answers from this queue in order and records
    // each call without showing anything; the third call comes after both queued answers are used.
    TplMessageBoxScript script({2, 1});
    QCOMPARE(ShowMessageBox(nullptr, "하나", {}, true), 2);
    QCOMPARE(ShowMessageBox(nullptr, "둘", "제목", false), 1);
    QCOMPARE(ShowMessageBox(nullptr, "셋"), 1); // default answer
    QCOMPARE(int(script.Calls.size()), 3);
    QCOMPARE(script.Calls[0].Text, QString("하나"));
    // The recorded title is the one that would be shown, so an empty title argument is recorded as
    // the program name.
    QCOMPARE(script.Calls[0].Title, QString("펠로리"));
    QVERIFY(script.Calls[0].WithCancel);
    QCOMPARE(script.Calls[1].Title, QString("제목"));
    // No message dialog may be up afterwards, which shows the seam never opened one.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            !qobject_cast<TfrmMsg*>(QApplication::activeModalWidget()));
}

void MessageBoxTest::aboutBoxShowsTheStampedVersion() {
    {
        // Without a version file argument the splash shows the version stamped at build time and
        // hides its close button; a link activated on the URL label is passed on once as
        // linkClicked.
        TfrmSplash splash(nullptr, "http://example.invalid/");
        QCOMPARE(splash.rlbVersion->text(), QString("Version : ") + PELORIN_VERSION);
        QCOMPARE(splash.size(), QSize(360, 232));
        QVERIFY(splash.rbtClose->isHidden());
        QSignalSpy link(&splash, &TfrmSplash::linkClicked);
        emit splash.rulURL->linkActivated("http://example.invalid/");
        QCOMPARE(link.count(), 1);
    }
    pelorin::test::TempEnvironment env;
    QFile plain(env.Path("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("no version here");
    plain.close();
    // Given a file that carries no version stamp, the label keeps only its prefix.
    TfrmSplash unstamped(nullptr, "http://example.invalid/", plain.fileName());
    QCOMPARE(unstamped.rlbVersion->text(), QString("Version : "));
}

void MessageBoxTest::draggingTheTitleMovesTheDialog() {
    TfrmMsg dialog(nullptr);
    dialog.SetMessage("움직여 보세요.", {}, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.move(200, 150);
    const QPoint grip(10, 8);
    QTest::mousePress(dialog.rlbTitle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(dialog.rlbTitle, grip + QPoint(60, 40));
    QTest::mouseRelease(dialog.rlbTitle, Qt::LeftButton, {}, grip + QPoint(60, 40));
    // Dragging the title label by (60, 40) must move the window from (200, 150) to (260, 190).
    QCOMPARE(dialog.pos(), QPoint(260, 190));
    // The body is not a handle.
    QTest::mousePress(dialog.rpnBody, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(dialog.rpnBody, QPoint(80, 80));
    QTest::mouseRelease(dialog.rpnBody, Qt::LeftButton, {}, QPoint(80, 80));
    QCOMPARE(dialog.pos(), QPoint(260, 190));
}

void MessageBoxTest::dialogsHaveADropShadowWhereTheDesktopCanDrawOne() {
    // Returns the first visible TplDropShadow among top-level windows, or null when none is shown.
    const auto shownShadow = []() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* shadow = qobject_cast<TplDropShadow*>(w); shadow && shadow->isVisible())
                return shadow;
        return nullptr;
    };
    // Available hands back the predicate by reference, so assigning to it changes what every
    // dialog sees; its platform value is kept so it can be put back.
    auto& available = TplDropShadow::Available();
    const auto platform = available;

    // A desktop that composes windows: the shadow follows the dialog.
    available = [] { return true; };
    {
        QWidget owner;
        owner.setGeometry(100, 100, 500, 400);
        owner.show();
        TfrmMsg dialog(&owner);
        dialog.SetMessage("그림자", {}, false);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QWidget* shadow = shownShadow();
        QVERIFY(shadow);
        // The shadow's rectangle comes from ShadowGeometry, must enclose the dialog and lets mouse
        // events pass through to what lies below.
        QCOMPARE(shadow->geometry(), TplDropShadow::ShadowGeometry(dialog.geometry()));
        QVERIFY(shadow->geometry().contains(dialog.geometry()));
        QVERIFY(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
        // After a move the shadow still matches the dialog's new geometry, and hiding the dialog
        // hides the shadow too.
        dialog.move(150, 120);
        QCOMPARE(shadow->geometry(), TplDropShadow::ShadowGeometry(dialog.geometry()));
        dialog.hide();
        QVERIFY(!shadow->isVisible());
    }
    // Elsewhere (this offscreen desktop, a plain X server) none is made.
    available = platform;
    TfrmMsg dialog(nullptr);
    dialog.SetMessage("그림자 없음", {}, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!shownShadow());
}

// QTEST_MAIN creates the application object the widgets need and runs every slot; the moc include
// supplies the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
