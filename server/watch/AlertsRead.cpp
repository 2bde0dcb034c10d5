// FA00: the alert settings a watch keeps, so that a client opens its
// settings dialog on them. FA02 writes them; a watch never given any reads
// as the default (once per item, no price drops).
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "server/core/ServerContext.h"
#include "server/store/Database.h"
#include "server/watch/WatchHandlers.h"

namespace pelorind::watch {
namespace {

// From the store rather than this node's copy, so that every node answers
// what the last FA02 on any of them stored.
AlertSettings StoredAlertSettings(Database& db, std::int32_t watchId) {
    Statement& s =
        db.Cached("SELECT every_listing, price_drop FROM watch_alert_settings WHERE watch_id = ?");
    s.Bind(1, std::int64_t{watchId});
    AlertSettings settings;
    if (s.Step()) {
        settings = {s.Int(0) != 0, static_cast<int>(s.Int(1))};
    }
    s.Reset();
    return settings;
}

} // namespace

// FA00 watch id -> every listing ("0"/"1"), price-drop percent.
void ReadAlerts(WatchService& service, const Request& request, ReplyWriter& reply,
                ServerContext& context) {
    const auto watchId =
        request.fields.size() == 1 ? ParseWatchId(request.fields[0]) : std::nullopt;
    if (!watchId) {
        reply.SendError(request.code, pelorin::K("잘못된 요청입니다."));
        return;
    }
    auto db = context.Db();
    if (!AuthorizeWatch(service, *db, *watchId, request)) {
        reply.SendError(request.code, member::NoSessionText());
        return;
    }
    const AlertSettings settings = StoredAlertSettings(*db, *watchId);
    std::string body = settings.everyListing ? "1" : "0";
    body.push_back(pelorin::net::FIELD_SEP);
    body += std::to_string(settings.priceDropPercent);
    reply.Send(request.code, body);
}

} // namespace pelorind::watch
