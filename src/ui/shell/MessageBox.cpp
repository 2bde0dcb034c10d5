/*
 * Shows the program's modal message dialog and lets tests replace it. SetMessage sizes a TfrmMsg
 * to its label and places one or two buttons. ShowMessageBox either runs that dialog with exec()
 * or, while a process-wide answerer function is installed, passes the call to the answerer.
 * ShowMessageBoxAfterDialogs holds a message back behind the active modal widget, using a
 * self-deleting watcher that retries from the event loop. TplMessageBoxScript installs an answerer
 * for its lifetime that records each call and hands out scripted answers.
 */
#include "ui/shell/MessageBox.h"

#include "ui/shell/Chrome.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace pelorin::ui {

namespace {

constexpr QSize kMinimumSize{120, 108};
// Floors used by SetMessage. The width floor depends on whether Cancel is shown; the height floor
// is compared with the label height plus kExtraHeight.
constexpr int kMinWidthOk = 140;
constexpr int kMinWidthOkCancel = 206;
constexpr int kMinHeight = 105;
constexpr int kExtraWidth = 36;
constexpr int kExtraHeight = 93;

// An empty std::function means no answerer is installed; ShowMessageBox tests it by its conversion
// to bool.
MessageBoxAnswerer& Answerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}

QString ShownTitle(const QString& title) {
    return title.isEmpty() ? kProgramTitle : title;
}

// Waits for the dialog in front to go (hidden or freed), then tries again
// from the event loop, so that a dialog opened meanwhile is waited for too.
class TplMessageAfterDialog : public QObject {
public:
    // The watcher is parented to the owner when there is one, else to the application, so it is
    // freed with the owner. Both a Hide event and destruction of the front widget lead to Gone.
    TplMessageAfterDialog(QWidget* front, QWidget* owner, QString text)
        : QObject(owner ? static_cast<QObject*>(owner) : qApp), Owner(owner),
          Text(std::move(text)) {
        front->installEventFilter(this);
        connect(front, &QObject::destroyed, this, &TplMessageAfterDialog::Gone);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            Gone();
        return QObject::eventFilter(watched, event);
    }

private:
    // Done stops a hide followed by destruction from scheduling the message twice. deleteLater is
    // used rather than delete because Gone runs inside this object's own eventFilter or slot.
    void Gone() {
        if (Done)
            return;
        Done = true;
        // parent() is the owner when there is one: freed, the call is dropped.
        QTimer::singleShot(
            0, parent(), [owner = Owner, text = Text] { ShowMessageBoxAfterDialogs(owner, text); });
        deleteLater();
    }
    QPointer<QWidget> Owner;
    QString Text;
    bool Done = false;
};

} // namespace

TfrmMsg::TfrmMsg(QWidget* owner) : TplDialog(owner) {
    setMinimumSize(kMinimumSize);
    rlbMsg = new QLabel(rpnBody);
    rlbMsg->setTextFormat(Qt::PlainText);
    rlbMsg->setStyleSheet(QStringLiteral("color: white;"));
    rlbMsg->move(kTextLeft, kTextTop);
    rlbMsg->clear();
}

void TfrmMsg::SetMessage(const QString& text, const QString& title, bool withCancel) {
    SetTitle(ShownTitle(title));
    // Plain text: an "&" shows as written and never marks a shortcut.
    rlbMsg->setText(WithQtLineBreaks(text));
    rlbMsg->adjustSize();

    // Example with Cancel: a label 200 wide gives max(236, 206) = 236. With OK only, a label 100
    // wide gives max(136, 140) = 140. For height, a label 15 tall gives max(108, 105, 108) = 108.
    const int width =
        std::max(rlbMsg->width() + kExtraWidth, withCancel ? kMinWidthOkCancel : kMinWidthOk);
    const int height =
        std::max({rlbMsg->height() + kExtraHeight, kMinHeight, kMinimumSize.height()});
    // kMinimumSize.width() is 120, below both width floors, so the button positions below are
    // computed from the same width that is set.
    setFixedSize(std::max(width, kMinimumSize.width()), height);

    const int buttonWidth = kButtonSize.width();
    if (withCancel) {
        // The pair is centred with a 6 px gap: OK ends 3 px left of the middle and Cancel starts 3
        // px right of it. For width 236, OK's left is 115 minus the button width.
        const int okLeft = width / 2 - 3 - buttonWidth;
        rbbOk->move(okLeft, 4);
        rbbCancel->move(okLeft + buttonWidth + 6, 4);
        rbbCancel->show();
    } else {
        rbbOk->move(width / 2 - buttonWidth / 2, 4);
        rbbCancel->hide();
    }
    // The keyboard starts on OK.
    rbbOk->setFocus();
}

int ShowMessageBox(QWidget* owner, const QString& text, const QString& title, bool withCancel) {
    if (Answerer())
        return Answerer()(MessageBoxCall{text, ShownTitle(title), withCancel});
    TfrmMsg dialog(owner);
    dialog.SetMessage(text, title, withCancel);
    const int result = dialog.exec();
    // Any result other than ResultOk, such as closing the dialog, is reported as ResultCancel.
    return result == TplDialog::ResultOk ? TplDialog::ResultOk : TplDialog::ResultCancel;
}

void ShowMessageBoxAfterDialogs(QWidget* owner, const QString& text) {
    // With no modal widget in front, the message is shown at once and blocks here. Otherwise a
    // watcher retries once that widget has gone.
    QWidget* front = QApplication::activeModalWidget();
    if (!front)
        ShowMessageBox(owner, text);
    else
        new TplMessageAfterDialog(front, owner, text);
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    Answerer() = std::move(answerer);
}

TplMessageBoxScript::TplMessageBoxScript(std::vector<int> answers, int defaultAnswer)
    : Answers(std::move(answers)), DefaultAnswer(defaultAnswer) {
    // The lambda captures this, which is why the destructor clears the answerer and copying is
    // deleted. Answers are used front first; once they run out, every call gets DefaultAnswer.
    SetMessageBoxAnswerer([this](const MessageBoxCall& call) {
        Calls.push_back(call);
        if (Answers.empty())
            return DefaultAnswer;
        const int answer = Answers.front();
        Answers.erase(Answers.begin());
        return answer;
    });
}

TplMessageBoxScript::~TplMessageBoxScript() {
    // Clears the process-wide answerer, so message boxes are shown again.
    SetMessageBoxAnswerer({});
}

} // namespace pelorin::ui
