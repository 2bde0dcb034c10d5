/*
 * Finds and loads the program's bundled pictures from Qt resources. Each lookup first runs
 * InitUiResources and then builds a ":/pelorin/" path, in which PictureName swaps the extension to
 * PNG when the build lacks SVG. RenderPicture draws an SVG with QSvgRenderer or scales the PNG.
 * UseKoreanFont sets the application and tooltip font only when that family is installed.
 */
#include "ui/shell/Resources.h"

#include "ui/shell/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#if PELORIN_SVG_PICTURES
#include <QSvgRenderer>
#endif
#include <QToolTip>

// Q_INIT_RESOURCE has to be called outside any namespace, hence this file-scope wrapper.
static void InitPelorinResource() {
    Q_INIT_RESOURCE(pelorin);
}

namespace pelorin::ui {

void InitUiResources() {
    // The static is initialised on the first call only, so registration happens once.
    static const bool done = (InitPelorinResource(), true);
    (void)done;
}

namespace {

// A picture's name in the resources: its PNG where the build has no SVG.
QString PictureName(const QString& name) {
#if !PELORIN_SVG_PICTURES
    if (name.endsWith(QStringLiteral(".svg"))) {
        // chopped(3) removes "svg" but keeps the dot: "a.svg" becomes "a.png".
        return name.chopped(3) + QStringLiteral("png");
    }
#endif
    return name;
}

} // namespace

QString PicturePath(const QString& prefix, const QString& name) {
    return QStringLiteral(":/") + prefix + QLatin1Char('/') + PictureName(name);
}

QPixmap RenderPicture(const QString& path, QSize size) {
#if PELORIN_SVG_PICTURES
    QPixmap pixmap(size);
    // The pixmap starts transparent because its contents are undefined where the SVG draws
    // nothing.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
#else
    return QPixmap::fromImage(
        QImage(path).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
#endif
}

QIcon Picture(const QString& name) {
    InitUiResources();
    return QIcon(PicturePath(QStringLiteral("pelorin"), name));
}

QPixmap PicturePixmap(const QString& name, QSize size) {
    InitUiResources();
    return RenderPicture(PicturePath(QStringLiteral("pelorin"), name), size);
}

bool UseKoreanFont() {
    const QString family = QString::fromLatin1(theme::kKoreanFontFamily);
    if (!QFontDatabase::families().contains(family))
        return false;
    QFont font(family);
    // A 9 point size is set for both the application and tooltips.
    font.setPointSize(9);
    QApplication::setFont(font);
    QToolTip::setFont(font);
    return true;
}

} // namespace pelorin::ui
