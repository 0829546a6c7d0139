// Double-precision triangular solve (DTRSM): GFLOP/s of each path's entry at
// orders 1024 and 2048, side L lower (m = n = order, m*m*n flops) and side R
// upper (m*n*n flops), no transpose, non-unit diagonal, alpha 1. B is
// restored from a copy before every call (outside the timing), so every call
// solves the same system. Paths this processor does not run are skipped.
//
// To add a member: one row in kMembers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "blas/level3/level3_dispatch.h"

namespace {

using dtrsm_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                          const double*, const double*, const qvr_int*, double*, const qvr_int*, qvr_len, qvr_len,
                          qvr_len, qvr_len);

struct member {
    const char* name;
    const char* tag;  // the path whose instructions it needs
    dtrsm_fn fn;
};

const member kMembers[] = {
    {"dtrsm_avx512", "avx512", qvr::dtrsm_avx512},    {"dtrsm_avx512m", "avx512m", qvr::dtrsm_avx512m},
    {"dtrsm_avx2", "avx2", qvr::dtrsm_avx2},          {"dtrsm_avx", "avx", qvr::dtrsm_avx},
    {"dtrsm_sse42", "sse42", qvr::dtrsm_sse42},       {"dtrsm_ssse3", "ssse3", qvr::dtrsm_ssse3},
    {"dtrsm_sse2", "sse2", qvr::dtrsm_sse2},          {"dtrsm_cnr", "cnr", qvr::dtrsm_cnr},
};

// A well-conditioned triangle (diagonal in [1, 2), off-diagonal small) and a
// B of moderate values, 64-byte aligned, leading dimension = order.
struct operands {
    explicit operands(int64_t order) : k(order), a(order * order), b0(order * order), b(order * order) {
        uint32_t x = 12345;
        auto next = [&] {
            x = x * 1664525u + 1013904223u;
            return double(x >> 8) / double(1 << 24) - 0.5;
        };
        for (int64_t j = 0; j < k; ++j)
            for (int64_t i = 0; i < k; ++i) a[i + j * k] = i == j ? 1.5 + next() : next() / double(k);
        for (double& v : b0) v = next();
    }
    int64_t k;
    std::vector<double> a, b0, b;
};

void run(benchmark::State& s, const member& mb, char side) {
    if (!qvr_bench::path_runs(mb.tag)) {
        s.SkipWithError("this processor does not run the path");
        return;
    }
    const int64_t k = s.range(0);
    operands op(k);
    const char uplo = side == 'L' ? 'L' : 'U';
    const qvr_int m = k, n = k, ld = k;
    const double alpha = 1.0;
    for (auto _ : s) {
        s.PauseTiming();
        std::memcpy(op.b.data(), op.b0.data(), op.b.size() * sizeof(double));
        s.ResumeTiming();
        mb.fn(&side, &uplo, "N", "N", &m, &n, &alpha, op.a.data(), &ld, op.b.data(), &ld, 1, 1, 1, 1);
        benchmark::DoNotOptimize(op.b.data());
    }
    // m*m*n (side L) or m*n*n (side R): both k^3 here.
    s.counters["GFLOP/s"] =
        benchmark::Counter(double(k) * double(k) * double(k) / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

const int registered = [] {
    for (const member& mb : kMembers)
        for (char side : {'L', 'R'}) {
            const std::string name = std::string(mb.name) + (side == 'L' ? "/L_lower" : "/R_upper");
            benchmark::RegisterBenchmark(name.c_str(), [mb, side](benchmark::State& s) { run(s, mb, side); })
                ->Arg(1024)
                ->Arg(2048)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    return 0;
}();

}  // namespace
