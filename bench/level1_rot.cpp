// Throughput of the plane-rotation members (SROT, DROT, CSROT) of every path
// this processor runs, called directly, with both increments 1, at n = 1e3
// (in cache), 1e5 and 1e7 (from memory). Bytes counted: x and y each read and
// written once, 4 n element sizes per call.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "bench_common.h"
#include "blas/level1/rot.h"

namespace {

// x and y in one 64-byte aligned block, y 2112 bytes past the end of x, so
// that x[i] and y[i] never share their address bits below 4 KiB (which would
// stall loads of one vector behind stores to the other).
template <class T>
T* two_vectors(std::size_t count, T*& y) {
    const std::size_t gap = 2112 / sizeof(T);
    void* p = nullptr;
    if (posix_memalign(&p, 64, (2 * count + gap) * sizeof(T)) != 0) std::abort();
    T* x = static_cast<T*>(p);
    y = x + count + gap;
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = T(0.25) * T(1 + (i % 7));
        y[i] = T(0.5) * T(1 + (i % 5));
    }
    return x;
}

// K values per element: 1 for real, 2 for complex.
template <class T, int K>
void run(benchmark::State& state,
         void (*fn)(const qvr_int*, T*, const qvr_int*, T*, const qvr_int*, const T*, const T*)) {
    const qvr_int n = state.range(0), one = 1;
    const std::size_t values = static_cast<std::size_t>(n) * K;
    T* y = nullptr;
    T* x = two_vectors<T>(values, y);
    // An exact rotation by a right angle keeps the data bounded call after call.
    const T c = T(0), s = T(1);
    for (auto _ : state) {
        fn(&n, x, &one, y, &one, &c, &s);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4 * static_cast<int64_t>(values * sizeof(T)));
    std::free(x);
}

template <class T, int K, class F>
void add(const char* family, const char* tag, F fn) {
    if (!qvr_bench::path_runs(tag)) return;
    benchmark::RegisterBenchmark((std::string(family) + "/" + tag).c_str(),
                                 [fn](benchmark::State& st) { run<T, K>(st, fn); })
        ->Apply(qvr_bench::level1_sizes);
}

int register_all() {
#define QVR_ROT_BENCH_PATHS(f, T, K)            \
    add<T, K>(#f, "avx512", qvr::f##_avx512);   \
    add<T, K>(#f, "avx512m", qvr::f##_avx512m); \
    add<T, K>(#f, "avx2", qvr::f##_avx2);       \
    add<T, K>(#f, "avx", qvr::f##_avx);         \
    add<T, K>(#f, "sse42", qvr::f##_sse42);     \
    add<T, K>(#f, "ssse3", qvr::f##_ssse3);     \
    add<T, K>(#f, "sse2", qvr::f##_sse2);       \
    add<T, K>(#f, "cnr", qvr::f##_cnr);
    QVR_ROT_BENCH_PATHS(srot, float, 1)
    QVR_ROT_BENCH_PATHS(drot, double, 1)
    QVR_ROT_BENCH_PATHS(csrot, float, 2)
#undef QVR_ROT_BENCH_PATHS
    return 0;
}

[[maybe_unused]] const int registered = register_all();

}  // namespace
