#pragma once

#include <QMenu>
#include <optional>

namespace pelorin::ui {

class TplMainChrome;

// The help button's menu pumHelp and the web-search button: pages of the
// service's web host, and the about box.
class TplHelpMenu : public QMenu {
    Q_OBJECT
public:
    explicit TplHelpMenu(TplMainChrome& window);

    QAction* H1;
    QAction* N7;
    QAction* N8;
    QAction* N10;
    QAction* mnuAbout;

    void rbbGirmsinClick();
    void mnuAboutClick();
    // Remembers where a mouse button went down on the help button; the
    // click pops the menu up there.
    void rbbHelpMouseDown(const QPoint& globalPos);
    void rbbHelpClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QPoint> HelpDownPos;
    void OpenPage(const QString& path);
    TplMainChrome& Window;
};

} // namespace pelorin::ui
