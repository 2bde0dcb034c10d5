/*
 * Stages the search picture without blocking: it opens the detail panel, sets the term combo, runs
 * two keyword searches one after the other, then sorts by price and waits for clusters. Each wait
 * is a timer poll or a signal, so the event loop keeps running. One clock, started once and shared
 * by both polls, caps their total time, and every path ends by calling done.
 */
#include "SearchScreenshot.h"

#include "ui/search/DetailControls.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultTabs.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MainChrome.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

namespace pelorin::ui {

namespace {

// Poll interval; with the shared 20 s cap this comes to at most about 400 polls across both
// searches.
constexpr int kPollMs = 50;
constexpr int kGiveUpMs = 20000;

// Polls until the current tab's search has ended, then runs next.
void WhenCurrentTabEnds(TplSearchPart* part, const std::shared_ptr<QElapsedTimer>& clock,
                        const std::function<void()>& next) {
    // The part is the timer's context, so if it is destroyed the pending poll is dropped and next
    // never runs.
    QTimer::singleShot(kPollMs, part, [part, clock, next] {
        const int tab = part->rtcNormal->currentIndex();
        // Once the shared clock passes kGiveUpMs, next runs even though the tab still shows a
        // running search.
        if (part->rtcNormal->IsRunningCaption(tab) && clock->elapsed() < kGiveUpMs)
            WhenCurrentTabEnds(part, clock, next);
        else
            next();
    });
}

void Search(TplSearchPart* part, const QString& keyword) {
    part->tmrSearchTimer(); // no pause between the two searches
    part->rcbKeyword->setEditText(keyword);
    part->rbbSearchClick();
}

} // namespace

void StageSearchScreenshot(TplMainChrome& window, const std::function<void()>& done) {
    TplSearchPart* part = TplSearchPart::Of(window);
    if (!part) {
        done();
        return;
    }
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    part->rbbDetailSearchClick();
    part->DetailCombos[search::DC_TERM]->setCurrentIndex(3);
    Search(part, QStringLiteral("노트북"));
    WhenCurrentTabEnds(part, clock, [part, clock, done] {
        Search(part, QStringLiteral("아이폰"));
        WhenCurrentTabEnds(part, clock, [part, done] {
            TplResultList::SortColumn() = 0;
            part->rlvNormal->rlvNormalColumnClick(TplResultListModel::ColPrice);
            // The clusters come after the rows; wait a little for them.
            if (part->NormalRows->HasClusters()) {
                done();
                return;
            }
            // done sits in one shared holder so the clustersAdded signal and the 5 s timer share
            // it; std::exchange empties it on the first call, so whichever fires second does
            // nothing.
            auto finish = std::make_shared<std::function<void()>>(done);
            const auto once = [finish] {
                if (*finish)
                    std::exchange(*finish, nullptr)();
            };
            QObject::connect(part->NormalRows, &TplResultListModel::clustersAdded, part, once);
            QTimer::singleShot(5000, part, once);
        });
    });
}

} // namespace pelorin::ui
