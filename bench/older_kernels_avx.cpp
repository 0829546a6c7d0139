// The single-precision kernel routine of the avx path's older kernel set
// alone, one core: a packed A block of m rows against a packed B block of n
// columns, K deep (the set's K block is 256 for K of 256 and from 512 on),
// C gaining the product, in GFLOP/s. Beside it the core's peak for separate
// 256-bit multiplies and adds (no fused instruction on this path), against
// which the kernel's figure is best read on a shared machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <immintrin.h>
#include <vector>

#include "bench_common.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/older_sgemm_avx_set.h"

namespace {

void BM_sgemm_kernel_wrapper_avx(benchmark::State& s) {
    if (!qvr_bench::path_runs("avx")) {
        s.SkipWithError("processor lacks the path");
        return;
    }
    const qvr_int m = s.range(0), n = s.range(1), K = s.range(2);
    // The workspace's strides: panels of 8 x K, 512 spare bytes behind.
    const qvr_int sa = 8 * K, sb = 8 * K, ldc = m;
    qvr_bench::aligned_values<float> pa(size_t(sa * ((m + 7) / 8) + 128));
    qvr_bench::aligned_values<float> pb(size_t(sb * ((n + 7) / 8) + 128));
    for (size_t i = 0; i < size_t(sa * ((m + 7) / 8)); ++i) pa.data[i] *= 1e-3f;
    std::vector<float> c(size_t(m * n), 0.0f);
    const float one = 1.0f;
    for (auto _ : s) {
        qvr::sgemm_kernel_wrapper_avx("N", "N", &m, &n, &K, &one, pa.data, &sa, pb.data, &sb, &one, c.data(), &ldc,
                                      nullptr, 2);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    s.counters["GFLOP/s"] = benchmark::Counter(2.0 * double(m) * double(n) * double(K) / 1e9,
                                               benchmark::Counter::kIsIterationInvariantRate);
}
// (m, n, K): the kernel calls of square products of 256, 1024 and 2048 (one
// N block up to 5000 columns, K block 256), one panel of rows, the tail rows
// alone, and a block with a tail.
BENCHMARK(BM_sgemm_kernel_wrapper_avx)
    ->Args({256, 256, 256})
    ->Args({1024, 1024, 256})
    ->Args({2048, 2048, 256})
    ->Args({8, 1024, 256})
    ->Args({7, 1024, 256})
    ->Args({1023, 1023, 256});

// The whole member around the kernel (packing, blocking, C scaling by beta
// 0.5), NN, for scale.
void BM_sgemm_avx_NN(benchmark::State& s) {
    if (!qvr_bench::path_runs("avx")) {
        s.SkipWithError("processor lacks the path");
        return;
    }
    qvr_bench::run_gemm<float>(s, qvr::sgemm_avx, "N", "N");
}
BENCHMARK(BM_sgemm_avx_NN)->Args({256, 256, 256})->Args({1024, 1024, 1024})->Args({2048, 2048, 2048})->Unit(
    benchmark::kMillisecond);

// Independent chains of separate 256-bit multiplies (a = a * y) and adds
// (b = b + x), eight and six of them: the arithmetic throughput this path can
// reach without a fused instruction, in single GFLOP/s.
__attribute__((target("avx"))) void BM_avx_mul_add_peak(benchmark::State& s) {
    if (!qvr_bench::path_runs("avx")) {
        s.SkipWithError("processor lacks the path");
        return;
    }
    const long n = 1 << 20;
    const __m256 x = _mm256_set1_ps(1e-7f), y = _mm256_set1_ps(0.9999999f);
    for (auto _ : s) {
        __m256 a0 = _mm256_set1_ps(1), a1 = _mm256_set1_ps(2), a2 = _mm256_set1_ps(3), a3 = _mm256_set1_ps(4),
               a4 = _mm256_set1_ps(5), a5 = _mm256_set1_ps(6), a6 = _mm256_set1_ps(7), a7 = _mm256_set1_ps(8);
        __m256 b0 = a0, b1 = a1, b2 = a2, b3 = a3, b4 = a4, b5 = a5;
        for (long i = 0; i < n; ++i) {
            a0 = _mm256_mul_ps(a0, y);
            a1 = _mm256_mul_ps(a1, y);
            b0 = _mm256_add_ps(b0, x);
            a2 = _mm256_mul_ps(a2, y);
            a3 = _mm256_mul_ps(a3, y);
            b1 = _mm256_add_ps(b1, x);
            a4 = _mm256_mul_ps(a4, y);
            b2 = _mm256_add_ps(b2, x);
            a5 = _mm256_mul_ps(a5, y);
            b3 = _mm256_add_ps(b3, x);
            a6 = _mm256_mul_ps(a6, y);
            b4 = _mm256_add_ps(b4, x);
            a7 = _mm256_mul_ps(a7, y);
            b5 = _mm256_add_ps(b5, x);
            __asm__("" : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(a4), "+x"(a5), "+x"(a6), "+x"(a7));
            __asm__("" : "+x"(b0), "+x"(b1), "+x"(b2), "+x"(b3), "+x"(b4), "+x"(b5));
        }
        __m256 t = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)),
                                 _mm256_add_ps(_mm256_add_ps(a4, a5), _mm256_add_ps(a6, a7)));
        t = _mm256_add_ps(t, _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(b0, b1), _mm256_add_ps(b2, b3)),
                                           _mm256_add_ps(b4, b5)));
        benchmark::DoNotOptimize(t);
    }
    s.counters["GFLOP/s"] =
        benchmark::Counter(14.0 * 8.0 * double(n) / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_avx_mul_add_peak);

}  // namespace
