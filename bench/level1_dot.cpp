// Dot products: GB/s (both vectors read once) of every member of sdot, cdotc
// and cdotu that this processor runs, unit stride, at n = 1e3 (in cache),
// 1e5 and 1e7 (from memory).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dispatch/dispatch.h"

namespace {

bool runs(const char* tag) {
    __builtin_cpu_init();
    if (!std::strcmp(tag, "ssse3")) return __builtin_cpu_supports("ssse3");
    if (!std::strcmp(tag, "sse42")) return __builtin_cpu_supports("sse4.2");
    if (!std::strcmp(tag, "avx")) return __builtin_cpu_supports("avx");
    if (!std::strcmp(tag, "avx2")) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (!std::strcmp(tag, "avx512m")) return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd");
    if (!std::strcmp(tag, "avx512"))
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return true;
}

// 64-byte aligned floats with values that keep the sums finite.
struct buffer {
    explicit buffer(size_t floats) {
        data = static_cast<float*>(std::aligned_alloc(64, (floats * 4 + 63) / 64 * 64));
        for (size_t i = 0; i < floats; ++i) data[i] = 0.5f + float(i % 251) * (1.0f / 512);
    }
    ~buffer() { std::free(data); }
    float* data;
};

void rate(benchmark::State& state, double bytes) {
    state.counters["GB/s"] = benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

void run_sdot(benchmark::State& state, decltype(&qvr::sdot_sse2) f) {
    const qvr_int n = state.range(0), one = 1;
    buffer x{size_t(n)}, y{size_t(n)};
    for (auto _ : state) benchmark::DoNotOptimize(f(&n, x.data, &one, y.data, &one));
    rate(state, 8.0 * double(n));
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
    rate(state, 16.0 * double(n));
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
        if (!runs(m.tag)) continue;
        const std::string t = m.tag;
        benchmark::RegisterBenchmark(("sdot_" + t).c_str(), run_sdot, m.sdot)->Arg(1000)->Arg(100000)->Arg(10000000);
        benchmark::RegisterBenchmark(("cdotc_" + t).c_str(), run_cdot, m.cdotc)->Arg(1000)->Arg(100000)->Arg(10000000);
        benchmark::RegisterBenchmark(("cdotu_" + t).c_str(), run_cdot, m.cdotu)->Arg(1000)->Arg(100000)->Arg(10000000);
    }
    return 0;
}();

}  // namespace
