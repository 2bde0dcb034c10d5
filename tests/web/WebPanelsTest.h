#pragma once

#include <QObject>

// The notice ticker and the two web panels in the main window against
// pelorind's web host on loopback (and a misbehaving host for failures).
class WebPanelsTest : public QObject {
    Q_OBJECT
private slots:
    void keywordLinkStartsASearchInANewTab();
    void refusedLinkKeywordGivesTheSearchMessage();
    void stoppedWebHostShowsTheOfflineBannerAndRecovers();
    void badAnswersShowTheOfflineBanner_data();
    void badAnswersShowTheOfflineBanner();
    void clientPageOnAVersionMismatch();
    void changedNoticeIndexRefetchesTheNotices();
    void restingNoticeIsNotRedrawn();
};
