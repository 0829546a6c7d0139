// The symmetric and Hermitian matrix-vector kernels of the tridiagonal
// reductions, every member this processor runs, called by name as the
// reductions call them (beta 0, m = n, unit increments), both triangles, at
// n = 500 (in cache) and 8000 (from memory). The kernels take their fast
// order unless QVR_CBWR names a reproducible branch; the single-precision
// single-column bodies are measured besides, as that order's figure.
// Counters: GB/s of the triangle of A read once per call, GFLOP/s of the
// product (2 n^2 real, 8 n^2 complex).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_common.h"
#include "blas/level2/level2_dispatch.h"
#include "blas/level2/ssymv_tridiag.h"

namespace {

using qvr_bench::aligned_values;

using kernel_fn = void (*)(const char*, const qvr_int*, const qvr_int*, const float*, const float*, const qvr_int*,
                           const float*, const qvr_int*, const float*, float*, const qvr_int*, qvr_len);
using body_fn = void (*)(const char*, qvr_int, qvr_int, float, const float*, qvr_int, const float*, float*);

void counters(benchmark::State& state, qvr_int n, int width) {
    const double tri = double(n) * double(n + 1) / 2;
    state.counters["GB/s"] = benchmark::Counter(tri * 4.0 * width, benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
    state.counters["GFLOP/s"] = benchmark::Counter(double(n) * double(n) * (width == 1 ? 2.0 : 8.0) / 1e9,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// width 1: real single, 2: complex single (A, x, y of interleaved pairs).
void run_kernel(benchmark::State& state, kernel_fn f, int width, const char* uplo) {
    const qvr_int n = state.range(0), one = 1;
    aligned_values<float> a(std::size_t(n) * std::size_t(n) * width), x(std::size_t(n) * width),
        y(std::size_t(n) * width);
    const float alpha[2] = {1e-3f, 0.0f}, beta[2] = {0.0f, 0.0f};
    for (auto _ : state) {
        f(uplo, &n, &n, alpha, a.data, &n, x.data, &one, beta, y.data, &one, 1);
        benchmark::DoNotOptimize(y.data);
        benchmark::ClobberMemory();
    }
    counters(state, n, width);
}

void run_body(benchmark::State& state, body_fn f, const char* uplo) {
    const qvr_int n = state.range(0);
    const std::size_t count = static_cast<std::size_t>(n);
    aligned_values<float> a(count * count), x(count), y(count);
    for (auto _ : state) {
        for (qvr_int i = 0; i < n; ++i) y.data[i] = 0.0f;
        f(uplo, n, n, 1e-3f, a.data, n, x.data, y.data);
        benchmark::DoNotOptimize(y.data);
        benchmark::ClobberMemory();
    }
    counters(state, n, 1);
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(500)->Arg(8000)->Unit(benchmark::kMicrosecond); }

struct members {
    const char* tag;
    kernel_fn s, c;
    body_fn s_columns;
};

const members table[] = {
    {"avx512", qvr::ssymv_tridiag_avx512, qvr::chetrd_hemv_avx512, qvr::ssymv_tridiag_columns_avx512},
    {"avx512m", qvr::ssymv_tridiag_avx512m, qvr::chetrd_hemv_avx512m, qvr::ssymv_tridiag_columns_avx512m},
    {"avx2", qvr::ssymv_tridiag_avx2, qvr::chemv_tridiag_avx2, qvr::ssymv_tridiag_columns_avx2},
    {"avx", qvr::ssymv_tridiag_avx, qvr::chemv_tridiag_avx, qvr::ssymv_tridiag_columns_avx},
    {"sse42", qvr::ssymv_tridiag_sse42, qvr::chemv_tridiag_sse42, qvr::ssymv_tridiag_columns_sse42},
    {"ssse3", qvr::ssymv_tridiag_ssse3, qvr::chemv_tridiag_ssse3, qvr::ssymv_tridiag_columns_ssse3},
    {"sse2", qvr::ssymv_tridiag_sse2, qvr::chemv_tridiag_sse2, qvr::ssymv_tridiag_columns_sse2},
};

const int registered = [] {
    for (const members& m : table) {
        if (!qvr_bench::path_runs(m.tag)) continue;
        for (const char* uplo : {"U", "L"}) {
            const std::string tail = std::string("/") + uplo;
            benchmark::RegisterBenchmark(("ssymv_tridiag_" + std::string(m.tag) + tail).c_str(), run_kernel, m.s, 1,
                                         uplo)
                ->Apply(sizes);
            benchmark::RegisterBenchmark(("ssymv_tridiag_columns_" + std::string(m.tag) + tail).c_str(), run_body,
                                         m.s_columns, uplo)
                ->Apply(sizes);
            const std::string cname = (m.tag[0] == 'a' && m.tag[3] == '5' ? "chetrd_hemv_" : "chemv_tridiag_");
            benchmark::RegisterBenchmark((cname + m.tag + tail).c_str(), run_kernel, m.c, 2, uplo)->Apply(sizes);
        }
    }
    return 0;
}();

}  // namespace
