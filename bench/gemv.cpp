// GEMV of the four families (sgemv, dgemv, cgemv, zgemv), every member this
// processor runs, called by name, trans N and T, unit strides, at 256 by 256
// (in cache), 4096 by 4096 and 10^6 by 8 (from memory), in GB/s of A (the
// bytes of A read once per call). Beyond the caches GEMV is bound by memory
// bandwidth: the figure to compare with is what one core streams.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_common.h"
#include "blas/level2/level2_dispatch.h"

namespace {

using qvr_bench::aligned_values;
template <class S> using gemv_fn = qvr_bench::gemv_fn<S>;

// y = alpha op(A) x + y, A of m = range 0 rows and n = range 1 columns, W
// values of S per element (2 for complex), 64-byte aligned, lda = m.
template <class S, int W> void run(benchmark::State& state, gemv_fn<S> f, const char* trans) {
    const qvr_int m = state.range(0), n = state.range(1), one = 1;
    const bool plain = *trans == 'N';
    const qvr_int lenx = plain ? n : m, leny = plain ? m : n;
    aligned_values<S> a(std::size_t(m) * std::size_t(n) * W), x(std::size_t(lenx) * W), y(std::size_t(leny) * W);
    const S alpha[2] = {S(1e-3), S(0)}, beta[2] = {S(1), S(0)};
    for (auto _ : state) {
        f(trans, &m, &n, alpha, a.data, &m, x.data, &one, beta, y.data, &one, 1);
        benchmark::DoNotOptimize(y.data);
        benchmark::ClobberMemory();
    }
    state.counters["GB/s"] = benchmark::Counter(double(sizeof(S)) * W * double(m) * double(n),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

void shapes(benchmark::internal::Benchmark* b) {
    b->Args({256, 256})->Args({4096, 4096})->Args({1000000, 8})->Unit(benchmark::kMicrosecond);
}

struct members {
    const char* tag;
    gemv_fn<float> s, c;
    gemv_fn<double> d, z;
};

const members table[] = {
    {"avx512", qvr::sgemv_avx512, qvr::cgemv_avx512, qvr::dgemv_avx512, qvr::zgemv_avx512},
    {"avx512m", qvr::sgemv_avx512m, qvr::cgemv_avx512m, qvr::dgemv_avx512m, qvr::zgemv_avx512m},
    {"avx2", qvr::sgemv_avx2, qvr::cgemv_avx2, qvr::dgemv_avx2, qvr::zgemv_avx2},
    {"avx", qvr::sgemv_avx, qvr::cgemv_avx, qvr::dgemv_avx, qvr::zgemv_avx},
    {"sse42", qvr::sgemv_sse42, qvr::cgemv_sse42, qvr::dgemv_sse42, qvr::zgemv_sse42},
    {"ssse3", qvr::sgemv_ssse3, qvr::cgemv_ssse3, qvr::dgemv_ssse3, qvr::zgemv_ssse3},
    {"sse2", qvr::sgemv_sse2, qvr::cgemv_sse2, qvr::dgemv_sse2, qvr::zgemv_sse2},
    {"cnr", qvr::sgemv_cnr, qvr::cgemv_cnr, qvr::dgemv_cnr, qvr::zgemv_cnr},
};

const int registered = [] {
    for (const char* family : {"dgemv", "sgemv", "zgemv", "cgemv"})
        for (const members& m : table) {
            if (!qvr_bench::path_runs(m.tag)) continue;
            for (const char* trans : {"N", "T"}) {
                const std::string name = std::string(family) + "_" + m.tag + "/" + trans;
                switch (family[0]) {
                case 's': benchmark::RegisterBenchmark(name.c_str(), run<float, 1>, m.s, trans)->Apply(shapes); break;
                case 'd': benchmark::RegisterBenchmark(name.c_str(), run<double, 1>, m.d, trans)->Apply(shapes); break;
                case 'c': benchmark::RegisterBenchmark(name.c_str(), run<float, 2>, m.c, trans)->Apply(shapes); break;
                default: benchmark::RegisterBenchmark(name.c_str(), run<double, 2>, m.z, trans)->Apply(shapes); break;
                }
            }
        }
    return 0;
}();

}  // namespace
