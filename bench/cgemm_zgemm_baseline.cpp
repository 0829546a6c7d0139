// The complex GEMM entries of the baseline path and of reproducible mode,
// cgemm_sse2, cgemm_cnr, zgemm_sse2 and zgemm_cnr, in GFLOP/s (8 m n k flops):
// squares of 256, 1024 and 2048 and two thin shapes (a tall product of depth
// 64 and a wide one of 64 rows). Beside them the single-complex inner kernel
// alone at the blocks the entry hands it (320 rows, depth 64), which is the
// ceiling of the entry: sixteen separate multiplies and sixteen dependent
// adds per step of a 4 x 4 block, on the two vector ports that take both.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench_common.h"
#include "blas/level3/cgemm_baseline_parts.h"
#include "blas/level3/level3_dispatch.h"

namespace {

template <class T>
using cgemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *, const T *,
                          const T *, const qvr_int *, const T *, const qvr_int *, const T *, T *, const qvr_int *);

template <class T>
void run_complex(benchmark::State &st, cgemm_fn<T> f) {
    const qvr_int m = st.range(0), n = st.range(1), k = st.range(2);
    qvr_bench::aligned_values<T> a(static_cast<std::size_t>(2 * m * k)), b(static_cast<std::size_t>(2 * k * n)),
        c(static_cast<std::size_t>(2 * m * n));
    for (qvr_int i = 0; i < 2 * m * k; ++i) a.data[i] *= T(1e-3);
    const T alpha[2] = {T(1), T(0.5)}, beta[2] = {T(0.5), T(0.25)};
    for (auto _ : st) {
        f("N", "N", &m, &n, &k, alpha, a.data, &m, b.data, &k, beta, c.data, &m);
        benchmark::ClobberMemory();
    }
    st.counters["GFLOP/s"] = benchmark::Counter(8.0 * double(m) * double(n) * double(k),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

void shapes(benchmark::internal::Benchmark *b) {
    b->Args({256, 256, 256})->Args({1024, 1024, 1024})->Args({2048, 2048, 2048});
    b->Args({4096, 256, 64})->Args({64, 4096, 1024});
    b->Unit(benchmark::kMillisecond);
}

void BM_cgemm_sse2(benchmark::State &s) { run_complex<float>(s, qvr::cgemm_sse2); }
void BM_cgemm_cnr(benchmark::State &s) { run_complex<float>(s, qvr::cgemm_cnr); }
void BM_zgemm_sse2(benchmark::State &s) { run_complex<double>(s, qvr::zgemm_sse2); }
void BM_zgemm_cnr(benchmark::State &s) { run_complex<double>(s, qvr::zgemm_cnr); }
BENCHMARK(BM_cgemm_sse2)->Apply(shapes);
BENCHMARK(BM_cgemm_cnr)->Apply(shapes);
BENCHMARK(BM_zgemm_sse2)->Apply(shapes);
BENCHMARK(BM_zgemm_cnr)->Apply(shapes);

void BM_cgemm_inner_v2_sse2(benchmark::State &st) {
    const qvr_int m = 320, n = st.range(0), k = 64, ldc = m, unread = 64;
    qvr_bench::aligned_values<float> pa(static_cast<std::size_t>(8 * k * (m / 4) + 8));
    qvr_bench::aligned_values<float> pb(static_cast<std::size_t>(8 * k * (n / 4)));
    qvr_bench::aligned_values<float> c(static_cast<std::size_t>(2 * ldc * n));
    qvr_bench::aligned_values<float> work(static_cast<std::size_t>(32 * k));
    for (qvr_int i = 0; i < 8 * k * (m / 4); ++i) pa.data[i] *= 1e-3f;
    for (auto _ : st) {
        qvr::cgemm_inner_v2_sse2(&m, &n, &k, pa.data, pb.data, &unread, c.data, &ldc, work.data, nullptr);
        benchmark::ClobberMemory();
    }
    st.counters["GFLOP/s"] = benchmark::Counter(8.0 * double(m) * double(n) * double(k),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}
BENCHMARK(BM_cgemm_inner_v2_sse2)->Arg(256)->Arg(2000);

}  // namespace
