/*
 * Turns a size into a mask region: a rounded rectangle whose corner ellipse sizes w x h are halved
 * into radii (20 x 10 gives 10 and 5), then flattened to an integer polygon.
 */
#include "platform/RoundedRegion.h"

#include <QPainterPath>

namespace pelorin::platform {

QRegion RoundedRegion(QSize size, int w, int h) {
    if (size.isEmpty())
        return {};
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size.width(), size.height()), w / 2.0, h / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace pelorin::platform
