// The small LAPACK kernels per path, in ns per call: LU with partial pivoting
// at orders 4, 8 and 16 (complex single, double, single). Each call factors a
// fresh copy of one random matrix (entries in [-1, 1)); the copy (at most 2 KiB)
// is inside the timing. Paths this processor lacks are not registered.
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench_common.h"
#include "lapack/lapack_dispatch.h"

namespace {

using lu_s = void (*)(const qvr_int*, const qvr_int*, float*, const qvr_int*, qvr_int*, qvr_int*);
using lu_d = void (*)(const qvr_int*, const qvr_int*, double*, const qvr_int*, qvr_int*, qvr_int*);

template <class R, class F> void lu(benchmark::State& st, F fn, int parts) {
    const qvr_int n = st.range(0);
    const std::size_t count = static_cast<std::size_t>(parts * n * n);
    std::vector<R> a0(count), a(count);
    std::mt19937 gen(7);
    std::uniform_real_distribution<R> u(-1, 1);
    for (auto& v : a0) v = u(gen);
    qvr_int ipiv[16], info = 0;
    for (auto _ : st) {
        std::memcpy(a.data(), a0.data(), count * sizeof(R));
        fn(&n, &n, a.data(), &n, ipiv, &info);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    st.counters["ns/call"] = benchmark::Counter(static_cast<double>(st.iterations()) * 1e-9,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct path {
    const char* tag;
    lu_s c, s;
    lu_d d;
};
#define QVR_BENCH_PATH_(t) \
    { #t, &qvr::cgetrf_small_##t, &qvr::sgetrf_small_##t, &qvr::dgetrf_small_##t }
const path paths[] = {QVR_BENCH_PATH_(sse2), QVR_BENCH_PATH_(ssse3), QVR_BENCH_PATH_(sse42),  QVR_BENCH_PATH_(avx),
                      QVR_BENCH_PATH_(avx2), QVR_BENCH_PATH_(avx512m), QVR_BENCH_PATH_(avx512)};

int register_all() {
    for (const path& p : paths) {
        if (!qvr_bench::path_runs(p.tag)) continue;
        const std::string t = p.tag;
        benchmark::RegisterBenchmark(("cgetrf_small/" + t).c_str(), [f = p.c](benchmark::State& st) { lu<float>(st, f, 2); })
            ->Arg(4)->Arg(8)->Arg(16);
        benchmark::RegisterBenchmark(("dgetrf_small/" + t).c_str(), [f = p.d](benchmark::State& st) { lu<double>(st, f, 1); })
            ->Arg(4)->Arg(8)->Arg(16);
        benchmark::RegisterBenchmark(("sgetrf_small/" + t).c_str(), [f = p.s](benchmark::State& st) { lu<float>(st, f, 1); })
            ->Arg(4)->Arg(8)->Arg(16);
    }
    return 0;
}
const int registered = register_all();

}  // namespace
