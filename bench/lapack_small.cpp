// The small LAPACK kernels per path, in ns per call: LU with partial pivoting
// at orders 4, 8 and 16 (complex single, double, single). Each call factors a
// fresh copy of one random matrix (entries in [-1, 1)); the copy (at most 2 KiB)
// is inside the timing. Paths this processor lacks are not registered.
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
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

// The small complex LU solve of the SSE2 and SSSE3 paths, ns per call with
// nrhs = n ("N" and "C"): each call solves a fresh copy of the right-hand
// sides (inside the timing) with one set of factors whose diagonal is kept
// away from zero.
using solve_c = void (*)(const char*, const qvr_int*, const qvr_int*, const float*, const qvr_int*, const qvr_int*,
                         float*, const qvr_int*, qvr_int*, qvr_len);
void complex_solve(benchmark::State& st, solve_c fn, const char* trans) {
    const qvr_int n = st.range(0);
    const std::size_t count = static_cast<std::size_t>(2 * n * n);
    std::vector<float> a(count), b0(count), b(count);
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(-1, 1);
    for (auto& v : a) v = u(gen);
    for (auto& v : b0) v = u(gen);
    for (qvr_int i = 0; i < n; ++i) a[static_cast<std::size_t>(2 * (i + i * n))] += 4;
    std::vector<qvr_int> ipiv(static_cast<std::size_t>(n));
    for (qvr_int i = 0; i < n; ++i) ipiv[static_cast<std::size_t>(i)] = i + 1 + (i * 5 + 3) % (n - i);
    qvr_int info = 0;
    for (auto _ : st) {
        std::memcpy(b.data(), b0.data(), count * sizeof(float));
        fn(trans, &n, &n, a.data(), &n, ipiv.data(), b.data(), &n, &info, 1);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    st.counters["ns/call"] = benchmark::Counter(static_cast<double>(st.iterations()) * 1e-9,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int register_complex_solve_sse() {
    const struct {
        const char* tag;
        solve_c fn;
    } members[] = {{"sse2", &qvr::cgetrs_small_sse2}, {"ssse3", &qvr::cgetrs_small_ssse3}};
    for (const auto& m : members) {
        if (!qvr_bench::path_runs(m.tag)) continue;
        for (const char* trans : {"N", "C"})
            benchmark::RegisterBenchmark(("cgetrs_small/" + std::string(m.tag) + "/" + trans).c_str(),
                                         [f = m.fn, trans](benchmark::State& st) { complex_solve(st, f, trans); })
                ->Arg(4)->Arg(8)->Arg(16);
    }
    return 0;
}
const int registered_complex_solve_sse = register_complex_solve_sse();

// The same for the members of the sse42, avx, avx2, avx512 and avx512m paths
// ("N", "T" and "C").
int register_complex_solve_wide() {
    const struct {
        const char* tag;
        solve_c fn;
    } members[] = {{"sse42", &qvr::cgetrs_small_sse42},
                   {"avx", &qvr::cgetrs_small_avx},
                   {"avx2", &qvr::cgetrs_small_avx2},
                   {"avx512", &qvr::cgetrs_small_avx512},
                   {"avx512m", &qvr::cgetrs_small_avx512m}};
    for (const auto& m : members) {
        if (!qvr_bench::path_runs(m.tag)) continue;
        for (const char* trans : {"N", "T", "C"})
            benchmark::RegisterBenchmark(("cgetrs_small/" + std::string(m.tag) + "/" + trans).c_str(),
                                         [f = m.fn, trans](benchmark::State& st) { complex_solve(st, f, trans); })
                ->Arg(4)->Arg(8)->Arg(16);
    }
    return 0;
}
const int registered_complex_solve_wide = register_complex_solve_wide();

}  // namespace

// Small single-precision LU solves of the wide paths, one right-hand side, in
// ns per call: the factors of a matrix with a heavy diagonal, identity pivots,
// a fresh copy of b each call (inside the timing).
namespace {

using getrs_s = void (*)(const char*, const qvr_int*, const qvr_int*, const float*, const qvr_int*, const qvr_int*,
                         float*, const qvr_int*, qvr_int*, qvr_len);

void sgetrs_wide(benchmark::State& st, getrs_s fn, char trans) {
    const qvr_int n = st.range(0), one = 1;
    std::vector<float> a(static_cast<std::size_t>(n * n)), b0(static_cast<std::size_t>(n)), b(b0.size());
    std::vector<qvr_int> ipiv(static_cast<std::size_t>(n));
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(-1, 1);
    for (auto& v : a) v = u(gen);
    for (qvr_int i = 0; i < n; ++i) a[static_cast<std::size_t>(i * n + i)] += 4.0f, ipiv[static_cast<std::size_t>(i)] = i + 1;
    for (auto& v : b0) v = u(gen);
    qvr_int info = 0;
    for (auto _ : st) {
        std::memcpy(b.data(), b0.data(), b.size() * sizeof(float));
        fn(&trans, &n, &one, a.data(), &n, ipiv.data(), b.data(), &n, &info, 1);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    st.counters["ns/call"] = benchmark::Counter(static_cast<double>(st.iterations()) * 1e-9,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int register_sgetrs_wide() {
    const struct {
        const char* tag;
        getrs_s fn;
    } members[] = {{"avx", &qvr::sgetrs_small_avx}, {"avx2", &qvr::sgetrs_small_avx2}, {"avx512", &qvr::sgetrs_small_avx512}};
    for (const auto& m : members) {
        if (!qvr_bench::path_runs(m.tag)) continue;
        const std::string t = m.tag;
        for (const char trans : {'N', 'T'})
            benchmark::RegisterBenchmark(("sgetrs_small/" + t + "/" + trans).c_str(),
                                         [f = m.fn, trans](benchmark::State& st) { sgetrs_wide(st, f, trans); })
                ->Arg(4)->Arg(8)->Arg(16);
    }
    return 0;
}
const int sgetrs_wide_registered = register_sgetrs_wide();

}  // namespace

namespace {

// The SSE and many-core AVX-512 members of the same family, timed the same way.
int register_sgetrs_sse_manycore() {
    const struct {
        const char* tag;
        getrs_s fn;
    } members[] = {{"sse2", &qvr::sgetrs_small_sse2},
                   {"ssse3", &qvr::sgetrs_small_ssse3},
                   {"sse42", &qvr::sgetrs_small_sse42},
                   {"avx512m", &qvr::sgetrs_small_avx512m}};
    for (const auto& m : members) {
        if (!qvr_bench::path_runs(m.tag)) continue;
        const std::string t = m.tag;
        for (const char trans : {'N', 'T'})
            benchmark::RegisterBenchmark(("sgetrs_small/" + t + "/" + trans).c_str(),
                                         [f = m.fn, trans](benchmark::State& st) { sgetrs_wide(st, f, trans); })
                ->Arg(4)->Arg(8)->Arg(16);
    }
    return 0;
}
const int sgetrs_sse_manycore_registered = register_sgetrs_sse_manycore();

}  // namespace
