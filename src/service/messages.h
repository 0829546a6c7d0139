// Numbered messages of the built-in catalogue and their printing.
#pragma once
#include <cstdint>

namespace qvr {

// Prints message `number` of the catalogue, formatted with the variadic
// arguments, on standard output, followed by a newline.
int qvr_print_message(int32_t kind, int32_t number, int32_t count, ...);

}  // namespace qvr
