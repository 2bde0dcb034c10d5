#pragma once

#include "ui/shell/DialogChrome.h"

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::ui {

class TplMainChrome;

// The account dialog in one of its three modes: log in (0), create an
// account ("join", 1) and change the password and name (edit, 2). It checks
// the fields, sends LG00, LG02 or LG04 on its own connection, tells the
// user the server's answer and, on success, fills the member state and the
// stored login. Failed exchanges are reported to the main window
// (WMServerError).
class TfrmLogin : public TplDialog {
    Q_OBJECT
public:
    enum Mode { ModeLogin = 0, ModeJoin = 1, ModeEdit = 2 };

    // window receives the error reports; null reports nothing.
    TfrmLogin(QWidget* owner, TplMainChrome* window, int mode);
    ~TfrmLogin() override;

    int Mode() const { return DialogMode; }

    QLabel* rlbCaption;
    QLabel* rlbEmail;
    QLineEdit* retEmail;
    QLabel* rlbPW1;
    QLineEdit* retPW1;
    QLabel* rlbPW2;
    QLineEdit* retPW2;
    QLabel* rlbPW3;
    QLineEdit* retPW3;
    QLabel* rlbName;
    QLineEdit* retName;
    QCheckBox* rcbAutoLogin;
    class TplPictureButton* rbbJoin;
    QTimer* tmrMain;

    void SetJoinMode();
    // CheckEmail: shows the message for a refused address.
    bool CheckEmail(const QString& text);
    void rbbOkClick();
    void rbbJoinClick();
    void CompleteLogin(const std::string& memberId, const std::string& email,
                       const std::string& password, const std::string& name);

    // Heights of the dialog in its three modes.
    static constexpr int kLoginModeHeight = 168;
    static constexpr int kJoinModeHeight = 202;
    static constexpr int kEditModeHeight = 232;

private:
    void CheckAndSend();
    void LayOut();
    void PlaceRow(int row, QLabel* label, QLineEdit* edit);
    void tmrMainTimer();
    bool Refuse(QLineEdit* field, const QString& message);
    void ReportFailure();
    void DoLogin(const std::string& email, const std::string& password);
    void DoJoin(const std::string& email, const std::string& password, const std::string& name);
    void DoEdit(const std::string& email, const std::string& current,
                const std::string& newPassword, const std::string& name);

    TplMainChrome* Window;
    int DialogMode;
    std::unique_ptr<net::TplSocket> Socket;
};

} // namespace pelorin::ui
