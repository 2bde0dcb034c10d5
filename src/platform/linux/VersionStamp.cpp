// The version of this program file, kept in a section of its own so that it
// can be read from the file without running it (see FileVersion.h).
#include "pelorin/version.h"

[[gnu::used, gnu::section(".pelorin.version")]] static const char kVersionStamp[] = PELORIN_VERSION;
