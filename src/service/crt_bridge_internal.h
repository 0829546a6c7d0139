// Bridge entry used by the message printer, which reports the flush result.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace qvr {

// Prints to standard output and flushes all streams; returns the print result
// and stores the flush result in *flush_result (when not null).
int32_t qvr_vprintf_flush(const char* format, va_list args, int32_t* flush_result);
int32_t qvr_printf_flush(int32_t* flush_result, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qvr
