// The double-complex inner kernels of the baseline path alone, at the blocks
// its entry hands them (m = 320 rows, depth 64, n columns of C), and the
// unpacked kernel of each path on a small product, in GFLOP/s (8 m n k flops).
// The kernel row shows how much of the entry's time is the register block
// itself: with separate multiplies and adds, two dependent additions per
// accumulator and step, it is the ceiling the entry can reach.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "bench_common.h"
#include "blas/level3/zgemm_baseline_parts.h"

namespace {

void inner_kernel(benchmark::State& st) {
    const qvr_int m = 320, n = st.range(0), k = 64, ldc = m, unread = 64;
    qvr_bench::aligned_values<double> pa(static_cast<std::size_t>(4 * k * (m / 2) + 8));
    qvr_bench::aligned_values<double> pb(static_cast<std::size_t>(8 * k * (n / 4)));
    qvr_bench::aligned_values<double> c(static_cast<std::size_t>(2 * ldc * n));
    qvr_bench::aligned_values<double> work(static_cast<std::size_t>(16 * k));
    for (qvr_int i = 0; i < 4 * k * (m / 2); ++i) pa.data[i] *= 1e-3;
    for (qvr_int i = 0; i < 8 * k * (n / 4); ++i) pb.data[i] *= 1e-3;
    for (auto _ : st) {
        qvr::zgemm_inner_v2_sse2(&m, &n, &k, pa.data, pb.data, &unread, c.data, &ldc, work.data, nullptr);
        benchmark::ClobberMemory();
    }
    st.counters["GFLOP/s"] = benchmark::Counter(8.0 * double(m) * double(n) * double(k),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}
BENCHMARK(inner_kernel)->Arg(64)->Arg(1024)->Arg(2000);

// The ceiling of that operation mix on this core: per step sixteen two-lane
// multiplies and sixteen additions into eight independent accumulators, two
// dependent additions each, from registers (no loads); 64 flops per step,
// like one step of the kernel's tile. (The loop body holds two steps.)
void separate_mul_add_peak(benchmark::State& st) {
    __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    __m128d x0 = _mm_set1_pd(1.0), x1 = _mm_set1_pd(2.0), x2 = _mm_set1_pd(3.0), x3 = _mm_set1_pd(4.0);
    __m128d y = _mm_set1_pd(1e-300), z = _mm_set1_pd(2e-300);
    const long steps = 1 << 16;
#define QVR_STEP_(acc, x)                            \
    acc = _mm_add_pd(acc, _mm_mul_pd(x, y)); \
    acc = _mm_sub_pd(acc, _mm_mul_pd(x, z));
    for (auto _ : st) {
        for (long s = 0; s < steps; ++s) {
            QVR_STEP_(a0, x0) QVR_STEP_(a1, x1) QVR_STEP_(a2, x2) QVR_STEP_(a3, x3)
            QVR_STEP_(a4, x0) QVR_STEP_(a5, x1) QVR_STEP_(a6, x2) QVR_STEP_(a7, x3)
            QVR_STEP_(a0, x3) QVR_STEP_(a1, x2) QVR_STEP_(a2, x1) QVR_STEP_(a3, x0)
            QVR_STEP_(a4, x3) QVR_STEP_(a5, x2) QVR_STEP_(a6, x1) QVR_STEP_(a7, x0)
            __asm__ volatile("" : "+x"(y), "+x"(z));
        }
        benchmark::DoNotOptimize(a0), benchmark::DoNotOptimize(a1), benchmark::DoNotOptimize(a2);
        benchmark::DoNotOptimize(a3), benchmark::DoNotOptimize(a4), benchmark::DoNotOptimize(a5);
        benchmark::DoNotOptimize(a6), benchmark::DoNotOptimize(a7);
    }
#undef QVR_STEP_
    st.counters["GFLOP/s"] = benchmark::Counter(128.0 * double(steps), benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}
BENCHMARK(separate_mul_add_peak);

using unpacked_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*,
                             const double*, const double*, const qvr_int*, const double*, const qvr_int*,
                             const double*, double*, const qvr_int*);

void unpacked(benchmark::State& st, const char* tag, unpacked_fn f, const char* ta) {
    if (!qvr_bench::path_runs(tag)) {
        st.SkipWithError("processor lacks the path");
        return;
    }
    const qvr_int m = st.range(0), n = st.range(0), k = st.range(0), ld = m;
    qvr_bench::aligned_values<double> a(static_cast<std::size_t>(2 * ld * k)), b(static_cast<std::size_t>(2 * ld * n));
    qvr_bench::aligned_values<double> c(static_cast<std::size_t>(2 * ld * n));
    const double alpha[2] = {1e-3, 0.0}, beta[2] = {1.0, 0.0};
    for (auto _ : st) {
        f(ta, "N", &m, &n, &k, alpha, a.data, &ld, b.data, &ld, beta, c.data, &ld);
        benchmark::ClobberMemory();
    }
    st.counters["GFLOP/s"] = benchmark::Counter(8.0 * double(m) * double(n) * double(k),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}
BENCHMARK_CAPTURE(unpacked, sse2_NN, "sse2", qvr::zgemm_unpacked_sse2, "N")->Arg(7)->Arg(64);
BENCHMARK_CAPTURE(unpacked, sse2_TN, "sse2", qvr::zgemm_unpacked_sse2, "T")->Arg(7)->Arg(64);
BENCHMARK_CAPTURE(unpacked, sse42_NN, "sse42", qvr::zgemm_unpacked_sse42, "N")->Arg(64);
BENCHMARK_CAPTURE(unpacked, avx_NN, "avx", qvr::zgemm_unpacked_avx, "N")->Arg(64);

}  // namespace
