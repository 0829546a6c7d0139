// Environment settings and the exit-callback lists.
#pragma once
#include <atomic>
#include <cstdint>

namespace qvr {

// Copies the value of environment variable `name` into `buffer` (room for
// `length` bytes, terminator included).
//   > 0  the value's length; the buffer holds the value;
//   0    unset or empty; the buffer holds "" (when length >= 1);
//   < 0  minus the size the value needs, terminator included; the buffer
//        holds "" (when length >= 1).
// With length <= 0 the buffer is never written.
int32_t qvr_getenv(const char* name, char* buffer, int32_t length);

// The verbose flag: 1 when QVR_VERBOSE is exactly the number 1 (decimal,
// 0x hexadecimal or 0 octal), else 0. Read from the environment on the first
// call and never changed afterwards. Callers only read the pointed-to word,
// e.g. `if (*qvr_verbose_flag() == 1) ...`.
const std::atomic<int32_t>* qvr_verbose_flag();

// Clean-up function of an exit list; its result is ignored.
using qvr_exit_fn = int32_t (*)(void* argument);

// Appends (function, argument) to the exit list; returns 0. The list holds 32
// entries: a 33rd registration ends the process with exit code 3.
int32_t qvr_register_exit_callback(qvr_exit_fn function, void* argument);

// Runs and empties the exit list, last registered first. Callbacks may
// register new entries; those run in the same pass.
void qvr_run_exit_callbacks();

// The same for the second exit list (8 entries), which is run at unload before
// the first one. Nothing registers into it.
void qvr_run_exit_callbacks_2();

}  // namespace qvr
