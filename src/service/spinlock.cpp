// Spin locks, the instrumentation hook and loading optional libraries by name.
#include "service/spinlock.h"
#include <cstring>
#include <immintrin.h>
#include "platform/platform.h"

namespace qvr {
namespace {

using trc_fn = void (*)(int32_t mode, uint32_t mask, void* address, uint64_t size);

// -1 not looked for yet, 1 bound, 0 not available. The entry is published
// before the state, so a reader that sees 1 also sees the entry.
std::atomic<int32_t> g_trc_state{-1};
std::atomic<trc_fn> g_trc_entry{nullptr};

}  // namespace

void* qvr_load_library_by_name(const char* name) {
    if (!name) return nullptr;
    // Names of 260 characters and more (terminator included) cannot be
    // converted and become empty, which loads nothing.
    size_t len = strnlen(name, 260);
    if (len == 0 || len >= 260) return nullptr;
    // Only the bare name is ever loaded, so the system's search order decides
    // where it comes from; a directory part is refused.
    if (std::memchr(name, '/', len) || std::memchr(name, '\\', len)) return nullptr;
    return platform::load_library(name);
}

int32_t qvr_trc_load() {
    int32_t s = g_trc_state.load(std::memory_order_acquire);
    if (s != -1) return s;
    // No lock here (this runs inside every lock acquisition): threads that
    // arrive together may each look, and all reach the same state.
    void* lib = qvr_load_library_by_name("trcnotify.dll");
    int32_t state = 0;
    if (lib) {
        void* sym = platform::get_proc_address(lib, "__trc_suppress_mark_range");
        if (sym) {
            g_trc_entry.store(reinterpret_cast<trc_fn>(sym), std::memory_order_relaxed);
            state = 1;
        }
    }
    g_trc_state.store(state, std::memory_order_release);
    return state;
}

void qvr_spin_lock(qvr_spinlock* lock) {
    int32_t s = g_trc_state.load(std::memory_order_acquire);
    if (s == -1) s = qvr_trc_load();
    if (s == 1) g_trc_entry.load(std::memory_order_relaxed)(1, 255, nullptr, 0);
    if (qvr_spin_trylock(lock)) return;
    for (uint32_t retry = 1;; ++retry) {
        if (retry <= 5000)
            _mm_pause();
        else
            platform::yield_thread();
        if (qvr_spin_trylock(lock)) return;
    }
}

}  // namespace qvr
