#pragma once

#include "core/search/TplNormalSearch.h"
#include "ui/search/ResultList.h"

#include <QTabBar>
#include <memory>
#include <vector>

class QTimer;

namespace pelorin::ui {

class TplPictureButton;

// The result tabs (rtcNormal): one tab per search job, or the placeholder
// "새 검색" without one. A caption is kept as the search side writes it:
// a running job's caption begins with the running mark 0x07 and "&" is
// doubled. The tab shows the caption without the mark and, while the mark
// is there, a turning busy sign in front of it.
class TplResultTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TplResultTabBar(QWidget* parent);

    static constexpr char16_t kRunningMark = 0x07; // RUNNING_MARK
    static QString NewSearchCaption();             // NEW_SEARCH_CAPTION

    int InsertResultTab(int index, const QString& caption,
                        std::shared_ptr<search::TplNormalSearch> job);
    QString Caption(int index) const;
    void SetCaption(int index, const QString& caption);
    bool IsRunningCaption(int index) const;
    const std::shared_ptr<search::TplNormalSearch>& Job(int index) const;
    void SetJob(int index, std::shared_ptr<search::TplNormalSearch> job);
    // How the user last sorted the tab's rows (each tab keeps its own).
    TplListSort Sort(int index) const;
    void SetSort(int index, const TplListSort& sort);
    // FindTabByJobID; -1 when no tab has that job.
    int FindTabByJobID(int jobId) const;
    // The first tab is the placeholder "새 검색".
    bool FirstIsPlaceholder() const;

    // The floating close button of the current tab (rbbCloseTab).
    TplPictureButton* rbbCloseTab = nullptr;
    // rtcNormalPaintTabBackground: place or hide the close button.
    void PlaceCloseButton();

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void tabLayoutChange() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        QString Caption;
        std::shared_ptr<search::TplNormalSearch> Job;
        TplListSort Sort;
    };
    void TurnBusySigns();

    std::vector<Entry> Entries;
    QTimer* tmrBusy = nullptr;
    int BusyFrame = 0;
};

} // namespace pelorin::ui
