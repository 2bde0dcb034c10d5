/*
 * Keeps an Entry (caption, job, sort) for each tab in a vector that the tabInserted and tabRemoved
 * overrides hold parallel to the tabs. A caption starting with the running mark is shown without
 * it, with a busy icon from eight cached frames. A timer turns the icon and stops once no caption
 * is running. The one floating close button is moved over the current tab whenever the current
 * tab, layout, size or visibility changes. It is hidden when there is no current tab, when the
 * first tab is the placeholder, or when the tab is scrolled out.
 */
#include "ui/search/ResultTabs.h"

#include "ui/search/ListIcons.h"
#include "ui/shell/PictureButton.h"

#include <QPainter>
#include <QTimer>
#include <array>
#include <cmath>

namespace pelorin::ui {

namespace {

// Eight frames at 110 ms make one full turn of the busy sign in 880 ms; the close button is a 12
// by 12 pixel square.
constexpr int kBusyFrames = 8;
constexpr int kBusyIntervalMs = 110;
constexpr int kCloseButtonSize = 12;

// The busy sign: eight dots around a circle, the brightest turning.
const QIcon& BusyIcon(int frame) {
    // Built once, on the first call, and shared by every tab bar: frame f is a 12x12 pixmap with
    // eight dots of radius 1.3 on a circle of radius 4.2 around (6,6), so the outermost edge stays
    // at 11.5.
    static const std::array<QIcon, kBusyFrames> icons = [] {
        std::array<QIcon, kBusyFrames> made;
        for (int f = 0; f < kBusyFrames; ++f) {
            QPixmap pixmap(12, 12);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            for (int dot = 0; dot < kBusyFrames; ++dot) {
                const double angle = 2 * M_PI * dot / kBusyFrames;
                // A dot's age is how many steps behind frame f it is: dot f has age 0 and alpha
                // 255, and each older dot loses 28, down to 59 at age 7. For frame 2, dot 2 gets
                // 255, dot 1 gets 227 and dot 3 gets 59.
                const int age = (f - dot + kBusyFrames) % kBusyFrames;
                p.setBrush(QColor(63, 105, 165, 255 - age * 28));
                p.drawEllipse(QPointF(6 + 4.2 * std::cos(angle), 6 + 4.2 * std::sin(angle)), 1.3,
                              1.3);
            }
            made[static_cast<std::size_t>(f)] = QIcon(pixmap);
        }
        return made;
    }();
    // The modulo keeps any frame number inside the eight cached icons.
    return icons[static_cast<std::size_t>(frame % kBusyFrames)];
}

} // namespace

QString TplResultTabBar::NewSearchCaption() {
    return QStringLiteral("새 검색");
}

TplResultTabBar::TplResultTabBar(QWidget* parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("rtcNormal"));
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    setIconSize(QSize(12, 12));
    // Room for the floating close button on the right of every tab.
    setStyleSheet(QStringLiteral("QTabBar::tab { padding: 2px 18px 2px 8px; height: 16px; }"));
    // The button is a child of the bar, not part of any tab; it stays hidden until
    // PlaceCloseButton moves it over the current tab.
    rbbCloseTab = new TplPictureButton(TplPictureButton::Face::Flat,
                                       SearchPicture(QStringLiteral("close_tab.svg")), {}, this);
    rbbCloseTab->setObjectName(QStringLiteral("rbbCloseTab"));
    rbbCloseTab->setFixedSize(kCloseButtonSize, kCloseButtonSize);
    rbbCloseTab->setIconSize(QSize(kCloseButtonSize, kCloseButtonSize));
    rbbCloseTab->setToolTip(QStringLiteral("탭 닫기"));
    rbbCloseTab->hide();
    // SetCaption starts the timer when a running caption appears, and TurnBusySigns stops it once
    // none is left.
    tmrBusy = new QTimer(this);
    tmrBusy->setInterval(kBusyIntervalMs);
    connect(tmrBusy, &QTimer::timeout, this, &TplResultTabBar::TurnBusySigns);
    connect(this, &QTabBar::currentChanged, this, &TplResultTabBar::PlaceCloseButton);
}

int TplResultTabBar::InsertResultTab(int index, const QString& caption,
                                     std::shared_ptr<search::TplNormalSearch> job) {
    // insertTab runs tabInserted, which adds the Entry at the same index, so Entries[at] exists
    // here; the text is left empty for SetCaption to fill together with the icon.
    const int at = insertTab(index, QString());
    Entries[static_cast<std::size_t>(at)].Job = std::move(job);
    SetCaption(at, caption);
    return at;
}

QString TplResultTabBar::Caption(int index) const {
    return index >= 0 && index < static_cast<int>(Entries.size())
               ? Entries[static_cast<std::size_t>(index)].Caption
               : QString();
}

