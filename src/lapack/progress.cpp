// The progress hook of the blocked factorisations: one process-wide callback,
// empty at load, filled once by the first factorisation wrapper and never
// cleared. The slot is read and written without a lock: its only writer
// stores into an empty slot, and every writer in the library stores the same
// function.
#include <atomic>

#include "lapack/lapack_internal.h"
#include "lapack/lapack_test_seams.h"

namespace qvr {
namespace {
std::atomic<lapack_progress_fn> lapack_progress_callback{nullptr};
}  // namespace

int32_t lapack_progress(const int32_t* thread, const int32_t* step, const char* stage, qvr_len stage_len) {
    const lapack_progress_fn fn = lapack_progress_callback.load(std::memory_order_acquire);
    if (fn == nullptr) return 0;
    return fn(thread, step, stage, stage_len);
}

void lapack_progress_set_default(lapack_progress_fn fn) {
    lapack_progress_fn empty = nullptr;
    lapack_progress_callback.compare_exchange_strong(empty, fn, std::memory_order_acq_rel);
}

namespace lapack_seams_detail {
std::atomic<route_observer_fn> g_route_observer{nullptr};
}  // namespace lapack_seams_detail

namespace test_seams {
void set_lapack_route_observer(void (*observer)(lapack_route road, const char* routine)) {
    lapack_seams_detail::g_route_observer.store(observer, std::memory_order_relaxed);
}
lapack_progress_fn replace_lapack_progress(lapack_progress_fn fn) {
    return lapack_progress_callback.exchange(fn, std::memory_order_acq_rel);
}
}  // namespace test_seams
}  // namespace qvr
