#include "platform/host/version.h"

// The text is a compile-time macro, so callers never free it.
const char* program_version() { return WB_VERSION; }
