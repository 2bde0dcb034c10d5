#include "core/ServerContext.h"
#include "store/Schema.h"

#include <cstdio>

int main() {
    pelorind::ServerConfig config;
    config.dataDir = ".";
    pelorind::ServerContext context(config);
    pelorind::MigrateCoreSchema(*context.Db());
    std::printf("pelorind: not yet serving\n");
    return 0;
}
