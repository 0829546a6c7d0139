// The double-precision micro-kernel pair of the many-core path alone, without
// packing or blocking: one call multiplies a packed A block (mb x kb) by a
// packed B block (kb x nb) into C, at the blocking the strategy layer uses on
// that path (kb = 336, nb = 112), in GFLOP/s; the generic kernel of the same
// path beside it. The one-core peak to compare with is BM_peak_fma512_double
// of bench_gemm_kernel.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench_common.h"
#include "blas/level3/kernels/gemm_microkernel.h"

namespace {

using kernel_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const double *, const double *,
                           const double *, double *, qvr_int);

struct kernel_row {
    const char *name;
    kernel_fn general, beta0;
    qvr_int mb, nb, kb;
};

// Packed values are small (1e-3 scale) so that the general member, adding
// into the same C call after call, stays far from overflow for any run length.
void run_kernel(benchmark::State &st, const kernel_row &row, bool beta0) {
    const qvr_int m = row.mb, n = row.nb, k = row.kb, ldc = m;
    qvr_bench::aligned_values<double> pa(static_cast<std::size_t>(m * k));
    qvr_bench::aligned_values<double> pb(static_cast<std::size_t>(k * n));
    qvr_bench::aligned_values<double> c(static_cast<std::size_t>(ldc * n));
    for (qvr_int i = 0; i < m * k; ++i) pa.data[i] *= 1e-3;
    for (qvr_int i = 0; i < k * n; ++i) pb.data[i] *= 1e-3;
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
    {"dgemm_kernel", qvr::dgemm_kernel_avx512m, qvr::dgemm_kernel_b0_avx512m, 4992, 112, 336},
    {"dgemm_kernel", qvr::dgemm_kernel_avx512m, qvr::dgemm_kernel_b0_avx512m, 1000, 112, 336},
    // Every row section (1000 = 124 * 8 + 8; 1007 adds the 4-, 2- and 1-row
    // sections) and every column tile (111 = 3 * 28 + 16 + 8 + 2 + 1).
    {"dgemm_kernel", qvr::dgemm_kernel_avx512m, qvr::dgemm_kernel_b0_avx512m, 1007, 111, 336},
    {"dgemm_kernel_generic", qvr::dgemm_kernel_generic_avx512m, qvr::dgemm_kernel_b0_generic_avx512m, 1000, 112,
     336},
};

const int registered = [] {
    if (!qvr_bench::path_runs("avx512m")) return 0;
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
