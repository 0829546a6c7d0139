// Axpy and absolute sums: GB/s of every member of daxpy, saxpy, caxpy, zaxpy
// and scasum that this processor runs, unit stride, at n = 1e3 (in cache),
// 1e5 and 1e7 (from memory). An axpy moves x once and y twice (read and
// write); scasum reads its 2n values once.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_common.h"
#include "blas/level1/axpy.h"
#include "blas/level1/level1_dispatch.h"

namespace {

// Repeated updates stay finite: alpha is small.
template <class T> using buffer = qvr_bench::aligned_values<T>;
using qvr_bench::gbps;
using qvr_bench::level1_sizes;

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
    gbps(state, 3.0 * double(n) * Width * sizeof(T));
}

void run_scasum(benchmark::State& state, float (*f)(const qvr_int*, const float*, const qvr_int*)) {
    const qvr_int n = state.range(0), one = 1;
    buffer<float> x{2 * size_t(n)};
    for (auto _ : state) benchmark::DoNotOptimize(f(&n, x.data, &one));
    gbps(state, 8.0 * double(n));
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
        if (!qvr_bench::path_runs(m.tag)) continue;
        const std::string t = m.tag;
        benchmark::RegisterBenchmark(("daxpy_" + t).c_str(), run_axpy<double, 1>, m.daxpy)->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("saxpy_" + t).c_str(), run_axpy<float, 1>, m.saxpy)->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("caxpy_" + t).c_str(), run_axpy<float, 2>, m.caxpy)->Apply(level1_sizes);
        if (m.zaxpy)
            benchmark::RegisterBenchmark(("zaxpy_" + t).c_str(), run_axpy<double, 2>, m.zaxpy)->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("scasum_" + t).c_str(), run_scasum, m.scasum)->Apply(level1_sizes);
    }
    return 0;
}();

}  // namespace
