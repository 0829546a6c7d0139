// Throughput of the real GEMM panel packers of every path this processor runs,
// in GB/s of memory traffic (the block read plus the packed block written):
// the A packers on a 384 x 4992 block (k = 384 steps, 4992 columns), the B
// packers on a 384 x 192 block, with the scalar 0.5 (alpha on A; a B packer is
// given one in the drivers, which costs the same).
#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "bench_common.h"
#include "blas/level3/gemm_copy.h"

namespace {

template <class S>
using pack_fn = void (*)(const qvr_int*, const qvr_int*, const S*, const qvr_int*, const S*, S*, const void*);

// copying: the panel direction is contiguous in the source (ld = e);
// transposing: the steps are (ld = k).
template <class S> void bench_pack(benchmark::State& st, pack_fn<S> f, qvr_int k, qvr_int e, bool copying) {
    const qvr_int ld = copying ? e : k;
    qvr_bench::aligned_values<S> src(static_cast<std::size_t>(k * e));
    qvr_bench::aligned_values<S> dst(static_cast<std::size_t>(k * e));
    const S scale = S(0.5);
    for (auto _ : st) {
        f(&k, &e, src.data, &ld, &scale, dst.data, nullptr);
        benchmark::ClobberMemory();
    }
    qvr_bench::gbps(st, 2.0 * static_cast<double>(k * e) * sizeof(S));
}

template <class S> void add(const std::string& name, const char* tag, pack_fn<S> f, bool a_side, bool copying) {
    if (!qvr_bench::path_runs(tag)) return;
    const qvr_int k = 384, e = a_side ? 4992 : 192;
    benchmark::RegisterBenchmark((name + "_" + tag).c_str(),
                                 [=](benchmark::State& s) { bench_pack<S>(s, f, k, e, copying); });
}

#define PACKERS(tag)                                                                     \
    add<double>("dl3_pack_a_n", #tag, qvr::dl3_pack_a_n_##tag, true, true);              \
    add<double>("dl3_pack_a_t", #tag, qvr::dl3_pack_a_t_##tag, true, false);             \
    add<double>("dl3_pack_b_n", #tag, qvr::dl3_pack_b_n_##tag, false, false);            \
    add<double>("dl3_pack_b_t", #tag, qvr::dl3_pack_b_t_##tag, false, true);             \
    add<float>("sl3_pack_a_n", #tag, qvr::sl3_pack_a_n_##tag, true, true);               \
    add<float>("sl3_pack_a_t", #tag, qvr::sl3_pack_a_t_##tag, true, false);              \
    add<float>("sl3_pack_b_n", #tag, qvr::sl3_pack_b_n_##tag, false, false);             \
    add<float>("sl3_pack_b_t", #tag, qvr::sl3_pack_b_t_##tag, false, true);

const int registered = [] {
    PACKERS(avx512)
    PACKERS(avx512m)
    add<float>("sl3_pack_b_n_4fmaps", "avx512m", qvr::sl3_pack_b_n_4fmaps_avx512m, false, false);
    add<float>("sl3_pack_b_t_4fmaps", "avx512m", qvr::sl3_pack_b_t_4fmaps_avx512m, false, true);
    PACKERS(avx2)
    return 0;
}();

}  // namespace