bool TplResultTabBar::IsRunningCaption(int index) const {
    return Caption(index).startsWith(QChar(kRunningMark));
}

void TplResultTabBar::SetCaption(int index, const QString& caption) {
    if (index < 0 || index >= count())
        return;
    Entries[static_cast<std::size_t>(index)].Caption = caption;
    // A running caption loses its first character on screen and gets the current shared frame, so
    // every running tab turns in step.
    const bool running = caption.startsWith(QChar(kRunningMark));
    setTabText(index, running ? caption.mid(1) : caption);
    setTabIcon(index, running ? BusyIcon(BusyFrame) : QIcon());
    if (running && tmrBusy && !tmrBusy->isActive())
        tmrBusy->start();
    PlaceCloseButton();
}

const std::shared_ptr<search::TplNormalSearch>& TplResultTabBar::Job(int index) const {
    // A static empty pointer gives a valid reference to return for an index that has no tab.
    static const std::shared_ptr<search::TplNormalSearch> none;
    return index >= 0 && index < static_cast<int>(Entries.size())
               ? Entries[static_cast<std::size_t>(index)].Job
               : none;
}

void TplResultTabBar::SetJob(int index, std::shared_ptr<search::TplNormalSearch> job) {
    if (index >= 0 && index < static_cast<int>(Entries.size()))
        Entries[static_cast<std::size_t>(index)].Job = std::move(job);
}

TplListSort TplResultTabBar::Sort(int index) const {
    return index >= 0 && index < static_cast<int>(Entries.size())
               ? Entries[static_cast<std::size_t>(index)].Sort
               : TplListSort{};
}

void TplResultTabBar::SetSort(int index, const TplListSort& sort) {
    if (index >= 0 && index < static_cast<int>(Entries.size()))
        Entries[static_cast<std::size_t>(index)].Sort = sort;
}

int TplResultTabBar::FindTabByJobID(int jobId) const {
    for (int i = 0; i < count(); ++i)
        if (const auto& job = Job(i); job && job->JobID == jobId)
            return i;
    return -1;
}

bool TplResultTabBar::FirstIsPlaceholder() const {
    // Decided by the first caption alone, not by whether that tab has a job.
    return !Entries.empty() && Caption(0) == NewSearchCaption();
}

void TplResultTabBar::TurnBusySigns() {
    // Advances the shared frame and redraws only the running tabs; with none left the timer stops,
    // until SetCaption starts it again.
    BusyFrame = (BusyFrame + 1) % kBusyFrames;
    bool any = false;
    for (int i = 0; i < count(); ++i)
        if (IsRunningCaption(i)) {
            setTabIcon(i, BusyIcon(BusyFrame));
            any = true;
        }
    if (!any)
        tmrBusy->stop();
}

void TplResultTabBar::PlaceCloseButton() {
    if (!rbbCloseTab)
        return; // still being made
    const int current = currentIndex();
    // Hidden when no tab is current, when the index has no entry, and whenever the first tab is
    // the placeholder, even if another tab is current.
    if (current < 0 || current >= static_cast<int>(Entries.size()) || FirstIsPlaceholder()) {
        rbbCloseTab->hide();
        return;
    }
    const QRect tab = tabRect(current);
    // The whole tab rectangle must fit in the bar, so a partly scrolled tab hides the button too.
    if (!rect().contains(tab)) {
        rbbCloseTab->hide(); // scrolled out of the bar
        return;
    }
    // The 12-pixel button sits 14 pixels left of the tab's right edge and 4 below its top, inside
    // the 18-pixel right padding: for a tab ending at x=100 it covers x 86 to 97.
    rbbCloseTab->move(tab.right() - 14, tab.top() + 4);
    rbbCloseTab->show();
    rbbCloseTab->raise();
}

void TplResultTabBar::tabInserted(int index) {
    // The entry goes in at the same index before the base hook runs, keeping Entries parallel to
    // the tabs.
    Entries.insert(Entries.begin() + index, Entry{});
    QTabBar::tabInserted(index);
}

void TplResultTabBar::tabRemoved(int index) {
    // Removing a tab shifts the ones after it to the left, so the current tab and the button's
    // place may change.
    Entries.erase(Entries.begin() + index);
    QTabBar::tabRemoved(index);
    PlaceCloseButton();
}

void TplResultTabBar::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    PlaceCloseButton();
}

void TplResultTabBar::resizeEvent(QResizeEvent* event) {
    QTabBar::resizeEvent(event);
    PlaceCloseButton();
}

void TplResultTabBar::showEvent(QShowEvent* event) {
    QTabBar::showEvent(event);
    PlaceCloseButton();
}

} // namespace pelorin::ui
