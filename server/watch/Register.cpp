/*
 * Builds the watch service, migrates the member, watch and cluster-alert schemas and loads state
 * before anything can call it. It then wires the service to metrics, member events, node
 * announcements and the listing store, arrival, update and withdrawal hooks, and finally registers
 * the request handlers by code.
 */
#include "server/watch/Register.h"

#include "server/core/ServerContext.h"
#include "server/store/Database.h"
#include "server/watch/WatchHandlers.h"

namespace pelorind {

void RegisterWatchHandlers(HandlerRegistry& registry, ServerContext& context) {
    auto members = member::MemberService::For(context);
    auto service =
        std::make_shared<watch::WatchService>(context, members, watch::WatchService::Limits{});
    {
        auto db = context.Db();
        member::MigrateMemberSchema(*db);
        watch::MigrateWatchSchema(*db);
        watch::MigrateClusterAlertSchema(*db);
        service->Load(*db);
    }
    // Hooks and listeners hold only a weak pointer and do nothing once the service is gone; the
    // gauge then reports 0.
    std::weak_ptr<watch::WatchService> weak = service;
    context.Metrics().AddGauge("pelorind_pending_hits", "Watch hits waiting for their member",
                               [weak] {
                                   auto s = weak.lock();
                                   return s ? static_cast<double>(s->Pending().Size()) : 0.0;
                               });
    members->OnAccountDeleted([weak](Database&, const std::string& memberId) {
        if (auto s = weak.lock()) {
            s->RemoveMember(memberId);
        }
    });
    members->OnMarketsChanged([weak](Database& db, const std::string& memberId) {
        if (auto s = weak.lock()) {
            s->ReloadMarketsAndTell(db, memberId);
        }
    });
    for (const char* kind : {"watches", "member-gone"}) {
        context.OnAnnouncement(kind, [weak, kind = std::string(kind)](const std::string& member) {
            if (auto s = weak.lock()) {
                // Both announcement kinds reach OnNodeMessage together with their kind, so one
                // listener body serves both.
                s->OnNodeMessage(kind, member);
            }
        });
    }
    context.OnAnnouncement("watch-alerts", [weak, &context](const std::string& watchId) {
        if (auto s = weak.lock()) {
            auto db = context.Db();
            // The announced text is the decimal WatchID written by SetAlerts. std::stol throws on
            // text that is not a number.
            s->Alerts().Reload(*db, static_cast<std::int32_t>(std::stol(watchId)));
        }
    });
    context.AddStoreStep("watch",
                         [weak](Database& db, const Listing& listing, ServerContext::Stored how) {
                             if (auto s = weak.lock()) {
                                 // The flag tells OnStore whether how is Stored::Changed.
                                 s->OnStore(db, listing, how == ServerContext::Stored::Changed);
                             }
                         });
    context.AddArrivalHook([weak](const Listing& listing) {
        if (auto s = weak.lock()) {
            s->OnArrival(listing);
        }
    });
    context.AddUpdateHook([weak](const Listing& listing) {
        if (auto s = weak.lock()) {
            s->OnChange(listing);
        }
    });
    context.AddWithdrawalHook([weak](std::int64_t listingId) {
        if (auto s = weak.lock()) {
            s->OnWithdrawal(listingId);
        }
    });
    auto bind = [&](const char* code, auto function) {
        // Handlers capture the service by shared_ptr, so the registry keeps it alive for as long
        // as it holds them.
        registry.Add(code, [service, function](const Request& request, ReplyWriter& reply,
                                               ServerContext& ctx) {
            function(*service, request, reply, ctx);
        });
    };
    bind("FF00", watch::ListGroups);
    bind("FF04", watch::ChangeGroups);
    bind("FL00", watch::ListEntries);
    bind("FL02", watch::AddEntry);
    bind("FD06", watch::DeleteEntry);
    bind("FD00", watch::Scan);
    bind("FA00", watch::ReadAlerts);
    bind("FA02", watch::SetAlerts);
}

} // namespace pelorind
