/*
 * Serves the operator endpoints. Liveness always answers. Metrics passes through the context's
 * text. Readiness compares the schema migration versions recorded by MarkStarted with those the
 * database holds on each request, so it reports 503 until MarkStarted has run.
 */
#include "server/web/Operations.h"

#include "server/core/ServerContext.h"
#include "server/store/Database.h"

#include <httplib.h>

namespace pelorind {
namespace {

std::map<std::string, std::int64_t> SchemaVersions(Database& db) {
    std::map<std::string, std::int64_t> versions;
    // A database without the schema_migrations table yields an empty map; at start that leaves
    // nothing for readiness to check.
    if (!db.TableExists("schema_migrations"))
        return versions;
    Statement s = db.Prepare("SELECT component, version FROM schema_migrations");
    while (s.Step())
        versions[s.Text(0)] = s.Int(1);
    return versions;
}

} // namespace

void Operations::MarkStarted() {
    auto db = context_.Db();
    std::lock_guard lock(schemaMutex_);
    // The baseline is stored before started_ is set, so any request that sees started_ also finds
    // a baseline to compare against.
    schema_ = SchemaVersions(*db);
    started_ = true;
}

int Operations::Readiness(std::string& text) const {
    if (!started_) {
        text = "not ready: starting\n";
        return 503;
    }
    // Getting the connection and querying both sit inside the try, so any exception from them
    // becomes a 503 that names the database error.
    try {
        auto db = context_.Db();
        const auto now = SchemaVersions(*db);
        std::lock_guard lock(schemaMutex_);
        for (const auto& [component, version] : schema_) {
            const auto it = now.find(component);
            // A component recorded at start that is now absent or lower fails, e.g. watch 3 at
            // start and 2 now gives 503; higher versions and components added later still pass.
            if (it == now.end() || it->second < version) {
                text = "not ready: schema of " + component + " missing\n";
                return 503;
            }
        }
    } catch (const std::exception& e) {
        text = std::string("not ready: database: ") + e.what() + "\n";
        return 503;
    }
    text = "ready\n";
    return 200;
}

void Operations::Install(httplib::Server& server) {
    {
        server.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("alive\n", "text/plain");
        });
        server.Get("/readyz", [this](const httplib::Request&, httplib::Response& res) {
            std::string text;
            res.status = Readiness(text);
            res.set_content(text, "text/plain");
        });
        server.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(context_.Metrics().Text(), "text/plain; version=0.0.4");
        });
    }
}

} // namespace pelorind
