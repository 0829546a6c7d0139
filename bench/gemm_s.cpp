// Single-precision GEMM and GEMV of the baseline path and of reproducible
// mode: GFLOP/s of sgemm_sse2 and sgemm_cnr on square and thin shapes, GB/s
// of sgemv_sse2 and sgemv_cnr.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "blas/level2/sgemv.h"
#include "blas/level3/sgemm_baseline.h"

namespace {

using sgemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                          const float *, const float *, const qvr_int *, const float *, const qvr_int *,
                          const float *, float *, const qvr_int *);

std::vector<float> filled(int64_t count, float seed) {
    std::vector<float> v(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) v[static_cast<size_t>(i)] = seed + 1e-3f * float(i % 977);
    return v;
}

void run_gemm(benchmark::State &state, sgemm_fn f, const char *ta, const char *tb) {
    const qvr_int m = state.range(0), n = state.range(1), k = state.range(2);
    const bool an = *ta == 'N', bn = *tb == 'N';
    const qvr_int lda = an ? m : k, ldb = bn ? k : n, ldc = m;
    auto a = filled(m * k, 0.25f), b = filled(k * n, -0.5f), c = filled(m * n, 1.0f);
    const float alpha = 1.0001f, beta = 0.5f;
    for (auto _ : state) {
        f(ta, tb, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, c.data(), &ldc);
        benchmark::DoNotOptimize(c.data());
    }
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * double(m) * double(n) * double(k),
                                                   benchmark::Counter::kIsIterationInvariantRate,
                                                   benchmark::Counter::kIs1000);
}

void shapes(benchmark::internal::Benchmark *b) {
    for (int64_t s : {256, 1024, 2048}) b->Args({s, s, s});
    b->Args({2048, 2048, 32});  // thin inner dimension
    b->Args({4096, 64, 1024});  // thin C
    b->Unit(benchmark::kMillisecond);
}

void BM_sgemm_sse2_NN(benchmark::State &s) { run_gemm(s, qvr::sgemm_sse2, "N", "N"); }
void BM_sgemm_cnr_NN(benchmark::State &s) { run_gemm(s, qvr::sgemm_cnr, "N", "N"); }
void BM_sgemm_sse2_TT(benchmark::State &s) { run_gemm(s, qvr::sgemm_sse2, "T", "T"); }
BENCHMARK(BM_sgemm_sse2_NN)->Apply(shapes);
BENCHMARK(BM_sgemm_cnr_NN)->Apply(shapes);
BENCHMARK(BM_sgemm_sse2_TT)->Args({1024, 1024, 1024})->Unit(benchmark::kMillisecond);

using sgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const float *, const float *,
                          const qvr_int *, const float *, const qvr_int *, const float *, float *,
                          const qvr_int *, qvr_len);

void run_gemv(benchmark::State &state, sgemv_fn f, const char *trans) {
    const qvr_int m = state.range(0), n = state.range(0), one = 1;
    auto a = filled(m * n, 0.25f), x = filled(n, 1.0f), y = filled(m, 2.0f);
    const float alpha = 1.0001f, beta = 1.0f;
    for (auto _ : state) {
        f(trans, &m, &n, &alpha, a.data(), &m, x.data(), &one, &beta, y.data(), &one, 1);
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["GB/s"] = benchmark::Counter(4.0 * double(m) * double(n),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

void BM_sgemv_sse2_N(benchmark::State &s) { run_gemv(s, qvr::sgemv_sse2, "N"); }
void BM_sgemv_sse2_T(benchmark::State &s) { run_gemv(s, qvr::sgemv_sse2, "T"); }
void BM_sgemv_cnr_N(benchmark::State &s) { run_gemv(s, qvr::sgemv_cnr, "N"); }
void BM_sgemv_cnr_T(benchmark::State &s) { run_gemv(s, qvr::sgemv_cnr, "T"); }
BENCHMARK(BM_sgemv_sse2_N)->Arg(512)->Arg(4096);
BENCHMARK(BM_sgemv_sse2_T)->Arg(512)->Arg(4096);
BENCHMARK(BM_sgemv_cnr_N)->Arg(4096);
BENCHMARK(BM_sgemv_cnr_T)->Arg(4096);

}  // namespace
