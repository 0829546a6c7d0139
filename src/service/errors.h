// Parameter-error handler, fatal exit and small shared helpers.
#pragma once
#include <cstdint>

namespace qvr {

// Ends the process with `code`; never returns.
[[noreturn]] void qvr_fatal_exit(uint32_t code);

}  // namespace qvr
