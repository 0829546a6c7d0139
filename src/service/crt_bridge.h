// Formatted output, bounded formatting and scanning through the C runtime.
//
// Every text the library prints goes through here, so that it lands in the
// application's standard output with the application's buffering.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace qvr {

// Prints to standard output, then flushes all streams. The print result, or -1
// when nothing could be printed.
int32_t qvr_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Bounded formatting into `buffer` of `size` bytes. Returns the number of
// characters written (terminator excluded), or -1 on a formatting error or
// when the text had to be cut. A cut text is still written, as much of it as
// fits, and terminated; nothing is ever written past `size` bytes. With
// size 0 nothing is written and the result is -1.
int32_t qvr_snprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int32_t qvr_vsnprintf(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// The same, writing at most `count` characters besides the terminator.
int32_t qvr_snprintf_count(char* buffer, size_t size, size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t qvr_vsnprintf_count(char* buffer, size_t size, size_t count, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));

// Scans `text`; the number of values converted, or -1 (input failure or no
// runtime).
int32_t qvr_sscanf(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// The bridge lock, which guards binding the runtime's entry points.
void qvr_stdio_lock();
void qvr_stdio_unlock();

}  // namespace qvr
