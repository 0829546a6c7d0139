// The single-precision kernel set of the sse42 path: its kernel slot alone at
// the blocks the blocked driver hands it (M block 768, K block 256, 256
// columns), with B packed (mode 2) and B in place (mode 3, the kernel copies
// each column panel itself), a block whose last rows go to the rows kernel,
// the rows kernel alone, and then the entry sgemm_sse42 whole, NN and TN at
// 256, 1024 and 2048, in GFLOP/s. The path has no fused multiply-add;
// BM_sse_mul_add_peak measures what the core gives such code at the moment's
// clock, the figure to read the others against.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "bench_common.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/older_sgemm_sse42_set.h"

namespace {

void run_slot(benchmark::State &st, int32_t mode) {
    if (!qvr_bench::path_runs("sse42")) {
        st.SkipWithError("processor lacks the path");
        return;
    }
    const qvr_int m = st.range(0), n = st.range(1), k = st.range(2);
    const qvr_int lda = 4 * k, ldb = mode == 2 ? 8 * k : k, ldc = m;
    // Small values: C, added into call after call, stays far from overflow.
    qvr_bench::aligned_values<float> pa(static_cast<std::size_t>((m + 3) / 4 * lda)),
        pb(static_cast<std::size_t>(k * (n + 8))), c(static_cast<std::size_t>(ldc * n)),
        work(static_cast<std::size_t>(16 * k + 128));
    for (qvr_int i = 0; i < (m + 3) / 4 * lda; ++i) pa.data[i] *= 1e-3f;
    for (qvr_int i = 0; i < k * (n + 8); ++i) pb.data[i] *= 1e-3f;
    const float one = 1.0f;
    for (auto _ : st) {
        qvr::sgemm_kernel_sse42("N", "N", &m, &n, &k, &one, pa.data, &lda, pb.data, &ldb, &one, c.data, &ldc,
                                work.data, mode);
        benchmark::ClobberMemory();
    }
    st.counters["GFLOP/s"] = benchmark::Counter(2.0 * double(m) * double(n) * double(k),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

void BM_sgemm_kernel_sse42_packed(benchmark::State &st) { run_slot(st, 2); }
void BM_sgemm_kernel_sse42_inplace(benchmark::State &st) { run_slot(st, 3); }
BENCHMARK(BM_sgemm_kernel_sse42_packed)->Args({768, 256, 256})->Args({768, 1024, 256})->Args({1024, 1024, 256})->Args({771, 256, 256})->Args({3, 256, 256});
BENCHMARK(BM_sgemm_kernel_sse42_inplace)->Args({768, 256, 256})->Args({771, 256, 256})->Args({3, 256, 256});

void entry(benchmark::State &st, const char *ta) {
    if (!qvr_bench::path_runs("sse42")) {
        st.SkipWithError("processor lacks the path");
        return;
    }
    qvr_bench::run_gemm<float>(st, qvr::sgemm_sse42, ta, "N");
}
void BM_sgemm_sse42_NN(benchmark::State &st) { entry(st, "N"); }
void BM_sgemm_sse42_TN(benchmark::State &st) { entry(st, "T"); }
BENCHMARK(BM_sgemm_sse42_NN)->Args({256, 256, 256})->Args({1024, 1024, 1024})->Args({2048, 2048, 2048})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sgemm_sse42_TN)->Args({256, 256, 256})->Args({1024, 1024, 1024})->Args({2048, 2048, 2048})
    ->Unit(benchmark::kMillisecond);

// The core's 128-bit peak without fused operations, in single GFLOP/s: the
// kernel's own pattern of a rounded product added into one of twelve
// accumulators, with nothing else in the loop.
__attribute__((target("sse4.2"))) void BM_sse_mul_add_peak(benchmark::State &s) {
    const long n = 1 << 20;
    for (auto _ : s) {
        __m128 x = _mm_set1_ps(1e-3f);
        __m128 y[12], acc[12];
        for (int i = 0; i < 12; ++i) y[i] = _mm_set1_ps(0.5f + float(i)), acc[i] = _mm_setzero_ps();
        __m128 a0 = acc[0], a1 = acc[1], a2 = acc[2], a3 = acc[3], a4 = acc[4], a5 = acc[5], a6 = acc[6],
               a7 = acc[7], a8 = acc[8], a9 = acc[9], a10 = acc[10], a11 = acc[11];
        for (long i = 0; i < n; ++i) {
            __asm__("" : "+x"(x));  // a fresh operand each pass: no product is hoisted
            a0 = _mm_add_ps(a0, _mm_mul_ps(x, y[0]));
            a1 = _mm_add_ps(a1, _mm_mul_ps(x, y[1]));
            a2 = _mm_add_ps(a2, _mm_mul_ps(x, y[2]));
            a3 = _mm_add_ps(a3, _mm_mul_ps(x, y[3]));
            a4 = _mm_add_ps(a4, _mm_mul_ps(x, y[4]));
            a5 = _mm_add_ps(a5, _mm_mul_ps(x, y[5]));
            a6 = _mm_add_ps(a6, _mm_mul_ps(x, y[6]));
            a7 = _mm_add_ps(a7, _mm_mul_ps(x, y[7]));
            a8 = _mm_add_ps(a8, _mm_mul_ps(x, y[8]));
            a9 = _mm_add_ps(a9, _mm_mul_ps(x, y[9]));
            a10 = _mm_add_ps(a10, _mm_mul_ps(x, y[10]));
            a11 = _mm_add_ps(a11, _mm_mul_ps(x, y[11]));
        }
        __m128 r = _mm_add_ps(_mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3)),
                              _mm_add_ps(_mm_add_ps(a4, a5), _mm_add_ps(a6, a7)));
        r = _mm_add_ps(r, _mm_add_ps(_mm_add_ps(a8, a9), _mm_add_ps(a10, a11)));
        benchmark::DoNotOptimize(r);
    }
    // Twelve 4-lane multiply-add pairs per pass.
    s.counters["GFLOP/s"] = benchmark::Counter(double(n) * 12 * 8, benchmark::Counter::kIsIterationInvariantRate,
                                               benchmark::Counter::kIs1000);
}
BENCHMARK(BM_sse_mul_add_peak);

}  // namespace
