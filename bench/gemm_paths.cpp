// Real GEMM on the paths that run it through the strategy layer (avx512,
// avx512m, avx2) and the older kernel-set framework (avx, sse42, ssse3):
// GFLOP/s of sgemm and dgemm, square and thin shapes. A member whose
// instructions this processor lacks is skipped.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_common.h"
#include "blas/level3/level3_dispatch.h"

namespace {

using qvr_bench::run_gemm;

bool runs(const char *tag) {
    __builtin_cpu_init();
    const std::string t = tag;
    if (t == "avx512") return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    if (t == "avx512m") return __builtin_cpu_supports("avx512f");
    if (t == "avx2") return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (t == "avx") return __builtin_cpu_supports("avx");
    if (t == "sse42") return __builtin_cpu_supports("sse4.2");
    return __builtin_cpu_supports("ssse3");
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

void older_shapes(benchmark::internal::Benchmark *b) {
    for (int64_t s : {256, 1024, 2048}) b->Args({s, s, s});
    b->Unit(benchmark::kMillisecond);
}
#define QVR_OLDER_BENCH_(p, T, tag)                                                                      \
    void BM_##p##gemm_##tag##_NN(benchmark::State &s) { bench<T>(s, qvr::p##gemm_##tag, #tag, "N", "N"); } \
    BENCHMARK(BM_##p##gemm_##tag##_NN)->Apply(older_shapes);

QVR_OLDER_BENCH_(d, double, avx)
QVR_OLDER_BENCH_(d, double, sse42)
QVR_OLDER_BENCH_(d, double, ssse3)
QVR_OLDER_BENCH_(s, float, avx)
QVR_OLDER_BENCH_(s, float, sse42)
QVR_OLDER_BENCH_(s, float, ssse3)

void BM_dgemm_avx512_TN(benchmark::State &s) { bench<double>(s, qvr::dgemm_avx512, "avx512", "T", "N"); }
void BM_sgemm_avx512_TN(benchmark::State &s) { bench<float>(s, qvr::sgemm_avx512, "avx512", "T", "N"); }
BENCHMARK(BM_dgemm_avx512_TN)->Args({1024, 1024, 1024})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sgemm_avx512_TN)->Args({1024, 1024, 1024})->Unit(benchmark::kMillisecond);

}  // namespace
