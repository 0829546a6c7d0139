// Register-blocked real GEMM micro-kernels alone, without packing or blocking:
// one call multiplies a packed A block (mb x kb) by a packed B block (kb x nb)
// into C, at the blocking the strategy layer uses (kb = 384, nb = 192 on the
// AVX-512 path), in GFLOP/s. The peak rows measure what one core's fused
// multiply-add units give on independent chains (throughput: the peak the
// kernels are measured against) and on one dependent chain (latency: times
// the FMA latency in cycles, the clock).
//
// A kernel is one row of a table {name, path tag, general, beta-zero, mb, nb,
// kb}; a member whose path this processor lacks is skipped. Other kernel
// benchmarks copy the table and the runner.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include <string>

#include "bench_common.h"
#include "blas/level3/kernels/gemm_microkernel.h"

namespace {

template <class S>
using kernel_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const S *, const S *, const S *, S *,
                           qvr_int);

template <class S> struct kernel_row {
    const char *name;
    const char *tag;
    kernel_fn<S> general, beta0;
    qvr_int mb, nb, kb;
};

// Packed values are small (1e-3 scale) so that the general member, adding
// into the same C call after call, stays far from overflow for any run length.
template <class S> void run_kernel(benchmark::State &st, const kernel_row<S> &row, bool beta0) {
    const qvr_int m = row.mb, n = row.nb, k = row.kb, ldc = m;
    qvr_bench::aligned_values<S> pa(static_cast<std::size_t>(m * k));
    qvr_bench::aligned_values<S> pb(static_cast<std::size_t>(k * n));
    qvr_bench::aligned_values<S> c(static_cast<std::size_t>(ldc * n));
    for (qvr_int i = 0; i < m * k; ++i) pa.data[i] *= S(1e-3);
    for (qvr_int i = 0; i < k * n; ++i) pb.data[i] *= S(1e-3);
    const kernel_fn<S> f = beta0 ? row.beta0 : row.general;
    for (auto _ : st) {
        f(&m, &n, &k, nullptr, pa.data, pb.data, c.data, ldc);
        benchmark::ClobberMemory();
    }
    st.counters["GFLOP/s"] = benchmark::Counter(2.0 * double(m) * double(n) * double(k),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

const kernel_row<double> drows[] = {
    {"dgemm_kernel", "avx512", qvr::dgemm_kernel_avx512, qvr::dgemm_kernel_b0_avx512, 4992, 192, 384},
    {"dgemm_kernel", "avx512", qvr::dgemm_kernel_avx512, qvr::dgemm_kernel_b0_avx512, 1008, 192, 384},
    {"dgemm_kernel_generic", "avx512", qvr::dgemm_kernel_generic_avx512, qvr::dgemm_kernel_b0_generic_avx512, 1008,
     192, 384},
};

// ---------------------------------------------------------------------------
// Peak of one core's fused multiply-add units on 512-bit double vectors.

constexpr int64_t peak_steps = 1 << 16;

__attribute__((target("avx512f"))) double lane_sum(__m512d v) {
    alignas(64) double l[8];
    _mm512_store_pd(l, v);
    return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
}

// 16 independent accumulators: throughput-bound, 16 flops per instruction.
#define QVR_PEAK_CHAINS_(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15)
__attribute__((target("avx512f,fma"))) double fma_throughput(double seed) {
#define QVR_PEAK_INIT_(i) __m512d acc##i = _mm512_set1_pd(seed + i);
#define QVR_PEAK_STEP_(i) acc##i = _mm512_fmadd_pd(acc##i, x, y);
#define QVR_PEAK_KEEP_(i) __asm__("" : "+v"(acc##i));
#define QVR_PEAK_SUM_(i) t = _mm512_add_pd(t, acc##i);
    QVR_PEAK_CHAINS_(QVR_PEAK_INIT_)
    const __m512d x = _mm512_set1_pd(0.999999), y = _mm512_set1_pd(1e-9);
    for (int64_t s = 0; s < peak_steps; ++s) {
        QVR_PEAK_CHAINS_(QVR_PEAK_STEP_)
        QVR_PEAK_CHAINS_(QVR_PEAK_KEEP_)
    }
    __m512d t = _mm512_setzero_pd();
    QVR_PEAK_CHAINS_(QVR_PEAK_SUM_)
    return lane_sum(t);
#undef QVR_PEAK_INIT_
#undef QVR_PEAK_STEP_
#undef QVR_PEAK_KEEP_
#undef QVR_PEAK_SUM_
}
#undef QVR_PEAK_CHAINS_

// One dependent chain: latency-bound, one instruction per FMA latency.
__attribute__((target("avx512f,fma"))) double fma_latency(double seed) {
    __m512d acc = _mm512_set1_pd(seed);
    const __m512d x = _mm512_set1_pd(0.999999), y = _mm512_set1_pd(1e-9);
    for (int64_t s = 0; s < peak_steps; ++s) {
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) acc = _mm512_fmadd_pd(acc, x, y);
        __asm__ volatile("" : "+v"(acc));
    }
    return lane_sum(acc);
}

void BM_peak_fma512_double(benchmark::State &st) {
    if (!qvr_bench::path_runs("avx512")) {
        st.SkipWithError("processor lacks avx512");
        return;
    }
    double seed = 1.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(seed);  // a new seed each time: the call is not hoisted
        benchmark::DoNotOptimize(fma_throughput(seed));
    }
    st.counters["GFLOP/s"] = benchmark::Counter(double(peak_steps) * 16 * 16,
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}
BENCHMARK(BM_peak_fma512_double);

// "Gfma/s": dependent fused multiply-adds per second; times the latency in
// cycles (4 on current server cores) it is the clock in GHz.
void BM_latency_fma512_double(benchmark::State &st) {
    if (!qvr_bench::path_runs("avx512")) {
        st.SkipWithError("processor lacks avx512");
        return;
    }
    double seed = 1.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(seed);  // a new seed each time: the call is not hoisted
        benchmark::DoNotOptimize(fma_latency(seed));
    }
    st.counters["Gfma/s"] = benchmark::Counter(double(peak_steps) * 8, benchmark::Counter::kIsIterationInvariantRate,
                                               benchmark::Counter::kIs1000);
}
BENCHMARK(BM_latency_fma512_double);

template <class S, std::size_t N> void register_rows(const kernel_row<S> (&rows)[N]) {
    for (const auto &row : rows) {
        if (!qvr_bench::path_runs(row.tag)) continue;
        for (bool beta0 : {false, true}) {
            const std::string name = std::string(row.name) + (beta0 ? "_b0_" : "_") + row.tag + "/" +
                                     std::to_string(row.mb) + "x" + std::to_string(row.nb) + "x" +
                                     std::to_string(row.kb);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [&row, beta0](benchmark::State &s) { run_kernel<S>(s, row, beta0); });
        }
    }
}

const int registered = [] {
    register_rows(drows);
    return 0;
}();

}  // namespace
