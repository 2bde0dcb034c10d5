#pragma once

#include <QIcon>
#include <QString>

namespace pelorin::ui {

// The watch part's pictures and sound (resources/watch.qrc, prefix /watch).
void InitWatchResources();
QIcon WatchPicture(const QString& name);

} // namespace pelorin::ui
