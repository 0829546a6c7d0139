// What every Fortran-convention wrapper shares: its verbose state and the
// forwarding routines through which it reaches the timer, the verbose log,
// the verbose flag and the work-buffer cache.
//
// Each wrapper owns one qvr_verbose_state. It starts at -1 (not known yet);
// the first call that reads -1 copies the library's verbose flag into it. The
// flag never changes once read from the environment, so from then on a call
// with the log off costs one relaxed load of the wrapper's own word. Every
// thread stores the same value, so no lock is needed.
//
//     int32_t s = qvr_verbose_read(state);        // -1, 0 or 1
//     if (s == -1) s = qvr_verbose_resolve(state); // 0 or 1
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>

namespace qvr {

double qvr_seconds_thunk();
void qvr_verbose_report_thunk(int32_t iface, const char* text, double seconds);
const std::atomic<int32_t>* qvr_verbose_flag_thunk();
void* qvr_buffer_alloc_thunk(uint64_t size, int32_t alignment);

struct qvr_verbose_state {
    std::atomic<int32_t> word{-1};
};

inline int32_t qvr_verbose_read(const qvr_verbose_state& s) { return s.word.load(std::memory_order_relaxed); }

// Copies the library's flag into `s` when it is still unknown; the state after.
inline int32_t qvr_verbose_resolve(qvr_verbose_state& s) {
    int32_t v = qvr_verbose_read(s);
    if (v == -1) {
        v = qvr_verbose_flag_thunk()->load(std::memory_order_acquire);
        s.word.store(v, std::memory_order_relaxed);
    }
    return v;
}

// Size of a call line, terminator included; longer lines are cut.
constexpr int qvr_call_line_size = 200;

// Formats a call line into `line` (qvr_call_line_size bytes): at most 199
// characters, always terminated.
void qvr_format_call_line(char* line, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The fields of a call line: an integer argument by address prints as its
// value (0 for a null address), an option string as its first character.
inline int qvr_line_int(const int32_t* p) { return p ? *p : 0; }
inline int qvr_line_char(const char* p) { return p ? static_cast<unsigned char>(*p) : ' '; }

}  // namespace qvr
