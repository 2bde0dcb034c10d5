/*
 * Runs one smart update inside a modal dialog. A single-shot timer starts the worker once the
 * dialog is up. TplSmartUpdate::Start then runs TplUpdateRun on a detached thread and relays its
 * progress to the labels and the bar through the owner-thread link. The result returns as a posted
 * WM_UPDATE_FINISHED event: WMUpdateFinished shows its message and starts tmrEnd. tmrEnd drops the
 * worker, launches the swap program when the main program was staged, and closes the dialog. While
 * Worker is set, cancel, Esc, Enter and the close button only ask the run to stop.
 */
#include "ui/update/SmartUpdateWindow.h"

#include "core/update/UpdateRun.h"
#include "platform/FileVersion.h"
#include "ui/shell/Chrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/Session.h"
#include "ui/update/SmartUpdate.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <thread>

namespace pelorin::ui {

namespace {

const QString kCaption = QStringLiteral("펠로리 스마트업데이트");
// Byte progress reaches the window at most this often.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// The English locale groups thousands with commas, so 1234567 shows as "1,234,567".
QString Count(qint64 n) {
    return QLocale(QLocale::English).toString(n);
}

// Any other result, success included, gives an empty text. WMUpdateFinished calls this only for
// results other than success.
QString ResultText(int result) {
    switch (result) {
    case update::UpdateStopped:
        return QStringLiteral("스마트업데이트가 중지되었습니다.");
    case update::UpdateDownloadFailed:
        return QStringLiteral("스마트업데이트 서버와의 통신이 원활하지 않습니다.\r\r"
                              "스마트업데이트를 종료합니다.");
    case update::UpdateAbnormalEnd:
        return QStringLiteral("스마트업데이트가 비정상적으로 종료되었습니다.\r\r"
                              "잠시 후 다시 이용해 주시기 바랍니다.");
    default:
        return {};
    }
}

QString ProgramFolder() {
    return Startup().ExeFolder.isEmpty() ? platform::RunningProgramFolder() : Startup().ExeFolder;
}

std::string StampedVersion(const std::filesystem::path& path) {
    return platform::GetFileVersionString(QString::fromStdString(path.string()));
}

} // namespace

std::shared_ptr<update::TplUpdateRun>
TplSmartUpdate::Start(QObject* window, const std::shared_ptr<HandOverLink>& link,
                      std::string actionList) {
    // The run gets the web host, the program folder and the reader of stamped versions.
    auto run = std::make_shared<update::TplUpdateRun>(
        WebHostAddress().toStdString(), ProgramFolder().toStdString(), &StampedVersion);
    // window must really be a TfrmplSmartUpdate, because the cast is not checked.
    auto* form = static_cast<TfrmplSmartUpdate*>(window);
    // This is shared so that every copy of the Work handler throttles against one time. It starts
    // at the clock's epoch, so the first Work call always gets through.
    auto lastShown = std::make_shared<std::chrono::steady_clock::time_point>();
    // Each handler runs on the worker thread and passes a lambda to link->Run, which does the
    // widget update on the window's thread.
    run->Progress.FileProgress = [link, form](int index, int total) {
        link->Run([form, index, total] { form->ShowFileProgress(index, total); });
    };
    run->Progress.WorkBegin = [link, form](std::int64_t maximum) {
        link->Run([form, maximum] { form->HttpWorkBegin(maximum); });
    };
    // Throttle example: calls 20 ms and 60 ms after a shown one. The first is dropped because 20 <
    // 50. The second is shown, and the 50 ms wait starts again from it.
    run->Progress.Work = [link, form, lastShown](std::int64_t count) {
        const auto now = std::chrono::steady_clock::now();
        if (now - *lastShown < kProgressInterval)
            return;
        *lastShown = now;
        link->Run([form, count] { form->HttpWork(count); });
    };
    // WorkEnd is not throttled, so the final count always reaches the bar even when the last Work
    // call was dropped.
    run->Progress.WorkEnd = [link, form](std::int64_t count) {
        link->Run([form, count] {
            form->HttpWork(count);
            form->HttpWorkEnd();
        });
    };
    // The thread holds run by shared_ptr and owns its own copy of the action list, so both outlive
    // Start. Detaching lets Start return at once.
    std::thread([run, link, form, list = std::move(actionList)] {
        const int result = run->RunUpdate(list);
        link->Run([form, result] {
            // The result reaches the form as an event, handled in event() on the window's thread.
            QCoreApplication::postEvent(form, new TplUpdateFinishedEvent(result));
        });
    }).detach();
    return run;
}

TfrmplSmartUpdate::TfrmplSmartUpdate(QWidget* owner) : TplDialog(owner) {
    SetTitle(kCaption);
    // Cancel is the only button this dialog shows.
    rbbOk->hide();
    resize(kClientSize);

    auto* layout = new QVBoxLayout(rpnBody);
    layout->setContentsMargins(18, 12, 18, 10);
    auto* filesRow = new QHBoxLayout;
    RzLabel1 = new QLabel(QStringLiteral("받은 파일수"), rpnBody);
    rlbFiles = new QLabel(QStringLiteral("0 / 0"), rpnBody);
    rlbFiles->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filesRow->addWidget(RzLabel1);
    filesRow->addWidget(rlbFiles, 1);
    layout->addLayout(filesRow);
    rlbBytes = new QLabel(QStringLiteral("0 / 0"), rpnBody);
    rlbBytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(rlbBytes);
    rpbBytes = new QProgressBar(rpnBody);
    rpbBytes->setTextVisible(false);
    // A 0..0 range shows the bar as busy until HttpWorkBegin sets the real maximum.
    rpbBytes->setRange(0, 0);
    rpbBytes->setFixedHeight(14);
    layout->addWidget(rpbBytes);
    layout->addStretch(1);

    // Centres cancel in the 296-pixel client width.
    rbbCancel->move(kClientSize.width() / 2 - kButtonSize.width() / 2, 4);
    // Removes the dialog chrome's own handlers from cancel, so a click only asks the run to stop
    // instead of closing the dialog.
    disconnect(rbbCancel, nullptr, this, nullptr);
    connect(rbbCancel, &QAbstractButton::clicked, this, &TfrmplSmartUpdate::rbbCancelClick);

    // FormCreate
    UpdateHandedOver() = false;
    UpdateResult = 0;
    // The 10 ms single shot starts the worker from the event loop after exec has begun, not from
    // the constructor.
    tmrCheck.setInterval(10);
    tmrCheck.setSingleShot(true);
    tmrEnd.setInterval(10);
    tmrEnd.setSingleShot(true);
    connect(&tmrCheck, &QTimer::timeout, this, &TfrmplSmartUpdate::tmrCheckTimer);
    connect(&tmrEnd, &QTimer::timeout, this, &TfrmplSmartUpdate::tmrEndTimer);
    tmrEnd.stop();
    tmrCheck.start();
}

TfrmplSmartUpdate::~TfrmplSmartUpdate() {
    // A run still going stops at its next step; it never reaches this
    // window again (the owner link detaches with it).
    if (Worker)
        Worker->RequestCancel(1);
}

void TfrmplSmartUpdate::tmrCheckTimer() {
    tmrCheck.stop();
    // With an empty list no worker starts, and the dialog stays open until the user closes it.
    if (!PendingUpdateList().empty())
        Worker = TplSmartUpdate::Start(this, Owner.Link(), PendingUpdateList());
}

void TfrmplSmartUpdate::rbbCancelClick() {
    if (Worker)
        Worker->RequestCancel(1);
}

// There are three cases. While a run is going, ask it to stop. While either timer is pending,
// ignore the request, so the dialog cannot close before the worker starts or before tmrEnd
// finishes. Otherwise close normally.
void TfrmplSmartUpdate::reject() {
    if (Worker)
        rbbCancelClick();
    else if (!tmrCheck.isActive() && !tmrEnd.isActive())
        TplDialog::reject();
}

void TfrmplSmartUpdate::keyPressEvent(QKeyEvent* e) {
    // Esc and Enter both mean the one button there is: cancel.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        reject();
        return;
    }
    TplDialog::keyPressEvent(e);
}

