#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace pelorin::ui {

// Registers the pictures of the program (they live in a static library, so
// they must be registered by hand). Safe to call many times.
void InitUiResources();

// A picture of ours by file name, e.g. Picture("win_close.svg").
QIcon Picture(const QString& name);
QPixmap PicturePixmap(const QString& name, QSize size);

// The resource path of a picture by its SVG file name under prefix
// (":/prefix/name"); where the pictures were made PNG at build time (no
// Qt SVG), the path of that PNG.
QString PicturePath(const QString& prefix, const QString& name);
// The picture at path, stretched to size.
QPixmap RenderPicture(const QString& path, QSize size);

// Makes the Korean face the application font when it is installed; returns
// whether it was found.
bool UseKoreanFont();

} // namespace pelorin::ui
