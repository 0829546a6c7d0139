// Test-only controls of the LAPACK layer. Never used by the library itself,
// apart from the calls that tell an installed observer which road a
// factorisation took.
#pragma once
#include <atomic>
#include <cstdint>

#include "lapack/lapack_internal.h"

namespace qvr {

// The roads of the LU and Cholesky routes: the small-matrix kernels, the
// unblocked per-path kernels, the blocked factorisations, the offload entry.
enum class lapack_route : int32_t { small = 0, unblocked = 1, blocked = 2, offload = 3 };

namespace lapack_seams_detail {
using route_observer_fn = void (*)(lapack_route road, const char* routine);
extern std::atomic<route_observer_fn> g_route_observer;
}  // namespace lapack_seams_detail

// Called by the routes as they choose a road; free when no test observes.
inline void note_lapack_route(lapack_route road, const char* routine) {
    auto fn = lapack_seams_detail::g_route_observer.load(std::memory_order_relaxed);
    if (__builtin_expect(fn != nullptr, 0)) fn(road, routine);
}

namespace test_seams {

// Installs a function told of every road a route takes (null removes it).
void set_lapack_route_observer(void (*observer)(lapack_route road, const char* routine));

// Replaces the progress callback of the blocked factorisations, whatever is
// installed (null empties the slot), and returns the one it replaced.
lapack_progress_fn replace_lapack_progress(lapack_progress_fn fn);

}  // namespace test_seams
}  // namespace qvr
