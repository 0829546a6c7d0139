// The two single-precision kernel sets of the ssse3 path's older framework,
// one core, in GFLOP/s: the sets' kernel routines alone (a packed A block of m
// rows against B read in place, kernel mode 3, which the SGEMM road takes
// while a B block stays within 4 MiB, or packed, mode 2) and whole blocked
// products (square sizes 256, 1024, 2048) through the path's blocked driver
// over each set's template, and through the path's SGEMM member (which takes
// the set the processor answers call for, beta 0.5 scaling C first). No fused instruction exists on this path: every
// step of a tile is as many multiplies as adds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_common.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/older_members.h"
#include "blas/level3/older_sgemm_ssse3_set.h"

namespace {

using kernel_fn = void (*)(QVR_OLDER_KERNEL_ARGS_(float));
const kernel_fn routines[2] = {qvr::sgemm_kernel_ssse3, qvr::sgemm_kernel_ssse3_sse41};

// Args: set, m, n, K, mode.
void BM_sgemm_kernel_ssse3(benchmark::State& s) {
    if (!qvr_bench::path_runs("ssse3")) {
        s.SkipWithError("processor lacks the path");
        return;
    }
    const int set = int(s.range(0));
    const qvr_int m = s.range(1), n = s.range(2), K = s.range(3);
    const int32_t mode = int32_t(s.range(4));
    const qvr_int sa = 8 * K, sb = mode == 2 ? 4 * K : K, ldc = m;
    qvr_bench::aligned_values<float> pa(size_t(sa * ((m + 7) / 8) + 1024));
    qvr_bench::aligned_values<float> pb(size_t(4 * K * ((n + 3) / 4) + 1024));
    qvr_bench::aligned_values<float> work(size_t(16 * K + 1024));
    qvr_bench::aligned_values<float> c(size_t(ldc * n));
    for (size_t i = 0; i < size_t(sa * ((m + 7) / 8)); ++i) pa.data[i] *= 1e-3f;
    std::memset(c.data, 0, size_t(ldc * n) * sizeof(float));
    const float one = 1.0f;
    for (auto _ : s) {
        routines[set]("N", "N", &m, &n, &K, &one, pa.data, &sa, pb.data, &sb, &one, c.data, &ldc, work.data, mode);
        benchmark::DoNotOptimize(c.data);
        benchmark::ClobberMemory();
    }
    s.counters["GFLOP/s"] = benchmark::Counter(2.0 * double(m) * double(n) * double(K) / 1e9,
                                               benchmark::Counter::kIsIterationInvariantRate);
}
// The kernel calls of square products of 1024 and 2048 (M block 1024, K block
// 256, B in place), a packed-B call, and a block with tail rows and columns.
BENCHMARK(BM_sgemm_kernel_ssse3)
    ->ArgNames({"set", "m", "n", "K", "mode"})
    ->Args({0, 1024, 1024, 256, 3})
    ->Args({1, 1024, 1024, 256, 3})
    ->Args({0, 1024, 2048, 256, 3})
    ->Args({1, 1024, 2048, 256, 3})
    ->Args({0, 1024, 1024, 256, 2})
    ->Args({1, 1024, 1024, 256, 2})
    ->Args({0, 1023, 1023, 256, 3})
    ->Args({1, 1023, 1023, 256, 3});

// A whole product C := A B + C through the blocked driver with set `set`
// loaded as the path's init loads it; the driver picks its partition code.
void BM_sgemm_blocked_ssse3(benchmark::State& s) {
    if (!qvr_bench::path_runs("ssse3")) {
        s.SkipWithError("processor lacks the path");
        return;
    }
    const int set = int(s.range(0));
    const qvr_int n = s.range(1);
    qvr_bench::aligned_values<float> a(size_t(n * n)), b(size_t(n * n)), c(size_t(n * n));
    const float alpha = 1.0f, beta = 1.0f;
    for (auto _ : s) {
        const auto& t = qvr::sgemm_templates_ssse3[set];
        qvr::l3_kernel_set<float> ks;
        std::memset(&ks, 0, sizeof ks);
        qvr::l3_kernel_set_reset_sse42(&ks);
        ks.template_index = set;
        ks.mr = t.mr, ks.nr = t.nr, ks.ku = t.ku;
        ks.min_m = t.min_m, ks.min_n = t.min_n, ks.min_k = t.min_k;
        ks.scratch_strips = t.scratch_strips, ks.partition_mask = t.partition_mask;
        ks.block_sizes = t.block_sizes, ks.workspace_size = t.workspace_size, ks.workspace_alloc = t.workspace_alloc;
        ks.pack_a_n = t.pack_a_n, ks.pack_a_t = t.pack_a_t, ks.pack_a_c = t.pack_a_c;
        ks.pack_b_n = t.pack_b_n, ks.pack_b_t = t.pack_b_t, ks.pack_b_c = t.pack_b_c;
        ks.kernel = t.kernel, ks.aux_pack = t.aux_pack, ks.aux_pack_complex = t.aux_pack_complex;
        ks.block_sizes(&n, &n, &n, &ks);
        qvr::sgemm_blocked_ssse3("N", "N", &n, &n, &n, &alpha, a.data, &n, b.data, &n, &beta, c.data, &n, 0, &ks);
        benchmark::DoNotOptimize(c.data);
        benchmark::ClobberMemory();
    }
    s.counters["GFLOP/s"] = benchmark::Counter(2.0 * double(n) * double(n) * double(n) / 1e9,
                                               benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_sgemm_blocked_ssse3)
    ->ArgNames({"set", "n"})
    ->Args({0, 256})
    ->Args({1, 256})
    ->Args({0, 1024})
    ->Args({1, 1024})
    ->Args({0, 2048})
    ->Args({1, 2048})
    ->Unit(benchmark::kMillisecond);

void BM_sgemm_ssse3_member(benchmark::State& s) {
    if (!qvr_bench::path_runs("ssse3")) {
        s.SkipWithError("processor lacks the path");
        return;
    }
    qvr_bench::run_gemm<float>(s, qvr::sgemm_ssse3, "N", "N");
}
BENCHMARK(BM_sgemm_ssse3_member)->Args({256, 256, 256})->Args({1024, 1024, 1024})->Args({2048, 2048, 2048})->Unit(
    benchmark::kMillisecond);

}  // namespace
