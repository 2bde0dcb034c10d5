// The watch part's scanning: the switch and its timer, the results of a
// scan, the alarm, and showing or deleting the collected results.
#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/common/SettingsTable.h"
#include "core/net/TplSocket.h"
#include "core/search/ClusterFetch.h"
#include "core/search/SearchConditions.h"
#include "core/watch/WatchRequests.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"
#include "ui/shell/ServerErrors.h"
#include "ui/shell/Session.h"
#include "ui/watch/AlarmMsg.h"
#include "ui/watch/AlarmSound.h"
#include "ui/watch/Popup.h"
#include "ui/watch/WatchPart.h"
#include "ui/watch/WatchResources.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>

namespace pelorin::ui {

namespace st = settings;

// --- Scanning

void TplWatchPart::StartWorker(int entryIndex) {
    // Fills the worker's setup from the shared list, the window thread's link and the session.
    // Only the index -1 that StartScan passes is counted in ScansRunning.
    watch::WatchWorkerSetup setup;
    setup.List = List;
    setup.Link = Thread.Link();
    setup.Owner = this;
    setup.EntryIndex = entryIndex;
    setup.MemberKey = Session().MemberEmail;
    setup.Endpoint = {Session().ServerAddress, Session().ClientVersion};
    setup.OsVersionText = Startup().OsVersionText.toStdString();
    // Counted before the start, so a second StartScan during the start already sees a scan
    // running; a failed start takes the count back at once.
    if (entryIndex < 0)
        ++ScansRunning;
    if (!watch::StartWatchWorker(setup) && entryIndex < 0)
        --ScansRunning;
}

void TplWatchPart::StartScan() {
    // One scan at a time: two scans side by side would only race for the
    // same rows and raise two alarms for one delivery.
    if (ScansRunning == 0)
        StartWorker(-1);
}

// Returns the resulting on state. Turning off stops the timer, resets the switch picture and
// clears the count label. Turning on needs a logged-in member and at least three tree nodes, and
// starts a scan at once only when the member was already logged in.
bool TplWatchPart::SetWatchState(bool on) {
    if (!on) {
        tmrAlarm->stop();
        IsWatchOn = false;
        SetSwitchLooks(0);
        Window.rfsAlarmCount->clear();
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (Session().LoggedIn) {
        // With fewer than three nodes in the tree the switch stays off and nothing is scanned.
        if (rtvAlarm->NodeCount() < 3) {
            QApplication::restoreOverrideCursor();
            return false;
        }
        StartScan();
    } else {
        // The wait cursor is lifted while the login question is shown, then set again for the
        // checks after it.
        QApplication::restoreOverrideCursor();
        const bool member = LoggedInOrAsk();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!member || rtvAlarm->NodeCount() < 3) {
            QApplication::restoreOverrideCursor();
            return IsWatchOn; // the session start may have switched it on
        }
    }
    IsWatchOn = true;
    SetSwitchLooks(1);
    QApplication::restoreOverrideCursor();
    return true;
}

void TplWatchPart::mnuAlarmStateClick() {
    SetWatchState(!IsWatchOn);
    Search()->FocusKeyword();
}

// Each tick is one-shot: the timer stops and takes the scan period, and only WMWatchFinished
// starts it again, so the next scan waits ScanPeriodMs after the previous one has finished. With
// watching off the timer stays stopped.
void TplWatchPart::tmrAlarmTimer() {
    tmrAlarm->stop();
    tmrAlarm->setInterval(ScanPeriodMs);
    if (!IsWatchOn)
        return;
    // An empty watch list switches watching off instead of scanning nothing.
    if (List->WatchCount() == 0) {
        SetWatchState(false);
        return;
    }
    StartScan();
}

// Refreshes each entry node's caption with its result count and sums them for the root's caption,
// while rows goes to the status label. Entries with 3 and 12 results give the root the caption
// with 15.
void TplWatchPart::WMWatchResults(int rows) {
    std::int64_t sum = 0;
    for (QTreeWidgetItemIterator it(rtvAlarm); *it; ++it) {
        auto* node = rtvAlarm->Node(*it);
        // Root and group nodes, and entry nodes without an entry, add nothing to the sum.
        if (node->ImageIndex != IMG_ENTRY || !node->Entry)
            continue;
        node->setText(0, CountCaption(node->Entry->Info.Keyword, node->Entry->ResultCount));
        sum += node->Entry->ResultCount;
    }
    Window.rfsAlarmCount->setText(QStringLiteral("장터감시 ") + Thousands(rows) +
                                  QStringLiteral("건"));
    if (TplAlarmNode* root = rtvAlarm->Root())
        root->setText(0, QStringLiteral("전체 보기(") + Thousands(sum) + QLatin1Char(')'));
}

// Builds the popup line for one cluster: its listing line, then the seller line when there is a
// seller. When the listing line is empty, no line break is put in front of the seller line.
QString AlarmClusterText(const search::ListingCluster& cluster) {
    const std::int64_t now = std::time(nullptr);
    QString line = FromCp949(search::ClusterLine(cluster, now));
    if (cluster.Seller)
        line += (line.isEmpty() ? QString() : QStringLiteral("\r\n")) +
                FromCp949(search::SellerLine(*cluster.Seller, now));
    return line;
}

// For each entry, the results counted since its last alarm become one line of the text, and
// AlarmedCount catches up with ResultCount even when the difference is zero or negative, so one
// delivery is announced once.
void TplWatchPart::RaiseWatchAlarm(int rowCount) {
    if (rowCount <= 0)
        return;
    try {
        QString text;
        // The loop starts at 1, so the entry at index 0 is never announced.
        for (std::size_t i = 1; i < List->Entries.size(); ++i) {
            watch::TplAlarmSearch* e = List->Entries[i].second.get();
            if (!e)
                continue;
            // ResultCount 10 and AlarmedCount 7 give d = 3 and a line with the keyword and 3; a d
            // of 0 adds no line.
            const int d = e->ResultCount - e->AlarmedCount;
            e->AlarmedCount = e->ResultCount;
            if (d > 0)
                text += QLatin1Char('\'') + FromCp949(e->Info.Keyword) + QStringLiteral("' ") +
                        Thousands(d) + QStringLiteral("건\r\n");
        }
        // trimmed drops the last line break; the text is kept in LastAlarmText before the popup
        // opens.
        text = text.trimmed();
        LastAlarmText = text;
        ++PopupsRaised;
        // A click on the popup brings the window to the watch results. The guarded pointer lets
        // the later cluster fetch see whether the popup has closed.
        const QPointer<TfrmPopup> popup =
            TplPopup::Start(&Window, text, [this] { WMShowWatchResults(); });
        FetchAlarmClusters(rowCount, popup, text);
        // The sound plays only when the setting reads exactly 1.
        if (st::UseAlarmSound.Read() == 1)
            PlayAlarmSound();
    } catch (...) {
        // the counters stay updated; nothing else to undo
    }
}

void TplWatchPart::FetchAlarmClusters(int rowCount, const QPointer<TfrmPopup>& popup,
                                      const QString& text) {
    // The rows just collected are the last ones of the table.
    std::vector<ResultTable::Row> rows;
    {
        // The fill lock holds Results still while its count is read and the row numbers are taken.
        std::lock_guard lock(Window.ListFillLock);
        const auto count = static_cast<ResultTable::Row>(List->Results->Count());
        // Clamped to the table size: 5 rows collected in a table of 3 give rows 0 to 2, and 2 rows
        // in a table of 10 give rows 8 and 9.
        const auto added = std::min(count, static_cast<ResultTable::Row>(rowCount));
        for (ResultTable::Row r = count - added; r < count; ++r)
            rows.push_back(r);
    }
    // The rows become link IDs before the fetch, so the callback never reads the table by row
    // number.
    const std::vector<std::int64_t> ids = search::RowLinkIDs(*List->Results, rows);
    const TplSession& session = Session();
    search::StartClusterFetch(session.ServerAddress, session.ClientVersion, ids, Thread.Link(),
                              [this, popup, text, ids](search::ListingClusters clusters) {
                                  // Every fetched cluster goes to the result list; only the newest
                                  // one found sets the popup line.
                                  AlarmRows->AddClusters(clusters);
                                  // The popup, while it shows, names the newest listing's item.
                                  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
                                      const auto found = clusters.find(*id);
                                      if (found == clusters.end())
                                          continue;
                                      const QString line = AlarmClusterText(found->second);
                                      if (!line.isEmpty()) {
                                          LastAlarmText = text + QStringLiteral("\r\n") + line;
                                          // The guarded pointer is null once the popup has closed,
                                          // and then only LastAlarmText changes.
                                          if (popup)
                                              popup->SetClusterText(line);
                                      }
                                      break;
                                  }
                              });
}

