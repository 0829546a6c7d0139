// Euclidean norms and index searches: GB/s of every member of every path this
// processor runs (snrm2, scnrm2, dnrm2, isamax, isamin, icamax, icamin,
// idamax), unit stride, at n = 1e3 (in cache), 1e5 and 1e7 (from memory).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.h"
#include "blas/level1/level1_dispatch.h"

namespace {

using sfn = float (*)(const qvr_int*, const float*, const qvr_int*);
using dfn = double (*)(const qvr_int*, const double*, const qvr_int*);
using ifn = qvr_int (*)(const qvr_int*, const float*, const qvr_int*);
using idfn = qvr_int (*)(const qvr_int*, const double*, const qvr_int*);

// 64-byte aligned data of moderate magnitudes and no NaN: 0.5 + 0.25 sin(i),
// whose extreme lies wherever the sine comes nearest to 1 (or -1), so an index
// search meets new extremes all along the vector; the buffer's last value, 3,
// only the complex searches at 1e7 reach.
template <class T>
T* data(std::size_t count) {
    static std::vector<void*> keep;
    T* p = static_cast<T*>(std::aligned_alloc(64, (count * sizeof(T) + 63) / 64 * 64));
    for (std::size_t i = 0; i < count; ++i) p[i] = static_cast<T>(0.5 + 0.25 * std::sin(static_cast<double>(i)));
    p[count - 1] = 3;
    keep.push_back(p);
    return p;
}

template <class T>
T* shared_data(std::size_t count) {
    static T* p = data<T>(count);
    return p;
}

constexpr std::size_t max_n = 10000000;

template <class Fn, class T>
void run(benchmark::State& state, Fn fn, int per_element) {
    const qvr_int n = state.range(0), one = 1;
    const T* x = shared_data<T>(2 * max_n);
    for (auto _ : state) benchmark::DoNotOptimize(fn(&n, x, &one));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * per_element * static_cast<int64_t>(sizeof(T)));
}

struct row {
    const char* tag;
    sfn snrm2, scnrm2;
    dfn dnrm2;
    ifn isamax, isamin, icamax, icamin;
    idfn idamax;
};

#define QVR_BENCH_ROW(t)                                                                                   \
    {                                                                                                      \
        #t, qvr::snrm2_##t, qvr::scnrm2_##t, qvr::dnrm2_##t, qvr::isamax_##t, qvr::isamin_##t, qvr::icamax_##t, \
            qvr::icamin_##t, qvr::idamax_##t                                                               \
    }
const row rows[] = {QVR_BENCH_ROW(avx512), QVR_BENCH_ROW(avx512m), QVR_BENCH_ROW(avx2), QVR_BENCH_ROW(avx),
                    QVR_BENCH_ROW(sse42),  QVR_BENCH_ROW(ssse3),   QVR_BENCH_ROW(sse2), QVR_BENCH_ROW(cnr)};
#undef QVR_BENCH_ROW

using qvr_bench::level1_sizes;

const int registered = [] {
    for (const row& r : rows) {
        if (!qvr_bench::path_runs(r.tag)) continue;
        const std::string t = r.tag;
        benchmark::RegisterBenchmark(("snrm2_" + t).c_str(), [f = r.snrm2](benchmark::State& s) { run<sfn, float>(s, f, 1); })->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("scnrm2_" + t).c_str(), [f = r.scnrm2](benchmark::State& s) { run<sfn, float>(s, f, 2); })->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("dnrm2_" + t).c_str(), [f = r.dnrm2](benchmark::State& s) { run<dfn, double>(s, f, 1); })->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("isamax_" + t).c_str(), [f = r.isamax](benchmark::State& s) { run<ifn, float>(s, f, 1); })->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("isamin_" + t).c_str(), [f = r.isamin](benchmark::State& s) { run<ifn, float>(s, f, 1); })->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("icamax_" + t).c_str(), [f = r.icamax](benchmark::State& s) { run<ifn, float>(s, f, 2); })->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("icamin_" + t).c_str(), [f = r.icamin](benchmark::State& s) { run<ifn, float>(s, f, 2); })->Apply(level1_sizes);
        benchmark::RegisterBenchmark(("idamax_" + t).c_str(), [f = r.idamax](benchmark::State& s) { run<idfn, double>(s, f, 1); })->Apply(level1_sizes);
    }
    return 0;
}();

}  // namespace
