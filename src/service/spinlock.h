// Spin locks: the one lock of the library for lazily built shared state.
//
// A lock is a 32-bit word, 0 free and 1 held, taken by compare-and-swap. A
// waiter reads the word before every attempt and spins with a pause hint for
// the first 5000 retries, then yields the processor before each retry. Every
// lock is a static word initialised to 0 and is never destroyed:
//
//     static qvr::qvr_spinlock g_lock{0};
//     qvr::qvr_spin_lock(&g_lock); ... qvr::qvr_spin_unlock(&g_lock);
//
// Locks are not re-entrant and never allocate.
#pragma once
#include <atomic>
#include <cstdint>

namespace qvr {

using qvr_spinlock = std::atomic<int32_t>;

// Acquires the lock (calls the instrumentation hook first when the tool is
// present in the process).
void qvr_spin_lock(qvr_spinlock* lock);

// One attempt: 1 when the lock was free and is now held by the caller, else 0.
inline int32_t qvr_spin_trylock(qvr_spinlock* lock) {
    if (lock->load(std::memory_order_relaxed) != 0) return 0;
    int32_t expected = 0;
    return lock->compare_exchange_strong(expected, 1, std::memory_order_seq_cst, std::memory_order_relaxed) ? 1 : 0;
}

inline void qvr_spin_unlock(qvr_spinlock* lock) { lock->store(0, std::memory_order_release); }

// State of the instrumentation hook after looking for its library once:
// 1 bound, 0 not available.
int32_t qvr_trc_load();

// Loads an optional library by its bare file name (no directory part);
// null when it cannot be loaded. The handle is never released.
void* qvr_load_library_by_name(const char* name);

// Scope guard for code that holds a lock across early returns.
class qvr_spin_guard {
public:
    explicit qvr_spin_guard(qvr_spinlock* l) : lock_(l) { qvr_spin_lock(lock_); }
    ~qvr_spin_guard() { qvr_spin_unlock(lock_); }
    qvr_spin_guard(const qvr_spin_guard&) = delete;
    qvr_spin_guard& operator=(const qvr_spin_guard&) = delete;

private:
    qvr_spinlock* lock_;
};

}  // namespace qvr