void TplWatchPart::NotifyWatchFinished(bool scan) {
    // The queued call runs WMWatchFinished later from this object's event loop, whichever thread
    // calls this.
    QMetaObject::invokeMethod(
        this, [this, scan] { WMWatchFinished(scan); }, Qt::QueuedConnection);
}

// Only a finished scan lowers the count, and never below zero. Every finish restarts the one-shot
// timer with the interval it last took.
void TplWatchPart::WMWatchFinished(bool scan) {
    if (scan && ScansRunning > 0)
        --ScansRunning;
    tmrAlarm->start();
}

void TplWatchPart::rbbAlarmClick() {
    // Without a login, and when the login question is not accepted, the normal page button is
    // clicked instead.
    if (!Session().LoggedIn && !LoggedInOrAsk()) {
        Window.rbbNormal->click();
        return;
    }
    Window.SwitchPage(PageAlarm);
}

// Brings the window forward and selects the root so that the list shows every collected row. When
// the root is already current, selecting it again would change nothing, so the change handler is
// run directly.
void TplWatchPart::WMShowWatchResults() {
    // Back from the taskbar or the tray, keeping a maximised layout.
    if (Window.isMinimized())
        Window.setWindowState(Window.windowState() & ~Qt::WindowMinimized);
    Window.show();
    Window.raise();
    Window.activateWindow();
    if (TplAlarmNode* root = rtvAlarm->Root()) {
        if (rtvAlarm->currentItem() == root)
            rtvAlarmChange();
        else
            rtvAlarm->setCurrentItem(root);
    }
    rbbAlarmClick();
}

