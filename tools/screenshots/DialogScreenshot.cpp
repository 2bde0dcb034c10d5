/*
 * Builds dialogs for screenshots with staged data and runs them for keyboard-driven checks.
 * StageDialogScreenshot picks the dialog by kind. DriveDialog runs it modally with a focusChanged
 * hook that prints each focused widget, so a driver's output can be checked line by line.
 */
#include "DialogScreenshot.h"

#include "ui/search/PriceHistory.h"
#include "ui/watch/WatchAlerts.h"

#include <QApplication>
#include <QDialog>
#include <cstdio>
#include <ctime>

namespace pelorin::ui {

namespace {

// Seconds in a day, since the times here are std::time seconds.
constexpr std::int64_t kDay = 86400;

// Times are relative to now, so the ages read the same on any run: first seen 12 days ago at
// 550000, then 520000 six days ago, 480000 yesterday, matching Price and PreviousPrice.
search::PriceHistoryReply StagedHistory() {
    const std::int64_t now = std::time(nullptr);
    search::PriceHistoryReply reply;
    reply.Outcome = search::HistoryOutcome::Found;
    search::ListingCluster& c = reply.Cluster;
    c.Markets = 3;
    c.Reposts = 2;
    c.FirstSeen = now - 12 * kDay;
    c.Price = 480000;
    c.PreviousPrice = 520000;
    c.History = {{now - 12 * kDay, 550000}, {now - 6 * kDay, 520000}, {now - kDay, 480000}};
    c.Seller = search::SellerSignals{"camp_kim", now - 40 * kDay, 12, 3, 0};
    return reply;
}

} // namespace

std::unique_ptr<QDialog> StageDialogScreenshot(const QString& kind) {
    if (kind == QStringLiteral("watch-alerts"))
        return std::make_unique<TfrmWatchAlerts>(nullptr, QStringLiteral("캠핑의자"),
                                                 TplWatchAlerts{false, 10});
    if (kind == QStringLiteral("price-history")) {
        auto dialog = std::make_unique<TfrmPriceHistory>(
            nullptr, QStringLiteral("아이폰 13 미니 128GB 팝니다"));
        dialog->ShowReply(StagedHistory());
        return dialog;
    }
    return nullptr;
}

int DriveDialog(const QString& kind) {
    const std::unique_ptr<QDialog> dialog = StageDialogScreenshot(kind);
    if (!dialog)
        return 2;
    // Each line is flushed so a reader of the pipe sees focus moves while the modal loop is still
    // running.
    QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        if (now)
            std::printf("focus %s %s\n", now->metaObject()->className(),
                        now->objectName().toUtf8().constData());
        std::fflush(stdout);
    });
    const int result = dialog->exec();
    std::printf("%s\n", result == QDialog::Accepted ? "accepted" : "rejected");
    // 0 whichever way the dialog closed; the printed line carries the outcome.
    return 0;
}

} // namespace pelorin::ui
