/*
 * Shows the install-folder dialog as two stacked pages: the agreement text first, then a folder
 * tree. done() turns to the folder page on OK and ends the dialog on any other result. Each change
 * of the tree's current folder is checked. An accepted folder fills retPath with that folder plus
 * the program folder's name, and a refused one sends the selection back to the last accepted
 * folder. While the model reads folders in the background, the view keeps the selection centred
 * until the user presses a key or mouse button or turns the wheel. SelectProgramFolder runs the
 * dialog and hands back retPath on OK.
 */
#include "ui/setup/FolderDialog.h"

#include "platform/ProgramFolder.h"
#include "ui/shell/Chrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"

#include <QEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the registration lives in this global
// function.
static void InitSetupResource() {
    Q_INIT_RESOURCE(setup);
}

namespace pelorin::ui {

namespace {

const QString kAgreementTitle = QStringLiteral("소프트웨어 최종 사용자 사용권 계약서");
const QString kFolderTitle = QStringLiteral("펠로리 폴더 선택");

QLabel* WhiteLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

QString AgreementText() {
    // A function-local static, so the resources are registered only once, on the first call.
    static const bool registered = (InitSetupResource(), true);
    (void)registered;
    QFile file(QStringLiteral(":/setup/agreement.txt"));
    // An unreadable resource gives an empty agreement rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

TfrmFolder::TfrmFolder() : TplDialog(nullptr) {
    setFixedSize(kSize);
    setModal(true);
    SetTitle(kAgreementTitle);

    // The agreement covers the body; the folder page lies beneath it.
    auto* body = new QVBoxLayout(rpnBody);
    body->setContentsMargins(8, 8, 8, 8);
    Pages = new QStackedLayout;
    body->addLayout(Pages);
    rmmEULA = new QPlainTextEdit(rpnBody);
    rmmEULA->setReadOnly(true);
    rmmEULA->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rmmEULA->setPlainText(AgreementText());
    Pages->addWidget(rmmEULA);

    rpnFolder = new QWidget(rpnBody);
    rlbMsg = WhiteLabel(QStringLiteral("펠로리 프로그램을 복사할 폴더를 선택하세요."), rpnFolder);
    FolderModel = new QFileSystemModel(this);
    // Lists only folders, hidden ones included, without the . and .. entries.
    FolderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    FolderModel->setReadOnly(true);
    FolderModel->setRootPath(QStringLiteral("/"));
    rstFolder = new QTreeView(rpnFolder);
    rstFolder->setModel(FolderModel);
    // Every column after the name is hidden.
    for (int column = 1; column < FolderModel->columnCount(); ++column)
        rstFolder->hideColumn(column);
    rstFolder->header()->hide();
    rstFolder->setSelectionMode(QAbstractItemView::SingleSelection);
    rstFolder->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // -1 turns off expanding a folder while dragging over it.
    rstFolder->setAutoExpandDelay(-1);
    retPath = new QLineEdit(rpnFolder);
    retPath->setReadOnly(true);
    rblMsg2 =
        WhiteLabel(QStringLiteral("선택하신 폴더의 아래에 펠로리 폴더를 만듭니다."), rpnFolder);
    rblMsg2->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(rpnFolder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(rlbMsg);
    column->addWidget(rstFolder, 1);
    column->addWidget(retPath);
    column->addWidget(rblMsg2);
    Pages->addWidget(rpnFolder);
    Pages->setCurrentWidget(rmmEULA);

    connect(rstFolder->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { rstFolderChange(); });
    // Folders are read (and then sorted) in the background: keep the
    // selection in sight as the folders above it fill in, until the user
    // takes the tree in hand.
    connect(FolderModel, &QFileSystemModel::directoryLoaded, this, &TfrmFolder::ShowSelectedFolder);
    connect(FolderModel, &QAbstractItemModel::layoutChanged, this, &TfrmFolder::ShowSelectedFolder);
    rstFolder->viewport()->installEventFilter(this);
    rstFolder->installEventFilter(this);

    // OK and Cancel at the right of the bottom bar.
    const int cancelLeft = kSize.width() - kButtonSize.width() - 10;
    rbbCancel->move(cancelLeft, 4);
    rbbOk->move(cancelLeft - kButtonSize.width() - 6, 4);

    // The user's data folder, whose "pelorin" child is the proposal. It is
    // the desktop's standard folder for programs' data; make it if missing.
    const QString proposal = platform::ProposedParentFolder();
    // mkpath also succeeds when the folder already exists, so the proposal can always be looked
    // up. Selecting it runs the same checks a click does.
    QDir().mkpath(proposal);
    SelectFolder(proposal);
    // For a path longer than one character, the last character is dropped; for a path ending in
    // '/' that is the slash, which the model's paths lack.
    rstFolder->expand(FolderModel->index(proposal.chopped(proposal.size() > 1 ? 1 : 0)));
}

void TfrmFolder::ShowSelectedFolder() {
    // After the view has laid its rows out.
    QTimer::singleShot(0, this, [this] {
        if (FollowSelection && rstFolder->currentIndex().isValid())
            rstFolder->scrollTo(rstFolder->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
}

bool TfrmFolder::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Any of these events on the tree or its viewport ends following for good; nothing sets it
    // back.
    if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::Wheel)
        FollowSelection = false;
    return TplDialog::eventFilter(watched, event);
}

void TfrmFolder::showEvent(QShowEvent* event) {
    TplDialog::showEvent(event);
    ShowSelectedFolder();
}

void TfrmFolder::SelectFolder(const QString& folder) {
    QString path = folder;
    // Trailing slashes are removed, except from a lone root: '/opt//' becomes '/opt' and '/'
    // stays. A folder the model has not loaded yet gives an invalid index, and then nothing is
    // selected.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QModelIndex index = FolderModel->index(path);
    if (!index.isValid())
        return;
    rstFolder->setCurrentIndex(index);
    rstFolder->scrollTo(index);
}

void TfrmFolder::rstFolderChange() {
    // Checking is set only while reverting, so the revert's own change is not checked again.
    if (Checking)
        return;
    const QModelIndex current = rstFolder->currentIndex();
    const QString path = platform::WithTrailingSlash(FolderModel->filePath(current));
    // The folder is kept in the settings as code page 949: a name it cannot
    // hold is no folder the program can use.
    const bool keepable = FromCp949(ToCp949(path)) == path;
    const platform::FolderCheck check =
        keepable ? platform::CheckProgramFolder(path) : platform::FolderCheck::NotAFolder;
    if (check == platform::FolderCheck::Accepted) {
        // A persistent index stays valid while rows are added and sorted in the background.
        LastAccepted = current;
        retPath->setText(path + platform::kProgramFolderName + u'/');
        return;
    }
    ShowMessageBox(this, platform::FolderCheckMessage(check));
    // Back to the last accepted folder (none at first), without checking it
    // again.
    Checking = true;
    if (LastAccepted.isValid())
        rstFolder->setCurrentIndex(LastAccepted);
    else
        rstFolder->selectionModel()->clearCurrentIndex();
    Checking = false;
}

void TfrmFolder::ShowFolderPage() {
    // Tag 1 makes done() treat OK as the choice of folder.
    Tag = 1;
    SetTitle(kFolderTitle);
    Pages->setCurrentWidget(rpnFolder);
    rstFolder->setFocus();
    ShowSelectedFolder();
}

void TfrmFolder::done(int result) {
    // On the agreement page, OK turns to the folder page instead of closing. Any other result
    // shows the notice and ends the dialog with ResultCancel.
    if (Tag == 0) {
        if (result == ResultOk) {
            ShowFolderPage();
            return;
        }
        ShowMessageBox(this,
                       QStringLiteral("프로그램을 사용하시려면 사용자 라이센스 계약에 동의하셔야 "
                                      "합니다.\r\r프로그램을 종료합니다."),
                       QStringLiteral("사용자 라이센스 계약 동의"));
        AgreementDeclined = true;
        QDialog::done(ResultCancel);
        return;
    }
    // OK without an accepted folder has nothing to return.
    if (result == ResultOk && retPath->text().isEmpty())
        return;
    QDialog::done(result);
}

QString SelectProgramFolder(bool* agreementDeclined) {
    TfrmFolder dialog;
    const int result = dialog.exec();
    if (agreementDeclined)
        *agreementDeclined = dialog.AgreementDeclined;
    // Only an OK result returns the path; the declined flag is reported either way.
    return result == TplDialog::ResultOk ? dialog.retPath->text() : QString();
}

} // namespace pelorin::ui