bool TfrmplSmartUpdate::event(QEvent* e) {
    // WM_UPDATE_FINISHED serves as a custom event type number. The event is consumed here, and
    // every other event goes to the base class.
    if (e->type() == static_cast<QEvent::Type>(WM_UPDATE_FINISHED)) {
        WMUpdateFinished(static_cast<TplUpdateFinishedEvent*>(e)->WParam);
        return true;
    }
    return TplDialog::event(e);
}

void TfrmplSmartUpdate::WMUpdateFinished(int result) {
    UpdateResult = result;
    // Read now, because tmrEnd resets Worker before it decides on the hand-over.
    MainProgramStaged = Worker && Worker->MainProgramStaged();
    // A success with a staged main program shows no message, since the hand-over follows.
    if (result != update::UpdateSucceeded)
        ShowMessageBox(this, ResultText(result));
    else if (!MainProgramStaged)
        ShowMessageBox(this, QStringLiteral("스마트업데이트가 완료되었습니다."));
    // The end of the dialog is deferred to tmrEnd, after the message box has been closed.
    tmrEnd.start();
}

void TfrmplSmartUpdate::tmrEndTimer() {
    tmrEnd.stop();
    Worker.reset();
    if (UpdateResult == update::UpdateSucceeded && MainProgramStaged) {
        const QString folder = ProgramFolder();
        // Launches the program folder joined directly with kSwapProgramFile, with the folder as
        // its working directory.
        if (CurrentProgramStarter()(
                folder +
                    QString::fromLatin1(update::kSwapProgramFile.data(),
                                        static_cast<qsizetype>(update::kSwapProgramFile.size())),
                folder))
            UpdateHandedOver() = true;
        else {
            // A failed launch turns success into an abnormal end. The dialog then returns
            // ResultCancel, and UpdateHandedOver stays false.
            UpdateResult = update::UpdateAbnormalEnd;
            ShowMessageBox(this, ResultText(UpdateResult));
        }
    }
    done(UpdateResult == update::UpdateSucceeded ? ResultOk : ResultCancel);
}

