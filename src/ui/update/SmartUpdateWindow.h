#pragma once

#include "core/common/OwnerThreadLink.h"
#include "ui/shell/DialogChrome.h"

#include <QEvent>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;

namespace pelorin::update {
class TplUpdateRun;
}

namespace pelorin::ui {

// Posted by the worker when its run ends; wParam = UpdateResult.
inline constexpr int WM_UPDATE_FINISHED = 42600;

class TplUpdateFinishedEvent : public QEvent {
public:
    explicit TplUpdateFinishedEvent(int result)
        : QEvent(static_cast<QEvent::Type>(WM_UPDATE_FINISHED)), WParam(result) {}
    int WParam;
};

// The worker of one run: runs TplUpdateRun on a thread of its own, hands its
// progress to the window through the owner-thread link and posts
// WM_UPDATE_FINISHED; frees itself when it ends.
class TplSmartUpdate {
public:
    static std::shared_ptr<update::TplUpdateRun>
    Start(QObject* window, const std::shared_ptr<HandOverLink>& link, std::string actionList);
};

// "펠로리 스마트업데이트": the progress of a run (files, bytes of the current
// file), its cancel button, the result's message and the hand-over to the
// new program.
class TfrmplSmartUpdate : public TplDialog {
    Q_OBJECT
public:
    explicit TfrmplSmartUpdate(QWidget* owner);
    ~TfrmplSmartUpdate() override;

    QLabel* RzLabel1;
    QLabel* rlbFiles;
    QLabel* rlbBytes;
    QProgressBar* rpbBytes;
    QTimer tmrCheck;
    QTimer tmrEnd;

    int UpdateResult = 0;
    bool Running() const { return Worker != nullptr; }

    void rbbCancelClick();
    void tmrCheckTimer();
    void tmrEndTimer();
    void WMUpdateFinished(int result);

    // Window-thread side of the worker's progress handlers.
    void ShowFileProgress(int index, int total);
    void HttpWorkBegin(qint64 maximum);
    void HttpWork(qint64 count);
    void HttpWorkEnd();

    // The close button and Esc ask the run to stop, like rbbCancel; the
    // window closes when the run has ended.
    void reject() override;

    static constexpr QSize kClientSize{296, 148};

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    OwnerThread Owner;
    std::shared_ptr<update::TplUpdateRun> Worker;
    bool MainProgramStaged = false;
    bool Finished = false;
};

} // namespace pelorin::ui
