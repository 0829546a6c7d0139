// Real GEMM on the paths that run it through the strategy layer: GFLOP/s of
// sgemm and dgemm on avx512, avx512m and avx2, square and thin shapes. A
// member whose instructions this processor lacks is skipped.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include "bench_common.h"
#include "blas/level3/level3_dispatch.h"

namespace {

using qvr_bench::run_gemm;

bool runs(const char *tag) {
    __builtin_cpu_init();
    if (tag[3] == '5') return __builtin_cpu_supports("avx512f") && (tag[6] == 'm' || __builtin_cpu_supports("avx512vl"));
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

template <class T>
void bench(benchmark::State &s, qvr_bench::gemm_fn<T> f, const char *tag, const char *ta, const char *tb) {
    if (!runs(tag)) {
        s.SkipWithError("processor lacks the path");
        return;
    }
    run_gemm<T>(s, f, ta, tb);
}

void shapes(benchmark::internal::Benchmark *b) {
    for (int64_t s : {64, 256, 1024, 2048, 4096}) b->Args({s, s, s});
    b->Args({2048, 2048, 32});   // thin inner dimension
    b->Args({4096, 16, 4096});   // thin C
    b->Unit(benchmark::kMillisecond);
}

#define QVR_GEMM_BENCH_(p, T, tag)                                                                       \
    void BM_##p##gemm_##tag##_NN(benchmark::State &s) { bench<T>(s, qvr::p##gemm_##tag, #tag, "N", "N"); } \
    BENCHMARK(BM_##p##gemm_##tag##_NN)->Apply(shapes);

QVR_GEMM_BENCH_(d, double, avx512)
QVR_GEMM_BENCH_(d, double, avx512m)
QVR_GEMM_BENCH_(d, double, avx2)
QVR_GEMM_BENCH_(s, float, avx512)
QVR_GEMM_BENCH_(s, float, avx512m)
QVR_GEMM_BENCH_(s, float, avx2)

void BM_dgemm_avx512_TN(benchmark::State &s) { bench<double>(s, qvr::dgemm_avx512, "avx512", "T", "N"); }
void BM_sgemm_avx512_TN(benchmark::State &s) { bench<float>(s, qvr::sgemm_avx512, "avx512", "T", "N"); }
BENCHMARK(BM_dgemm_avx512_TN)->Args({1024, 1024, 1024})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sgemm_avx512_TN)->Args({1024, 1024, 1024})->Unit(benchmark::kMillisecond);

}  // namespace
