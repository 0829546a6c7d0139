// The pair solve kernels of the sse42 and ssse3 double-precision triangular
// leaves, in GFLOP/s, at the shapes their leaves hand them: side R 512 rows by
// 32 columns (right kernels, forward and backward), side L 32 rows by 1000
// columns (left kernels). The triangle is packed once, outside the timing;
// B is restored from a copy before every call (outside the timing).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "blas/level3/trsm/dtrsm_pair.h"

namespace {

struct member {
    const char* name;
    const char* tag;
    qvr::dtrsm_pair_pack_fn pack;
    qvr::dtrsm_pair_kernel_fn kernel;
    bool left, forward;
};

const member kMembers[] = {
    {"dtrsm_right_kernel_fwd_sse42", "sse42",
     qvr::dtrsm_pair_pack_sse42, qvr::dtrsm_right_kernel_fwd_sse42, false, true},
    {"dtrsm_right_kernel_bwd_sse42", "sse42",
     qvr::dtrsm_pair_pack_sse42, qvr::dtrsm_right_kernel_bwd_sse42, false, false},
    {"dtrsm_left_kernel_fwd_sse42", "sse42", qvr::dtrsm_pair_pack_sse42, qvr::dtrsm_left_kernel_fwd_sse42, true, true},
    {"dtrsm_left_kernel_bwd_sse42", "sse42", qvr::dtrsm_pair_pack_sse42, qvr::dtrsm_left_kernel_bwd_sse42, true, false},
    {"dtrsm_right_kernel_fwd_ssse3", "ssse3",
     qvr::dtrsm_pair_pack_ssse3, qvr::dtrsm_right_kernel_fwd_ssse3, false, true},
    {"dtrsm_right_kernel_bwd_ssse3", "ssse3",
     qvr::dtrsm_pair_pack_ssse3, qvr::dtrsm_right_kernel_bwd_ssse3, false, false},
    {"dtrsm_left_kernel_fwd_ssse3", "ssse3", qvr::dtrsm_pair_pack_ssse3, qvr::dtrsm_left_kernel_fwd_ssse3, true, true},
    {"dtrsm_left_kernel_bwd_ssse3", "ssse3", qvr::dtrsm_pair_pack_ssse3, qvr::dtrsm_left_kernel_bwd_ssse3, true, false},
};

void run(benchmark::State& s, const member& mb) {
    if (!qvr_bench::path_runs(mb.tag)) {
        s.SkipWithError("this processor does not run the path");
        return;
    }
    const qvr_int m = mb.left ? 32 : 512, n = mb.left ? 1000 : 32, order = mb.left ? m : n, ld = m;
    std::vector<double> a(static_cast<size_t>(order * order));
    for (qvr_int j = 0; j < order; ++j)
        for (qvr_int i = 0; i < order; ++i) a[i + j * order] = i == j ? 1.5 + 0.01 * i : 0.5 / double(order);
    std::vector<double> b0(static_cast<size_t>(m * n)), b(b0.size());
    for (size_t i = 0; i < b0.size(); ++i) b0[i] = double(i % 97) / 97.0 - 0.5;
    qvr_bench::aligned_values<double> packed(8448 / 8), panel(static_cast<size_t>(mb.left ? 4 * m : 4 * n));
    // Forward right is upper N, backward right lower N; forward left lower N,
    // backward left upper N.
    const char* uplo = mb.left ? (mb.forward ? "L" : "U") : (mb.forward ? "U" : "L");
    mb.pack(mb.left ? "L" : "R", uplo, "N", "N", &order, a.data(), &order, packed.data);
    const qvr_int stride = 0, one = 1;
    double* bp = b.data();
    if (!mb.forward) bp += mb.left ? m - 1 : (m - 2) + (n - 1) * ld;
    for (auto _ : s) {
        s.PauseTiming();
        std::memcpy(b.data(), b0.data(), b.size() * sizeof(double));
        s.ResumeTiming();
        mb.kernel(&m, &n, packed.data, panel.data, &stride, bp, &ld, &one);
        benchmark::DoNotOptimize(b.data());
    }
    // One multiply and one add per coupling: m * n * order flops on the whole.
    s.counters["GFLOP/s"] = benchmark::Counter(double(m) * double(n) * double(order) / 1e9,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

const int registered = [] {
    for (const member& mb : kMembers)
        benchmark::RegisterBenchmark(mb.name, [&mb](benchmark::State& s) { run(s, mb); });
    return 0;
}();

}  // namespace
