// The single-precision micro-kernel pair of the AVX-512 server path alone,
// without packing or blocking: one call multiplies a packed A block (mb x kb)
// by a packed B block (kb x nb) into C at the blocking the strategy layer uses
// on that path (kb = 384, nb = 384, mb up to 9984; 2048 is the row count of a
// square 2048 product), in GFLOP/s, next to the generic template on the same
// block, and the peak of the core's fused multiply-add units on 16-float
// vectors (independent chains), the figure the kernel is measured against.
// Run the rows side by side: on a shared machine the absolute figures drift
// between runs.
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

const kernel_row rows[] = {
    {"sgemm_kernel", qvr::sgemm_kernel_avx512, qvr::sgemm_kernel_b0_avx512, 9984, 384, 384},
    {"sgemm_kernel", qvr::sgemm_kernel_avx512, qvr::sgemm_kernel_b0_avx512, 2048, 384, 384},
    {"sgemm_kernel", qvr::sgemm_kernel_avx512, qvr::sgemm_kernel_b0_avx512, 1008, 384, 384},
    {"sgemm_kernel_generic", qvr::sgemm_kernel_generic_avx512, qvr::sgemm_kernel_b0_generic_avx512, 1008, 384, 384},
};

// Peak of one core's fused multiply-add units on 512-bit single vectors:
// 16 independent accumulators, 32 flops per instruction (kept in registers
// and the loop kept whole by an empty volatile statement per step).
#define QVR_PEAK_CHAINS_(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15)
__attribute__((target("avx512f,fma"), noinline)) float fma_throughput(int64_t steps, float seed) {
#define QVR_PEAK_INIT_(i) __m512 acc##i = _mm512_set1_ps(seed + i);
#define QVR_PEAK_STEP_(i) acc##i = _mm512_fmadd_ps(acc##i, x, y);
#define QVR_PEAK_KEEP_(i) __asm__ volatile("" : "+v"(acc##i));
#define QVR_PEAK_SUM_(i) t = _mm512_add_ps(t, acc##i);
    QVR_PEAK_CHAINS_(QVR_PEAK_INIT_)
    const __m512 x = _mm512_set1_ps(0.999f), y = _mm512_set1_ps(1e-6f);
    for (int64_t s = 0; s < steps; ++s) {
        QVR_PEAK_CHAINS_(QVR_PEAK_STEP_)
        QVR_PEAK_CHAINS_(QVR_PEAK_KEEP_)
    }
    __m512 t = _mm512_setzero_ps();
    QVR_PEAK_CHAINS_(QVR_PEAK_SUM_)
    alignas(64) float lanes[16];
    _mm512_store_ps(lanes, t);
    float sum = 0.0f;
    for (float l : lanes) sum += l;
    return sum;
#undef QVR_PEAK_INIT_
#undef QVR_PEAK_STEP_
#undef QVR_PEAK_KEEP_
#undef QVR_PEAK_SUM_
}
#undef QVR_PEAK_CHAINS_

constexpr int64_t peak_steps = 1 << 16;
constexpr double peak_flops = double(peak_steps) * 16 * 32;

// Packed values are small (1e-3 scale) so that the general member, adding
// into the same C call after call, stays far from overflow for any run length.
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

void BM_peak_fma512_single(benchmark::State &st) {
    if (!qvr_bench::path_runs("avx512")) {
        st.SkipWithError("processor lacks avx512");
        return;
    }
    for (auto _ : st) benchmark::DoNotOptimize(fma_throughput(peak_steps, 1.0f));
    st.counters["GFLOP/s"] =
        benchmark::Counter(peak_flops, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_peak_fma512_single);

const int registered = [] {
    if (!qvr_bench::path_runs("avx512")) return 0;
    for (const auto &row : rows)
        for (bool beta0 : {false, true}) {
            const std::string name = std::string(row.name) + (beta0 ? "_b0_" : "_") + "avx512/" +
                                     std::to_string(row.mb) + "x" + std::to_string(row.nb) + "x" +
                                     std::to_string(row.kb);
            const auto run = [&row, beta0](benchmark::State &s) { run_kernel(s, row, beta0); };
            benchmark::RegisterBenchmark(name.c_str(), run);
        }
    return 0;
}();

}  // namespace
