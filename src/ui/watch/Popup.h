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
//
// When the item of the newest listing is known (its cluster and seller
// lines), the lines go below "이 등록되었습니다." and the popup grows
// upward to show them whole; without them it keeps its 162 x 121.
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
    QLabel* rlbCluster; // the item's cluster and seller lines, hidden when none
    std::function<void()> OnShowResults;

    void SetItemText(const QString& text);
    // The lines ("\r\n" between them); empty hides them. A popup already
    // fully shown grows upward at once; one still sliding slides on to the
    // new height.
    void SetClusterText(const QString& text);
    // The height when fully shown: POPUP_HEIGHT, more with cluster lines.
    int FullHeight() const { return Full; }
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
    QWidget* Outer;
    QWidget* Inner;
    int Full = POPUP_HEIGHT;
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
