/*
 * Builds a dialog that starts with a waiting message and an indeterminate progress bar, then fills
 * itself when a background price-history fetch answers. Start passes the fetch a callback that
 * ends in ShowReply, together with Owner.Link(). If no fetch can be started, Start calls ShowReply
 * directly with a locally built failed reply. ShowReply hides the progress bar and then takes one
 * of two paths: it puts a state message in the top label, or it reveals the cluster facts and one
 * tree row per price point. Pending, read through Waiting(), is true from Start until ShowReply
 * runs.
 */
#include "ui/search/PriceHistory.h"

#include "ui/shell/QtText.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <ctime>

namespace pelorin::ui {

namespace {

// Column indices of rlvHistory; ColumnCount comes after the last column, so it equals the number
// of columns (3).
enum HistoryColumn { ColTime, ColPrice, ColChange, ColumnCount };

// Gives the top-label message for a reply that produced no rows. Found maps to an empty string
// because ShowReply supplies its own text in that case. NotInCluster and Unsupported get fixed
// messages, and Failed drops out of the switch to the generic failure text.
QString StateText(const search::PriceHistoryReply& reply) {
    switch (reply.Outcome) {
    case search::HistoryOutcome::Found:
        return {};
    case search::HistoryOutcome::NotInCluster:
        return QStringLiteral("이 물품의 가격 이력이 아직 없습니다.");
    case search::HistoryOutcome::Unsupported:
        return QStringLiteral("이 서버는 가격 이력을 알려주지 않습니다.");
    case search::HistoryOutcome::Failed:
        break;
    }
    // The CP949 error text gets the numeric code in parentheses only when the code is nonzero. For
    // example, Error "timeout" with ErrorCode 7 appears as "timeout (7)" on a second line under
    // the failure sentence; an empty Error with code 0 leaves the sentence alone.
    QString why = FromCp949(reply.Error);
    if (reply.ErrorCode != 0)
        why += QStringLiteral(" (") + QString::number(reply.ErrorCode) + QLatin1Char(')');
    return QStringLiteral("가격 이력을 가져오지 못했습니다.") +
           (why.isEmpty() ? QString() : QLatin1Char('\n') + why);
}

} // namespace

// Stacks the state label, busy bar, cluster label, history tree and Close button from top to
// bottom. The cluster label and the tree start hidden and only ShowReply reveals them, so at first
// the dialog shows just the waiting text and the bar.
TfrmPriceHistory::TfrmPriceHistory(QWidget* owner, const QString& subject) : QDialog(owner) {
    setObjectName(QStringLiteral("frmPriceHistory"));
    setWindowTitle(QStringLiteral("가격 이력 - ") + subject);
    rlbState = new QLabel(QStringLiteral("가격 이력을 가져오는 중입니다..."), this);
    rlbState->setObjectName(QStringLiteral("rlbState"));
    rlbState->setWordWrap(true);
    rpbBusy = new QProgressBar(this);
    rpbBusy->setRange(0, 0); // busy until the answer comes
    rpbBusy->setTextVisible(false);
    rlbCluster = new QLabel(this);
    rlbCluster->setObjectName(QStringLiteral("rlbCluster"));
    // Plain text keeps any markup-like characters in the server's cluster facts from being
    // rendered as rich text.
    rlbCluster->setTextFormat(Qt::PlainText);
    rlbCluster->setWordWrap(true);
    rlbCluster->hide();
    rlvHistory = new QTreeWidget(this);
    rlvHistory->setObjectName(QStringLiteral("rlvHistory"));
    rlvHistory->setRootIsDecorated(false);
    rlvHistory->setColumnCount(ColumnCount);
    rlvHistory->setHeaderLabels(
        {QStringLiteral("날짜"), QStringLiteral("가격"), QStringLiteral("변동")});
    rlvHistory->header()->setStretchLastSection(true);
    rlvHistory->setColumnWidth(ColTime, 130);
    rlvHistory->setColumnWidth(ColPrice, 100);
    rlvHistory->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    rbtClose = buttons->button(QDialogButtonBox::Close);
    rbtClose->setText(QStringLiteral("닫기"));
    rbtClose->setDefault(true); // Enter closes the dialog wherever the focus is
    // The Close button emits rejected, which is wired to reject(); Esc reaches reject() through
    // QDialog as well.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    box->addWidget(rlbState);
    box->addWidget(rpbBusy);
    box->addWidget(rlbCluster);
    // Stretch factor 1 gives the tree all the extra height when the dialog grows.
    box->addWidget(rlvHistory, 1);
    box->addWidget(buttons);
    resize(380, 300);
}

void TfrmPriceHistory::Start(const std::string& server, const std::string& clientVersion,
                             std::int64_t linkId) {
    // Pending is set before the fetch starts, so a reply that arrives at any point afterwards
    // finds Waiting() true and clears it.
    Pending = true;
    if (!search::StartPriceHistoryFetch(
            server, clientVersion, linkId, Owner.Link(),
            [this](const search::PriceHistoryReply& reply) { ShowReply(reply); })) {
        // Only Error is filled in here, so what the label shows depends on the default Outcome of
        // PriceHistoryReply: anything other than Found goes through StateText.
        search::PriceHistoryReply failed;
        failed.Error = "no worker thread could be started";
        ShowReply(failed);
    }
}

void TfrmPriceHistory::ShowReply(const search::PriceHistoryReply& reply) {
    Pending = false;
    rpbBusy->hide();
    // Points are derived before the outcome is checked. A Found reply with no points therefore
    // gets the same no-history text as NotInCluster.
    const std::vector<search::PricePoint> points = search::PricePoints(reply.Cluster);
    if (reply.Outcome != search::HistoryOutcome::Found || points.empty()) {
        rlbState->setText(reply.Outcome == search::HistoryOutcome::Found
                              ? QStringLiteral("이 물품의 가격 이력이 아직 없습니다.")
                              : StateText(reply));
        return;
    }
    // A single clock reading feeds both fact lines, so the cluster line and the seller line
    // describe the same moment.
    const std::int64_t now = std::time(nullptr);
    QString facts = FromCp949(search::ClusterLine(reply.Cluster, now));
    // The seller line is added only when the cluster has a seller, and it is preceded by a newline
    // only if the cluster line was non-empty. If both lines are empty, the cluster label stays
    // hidden.
    if (reply.Cluster.Seller)
        facts += (facts.isEmpty() ? QString() : QStringLiteral("\n")) +
                 FromCp949(search::SellerLine(*reply.Cluster.Seller, now));
    // The top label becomes the point count; for example, 12 points give "가격 12건".
    rlbState->setText(QStringLiteral("가격 ") + QString::number(points.size()) +
                      QStringLiteral("건"));
    rlbCluster->setText(facts);
    rlbCluster->setVisible(!facts.isEmpty());
    // Clearing first means a second reply replaces the rows instead of adding to them.
    rlvHistory->clear();
    // before holds the previous row's price, 0 for the first row. PriceChangeText receives it
    // alongside each point's own Change.
    std::int64_t before = 0;
    for (const search::PricePoint& p : points) {
        auto* line = new QTreeWidgetItem(rlvHistory);
        line->setText(ColTime, QString::fromStdString(search::HistoryTime(p.At)));
        line->setText(ColPrice, FromCp949(search::WonText(p.Price)));
        line->setText(ColChange, FromCp949(search::PriceChangeText(p.Change, before)));
        line->setTextAlignment(ColPrice, Qt::AlignRight | Qt::AlignVCenter);
        before = p.Price;
    }
    rlvHistory->show();
    // The list cannot be empty here because the empty case returned above, so the last added row
    // always exists and becomes current.
    rlvHistory->setCurrentItem(rlvHistory->topLevelItem(rlvHistory->topLevelItemCount() - 1));
}

} // namespace pelorin::ui
