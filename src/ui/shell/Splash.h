#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace pelorin::ui {

// The about box: our picture with the program's version, a notice and the
// service's home page. A click anywhere on the picture closes it.
class TfrmSplash : public QDialog {
    Q_OBJECT
public:
    // programPath: the file whose stamped version is shown (default: the
    // running program); homeUrl: the address of the link label.
    TfrmSplash(QWidget* owner, const QString& homeUrl, const QString& programPath = {});

    QLabel* imgSplash;
    QLabel* rlbVersion;
    QLabel* rlbTitle;
    QLabel* rulURL;
    QPushButton* rbtClose;
    QTimer* tmrRefresh;

    static constexpr QSize kSize{360, 232};

signals:
    // The link label was clicked; the owner opens the page.
    void linkClicked(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void tmrRefreshTimer();
};

} // namespace pelorin::ui
