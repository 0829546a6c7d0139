// Axpy and absolute sums: GB/s of every member of daxpy, saxpy, caxpy, zaxpy
// and scasum that this processor runs, unit stride, at n = 1e3 (in cache),
// 1e5 and 1e7 (from memory). An axpy moves x once and y twice (read and
// write); scasum reads its 2n values once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "blas/level1/axpy.h"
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

// 64-byte aligned values that keep repeated updates finite (alpha is small).
template <class T> struct buffer {
    explicit buffer(size_t count) {
        data = static_cast<T*>(std::aligned_alloc(64, (count * sizeof(T) + 63) / 64 * 64));
        for (size_t i = 0; i < count; ++i) data[i] = T(0.5) + T(i % 251) * T(1.0 / 512);
    }
    ~buffer() { std::free(data); }
    T* data;
};

void rate(benchmark::State& state, double bytes) {
    state.counters["GB/s"] = benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

// Real (width 1) or complex (width 2) axpy.
template <class T, int Width>
void run_axpy(benchmark::State& state, void (*f)(const qvr_int*, const T*, const T*, const qvr_int*, T*, const qvr_int*)) {
    const qvr_int n = state.range(0), one = 1;
    buffer<T> x{size_t(n) * Width}, y{size_t(n) * Width};
    const T alpha[2] = {T(1e-7), T(-1e-7)};
    for (auto _ : state) {
        f(&n, alpha, x.data, &one, y.data, &one);
        benchmark::ClobberMemory();
    }
    rate(state, 3.0 * double(n) * Width * sizeof(T));
}

void run_scasum(benchmark::State& state, float (*f)(const qvr_int*, const float*, const qvr_int*)) {
    const qvr_int n = state.range(0), one = 1;
    buffer<float> x{2 * size_t(n)};
    for (auto _ : state) benchmark::DoNotOptimize(f(&n, x.data, &one));
    rate(state, 8.0 * double(n));
}

using daxpy_t = decltype(&qvr::daxpy_sse2);
using saxpy_t = decltype(&qvr::saxpy_sse2);
using zaxpy_t = decltype(&qvr::zaxpy_sse42);
using scasum_t = decltype(&qvr::scasum_sse2);

struct members {
    const char* tag;
    daxpy_t daxpy;
    saxpy_t saxpy;
    saxpy_t caxpy;
    zaxpy_t zaxpy;  // null where the path has none
    scasum_t scasum;
};

const members table[] = {
    {"avx512", qvr::daxpy_avx512, qvr::saxpy_avx512, qvr::caxpy_avx512, qvr::zaxpy_avx512, qvr::scasum_avx512},
    {"avx512m", qvr::daxpy_avx512m, qvr::saxpy_avx512m, qvr::caxpy_avx512m, qvr::zaxpy_avx512m, qvr::scasum_avx512m},
    {"avx2", qvr::daxpy_avx2, qvr::saxpy_avx2, qvr::caxpy_avx2, qvr::zaxpy_avx2, qvr::scasum_avx2},
    {"avx", qvr::daxpy_avx, qvr::saxpy_avx, qvr::caxpy_avx, qvr::zaxpy_avx, qvr::scasum_avx},
    {"sse42", qvr::daxpy_sse42, qvr::saxpy_sse42, qvr::caxpy_sse42, qvr::zaxpy_sse42, qvr::scasum_sse42},
    {"ssse3", qvr::daxpy_ssse3, qvr::saxpy_ssse3, qvr::caxpy_ssse3, qvr::zaxpy_select_ssse3, qvr::scasum_ssse3},
    {"sse2", qvr::daxpy_sse2, qvr::saxpy_sse2, qvr::caxpy_sse2, nullptr, qvr::scasum_sse2},
    {"cnr", qvr::daxpy_cnr, qvr::saxpy_cnr, qvr::caxpy_cnr, nullptr, qvr::scasum_cnr},
};

const int registered = [] {
    for (const members& m : table) {
        if (!runs(m.tag)) continue;
        const std::string t = m.tag;
        auto sizes = [](benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(100000)->Arg(10000000); };
        sizes(benchmark::RegisterBenchmark(("daxpy_" + t).c_str(), run_axpy<double, 1>, m.daxpy));
        sizes(benchmark::RegisterBenchmark(("saxpy_" + t).c_str(), run_axpy<float, 1>, m.saxpy));
        sizes(benchmark::RegisterBenchmark(("caxpy_" + t).c_str(), run_axpy<float, 2>, m.caxpy));
        if (m.zaxpy) sizes(benchmark::RegisterBenchmark(("zaxpy_" + t).c_str(), run_axpy<double, 2>, m.zaxpy));
        sizes(benchmark::RegisterBenchmark(("scasum_" + t).c_str(), run_scasum, m.scasum));
    }
    return 0;
}();

}  // namespace
