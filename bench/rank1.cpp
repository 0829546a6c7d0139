// Rank-one updates (DGER, SGER, CGERC) and the GEMM updates of inner
// dimension one (dgemm_rank1, sgemm_rank1, cgemm_rank1, zgemm_rank1), every
// member this processor runs, called by name, unit strides, at 4096 by 4096
// (lda = ldc = 4096), in GB/s of A (or C) read and written: twice the bytes
// of the matrix per call. The matrix is far beyond the caches, so the figure
// to compare with is what one core copies.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_common.h"
#include "blas/level2/level2_dispatch.h"

namespace {

using qvr_bench::aligned_values;

template <class S>
using ger_fn = void (*)(const qvr_int*, const qvr_int*, const S*, const S*, const qvr_int*, const S*, const qvr_int*,
                        S*, const qvr_int*);
template <class S>
using k1_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const S*, const S*, const qvr_int*,
                       const S*, const qvr_int*, const S*, S*, const qvr_int*, qvr_len, qvr_len);

constexpr qvr_int size = 4096;

template <class S, int W> void matrix_rate(benchmark::State& state) {
    state.counters["GB/s"] = benchmark::Counter(2.0 * double(sizeof(S)) * W * double(size) * double(size),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

// A := alpha x y^T + A (conjugated y for CGERC); W values of S per element.
template <class S, int W> void run_ger(benchmark::State& state, ger_fn<S> f) {
    const qvr_int m = size, n = size, one = 1;
    aligned_values<S> a(std::size_t(m) * std::size_t(n) * W), x(std::size_t(m) * W), y(std::size_t(n) * W);
    const S alpha[2] = {S(1e-6), S(0)};
    for (auto _ : state) {
        f(&m, &n, alpha, x.data, &one, y.data, &one, a.data, &m);
        benchmark::DoNotOptimize(a.data);
        benchmark::ClobberMemory();
    }
    matrix_rate<S, W>(state);
}

// C := alpha x y^T + beta C with beta 1 (C read and written).
template <class S, int W> void run_k1(benchmark::State& state, k1_fn<S> f) {
    const qvr_int m = size, n = size, one = 1;
    aligned_values<S> c(std::size_t(m) * std::size_t(n) * W), x(std::size_t(m) * W), y(std::size_t(n) * W);
    const S alpha[2] = {S(1e-6), S(0)}, beta[2] = {S(1), S(0)};
    for (auto _ : state) {
        f("N", "T", &m, &n, alpha, x.data, &one, y.data, &one, beta, c.data, &m, 1, 1);
        benchmark::DoNotOptimize(c.data);
        benchmark::ClobberMemory();
    }
    matrix_rate<S, W>(state);
}

struct members {
    const char* tag;
    ger_fn<double> dger;
    ger_fn<float> sger, cgerc;
    k1_fn<double> d1, z1;
    k1_fn<float> s1, c1;
};

#define QVR_BENCH_ROW_(t)                                                                                   \
    {#t, qvr::dger_##t, qvr::sger_##t, qvr::cgerc_##t, qvr::dgemm_rank1_##t, qvr::zgemm_rank1_##t,          \
     qvr::sgemm_rank1_##t, qvr::cgemm_rank1_##t}
const members table[] = {QVR_BENCH_ROW_(avx512), QVR_BENCH_ROW_(avx512m), QVR_BENCH_ROW_(avx2),
                         QVR_BENCH_ROW_(avx),    QVR_BENCH_ROW_(sse42),   QVR_BENCH_ROW_(ssse3),
                         QVR_BENCH_ROW_(sse2),   QVR_BENCH_ROW_(cnr)};
#undef QVR_BENCH_ROW_

void unit(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); }

const int registered = [] {
    for (const members& m : table) {
        if (!qvr_bench::path_runs(m.tag)) continue;
        const std::string t = m.tag;
        benchmark::RegisterBenchmark(("dger_" + t).c_str(), run_ger<double, 1>, m.dger)->Apply(unit);
        benchmark::RegisterBenchmark(("sger_" + t).c_str(), run_ger<float, 1>, m.sger)->Apply(unit);
        benchmark::RegisterBenchmark(("cgerc_" + t).c_str(), run_ger<float, 2>, m.cgerc)->Apply(unit);
        benchmark::RegisterBenchmark(("dgemm_rank1_" + t).c_str(), run_k1<double, 1>, m.d1)->Apply(unit);
        benchmark::RegisterBenchmark(("sgemm_rank1_" + t).c_str(), run_k1<float, 1>, m.s1)->Apply(unit);
        benchmark::RegisterBenchmark(("cgemm_rank1_" + t).c_str(), run_k1<float, 2>, m.c1)->Apply(unit);
        benchmark::RegisterBenchmark(("zgemm_rank1_" + t).c_str(), run_k1<double, 2>, m.z1)->Apply(unit);
    }
    return 0;
}();

}  // namespace
