#include "ui/shell/Resources.h"

#include "ui/shell/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolTip>

static void InitPelorinResource() {
    Q_INIT_RESOURCE(pelorin);
}

namespace pelorin::ui {

void InitUiResources() {
    static const bool done = (InitPelorinResource(), true);
    (void)done;
}

QIcon Picture(const QString& name) {
    InitUiResources();
    return QIcon(QStringLiteral(":/pelorin/") + name);
}

QPixmap PicturePixmap(const QString& name, QSize size) {
    InitUiResources();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/pelorin/") + name);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

bool UseKoreanFont() {
    const QString family = QString::fromLatin1(theme::kKoreanFontFamily);
    if (!QFontDatabase::families().contains(family))
        return false;
    QFont font(family);
    font.setPointSize(9);
    QApplication::setFont(font);
    QToolTip::setFont(font);
    return true;
}

} // namespace pelorin::ui
