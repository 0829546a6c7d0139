// The blocked single-complex GEMM road that the baseline entries take on the
// other vendor's family-10h processors: the driver on square and thin
// products, and its 4 x 2 kernel alone at the driver's largest block (128
// rows, 192 columns, 256 steps), in GFLOP/s (8 m n k flops). Reached here by
// calling the members directly; the kernel row is the ceiling of the driver.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "bench_common.h"
#include "blas/level3/complex_blocked_helpers.h"

namespace {

void counter(benchmark::State& st, double m, double n, double k) {
    st.counters["GFLOP/s"] =
        benchmark::Counter(8.0 * m * n * k, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

void kernel(benchmark::State& st) {
    const qvr_int m = 128, n = 192, k = 256, sa = 4 * k, sb = 4 * k, ldc = m;
    qvr_bench::aligned_values<float> pa(static_cast<std::size_t>(2 * sa * (m / 4) + 16));
    qvr_bench::aligned_values<float> pb(static_cast<std::size_t>(2 * sb * (n / 2) + 16));
    qvr_bench::aligned_values<float> c(static_cast<std::size_t>(2 * ldc * n));
    for (auto _ : st) {
        qvr::cgemm_blocked_kernel_sse2(nullptr, nullptr, &m, &n, &k, nullptr, pa.data, &sa, pb.data, &sb, nullptr,
                                       c.data, &ldc, nullptr);
        benchmark::ClobberMemory();
    }
    counter(st, m, n, k);
}
BENCHMARK(kernel);

using gemm_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*, const float*,
                         const float*, const qvr_int*, const float*, const qvr_int*, const float*, float*,
                         const qvr_int*);

void driver(benchmark::State& st, gemm_fn f, const char* ta, const char* tb) {
    const qvr_int m = st.range(0), n = st.range(1), k = st.range(2);
    const qvr_int lda = ta[0] == 'N' ? m : k, ldb = tb[0] == 'N' ? k : n, ldc = m;
    qvr_bench::aligned_values<float> a(static_cast<std::size_t>(2 * m * k)), b(static_cast<std::size_t>(2 * k * n));
    qvr_bench::aligned_values<float> c(static_cast<std::size_t>(2 * m * n));
    const float alpha[2] = {1e-3f, 0.5e-3f}, beta[2] = {1.0f, 0.0f};
    for (auto _ : st) {
        f(ta, tb, &m, &n, &k, alpha, a.data, &lda, b.data, &ldb, beta, c.data, &ldc);
        benchmark::ClobberMemory();
    }
    counter(st, m, n, k);
}
void shapes(benchmark::internal::Benchmark* b) {
    b->Args({256, 256, 256})->Args({1024, 1024, 1024})->Args({2048, 2048, 2048})->Args({4096, 64, 1024})->Args(
        {64, 4096, 1024});
}
BENCHMARK_CAPTURE(driver, sse2_NN, qvr::cgemm_blocked_sse2, "N", "N")->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(driver, sse2_CT, qvr::cgemm_blocked_sse2, "C", "T")->Args({1024, 1024, 1024})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(driver, cnr_NN, qvr::cgemm_blocked_cnr, "N", "N")->Args({1024, 1024, 1024})->Unit(benchmark::kMillisecond);

}  // namespace
