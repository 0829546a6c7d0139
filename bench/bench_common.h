// Helpers shared by the benchmark programs: which code paths this processor
// runs, aligned data, the GB/s counter and vector lengths of the level-1
// benchmarks, and the runners of the GEMM and GEMV benchmarks (one template
// for single and double precision).
#pragma once
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "service/qvr_types.h"

namespace qvr_bench {

// Whether this processor has the instructions of the members of path `tag`.
inline bool path_runs(const char* tag) {
    __builtin_cpu_init();
    if (!std::strcmp(tag, "sse2") || !std::strcmp(tag, "cnr")) return true;
    if (!std::strcmp(tag, "ssse3")) return __builtin_cpu_supports("ssse3");
    if (!std::strcmp(tag, "sse42")) return __builtin_cpu_supports("sse4.2");
    if (!std::strcmp(tag, "avx")) return __builtin_cpu_supports("avx");
    if (!std::strcmp(tag, "avx2")) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (!std::strcmp(tag, "avx512m")) return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd");
    if (!std::strcmp(tag, "avx512"))
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl");
    return false;
}

// ---------------------------------------------------------------------------
// Level 1

// n = 1e3 (in cache), 1e5 and 1e7 (from memory).
inline void level1_sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(100000)->Arg(10000000); }

// 64-byte aligned values 0.5 + (i mod 251) / 512: sums stay finite and
// repeated updates with a small alpha stay bounded.
template <class T> struct aligned_values {
    explicit aligned_values(std::size_t count) {
        data = static_cast<T*>(std::aligned_alloc(64, (count * sizeof(T) + 63) / 64 * 64));
        for (std::size_t i = 0; i < count; ++i) data[i] = T(0.5) + T(i % 251) * T(1.0 / 512);
    }
    ~aligned_values() { std::free(data); }
    aligned_values(const aligned_values&) = delete;
    aligned_values& operator=(const aligned_values&) = delete;
    T* data;
};

// Reports `bytes` moved per iteration as the counter "GB/s".
inline void gbps(benchmark::State& state, double bytes) {
    state.counters["GB/s"] = benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

// ---------------------------------------------------------------------------
// GEMM and GEMV

template <class T>
using gemm_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*, const T*, const T*,
                         const qvr_int*, const T*, const qvr_int*, const T*, T*, const qvr_int*);

template <class T>
using gemv_fn = void (*)(const char*, const qvr_int*, const qvr_int*, const T*, const T*, const qvr_int*, const T*,
                         const qvr_int*, const T*, T*, const qvr_int*, qvr_len);

// count values seed + 0.001 (i mod 977).
template <class T> std::vector<T> filled(int64_t count, T seed) {
    std::vector<T> v(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) v[static_cast<std::size_t>(i)] = seed + T(1e-3) * T(i % 977);
    return v;
}

// C = alpha op(A) op(B) + beta C of shape (range 0, 1, 2) = (m, n, k), in GFLOP/s.
template <class T> void run_gemm(benchmark::State& state, gemm_fn<T> f, const char* ta, const char* tb) {
    const qvr_int m = state.range(0), n = state.range(1), k = state.range(2);
    const bool an = *ta == 'N', bn = *tb == 'N';
    const qvr_int lda = an ? m : k, ldb = bn ? k : n, ldc = m;
    auto a = filled<T>(m * k, T(0.25)), b = filled<T>(k * n, T(-0.5)), c = filled<T>(m * n, T(1.0));
    const T alpha = T(1.0001), beta = T(0.5);
    for (auto _ : state) {
        f(ta, tb, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, c.data(), &ldc);
        benchmark::DoNotOptimize(c.data());
    }
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * double(m) * double(n) * double(k),
                                                   benchmark::Counter::kIsIterationInvariantRate,
                                                   benchmark::Counter::kIs1000);
}

// Square shapes, a thin inner dimension and a thin C.
inline void gemm_shapes(benchmark::internal::Benchmark* b) {
    for (int64_t s : {256, 1024, 2048}) b->Args({s, s, s});
    b->Args({2048, 2048, 32});  // thin inner dimension
    b->Args({4096, 64, 1024});  // thin C
    b->Unit(benchmark::kMillisecond);
}

// y = alpha op(A) x + beta y with a square A of order range 0, in GB/s of A.
template <class T> void run_gemv(benchmark::State& state, gemv_fn<T> f, const char* trans) {
    const qvr_int m = state.range(0), n = state.range(0), one = 1;
    auto a = filled<T>(m * n, T(0.25)), x = filled<T>(n, T(1.0)), y = filled<T>(m, T(2.0));
    const T alpha = T(1.0001), beta = T(1.0);
    for (auto _ : state) {
        f(trans, &m, &n, &alpha, a.data(), &m, x.data(), &one, &beta, y.data(), &one, 1);
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["GB/s"] = benchmark::Counter(double(sizeof(T)) * double(m) * double(n),
                                                benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

}  // namespace qvr_bench
