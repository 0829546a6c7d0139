// The single-precision micro-kernel pair of the many-core path built on the
// four-step fused multiply-add, alone, without packing or blocking: one call
// multiplies a packed A block (mb x kb) by a packed B block in the grouped
// layout (kb x nb) into C, at the blocking the strategy layer uses with that
// kernel set (kb = 432, nb = 336, mb up to 9888; 2048 is the row count of a
// square 2048 product), in GFLOP/s. Beside it: the generic kernel of the same
// pair, the plain many-core pair at its own blocking (kb = 336, nb = 224), and
// the peak of the core's fused multiply-add units on 16-float vectors
// (independent chains: the figure the kernel is measured against; one
// dependent chain: the latency, times which the rate is the clock).
//
// The strategy layer takes this kernel set only on a processor that reports
// the four-step instructions; here the kernel is called directly, and runs
// wherever AVX-512 Foundation does.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include <string>

#include "bench_common.h"
#include "blas/level3/kernels/gemm_microkernel.h"

namespace {

using kernel_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const float *, const float *,
                           const float *, float *, qvr_int);

struct kernel_row {
    const char *name;
    kernel_fn general, beta0;
    qvr_int mb, nb, kb;
};

// Packed values are small (1e-3 scale) so that the general member, adding
// into the same C call after call, stays far from overflow for any run length.
// The packed layout does not change the work, so any values serve for B.
void run_kernel(benchmark::State &st, const kernel_row &row, bool beta0) {
    const qvr_int m = row.mb, n = row.nb, k = row.kb, ldc = m;
    qvr_bench::aligned_values<float> pa(static_cast<std::size_t>(m * k));
    qvr_bench::aligned_values<float> pb(static_cast<std::size_t>(k * n));
    qvr_bench::aligned_values<float> c(static_cast<std::size_t>(ldc * n));
    for (qvr_int i = 0; i < m * k; ++i) pa.data[i] *= 1e-3f;
    for (qvr_int i = 0; i < k * n; ++i) pb.data[i] *= 1e-3f;
    const kernel_fn f = beta0 ? row.beta0 : row.general;
    for (auto _ : st) {
        f(&m, &n, &k, nullptr, pa.data, pb.data, c.data, ldc);
        benchmark::ClobberMemory();
    }
    st.counters["GFLOP/s"] = benchmark::Counter(2.0 * double(m) * double(n) * double(k),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

const kernel_row rows[] = {
    {"sgemm_kernel_4fmaps", qvr::sgemm_kernel_4fmaps_avx512m, qvr::sgemm_kernel_b0_4fmaps_avx512m, 9888, 336, 432},
    {"sgemm_kernel_4fmaps", qvr::sgemm_kernel_4fmaps_avx512m, qvr::sgemm_kernel_b0_4fmaps_avx512m, 2048, 336, 432},
    {"sgemm_kernel_4fmaps", qvr::sgemm_kernel_4fmaps_avx512m, qvr::sgemm_kernel_b0_4fmaps_avx512m, 1008, 336, 432},
    {"sgemm_kernel_4fmaps", qvr::sgemm_kernel_4fmaps_avx512m, qvr::sgemm_kernel_b0_4fmaps_avx512m, 256, 256, 256},
    {"sgemm_kernel_4fmaps_generic", qvr::sgemm_kernel_4fmaps_generic_avx512m,
     qvr::sgemm_kernel_b0_4fmaps_generic_avx512m, 2048, 336, 432},
    {"sgemm_kernel_4fmaps_generic", qvr::sgemm_kernel_4fmaps_generic_avx512m,
     qvr::sgemm_kernel_b0_4fmaps_generic_avx512m, 1008, 336, 432},
    {"sgemm_kernel", qvr::sgemm_kernel_avx512m, qvr::sgemm_kernel_b0_avx512m, 1008, 224, 336},
};

// ---------------------------------------------------------------------------
// Peak of one core's fused multiply-add units on 512-bit single vectors.

constexpr int64_t peak_steps = 1 << 16;

__attribute__((target("avx512f"))) float lane_sum(__m512 v) {
    alignas(64) float l[16];
    _mm512_store_ps(l, v);
    float t = 0.0f;
    for (float x : l) t += x;
    return t;
}

// 16 independent accumulators: throughput-bound, 32 flops per instruction.
#define QVR_PEAK_CHAINS_(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15)
__attribute__((target("avx512f,fma"))) float fma_throughput(float seed) {
#define QVR_PEAK_INIT_(i) __m512 acc##i = _mm512_set1_ps(seed + i);
#define QVR_PEAK_STEP_(i) acc##i = _mm512_fmadd_ps(acc##i, x, y);
#define QVR_PEAK_KEEP_(i) __asm__("" : "+v"(acc##i));
#define QVR_PEAK_SUM_(i) t = _mm512_add_ps(t, acc##i);
    QVR_PEAK_CHAINS_(QVR_PEAK_INIT_)
    const __m512 x = _mm512_set1_ps(0.999f), y = _mm512_set1_ps(1e-6f);
    for (int64_t s = 0; s < peak_steps; ++s) {
        QVR_PEAK_CHAINS_(QVR_PEAK_STEP_)
        QVR_PEAK_CHAINS_(QVR_PEAK_KEEP_)
    }
    __m512 t = _mm512_setzero_ps();
    QVR_PEAK_CHAINS_(QVR_PEAK_SUM_)
    return lane_sum(t);
#undef QVR_PEAK_INIT_
#undef QVR_PEAK_STEP_
#undef QVR_PEAK_KEEP_
#undef QVR_PEAK_SUM_
}
#undef QVR_PEAK_CHAINS_

// One dependent chain: latency-bound, one instruction per FMA latency.
__attribute__((target("avx512f,fma"))) float fma_latency(float seed) {
    __m512 acc = _mm512_set1_ps(seed);
    const __m512 x = _mm512_set1_ps(0.999f), y = _mm512_set1_ps(1e-6f);
    for (int64_t s = 0; s < peak_steps; ++s) {
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) acc = _mm512_fmadd_ps(acc, x, y);
        __asm__ volatile("" : "+v"(acc));
    }
    return lane_sum(acc);
}

void BM_peak_fma512_single(benchmark::State &st) {
    float seed = 1.0f;
    for (auto _ : st) {
        benchmark::DoNotOptimize(seed);  // a new seed each time: the call is not hoisted
        benchmark::DoNotOptimize(fma_throughput(seed));
    }
    st.counters["GFLOP/s"] = benchmark::Counter(double(peak_steps) * 16 * 32,
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

// "Gfma/s": dependent fused multiply-adds per second; times the latency in
// cycles (4 on current server cores) it is the clock in GHz.
void BM_latency_fma512_single(benchmark::State &st) {
    float seed = 1.0f;
    for (auto _ : st) {
        benchmark::DoNotOptimize(seed);
        benchmark::DoNotOptimize(fma_latency(seed));
    }
    st.counters["Gfma/s"] = benchmark::Counter(double(peak_steps) * 8, benchmark::Counter::kIsIterationInvariantRate,
                                               benchmark::Counter::kIs1000);
}

const int registered = [] {
    if (!qvr_bench::path_runs("avx512m")) return 0;
    benchmark::RegisterBenchmark("BM_peak_fma512_single", BM_peak_fma512_single);
    benchmark::RegisterBenchmark("BM_latency_fma512_single", BM_latency_fma512_single);
    for (const auto &row : rows)
        for (bool beta0 : {false, true}) {
            const std::string name = std::string(row.name) + (beta0 ? "_b0_" : "_") + "avx512m/" +
                                     std::to_string(row.mb) + "x" + std::to_string(row.nb) + "x" +
                                     std::to_string(row.kb);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [&row, beta0](benchmark::State &s) { run_kernel(s, row, beta0); });
        }
    return 0;
}();

}  // namespace
