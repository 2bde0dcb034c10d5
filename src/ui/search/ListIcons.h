#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace pelorin::ui {

// The small pictures of the result lists and the search part, by the image
// index of the list's image list (IMG_CHEAT_FEW .. IMG_BEST_MARKET).
inline constexpr int kListIconSize = 16;
inline constexpr int kListImageCount = 6;

// Registers the search part's pictures (they live in a static library).
void InitSearchResources();

// The pixmap of a list image; a null pixmap for IMG_NONE or an unknown index.
const QPixmap& ListImage(int index);
// Any picture of the search part by file name ("close_tab.svg").
QIcon SearchPicture(const QString& name);

} // namespace pelorin::ui
