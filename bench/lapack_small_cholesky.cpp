// The Cholesky kernels per path, in ns per call: the small-matrix kernels at
// orders 4, 8 and 16 (complex and real single, upper and lower), and the
// unblocked kernels by triangle at orders 20, 49 and 64. Each call factors a
// fresh copy of one diagonally dominant matrix; the copy is inside the
// timing. Paths this processor lacks are not registered.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "lapack/lapack_dispatch.h"

namespace {

using chol_fn = void (*)(const char*, const qvr_int*, float*, const qvr_int*, qvr_int*, qvr_len);

void factor(benchmark::State& st, chol_fn fn, int parts, char uplo) {
    const qvr_int n = st.range(0);
    const std::size_t count = static_cast<std::size_t>(parts * n * n);
    std::vector<float> a0(count), a(count);
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(-1, 1);
    for (auto& v : a0) v = u(gen);
    for (qvr_int j = 0; j < n; ++j) {
        a0[static_cast<std::size_t>(parts * (j + j * n))] = static_cast<float>(2 * n);
        if (parts == 2) a0[static_cast<std::size_t>(2 * (j + j * n) + 1)] = 0.0f;
    }
    qvr_int info = 0;
    for (auto _ : st) {
        std::memcpy(a.data(), a0.data(), count * sizeof(float));
        fn(&uplo, &n, a.data(), &n, &info, 1);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    if (info != 0) st.SkipWithError("not positive definite");
    st.counters["ns/call"] = benchmark::Counter(static_cast<double>(st.iterations()) * 1e-9,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct path {
    const char* tag;
    chol_fn cs, ss, cu, cl, su, sl;
};
#define QVR_BENCH_PATH_(t)                                                                                           \
    {#t, &qvr::cpotrf_small_##t, &qvr::spotrf_small_##t, &qvr::cpotf2_upper_##t, &qvr::cpotf2_lower_##t,            \
     &qvr::spotf2_upper_##t, &qvr::spotf2_lower_##t}
const path paths[] = {QVR_BENCH_PATH_(sse2), QVR_BENCH_PATH_(ssse3),   QVR_BENCH_PATH_(sse42), QVR_BENCH_PATH_(avx),
                      QVR_BENCH_PATH_(avx2), QVR_BENCH_PATH_(avx512m), QVR_BENCH_PATH_(avx512)};

int register_all() {
    for (const path& p : paths) {
        if (!qvr_bench::path_runs(p.tag)) continue;
        const std::string t = p.tag;
        for (const char uplo : {'U', 'L'}) {
            const std::string side = uplo == 'U' ? "upper/" : "lower/";
            benchmark::RegisterBenchmark(("cpotrf_small/" + side + t).c_str(),
                                         [f = p.cs, uplo](benchmark::State& st) { factor(st, f, 2, uplo); })
                ->Arg(4)->Arg(8)->Arg(16);
            benchmark::RegisterBenchmark(("spotrf_small/" + side + t).c_str(),
                                         [f = p.ss, uplo](benchmark::State& st) { factor(st, f, 1, uplo); })
                ->Arg(4)->Arg(8)->Arg(16);
            benchmark::RegisterBenchmark(("cpotf2/" + side + t).c_str(),
                                         [f = uplo == 'U' ? p.cu : p.cl, uplo](benchmark::State& st) {
                                             factor(st, f, 2, uplo);
                                         })
                ->Arg(20)->Arg(49)->Arg(64);
            benchmark::RegisterBenchmark(("spotf2/" + side + t).c_str(),
                                         [f = uplo == 'U' ? p.su : p.sl, uplo](benchmark::State& st) {
                                             factor(st, f, 1, uplo);
                                         })
                ->Arg(20)->Arg(49)->Arg(64);
        }
    }
    return 0;
}
const int registered = register_all();

}  // namespace
