// What the LAPACK wrappers share: the default handlers, the pivot buffer, the
// argument reports and the verbose call line.
#pragma once
#include <atomic>
#include <cstdint>

#include "interface/lapack_wrappers.h"
#include "interface/wrapper_verbose.h"
#include "lapack/lapack_internal.h"
#include "service/errors.h"
#include "service/verbose.h"
#include "service/work_buffers.h"

namespace qvr::lapack_wrap {

// The handler slot is filled at most once and never emptied: once the
// default handler has been offered, later calls need not offer it again.
inline std::atomic<bool> g_handler_offered{false};

inline void install_default_handler() {
    if (__builtin_expect(!g_handler_offered.load(std::memory_order_acquire), 0)) {
        qvr_set_xerbla_once(qvr_xerbla_default);
        g_handler_offered.store(true, std::memory_order_release);
    }
}

// The factorisation wrappers also offer the default progress callback, on
// every call, to a slot that keeps the first function stored.
inline void install_default_handlers_with_progress() {
    install_default_handler();
    lapack_progress_set_default(lapack_progress_default);
}

constexpr int32_t at_least_one(int32_t v) { return v > 1 ? v : 1; }

// Reports the bad argument at `position` under `name` and sets the caller's
// info to -position; 1, as a check answers on a fault.
[[gnu::cold, gnu::noinline]] inline int32_t report_fault(const char* name, qvr_len length, int32_t position,
                                                         int32_t* info) {
    *info = -position;
    const int32_t code = position;
    qvr_xerbla_default(name, &code, length);
    return 1;
}

// Pivots of up to 16 entries live in the wrapper's frame; more come from the
// work-buffer cache (8 bytes each, 128-byte aligned) and go back after the call.
class pivot_buffer {
public:
    pivot_buffer() = default;
    pivot_buffer(const pivot_buffer&) = delete;
    pivot_buffer& operator=(const pivot_buffer&) = delete;
    ~pivot_buffer() {
        if (allocated_ && data_) qvr_buffer_free(data_);
    }
    // Room for `count` entries; false when the cache could not supply it.
    bool reserve(qvr_int count) {
        if (count > stack_entries) {
            allocated_ = true;
            data_ = static_cast<qvr_int*>(qvr_buffer_alloc(static_cast<uint64_t>(count) * sizeof(qvr_int), 128));
            return data_ != nullptr;
        }
        data_ = stack_;
        return true;
    }
    qvr_int* data() { return data_; }
    // Sign-extends `count` caller pivots into the buffer (none when count < 1).
    void load(const int32_t* from, qvr_int count) {
        for (qvr_int i = 0; i < count; ++i) data_[i] = from[i];
    }
    // Stores the low 32 bits of `count` pivots into the caller's array.
    void store(int32_t* to, qvr_int count) const {
        for (qvr_int i = 0; i < count; ++i) to[i] = static_cast<int32_t>(data_[i]);
    }

private:
    static constexpr qvr_int stack_entries = 16;
    qvr_int stack_[stack_entries];
    qvr_int* data_ = nullptr;
    bool allocated_ = false;
};

// No pivot buffer could be had: message 1089 for the routine, info -1023.
[[gnu::cold, gnu::noinline]] inline void report_no_pivot_memory(const char* name, qvr_len length, int32_t* info) {
    const int32_t code = qvr_code_no_work_memory;
    qvr_xerbla_default(name, &code, length);
    *info = -1023;
}

// The verbose part of one wrapper call. Construct after the check passed and
// right before the body runs: with the log on it starts the clock. finish()
// prints the call line that `format_line(text)` writes.
class call_log {
public:
    explicit call_log(qvr_verbose_state& state) : state_(state) {
        if (__builtin_expect(qvr_verbose_read(state) != 0, 0)) on_ = qvr_verbose_resolve(state) == 1;
        if (on_) t_ = -qvr_seconds_thunk();
    }
    template <class Line>
    void finish(Line format_line) {
        if (__builtin_expect(!on_, 1)) return;
        if (t_ != 0.0) t_ += qvr_seconds_thunk();
        char text[qvr_call_line_size];
        format_line(text);
        qvr_verbose_report_thunk(qvr_iface_cdecl, text, t_);
    }

private:
    qvr_verbose_state& state_;
    bool on_ = false;
    double t_ = 0.0;
};

// A call the check rejected: with the log on, its line with the time between
// two successive timer readings.
template <class Line>
[[gnu::cold, gnu::noinline]] void rejected_line(qvr_verbose_state& state, Line format_line) {
    if (qvr_verbose_read(state) == 0 || qvr_verbose_resolve(state) != 1) return;
    double t = -qvr_seconds_thunk();
    t += qvr_seconds_thunk();
    char text[qvr_call_line_size];
    format_line(text);
    qvr_verbose_report_thunk(qvr_iface_cdecl, text, t);
}

}  // namespace qvr::lapack_wrap
