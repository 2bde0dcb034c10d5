/*
 * Takes one screenshot, chosen by kind, and writes it as PNG. RunScreenshot starts a give-up
 * timer, then takes one of two paths. It either builds the main window and, after its first tick,
 * stages search, member or watch content and waits for the web panels, or it builds a single
 * dialog or window for ShowAndSave. Both paths save after kSettleMs and end the event loop with
 * the outcome.
 */
#include "Screenshot.h"

#include "DialogScreenshot.h"
#include "MemberScreenshot.h"
#include "OptionsScreenshot.h"
#include "SearchScreenshot.h"
#include "SetupScreenshot.h"
#include "UpdateScreenshot.h"
#include "WatchScreenshot.h"
#include "WebScreenshot.h"
#include "core/common/SettingsTable.h"
#include "ui/app/MainWindow.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/Session.h"
#include "ui/shell/Splash.h"
#include "ui/watch/AlarmMsg.h"
#include "ui/watch/Popup.h"
#include "ui/watch/WatchPart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <ctime>
#include <functional>
#include <memory>

namespace pelorin::app {

namespace {

// Time for the window system to map and paint the window.
constexpr int kSettleMs = 400;
// The longest the web panels may take to show their pages.
constexpr int kWebPanelsMs = 15000;
// A picture that cannot be taken (no web host: the window waits on its
// message box) ends the run instead of hanging it.
constexpr int kGiveUpMs = 30000;

// The timer sets result before it ends the loop. Any nonzero exit, such as the give-up's 3,
// returns 1 instead.
int ShowAndSave(QWidget* window, const QString& path) {
    window->show();
    int result = 1;
    QTimer::singleShot(kSettleMs, window, [&] {
        result = SaveWindowPicture(window, path) ? 0 : 1;
        QApplication::exit(result);
    });
    return QApplication::exec() == 0 ? result : 1;
}

} // namespace

// The grab is painted onto a transparent ARGB image clipped to the window's mask, so a shaped
// window keeps transparent corners. With no mask nothing is clipped.
bool SaveWindowPicture(QWidget* window, const QString& path) {
    const QPixmap picture = window->grab();
    QImage image(picture.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (!window->mask().isEmpty())
        painter.setClipRegion(window->mask());
    painter.drawPixmap(0, 0, picture);
    painter.end();
    return image.save(path, "PNG");
}

int RunScreenshot(const QString& kind, const QString& path) {
    using namespace pelorin::ui;
    // Ends a run that never reaches its save with exit code 3.
    QTimer::singleShot(kGiveUpMs, qApp, [] { QApplication::exit(3); });
    if (kind == QStringLiteral("main") || kind == QStringLiteral("search") ||
        kind == QStringLiteral("watch") || IsMemberWindowScreenshot(kind)) {
        // The pictures show the results, not the market-watch tip that
        // follows a search.
        settings::AlarmTip.Write(0);
        TfrmplPelorin window(WindowPartSet::All());
        int result = 1;
        QObject::connect(&window, &TfrmplPelorin::programEnding,
                         [](int code) { QApplication::exit(code == 0 ? 1 : code); });
        QObject::connect(&window, &TfrmplPelorin::firstTickFinished, &window, [&] {
            // The panels show their pages (the keyword bar again after the
            // searches, with their keywords), then the window settles.
            const auto save = [&] {
                WhenWebPanelsShown(
                    window,
                    [&] {
                        QTimer::singleShot(kSettleMs, &window, [&] {
                            result = SaveWindowPicture(&window, path) ? 0 : 1;
                            QApplication::exit(result);
                        });
                    },
                    kind == QStringLiteral("search"), kWebPanelsMs);
            };
            if (kind == QStringLiteral("search"))
                StageSearchScreenshot(window, save);
            else if (IsMemberWindowScreenshot(kind))
                StageMemberScreenshot(kind, window, save);
            else if (kind == QStringLiteral("watch"))
                StageWatchScreenshot(window, save);
            else
                save();
        });
        // result is 0 only when the save succeeded and the loop ended with that 0.
        return QApplication::exec() == 0 ? result : 1;
    }
    if (kind == QStringLiteral("msg-ok") || kind == QStringLiteral("msg-okcancel")) {
        const bool withCancel = kind == QStringLiteral("msg-okcancel");
        TfrmMsg dialog(nullptr);
        // "\r\r" breaks the message into separate lines.
        dialog.SetMessage(withCancel ? QStringLiteral("프로그램을 종료하시겠습니까?")
                                     : QStringLiteral("검색어를 입력해 주세요.\r\r"
                                                      "두 글자 이상 입력하시면 검색됩니다."),
                          {}, withCancel);
        return ShowAndSave(&dialog, path);
    }
    // Account-dialog kinds come next; null means kind is not one of them.
    if (auto dialog = MakeAccountDialogScreenshot(kind))
        return ShowAndSave(dialog.get(), path);
    if (kind == QStringLiteral("popup")) {
        TfrmPopup popup(nullptr);
        // A listing whose item three markets carry, as a scan's alarm names it
        // once its cluster is known.
        const std::int64_t now = std::time(nullptr);
        search::ListingCluster item;
        item.Markets = 3;
        item.Reposts = 2;
        item.FirstSeen = now - 12 * 86400;
        item.PreviousPrice = 120000;
        item.Seller = search::SellerSignals{"camp_kim", now - 40 * 86400, 12, 3, 0};
        popup.SetItemText(QStringLiteral("'캠핑의자' 1건"));
        popup.SetClusterText(AlarmClusterText(item));
        popup.resize(TfrmPopup::POPUP_WIDTH, popup.FullHeight());
        return ShowAndSave(&popup, path);
    }
    if (kind == QStringLiteral("alarm-tip")) {
        TfrmAlarmMsg dialog(nullptr);
        return ShowAndSave(&dialog, path);
    }
    if (kind == QStringLiteral("about")) {
        TfrmSplash splash(nullptr, WebHostUrl(QStringLiteral("/")));
        splash.rbtClose->show();
        return ShowAndSave(&splash, path);
    }
    if (const auto dialog = StageDialogScreenshot(kind))
        return ShowAndSave(dialog.get(), path);
    // Each stager returns null for kinds it does not build, so the first non-null one wins.
    for (auto stage : {&StageUpdateScreenshot, &StageOptionsScreenshot, &StageSetupScreenshot})
        if (const auto window = stage(kind))
            return ShowAndSave(window.get(), path);
    // 2 when no stager knows the kind.
    return 2;
}

} // namespace pelorin::app
