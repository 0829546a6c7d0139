// Cost of one small call through the public C interface, on the path the
// library picks for this processor: a 4x4x4 matrix product and level-1 calls
// on 16 elements, where the argument checks, the widening of the integers,
// the verbose test and the dispatch weigh as much as the arithmetic. Run with
// one thread; the figure to read is the time per call.
#include <benchmark/benchmark.h>

#include "bench_common.h"
#include "qvr_cblas.h"

namespace {

template <class T>
using cblas_real_gemm = void (*)(CBLAS_ORDER, CBLAS_TRANSPOSE, CBLAS_TRANSPOSE, int, int, int, T, const T*, int,
                                 const T*, int, T, T*, int);

// C = alpha A B + beta C on 4x4 column-major operands; beta 0.5 keeps C
// bounded however often it runs.
template <class T>
void bench_gemm_4(benchmark::State& state, cblas_real_gemm<T> gemm) {
    constexpr int s = 4;
    qvr_bench::aligned_values<T> a(s * s), b(s * s), c(s * s);
    for (auto _ : state) {
        gemm(CblasColMajor, CblasNoTrans, CblasNoTrans, s, s, s, T(1.0), a.data, s, b.data, s, T(0.5), c.data, s);
        benchmark::ClobberMemory();
    }
}

constexpr int k_n = 16;

void bench_sdot(benchmark::State& state) {
    qvr_bench::aligned_values<float> x(k_n), y(k_n);
    for (auto _ : state) benchmark::DoNotOptimize(cblas_sdot(k_n, x.data, 1, y.data, 1));
}

void bench_isamax(benchmark::State& state) {
    qvr_bench::aligned_values<float> x(k_n);
    for (auto _ : state) benchmark::DoNotOptimize(cblas_isamax(k_n, x.data, 1));
}

// alpha = -1 flips the signs back and forth, so the values never drift.
void bench_sscal(benchmark::State& state) {
    qvr_bench::aligned_values<float> x(k_n);
    for (auto _ : state) {
        cblas_sscal(k_n, -1.0f, x.data, 1);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK_CAPTURE(bench_gemm_4, cblas_sgemm_4x4x4, &cblas_sgemm);
BENCHMARK_CAPTURE(bench_gemm_4, cblas_dgemm_4x4x4, &cblas_dgemm);
BENCHMARK(bench_sdot)->Name("cblas_sdot_16");
BENCHMARK(bench_isamax)->Name("cblas_isamax_16");
BENCHMARK(bench_sscal)->Name("cblas_sscal_16");
