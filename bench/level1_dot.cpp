// Dot products: GB/s (both vectors read once) of every member of sdot, cdotc
// and cdotu that this processor runs, unit stride, at n = 1e3 (in cache),
// 1e5 and 1e7 (from memory).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_common.h"
#include "blas/level1/level1_dispatch.h"

namespace {

using buffer = qvr_bench::aligned_values<float>;
using qvr_bench::gbps;
using qvr_bench::level1_sizes;

void run_sdot(benchmark::State& state, decltype(&qvr::sdot_sse2) f) {
    const qvr_int n = state.range(0), one = 1;
    buffer x{size_t(n)}, y{size_t(n)};
    for (auto _ : state) benchmark::DoNotOptimize(f(&n, x.data, &one, y.data, &one));
    gbps(state, 8.0 * double(n));
}

void run_cdot(benchmark::State& state, decltype(&qvr::cdotc_sse2) f) {
    const qvr_int n = state.range(0), one = 1;
    buffer x{2 * size_t(n)}, y{2 * size_t(n)};
    float r[2];
    for (auto _ : state) {
        f(r, &n, x.data, &one, y.data, &one);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    gbps(state, 16.0 * double(n));
}

struct members {
    const char* tag;
    decltype(&qvr::sdot_sse2) sdot;
    decltype(&qvr::cdotc_sse2) cdotc, cdotu;
};

const members table[] = {
    {"avx512", qvr::sdot_avx512, qvr::cdotc_avx512, qvr::cdotu_avx512},
    {"avx512m", qvr::sdot_avx512m, qvr::cdotc_avx512m, qvr::cdotu_avx512m},
    {"avx2", qvr::sdot_avx2, qvr::cdotc_avx2, qvr::cdotu_avx2},
    {"avx", qvr::sdot_avx, qvr::cdotc_avx, qvr::cdotu_avx},
    {"sse42", qvr::sdot_sse42, qvr::cdotc_sse42, qvr::cdotu_sse42},
    {"ssse3", qvr::sdot_ssse3, qvr::cdotc_ssse3, qvr::cdotu_ssse3},
    {"sse2", qvr::sdot_sse2, qvr::cdotc_sse2, qvr::cdotu_sse2},
    {"cnr", qvr::sdot_cnr, qvr::cdotc_cnr, qvr::cdotu_cnr},
};

const int registered = [] {
    for (const members& m : table) {
        if (!qvr_bench::path_runs(m.tag)) continue;
        const std::string t = m.tag;
        benchmark::RegisterBenchmark(("sdot_" + t).c_str(), run_sdot, m.sdot)->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("cdotc_" + t).c_str(), run_cdot, m.cdotc)->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("cdotu_" + t).c_str(), run_cdot, m.cdotu)->Apply(level1_sizes);
    }
    return 0;
}();

}  // namespace
