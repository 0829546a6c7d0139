// The LAPACK exports on the default path: GFLOP/s of the LU factorisations
// (dgetrf_, sgetrf_), the Cholesky factorisation (spotrf_), the LU solve
// (sgesv_, one and a hundred right-hand sides) and the inverse (dgetri_).
// Each iteration factors a fresh copy of the same well-conditioned matrix;
// the copy is not timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "qvr_lapack.h"

namespace {

template <class T> std::vector<T> random_matrix(int n, int cols, uint64_t seed) {
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<T> a(static_cast<size_t>(n) * cols);
    for (auto& v : a) v = static_cast<T>(u(g));
    return a;
}

// Symmetric positive definite: random symmetric entries in [-1, 1] with n on
// the diagonal (diagonally dominant).
std::vector<float> spd_matrix(int n) {
    std::vector<float> a = random_matrix<float>(n, n, 7);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) a[i + static_cast<size_t>(j) * n] = a[j + static_cast<size_t>(i) * n];
        a[j + static_cast<size_t>(j) * n] = static_cast<float>(n);
    }
    return a;
}

void set_flops(benchmark::State& s, double flops_per_iteration) {
    s.counters["GFLOP/s"] = benchmark::Counter(flops_per_iteration, benchmark::Counter::kIsIterationInvariantRate,
                                               benchmark::Counter::kIs1000);
}

// LU of an n x n matrix: 2/3 n^3 flops.
template <class T, void (*Getrf)(const int*, const int*, T*, const int*, int*, int*)>
void BM_getrf(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    const std::vector<T> a0 = random_matrix<T>(n, n, 1);
    std::vector<T> a(a0.size());
    std::vector<int> ipiv(static_cast<size_t>(n));
    int info = 0;
    for (auto _ : s) {
        s.PauseTiming();
        a = a0;
        s.ResumeTiming();
        Getrf(&n, &n, a.data(), &n, ipiv.data(), &info);
        benchmark::DoNotOptimize(a.data());
    }
    if (info != 0) s.SkipWithError("factorisation failed");
    set_flops(s, 2.0 / 3.0 * n * double(n) * n);
}
BENCHMARK(BM_getrf<double, dgetrf_>)->Name("dgetrf_")->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_getrf<float, sgetrf_>)->Name("sgetrf_")->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cholesky of an n x n matrix: 1/3 n^3 flops.
void BM_spotrf(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    const std::vector<float> a0 = spd_matrix(n);
    std::vector<float> a(a0.size());
    int info = 0;
    for (auto _ : s) {
        s.PauseTiming();
        a = a0;
        s.ResumeTiming();
        spotrf_("L", &n, a.data(), &n, &info);
        benchmark::DoNotOptimize(a.data());
    }
    if (info != 0) s.SkipWithError("factorisation failed");
    set_flops(s, 1.0 / 3.0 * n * double(n) * n);
}
BENCHMARK(BM_spotrf)->Name("spotrf_")->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// LU and solve: 2/3 n^3 + 2 n^2 nrhs flops.
void BM_sgesv(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0)), nrhs = static_cast<int>(s.range(1));
    const std::vector<float> a0 = random_matrix<float>(n, n, 2), b0 = random_matrix<float>(n, nrhs, 3);
    std::vector<float> a(a0.size()), b(b0.size());
    std::vector<int> ipiv(static_cast<size_t>(n));
    int info = 0;
    for (auto _ : s) {
        s.PauseTiming();
        a = a0;
        b = b0;
        s.ResumeTiming();
        sgesv_(&n, &nrhs, a.data(), &n, ipiv.data(), b.data(), &n, &info);
        benchmark::DoNotOptimize(b.data());
    }
    if (info != 0) s.SkipWithError("solve failed");
    set_flops(s, 2.0 / 3.0 * n * double(n) * n + 2.0 * n * double(n) * nrhs);
}
BENCHMARK(BM_sgesv)->Name("sgesv_")->Args({2000, 1})->Args({2000, 100})->Unit(benchmark::kMillisecond)->UseRealTime();

// Inverse from the LU factors: 4/3 n^3 flops.
void BM_dgetri(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    std::vector<double> lu = random_matrix<double>(n, n, 4);
    std::vector<int> ipiv(static_cast<size_t>(n));
    int info = 0;
    dgetrf_(&n, &n, lu.data(), &n, ipiv.data(), &info);
    int lwork = -1;
    double query = 0;
    dgetri_(&n, lu.data(), &n, ipiv.data(), &query, &lwork, &info);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<size_t>(lwork > 1 ? lwork : 1)), a(lu.size());
    for (auto _ : s) {
        s.PauseTiming();
        a = lu;
        s.ResumeTiming();
        dgetri_(&n, a.data(), &n, ipiv.data(), work.data(), &lwork, &info);
        benchmark::DoNotOptimize(a.data());
    }
    if (info != 0) s.SkipWithError("inverse failed");
    set_flops(s, 4.0 / 3.0 * n * double(n) * n);
}
BENCHMARK(BM_dgetri)->Name("dgetri_")->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
