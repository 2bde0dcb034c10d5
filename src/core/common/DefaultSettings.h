#pragma once

#include "core/common/Settings.h"

#include <memory>

namespace pelorin {

// The store this system keeps per-user settings in: the registry on Windows,
// the SQLite file elsewhere.
std::shared_ptr<SettingsBackend> MakeSystemSettingsBackend();

} // namespace pelorin
