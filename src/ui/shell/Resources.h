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

// Makes the Korean face the application font when it is installed; returns
// whether it was found.
bool UseKoreanFont();

} // namespace pelorin::ui
