// The double-complex GEMM drivers of the other vendor's processors, called
// directly (no processor here takes their road): the family-10h driver of the
// baseline path and of reproducible mode, and the FMA4 driver where the
// processor has AVX and FMA (its kernel's build here), square products in
// GFLOP/s (8 m n k flops), and the family-10h block kernel alone on the
// driver's largest block (64 rows, 192 columns, 256 steps).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "bench_common.h"
#include "blas/level3/zgemm_other_vendor.h"

namespace {

using zgemm_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*, const double*,
                          const double*, const qvr_int*, const double*, const qvr_int*, const double*, double*,
                          const qvr_int*);

void flops(benchmark::State& st, double m, double n, double k) {
    st.counters["GFLOP/s"] =
        benchmark::Counter(8.0 * m * n * k, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

void driver(benchmark::State& st, const char* tag, zgemm_fn f) {
    if (!qvr_bench::path_runs(tag)) {
        st.SkipWithError("processor lacks the driver's instructions");
        return;
    }
    const qvr_int m = st.range(0), n = st.range(0), k = st.range(0), ld = m;
    qvr_bench::aligned_values<double> a(static_cast<std::size_t>(2 * ld * k)), b(static_cast<std::size_t>(2 * k * n));
    qvr_bench::aligned_values<double> c(static_cast<std::size_t>(2 * ld * n));
    const double alpha[2] = {1e-3, 0.0}, beta[2] = {1.0, 0.0};
    for (auto _ : st) {
        f("N", "N", &m, &n, &k, alpha, a.data, &ld, b.data, &k, beta, c.data, &ld);
        benchmark::ClobberMemory();
    }
    flops(st, double(m), double(n), double(k));
}
BENCHMARK_CAPTURE(driver, family10h_sse2, "sse2", qvr::zgemm_blocked_fam10_sse2)->Arg(256)->Arg(1024);
BENCHMARK_CAPTURE(driver, family10h_cnr, "cnr", qvr::zgemm_blocked_cnr)->Arg(256)->Arg(1024);
BENCHMARK_CAPTURE(driver, fma4_sse2, "avx2", qvr::zgemm_blocked_sse2)->Arg(256)->Arg(1024);

void family10h_kernel(benchmark::State& st) {
    const qvr_int m = 64, n = 192, k = 256, as = 2 * k, bs = 2 * k, ldc = m;
    qvr_bench::aligned_values<double> pa(static_cast<std::size_t>(2 * m * k)), pb(static_cast<std::size_t>(2 * n * k));
    qvr_bench::aligned_values<double> c(static_cast<std::size_t>(2 * ldc * n));
    for (qvr_int i = 0; i < 2 * m * k; ++i) pa.data[i] *= 1e-3;
    for (auto _ : st) {
        qvr::zgemm_blocked_kernel_sse2(nullptr, nullptr, &m, &n, &k, nullptr, pa.data, &as, pb.data, &bs, nullptr,
                                       c.data, &ldc, nullptr);
        benchmark::ClobberMemory();
    }
    flops(st, double(m), double(n), double(k));
}
BENCHMARK(family10h_kernel);

}  // namespace
