// The AVX2 GEMM micro-kernels alone, one core: a packed A block of m rows
// against a packed B panel of n columns, k deep (the blocking's K block is 192
// from K = 384 on, its N block 192), C gaining the product (ldc = m), in
// GFLOP/s. The hand-written pair and the generic pair of the path side by
// side. m = 12 or 24 is the driver's call while it packs the first N block
// (one register block of rows per call); taller blocks are its later calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <immintrin.h>
#include <vector>

#include "bench_common.h"
#include "blas/level3/kernels/gemm_microkernel.h"

namespace {

template <class T>
using kernel_fn = void (*)(const qvr_int*, const qvr_int*, const qvr_int*, const T*, const T*, const T*, T*, qvr_int);

template <class T> void run_kernel(benchmark::State& s, kernel_fn<T> f) {
    if (!qvr_bench::path_runs("avx2")) {
        s.SkipWithError("processor lacks the path");
        return;
    }
    const qvr_int m = s.range(0), n = s.range(1), k = s.range(2);
    // Packed blocks with room for any read-ahead; values keep the sums bounded.
    std::vector<T> pa = qvr_bench::filled<T>(m * k + 64, T(0.25));
    std::vector<T> pb = qvr_bench::filled<T>(k * n + 64, T(-0.125));
    std::vector<T> c = qvr_bench::filled<T>(m * n, T(0));
    const T one = T(1);
    for (auto _ : s) {
        f(&m, &n, &k, &one, pa.data(), pb.data(), c.data(), m);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    s.counters["GFLOP/s"] = benchmark::Counter(2.0 * double(m) * double(n) * double(k) / 1e9,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// (m, n, k): the kernel calls of square products of 256, 1024 and 2048 (K
// block 256, then 192; N block 192; M block the whole M up to 5000), the
// first-N-block calls of one register block of rows, and tall packed blocks.
void shapes(benchmark::internal::Benchmark* b, int mr) {
    b->Args({256, 192, 256});
    b->Args({1024, 192, 192});
    b->Args({2048, 192, 192});
    b->Args({mr, 192, 192});
    b->Args({1200, 192, 192});
    b->Args({4992, 192, 192});
}
void dshapes(benchmark::internal::Benchmark* b) { shapes(b, 12); }
void sshapes(benchmark::internal::Benchmark* b) { shapes(b, 24); }

// The core's 256-bit peak at this moment: independent fused multiply-adds
// on twelve registers, in double GFLOP/s (single is twice that). On a shared
// machine the kernels' figures are best read against this one.
__attribute__((target("avx2,fma"))) void BM_avx2_fma_peak(benchmark::State& s) {
    if (!qvr_bench::path_runs("avx2")) {
        s.SkipWithError("processor lacks the path");
        return;
    }
    const long n = 1 << 20;
    const __m256d x = _mm256_set1_pd(1e-3), y = _mm256_set1_pd(0.5);
    for (auto _ : s) {
        // Twelve chains a = a * y + x, four-cycle latency each: enough in
        // flight to keep two units busy.
        // Distinct starting values, so that no two chains are the same.
        __m256d a0 = _mm256_set1_pd(0), a1 = _mm256_set1_pd(1), a2 = _mm256_set1_pd(2), a3 = _mm256_set1_pd(3),
                a4 = _mm256_set1_pd(4), a5 = _mm256_set1_pd(5), a6 = _mm256_set1_pd(6), a7 = _mm256_set1_pd(7),
                a8 = _mm256_set1_pd(8), a9 = _mm256_set1_pd(9), a10 = _mm256_set1_pd(10), a11 = _mm256_set1_pd(11);
        for (long i = 0; i < n; ++i) {
            a0 = _mm256_fmadd_pd(a0, y, x);
            a1 = _mm256_fmadd_pd(a1, y, x);
            a2 = _mm256_fmadd_pd(a2, y, x);
            a3 = _mm256_fmadd_pd(a3, y, x);
            a4 = _mm256_fmadd_pd(a4, y, x);
            a5 = _mm256_fmadd_pd(a5, y, x);
            a6 = _mm256_fmadd_pd(a6, y, x);
            a7 = _mm256_fmadd_pd(a7, y, x);
            a8 = _mm256_fmadd_pd(a8, y, x);
            a9 = _mm256_fmadd_pd(a9, y, x);
            a10 = _mm256_fmadd_pd(a10, y, x);
            a11 = _mm256_fmadd_pd(a11, y, x);
        }
        __m256d t = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(a0, a1), _mm256_add_pd(a2, a3)),
                                  _mm256_add_pd(_mm256_add_pd(a4, a5), _mm256_add_pd(a6, a7)));
        t = _mm256_add_pd(t, _mm256_add_pd(_mm256_add_pd(a8, a9), _mm256_add_pd(a10, a11)));
        benchmark::DoNotOptimize(t);
    }
    s.counters["GFLOP/s"] =
        benchmark::Counter(12.0 * 8.0 * double(n) / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_avx2_fma_peak);

void BM_dgemm_kernel_avx2(benchmark::State& s) { run_kernel<double>(s, qvr::dgemm_kernel_avx2); }
void BM_dgemm_kernel_generic_avx2(benchmark::State& s) { run_kernel<double>(s, qvr::dgemm_kernel_generic_avx2); }
void BM_sgemm_kernel_avx2(benchmark::State& s) { run_kernel<float>(s, qvr::sgemm_kernel_avx2); }
void BM_sgemm_kernel_generic_avx2(benchmark::State& s) { run_kernel<float>(s, qvr::sgemm_kernel_generic_avx2); }
BENCHMARK(BM_dgemm_kernel_avx2)->Apply(dshapes);
BENCHMARK(BM_dgemm_kernel_generic_avx2)->Apply(dshapes);
BENCHMARK(BM_sgemm_kernel_avx2)->Apply(sshapes);
BENCHMARK(BM_sgemm_kernel_generic_avx2)->Apply(sshapes);

}  // namespace
