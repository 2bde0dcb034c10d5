#pragma once

#include "ui/shell/DialogChrome.h"

#include <QPersistentModelIndex>
#include <QString>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedLayout;
class QTreeView;

namespace pelorin::ui {

// The install-folder dialog: first the user agreement, then the folder page
// where a folder tree proposes where the program goes. 400 x 400, no owner.
class TfrmFolder : public TplDialog {
    Q_OBJECT
public:
    TfrmFolder();

    QPlainTextEdit* rmmEULA;
    QWidget* rpnFolder; // the folder page under the agreement
    QLabel* rlbMsg;
    QTreeView* rstFolder;
    QFileSystemModel* FolderModel;
    QLineEdit* retPath;
    QLabel* rblMsg2;
    // The page rbbOk acts on: 0 agreement, 1 folder.
    int Tag = 0;
    // The agreement was declined: the program must end.
    bool AgreementDeclined = false;

    // Selects folder in the tree (as a click would), running the checks.
    void SelectFolder(const QString& folder);

    void done(int result) override;

    static constexpr QSize kSize{400, 400};

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rstFolderChange();
    void ShowFolderPage();
    void ShowSelectedFolder();

    QStackedLayout* Pages;
    bool FollowSelection = true; // keep the selection in sight while folders load
    QPersistentModelIndex LastAccepted;
    bool Checking = false;
};

// The agreement text shipped with the program.
QString AgreementText();

// Shows TfrmFolder modally and returns the chosen installation folder (with a
// trailing '/'), or empty text. agreementDeclined (when given) tells whether
// the dialog ended because the agreement was declined; its message has been
// shown and the caller must end the program.
QString SelectProgramFolder(bool* agreementDeclined = nullptr);

} // namespace pelorin::ui
