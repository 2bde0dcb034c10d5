/*
 * Settings here go to a new per-user registry store, returned under shared ownership.
 */
#include "core/common/DefaultSettings.h"

#include "core/common/windows/RegistrySettings.h"

namespace pelorin {

std::shared_ptr<SettingsBackend> MakeSystemSettingsBackend() {
    return std::make_shared<RegistrySettingsBackend>();
}

} // namespace pelorin