void TfrmplSmartUpdate::ShowFileProgress(int index, int total) {
    rlbFiles->setText(Count(index) + QStringLiteral(" / ") + Count(total));
}

void TfrmplSmartUpdate::HttpWorkBegin(qint64 maximum) {
    // QProgressBar works in int, so the maximum is clamped. A 5,000,000,000-byte file sets the
    // bar's maximum to 2147483647, while the label shows the full number.
    rpbBytes->setRange(0, static_cast<int>(std::min<qint64>(maximum, INT32_MAX)));
    rpbBytes->setValue(0);
    rlbBytes->setText(QStringLiteral("0 / ") + Count(maximum));
}

void TfrmplSmartUpdate::HttpWork(qint64 count) {
    // Clamped to the bar's maximum, so the value never goes past its range.
    rpbBytes->setValue(static_cast<int>(std::min<qint64>(count, rpbBytes->maximum())));
    rlbBytes->setText(Count(count) + QStringLiteral(" / ") + Count(rpbBytes->maximum()));
}

void TfrmplSmartUpdate::HttpWorkEnd() {
    // Shows the last value the bar holds, which WorkEnd has just set from the final count.
    rlbBytes->setText(Count(rpbBytes->value()) + QStringLiteral(" / ") +
                      Count(rpbBytes->maximum()));
}

} // namespace pelorin::ui
