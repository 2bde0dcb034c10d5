/*
 * Sets up item clustering on the server. It migrates the cluster schema once at registration, adds
 * a store step that runs on each stored listing, and maps FC00 to AnswerFacts.
 */
#include "server/cluster/Register.h"

#include "server/cluster/ClusterStore.h"
#include "server/cluster/FactsRequest.h"
#include "server/cluster/Sightings.h"
#include "server/core/Handler.h"
#include "server/core/ServerContext.h"

namespace pelorind {

void RegisterClusterHandlers(HandlerRegistry& registry, ServerContext& context) {
    {
        // The block releases the database handle once migration is done.
        auto db = context.Db();
        cluster::MigrateClusterSchema(*db);
    }
    // The step captures context by reference, so the context must outlive the registered step. The
    // result and the bool the cluster calls return are not used.
    context.AddStoreStep("cluster", [&context](Database& db, const Listing& listing,
                                               ServerContext::Stored how) {
        if (how == ServerContext::Stored::New) {
            cluster::LinkListing(db, cluster::SightingOf(listing), listing.cheatCount);
        } else {
            // The listing keeps its registration time; the price changed now.
            cluster::RecordPrice(db, listing.id, listing.isDonation != 0 ? 0 : listing.priceValue,
                                 context.Now());
        }
    });
    registry.Add("FC00", cluster::AnswerFacts);
}

} // namespace pelorind
