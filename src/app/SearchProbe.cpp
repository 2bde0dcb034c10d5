/*
 * Drives one keyword search through the main window's own search part and reports the result rows
 * on standard output for checks run from outside. StartSearchProbe waits for the first tick, types
 * the keyword, clicks search, and polls the current tab until it belongs to the keyword and no
 * longer shows the running caption. It then waits kSettleMs more before Finish prints the rows,
 * saves an optional picture and exits.
 */
#include "SearchProbe.h"

#include "core/common/SettingsTable.h"
#include "ui/app/MainWindow.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/ResultTabs.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

namespace pelorin::app {

namespace {

// The tab is checked every 50 ms, and after 60 s without an end the probe exits with status 1.
constexpr int kPollMs = 50;
constexpr int kGiveUpMs = 60000;
// What the list still paints after the search's last page.
constexpr int kSettleMs = 300;

void PrintRows(const ui::TplResultListModel& rows) {
    using Model = ui::TplResultListModel;
    for (int row = 0; row < rows.rowCount(); ++row) {
        QStringList cells;
        for (int column : {Model::ColMarketName, Model::ColSubject, Model::ColPrice})
            cells << rows.data(rows.index(row, column), Qt::DisplayRole).toString();
        std::printf("row: %s\n", cells.join(QLatin1Char('\t')).toUtf8().constData());
    }
    std::printf("rows: %d\n", rows.rowCount());
    std::fflush(stdout);
}

void Finish(ui::TfrmplPelorin& window, ui::TplSearchPart& part, const QString& picture) {
    PrintRows(*part.NormalRows);
    // A failed picture save is only reported on stderr; the exit status stays 0.
    if (!picture.isEmpty() && !window.grab().save(picture))
        std::fprintf(stderr, "pelorin: cannot save the window's picture to %s\n",
                     picture.toLocal8Bit().constData());
    QApplication::exit(0);
}

} // namespace

void StartSearchProbe(ui::TfrmplPelorin& window, const QString& keyword, const QString& picture) {
    // Nobody is there to answer: the market-watch tip after a search is
    // turned off (as its check box does), and the program's messages (the
    // search's end among them) go to the output, answered with OK.
    settings::AlarmTip.Write(0);
    ui::SetMessageBoxAnswerer([](const ui::MessageBoxCall& call) {
        std::printf("message: %s\n", call.Text.toUtf8().constData());
        std::fflush(stdout);
        return 1;
    });
    // Queued, so the search starts after the first tick's own handling has returned. The lambdas
    // hold window by reference, so it must live until the event loop ends.
    QObject::connect(
        &window, &ui::TfrmplPelorin::firstTickFinished, &window,
        [&window, keyword, picture] {
            auto* part =
                window.findChild<ui::TplSearchPart*>(QString(), Qt::FindDirectChildrenOnly);
            if (!part) {
                std::fprintf(stderr, "pelorin: the window has no search part\n");
                QApplication::exit(1);
                return;
            }
            part->rcbKeyword->setEditText(keyword);
            part->rbbSearchClick();
            auto* poll = new QTimer(&window);
            const QDeadlineTimer deadline(kGiveUpMs);
            QObject::connect(
                poll, &QTimer::timeout, &window, [&window, part, poll, deadline, keyword, picture] {
                    // The keyword's own tab, its caption no longer the running one.
                    const int tab = part->rtcNormal->currentIndex();
                    // Both tests are needed: the current tab's caption must begin with keyword,
                    // and it must not be the running caption. Any other tab, or a tab still
                    // running, keeps the poll going.
                    if (part->rtcNormal->Caption(tab).startsWith(keyword) &&
                        !part->rtcNormal->IsRunningCaption(tab)) {
                        poll->stop();
                        // The extra kSettleMs lets the rows painted after the last page reach the
                        // model before printing.
                        QTimer::singleShot(kSettleMs, &window, [&window, part, picture] {
                            Finish(window, *part, picture);
                        });
                    } else if (deadline.hasExpired()) {
                        poll->stop();
                        std::fprintf(stderr, "pelorin: the search did not end\n");
                        QApplication::exit(1);
                    }
                });
            poll->start(kPollMs);
        },
        Qt::QueuedConnection);
}

} // namespace pelorin::app
