#pragma once

#include "ui/shell/DialogChrome.h"

#include <QString>
#include <functional>
#include <vector>

class QLabel;

namespace pelorin::ui {

// Default title of every message.
inline const QString kProgramTitle = QStringLiteral("펠로리");

// The program's message box: OK, or OK and Cancel.
class TfrmMsg : public TplDialog {
    Q_OBJECT
public:
    explicit TfrmMsg(QWidget* owner);

    // Title (empty: "펠로리"), text with "\r" line breaks, buttons; sizes the
    // dialog to the text.
    void SetMessage(const QString& text, const QString& title, bool withCancel);

    QLabel* rlbMsg;

    static constexpr int kTextLeft = 18;
    static constexpr int kTextTop = 18;
};

// Shows text modally and returns 1 for OK, 2 for Cancel (also the close
// button and Esc). owner may be null.
int ShowMessageBox(QWidget* owner, const QString& text, const QString& title = {},
                   bool withCancel = false);

// A message (OK only) that must not cover a dialog already in front: shown
// at once when none is, otherwise after that dialog (and any opened in its
// place) has gone.
void ShowMessageBoxAfterDialogs(QWidget* owner, const QString& text);

// Test seam: while an answerer is installed, ShowMessageBox shows nothing
// and returns what the answerer says.
struct MessageBoxCall {
    QString Text;
    QString Title; // as shown, so "펠로리" for an empty title
    bool WithCancel = false;
};
using MessageBoxAnswerer = std::function<int(const MessageBoxCall&)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

// Pre-answers the message boxes shown during its life (in order; then
// DefaultAnswer) and records them.
class TplMessageBoxScript {
public:
    explicit TplMessageBoxScript(std::vector<int> answers = {}, int defaultAnswer = 1);
    ~TplMessageBoxScript();
    TplMessageBoxScript(const TplMessageBoxScript&) = delete;
    TplMessageBoxScript& operator=(const TplMessageBoxScript&) = delete;

    std::vector<MessageBoxCall> Calls;

private:
    std::vector<int> Answers;
    int DefaultAnswer;
};

} // namespace pelorin::ui
