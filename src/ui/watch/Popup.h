#pragma once

#include "core/common/OwnerThreadLink.h"

#include <QPointer>
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;

namespace pelorin::ui {

// The alarm popup: a small borderless window that names the saved searches
// with new listings. A click on the logo hides it; a click on the text shows
// the watch results (OnShowResults) and hides it.
class TfrmPopup : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPopup(QWidget* owner);
    ~TfrmPopup() override;

    static constexpr int POPUP_WIDTH = 162;
    static constexpr int POPUP_HEIGHT = 121;

    QLabel* imgLogo;
    QLabel* rulItem;
    QLabel* rlbText2;
    std::function<void()> OnShowResults;

    void SetItemText(const QString& text);
    void imgLogoClick();
    void rulItemClick();

    // The slide's state, owned by its TplPopup.
    int Step = -3;
    int Left = 0;
    int Bottom = 0;

    std::shared_ptr<HandOverLink> Link() const { return Owner.Link(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OwnerThread Owner; // the popup thread's steps run here
};

// The popup's own worker: shows the window at the corner of the work area,
// slides it up in 3-pixel steps 15 ms apart, keeps it PopupDelay seconds,
// slides it down (when still visible) and frees it. Every window change runs
// on the window's thread while the worker waits.
class TplPopup : public QThread {
public:
    // Creates the window (off screen, shown without activation) and starts
    // the worker; returns the window (freed by the worker's last step).
    static TfrmPopup* Start(QWidget* owner, const QString& text,
                            std::function<void()> onShowResults = {});

    static constexpr int kStepMs = 15;

protected:
    void run() override;

private:
    TplPopup(TfrmPopup* form, QString text);
    QPointer<TfrmPopup> Form;
    std::shared_ptr<HandOverLink> Link;
    const QString Text;
};

} // namespace pelorin::ui
