// DGEMM inner kernels of the sse42 and ssse3 kernel sets alone, at the blocks
// their blocked drivers use (M block of the set, K block 256, N 256 columns),
// with B packed (mode 2, the kernels of a plain DGEMM) and B in place (mode 3,
// the kernel packs each sliver itself); then the two entries dgemm_sse42 and
// dgemm_ssse3 whole, square NN at 256, 1024 and 2048, and the baseline
// path's dgemm_sse2 at 1024 beside them, in GFLOP/s. These paths
// have no fused multiply-add: a core's peak is two 2-lane multiplies and two
// 2-lane adds per cycle at best.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "bench_common.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/older_dgemm_kernels.h"

namespace {

using inner_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                          const double *, const double *, const qvr_int *, const double *, const qvr_int *,
                          const double *, double *, const qvr_int *, double *);

struct row {
    const char *name, *tag;
    inner_fn fn;
    int mode;
    qvr_int height, width, mb;
};

const row rows[] = {
    {"dgemm_inner_sse42_m2_b1_a", "sse42", qvr::dgemm_inner_sse42_m2_b1_a, 2, 2, 8, 384},
    {"dgemm_inner_sse42_m3_b1_a", "sse42", qvr::dgemm_inner_sse42_m3_b1_a, 3, 2, 8, 384},
    {"dgemm_inner_ssse3_m2_b1", "ssse3", qvr::dgemm_inner_ssse3_m2_b1, 2, 4, 4, 512},
    {"dgemm_inner_ssse3_m3_b1", "ssse3", qvr::dgemm_inner_ssse3_m3_b1, 3, 4, 4, 512},
    {"dgemm_inner_ssse3_sse41_m2_b1_a", "ssse3", qvr::dgemm_inner_ssse3_sse41_m2_b1_a, 2, 4, 4, 448},
    {"dgemm_inner_ssse3_sse41_m3_b1_a", "ssse3", qvr::dgemm_inner_ssse3_sse41_m3_b1_a, 3, 4, 4, 448},
};

void run_inner(benchmark::State &st, const row &r) {
    if (!qvr_bench::path_runs(r.tag)) {
        st.SkipWithError("processor lacks the path");
        return;
    }
    const qvr_int m = r.mb, n = 256, k = 256, lda = r.height * k, ldb_packed = r.width * k, ldc = m;
    // Small values: C, added into call after call, stays far from overflow.
    qvr_bench::aligned_values<double> pa(static_cast<std::size_t>(m * k)), pb(static_cast<std::size_t>(k * n + 64)),
        c(static_cast<std::size_t>(ldc * n)), work(static_cast<std::size_t>(16 * k + 512));
    for (qvr_int i = 0; i < m * k; ++i) pa.data[i] *= 1e-3;
    for (qvr_int i = 0; i < k * n; ++i) pb.data[i] *= 1e-3;
    const qvr_int ldb = r.mode == 2 ? ldb_packed : k;
    const double one = 1.0;
    for (auto _ : st) {
        r.fn("N", "N", &m, &n, &k, &one, pa.data, &lda, pb.data, &ldb, &one, c.data, &ldc, work.data);
        benchmark::ClobberMemory();
    }
    st.counters["GFLOP/s"] = benchmark::Counter(2.0 * double(m) * double(n) * double(k),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

void run_entry(benchmark::State &st, qvr_bench::gemm_fn<double> f, const char *tag) {
    if (!qvr_bench::path_runs(tag)) {
        st.SkipWithError("processor lacks the path");
        return;
    }
    qvr_bench::run_gemm<double>(st, f, "N", "N");
}

const int registered = [] {
    for (const row &r : rows)
        benchmark::RegisterBenchmark(r.name, [&r](benchmark::State &st) { run_inner(st, r); })
            ->Unit(benchmark::kMicrosecond);
    for (qvr_int s : {256, 1024, 2048}) {
        benchmark::RegisterBenchmark("dgemm_sse42_NN",
                                     [](benchmark::State &st) { run_entry(st, qvr::dgemm_sse42, "sse42"); })
            ->Args({s, s, s})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("dgemm_ssse3_NN",
                                     [](benchmark::State &st) { run_entry(st, qvr::dgemm_ssse3, "ssse3"); })
            ->Args({s, s, s})
            ->Unit(benchmark::kMillisecond);
    }
    // The baseline path's entry in the same run, for a ratio.
    benchmark::RegisterBenchmark("dgemm_sse2_NN", [](benchmark::State &st) { run_entry(st, qvr::dgemm_sse2, "sse2"); })
        ->Args({1024, 1024, 1024})
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
