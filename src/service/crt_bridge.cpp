// Output bridge to the C runtime.
//
// The process has one C library here, so the bridge binds its entry points
// directly; the binding still happens once, under the bridge lock, the first
// time any operation runs.
#include "service/crt_bridge.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include "service/crt_bridge_internal.h"

namespace qvr {
namespace {

// -1 not bound yet; 2 bound.
std::atomic<int32_t> g_mode{-1};
// Taken by compare-and-swap in a tight loop; guards only the binding.
std::atomic<int32_t> g_bridge_lock{0};

struct crt_entries {
    int (*vsscanf_fn)(const char*, const char*, va_list);
    int (*vfprintf_fn)(FILE*, const char*, va_list);
    int (*vsnprintf_fn)(char*, size_t, const char*, va_list);
    int (*fflush_fn)(FILE*);
};
crt_entries g_crt;

bool bind_runtime() {
    if (g_mode.load(std::memory_order_acquire) != -1) return true;
    qvr_stdio_lock();
    if (g_mode.load(std::memory_order_relaxed) == -1) {
        g_crt.vsscanf_fn = &std::vsscanf;
        g_crt.vfprintf_fn = &std::vfprintf;
        g_crt.vsnprintf_fn = &std::vsnprintf;
        g_crt.fflush_fn = &std::fflush;
        g_mode.store(2, std::memory_order_release);
    }
    qvr_stdio_unlock();
    return true;
}

}  // namespace

void qvr_stdio_lock() {
    int32_t expected = 0;
    while (!g_bridge_lock.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        expected = 0;
}

void qvr_stdio_unlock() { g_bridge_lock.store(0, std::memory_order_release); }

int32_t qvr_vprintf_flush(const char* format, va_list args, int32_t* flush_result) {
    bind_runtime();
    const int r = g_crt.vfprintf_fn(stdout, format, args);
    const int f = g_crt.fflush_fn(nullptr);
    if (flush_result) *flush_result = f;
    return r;
}

int32_t qvr_printf_flush(int32_t* flush_result, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int32_t r = qvr_vprintf_flush(format, ap, flush_result);
    va_end(ap);
    return r;
}

int32_t qvr_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int32_t r = qvr_vprintf_flush(format, ap, nullptr);
    va_end(ap);
    return r;
}

int32_t qvr_vsnprintf_count(char* buffer, size_t size, size_t count, const char* format, va_list args) {
    bind_runtime();
    if (size == 0 || buffer == nullptr) return -1;
    // At most `count` characters and never more than the buffer holds with its
    // terminator: a longer text is cut, not reported as an error of the caller.
    const size_t limit = count < size - 1 ? count : size - 1;
    const int n = g_crt.vsnprintf_fn(buffer, limit + 1, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return -1;
    }
    if (static_cast<size_t>(n) > limit) return -1;
    return n;
}

int32_t qvr_vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
    return qvr_vsnprintf_count(buffer, size, INT32_MAX, format, args);
}

int32_t qvr_snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int32_t r = qvr_vsnprintf_count(buffer, size, INT32_MAX, format, ap);
    va_end(ap);
    return r;
}

int32_t qvr_snprintf_count(char* buffer, size_t size, size_t count, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int32_t r = qvr_vsnprintf_count(buffer, size, count, format, ap);
    va_end(ap);
    return r;
}

int32_t qvr_sscanf(const char* text, const char* format, ...) {
    bind_runtime();
    va_list ap;
    va_start(ap, format);
    const int r = g_crt.vsscanf_fn(text, format, ap);
    va_end(ap);
    return r == EOF ? -1 : r;
}

}  // namespace qvr
