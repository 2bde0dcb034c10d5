#pragma once

#include <QWidget>
#include <functional>

namespace pelorin::ui {

// The soft shadow under one of our frameless dialogs: a translucent window
// that lets the pointer through, kept just below and behind the dialog while
// the dialog is shown. Made only where the desktop can draw it
// (platform::CanDrawDropShadow); elsewhere the dialog goes without.
class TplDropShadow : public QWidget {
    Q_OBJECT
public:
    // The shadow of dialog, or null where none can be drawn.
    static TplDropShadow* Attach(QWidget* dialog);

    // Whether shadows can be drawn; the platform's answer unless a test
    // installs its own.
    static std::function<bool()>& Available();

    static constexpr int kSpread = 6; // soft edge around the dialog
    static constexpr QPoint kOffset{2, 3};

    // Where the shadow goes for a dialog with these bounds.
    static QRect ShadowGeometry(const QRect& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit TplDropShadow(QWidget* dialog);
    void Follow();

    QWidget* Dialog;
};

} // namespace pelorin::ui
