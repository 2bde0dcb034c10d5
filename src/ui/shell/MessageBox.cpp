#include "ui/shell/MessageBox.h"

#include "ui/shell/Chrome.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"

#include <QLabel>
#include <algorithm>

namespace pelorin::ui {

namespace {

constexpr QSize kMinimumSize{120, 108};
constexpr int kMinWidthOk = 140;
constexpr int kMinWidthOkCancel = 206;
constexpr int kMinHeight = 105;
constexpr int kExtraWidth = 36;
constexpr int kExtraHeight = 93;

MessageBoxAnswerer& Answerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}

QString ShownTitle(const QString& title) {
    return title.isEmpty() ? kProgramTitle : title;
}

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
    rlbTitle->setText(ShownTitle(title));
    // Plain text: an "&" shows as written and never marks a shortcut.
    rlbMsg->setText(WithQtLineBreaks(text));
    rlbMsg->adjustSize();

    const int width =
        std::max(rlbMsg->width() + kExtraWidth, withCancel ? kMinWidthOkCancel : kMinWidthOk);
    const int height =
        std::max({rlbMsg->height() + kExtraHeight, kMinHeight, kMinimumSize.height()});
    setFixedSize(std::max(width, kMinimumSize.width()), height);

    const int buttonWidth = kButtonSize.width();
    if (withCancel) {
        const int okLeft = width / 2 - 3 - buttonWidth;
        rbbOk->move(okLeft, 4);
        rbbCancel->move(okLeft + buttonWidth + 6, 4);
        rbbCancel->show();
    } else {
        rbbOk->move(width / 2 - buttonWidth / 2, 4);
        rbbCancel->hide();
    }
    rbbOk->setFocus();
}

int ShowMessageBox(QWidget* owner, const QString& text, const QString& title, bool withCancel) {
    if (Answerer())
        return Answerer()(MessageBoxCall{text, ShownTitle(title), withCancel});
    TfrmMsg dialog(owner);
    dialog.SetMessage(text, title, withCancel);
    const int result = dialog.exec();
    return result == TplDialog::ResultOk ? TplDialog::ResultOk : TplDialog::ResultCancel;
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    Answerer() = std::move(answerer);
}

TplMessageBoxScript::TplMessageBoxScript(std::vector<int> answers, int defaultAnswer)
    : Answers(std::move(answers)), DefaultAnswer(defaultAnswer) {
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
    SetMessageBoxAnswerer({});
}

} // namespace pelorin::ui
