/*
 * Settings here go to a new SQLite store, returned under shared ownership.
 */
#include "core/common/DefaultSettings.h"

#include "core/common/SqliteSettings.h"

namespace pelorin {

std::shared_ptr<SettingsBackend> MakeSystemSettingsBackend() {
    return std::make_shared<SqliteSettingsBackend>();
}

} // namespace pelorin
