#pragma once

#include <QDialog>

class QLabel;

namespace pelorin::ui {

class TplGradientPanel;
class TplPictureButton;
class TplWindowMover;

// The chrome our dialogs share: borderless, rounded, a 27-pixel title bar
// with a white bold title and a close button (dragging the title moves the
// dialog), a gradient body and a 30-pixel bottom bar with OK and Cancel.
// Results: OK 1, Cancel 2; the close button and Esc give Cancel as well.
class TplDialog : public QDialog {
    Q_OBJECT
public:
    enum Result { ResultOk = 1, ResultCancel = 2 };

    explicit TplDialog(QWidget* owner);

    QLabel* rlbTitle;
    TplPictureButton* rbbClose;
    TplGradientPanel* rpnBody;
    QWidget* rpnBottom;
    TplPictureButton* rbbOk;
    TplPictureButton* rbbCancel;

    static constexpr int kTitleHeight = 27;
    static constexpr int kBottomHeight = 30;
    static constexpr QSize kButtonSize{82, 21};

    void reject() override; // Esc, the close button, the window system

    // The title bar's text, and the window's caption in the desktop's
    // window lists.
    void SetTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TplWindowMover* Mover;
};

} // namespace pelorin::ui