// The delete command on the watch page: the selected collected rows go
// from the list and from Results (locally; the server has handed them over
// already).
void TplWatchPart::DeleteWatchResults() {
    const std::vector<int> selected = rlvAlarm->SelectedRows();
    // Nothing happens with no selection, or when the question is not answered with 1.
    if (selected.empty() ||
        ShowMessageBox(&Window, QStringLiteral("선택하신 물품(들)을 삭제하시겠습니까?"),
                       kProgramTitle, true) != 1)
        return;
    // With watching on, a stopped timer means a scan is running, because only a finished scan
    // restarts it, so deleting waits until the scan is done.
    if (IsWatchOn && !tmrAlarm->isActive()) {
        ShowMessageBox(&Window, QStringLiteral("장터감시 데이터를 조회하는 중입니다.\r\r잠시 후 "
                                               "다시 이용해 주시기 바랍니다."));
        return;
    }
    // The timer stays stopped during the removal so that no tick starts a scan in between. It is
    // started again only while watching is on.
    tmrAlarm->stop();
    std::vector<int> ids;
    // Rows are turned into item IDs first, because removing rows shifts the row numbers; rows
    // without an item are skipped.
    for (const int row : selected)
        if (const TplItemInfo* item = AlarmRows->Item(row))
            ids.push_back(item->ID);
    {
        // Rows are removed and the list is refilled under the one lock, so the refill reads the
        // table as it is after the removal.
        std::lock_guard lock(Window.ListFillLock);
        watch::RemoveWatchRows(*List, ids);
        AlarmRows->SetTable(List->Results);
        AlarmRows->Fill(search::FillMode::RefillFiltered);
    }
    TplAlarmNode* node =
        rtvAlarm->currentItem() ? rtvAlarm->Node(rtvAlarm->currentItem()) : nullptr;
    // On the root, the caption shows the whole table's count. On an entry, the refilled list's row
    // count becomes its result count and caption.
    if (node && node->ImageIndex == IMG_ROOT) {
        node->setText(0, QStringLiteral("전체 보기(") +
                             Thousands(static_cast<std::int64_t>(List->Results->Count())) +
                             QLatin1Char(')'));
    } else if (node && node->Entry) {
        node->Entry->ResultCount = AlarmRows->rowCount();
        node->setText(0, CountCaption(node->Entry->Info.Keyword, node->Entry->ResultCount));
    }
    if (IsWatchOn)
        tmrAlarm->start();
}

} // namespace pelorin::ui
