// The small-order inversion members (ns per call at orders 4, 8 and 15, from
// fixed LU factors restored before each call) and the LAPACK-layer exchange
// members (GB/s of memory traffic, bytes read plus bytes written: 4 n
// elements per call), on every path this processor runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "lapack/lapack_dispatch.h"

namespace {

template <class R>
using getri_fn = void (*)(const qvr_int*, R*, const qvr_int*, const qvr_int*, R*, const qvr_int*, qvr_int*);

// Well-conditioned factors: diagonal 2..3, off-diagonal in [-0.5, 0.5),
// pivots j <= ipiv(j) <= n.
template <class R> void bench_getri(benchmark::State& st, getri_fn<R> f, int per_elem) {
    const qvr_int n = st.range(0);
    std::vector<R> lu(static_cast<size_t>(n * n * per_elem)), a(lu.size()), work(static_cast<size_t>(n * per_elem));
    std::vector<qvr_int> ipiv(static_cast<size_t>(n));
    for (qvr_int j = 0; j < n; ++j) {
        ipiv[static_cast<size_t>(j)] = j + 1 + (3 * j) % (n - j);
        for (qvr_int i = 0; i < n; ++i)
            for (int p = 0; p < per_elem; ++p)
                lu[static_cast<size_t>((i + j * n) * per_elem + p)] =
                    i == j && p == 0 ? R(2) + R(j % 3) / 3 : R(((i * 7 + j * 5 + p) % 11) - 5) / 10;
    }
    qvr_int info = 0;
    for (auto _ : st) {
        std::memcpy(a.data(), lu.data(), lu.size() * sizeof(R));
        f(&n, a.data(), &n, ipiv.data(), work.data(), &n, &info);
        benchmark::DoNotOptimize(a.data());
    }
    if (info != 0) st.SkipWithError("singular");
}

template <class R> void bench_swap(benchmark::State& st, void (*f)(const qvr_int*, R*, const qvr_int*, R*, const qvr_int*), int per_elem) {
    const qvr_int n = st.range(0), one = 1;
    const size_t count = static_cast<size_t>(n * per_elem);
    R* x = static_cast<R*>(std::aligned_alloc(64, (count * sizeof(R) + 127) / 64 * 64));
    R* y = static_cast<R*>(std::aligned_alloc(64, (count * sizeof(R) + 127) / 64 * 64));
    for (size_t i = 0; i < count; ++i) x[i] = R(i % 97), y[i] = R(i % 89);
    for (auto _ : st) {
        f(&n, x, &one, y, &one);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 4 * static_cast<int64_t>(count * sizeof(R)));
    std::free(x);
    std::free(y);
}

#define QVR_GETRI_BENCH_(prefix, R, per, tag)                                                                      \
    if (qvr_bench::path_runs(#tag))                                                                                 \
        benchmark::RegisterBenchmark(#prefix "getri_small_" #tag, bench_getri<R>, &qvr::prefix##getri_small_##tag, \
                                     per)                                                                           \
            ->Arg(4)->Arg(8)->Arg(15);
#define QVR_GETRI_ALL_(prefix, R, per)                                                                             \
    QVR_GETRI_BENCH_(prefix, R, per, avx512)                                                                        \
    QVR_GETRI_BENCH_(prefix, R, per, avx512m)                                                                       \
    QVR_GETRI_BENCH_(prefix, R, per, avx2)                                                                          \
    QVR_GETRI_BENCH_(prefix, R, per, avx)                                                                           \
    QVR_GETRI_BENCH_(prefix, R, per, sse42)                                                                         \
    QVR_GETRI_BENCH_(prefix, R, per, ssse3)                                                                         \
    QVR_GETRI_BENCH_(prefix, R, per, sse2)
#define QVR_SWAP_BENCH_(fam, R, per, tag)                                                                          \
    if (qvr_bench::path_runs(#tag))                                                                                 \
        benchmark::RegisterBenchmark(#fam "_" #tag, bench_swap<R>, &qvr::fam##_##tag, per)                        \
            ->Arg(1000)->Arg(100000)->Arg(10000000);

const int registered = [] {
    QVR_GETRI_ALL_(c, float, 2)
    QVR_GETRI_ALL_(d, double, 1)
    QVR_GETRI_ALL_(s, float, 1)
    QVR_SWAP_BENCH_(dswap, double, 1, avx512)
    QVR_SWAP_BENCH_(dswap, double, 1, avx512m)
    QVR_SWAP_BENCH_(dswap, double, 1, avx2)
    QVR_SWAP_BENCH_(dswap, double, 1, sse2)
    QVR_SWAP_BENCH_(dswap, double, 1, cnr)
    QVR_SWAP_BENCH_(sswap, float, 1, avx512)
    QVR_SWAP_BENCH_(sswap, float, 1, avx512m)
    QVR_SWAP_BENCH_(sswap, float, 1, avx2)
    QVR_SWAP_BENCH_(cswap, float, 2, avx512)
    QVR_SWAP_BENCH_(cswap, float, 2, avx512m)
    QVR_SWAP_BENCH_(cswap, float, 2, avx2)
    return 0;
}();

}  // namespace
