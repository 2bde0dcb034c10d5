#pragma once

#include "core/common/OwnerThreadLink.h"
#include "core/search/PriceHistory.h"

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace pelorin::ui {

// The row menu's "가격 이력" dialog: the prices the listing's item was seen
// at, with their dates and changes, asked for in the background while the
// dialog shows its progress. Enter and Esc close it.
class TfrmPriceHistory : public QDialog {
    Q_OBJECT
public:
    TfrmPriceHistory(QWidget* owner, const QString& subject);

    // Starts the fetch; the dialog fills itself when the answer comes.
    void Start(const std::string& server, const std::string& clientVersion, std::int64_t linkId);
    // What the dialog shows for an answer (the fetch's last step).
    void ShowReply(const search::PriceHistoryReply& reply);
    bool Waiting() const { return Pending; }

    QLabel* rlbState;
    QProgressBar* rpbBusy;
    QLabel* rlbCluster;
    QTreeWidget* rlvHistory;
    QPushButton* rbtClose;

private:
    bool Pending = false;
    OwnerThread Owner; // last: the fetch's step never runs after the dialog
};

} // namespace pelorin::ui
