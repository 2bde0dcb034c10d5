/*
 * Registers the watch resource bundle once per process, through a function-local static, before
 * any watch picture is loaded by its path.
 */
#include "ui/watch/WatchResources.h"

#include "ui/shell/Resources.h"

static void InitWatchQrc() {
    Q_INIT_RESOURCE(watch);
}

namespace pelorin::ui {

void InitWatchResources() {
    static const bool done = (InitWatchQrc(), true);
    (void)done;
}

QIcon WatchPicture(const QString& name) {
    InitWatchResources();
    return QIcon(PicturePath(QStringLiteral("watch"), name));
}

} // namespace pelorin::ui
