/*
 * Loads the search part's pictures from its resource, which InitSearchResources registers once
 * before any lookup. ListImage renders the six list images at 16 by 16 on its first call and hands
 * out references to them; SearchPicture builds an icon from a named file.
 */
#include "ui/search/ListIcons.h"

#include "core/common/TplItemInfo.h"
#include "ui/shell/Resources.h"

#include <array>

// Q_INIT_RESOURCE is called outside the namespace, since the macro cannot be used inside one.
static void InitSearchResource() {
    Q_INIT_RESOURCE(search);
}

namespace pelorin::ui {

namespace {

QPixmap Render(const QString& name) {
    return RenderPicture(PicturePath(QStringLiteral("search"), name),
                         QSize(kListIconSize, kListIconSize));
}

} // namespace

void InitSearchResources() {
    // The static's initialiser runs the registration a single time, even with concurrent callers.
    static const bool done = (InitSearchResource(), true);
    (void)done;
}

const QPixmap& ListImage(int index) {
    InitSearchResources();
    // Rendered once: the lists draw them for every visible row.
    static const std::array<QPixmap, kListImageCount> images = {
        Render(QStringLiteral("cheat_few.svg")),  Render(QStringLiteral("cheat_more.svg")),
        Render(QStringLiteral("cheat_many.svg")), Render(QStringLiteral("login.svg")),
        Render(QStringLiteral("donation.svg")),   Render(QStringLiteral("best_market.svg")),
    };
    static const QPixmap none;
    // Indices outside 0 to 5 get one shared null pixmap, so the returned reference stays valid.
    return index >= 0 && index < kListImageCount ? images[static_cast<std::size_t>(index)] : none;
}

QIcon SearchPicture(const QString& name) {
    InitSearchResources();
    return QIcon(PicturePath(QStringLiteral("search"), name));
}

} // namespace pelorin::ui
