// Double-precision GEMM and GEMV of the baseline path and of reproducible
// mode: GFLOP/s of dgemm_sse2 and dgemm_cnr on square and thin shapes, GB/s
// of dgemv_sse2 and dgemv_cnr.
#include <benchmark/benchmark.h>

#include "bench_common.h"
#include "blas/level2/level2_dispatch.h"
#include "blas/level3/level3_dispatch.h"

namespace {

using qvr_bench::gemm_shapes;
using qvr_bench::run_gemm;
using qvr_bench::run_gemv;

void BM_dgemm_sse2_NN(benchmark::State &s) { run_gemm<double>(s, qvr::dgemm_sse2, "N", "N"); }
void BM_dgemm_cnr_NN(benchmark::State &s) { run_gemm<double>(s, qvr::dgemm_cnr, "N", "N"); }
void BM_dgemm_sse2_TT(benchmark::State &s) { run_gemm<double>(s, qvr::dgemm_sse2, "T", "T"); }
BENCHMARK(BM_dgemm_sse2_NN)->Apply(gemm_shapes);
BENCHMARK(BM_dgemm_cnr_NN)->Apply(gemm_shapes);
BENCHMARK(BM_dgemm_sse2_TT)->Args({1024, 1024, 1024})->Unit(benchmark::kMillisecond);

void BM_dgemv_sse2_N(benchmark::State &s) { run_gemv<double>(s, qvr::dgemv_sse2, "N"); }
void BM_dgemv_sse2_T(benchmark::State &s) { run_gemv<double>(s, qvr::dgemv_sse2, "T"); }
void BM_dgemv_cnr_N(benchmark::State &s) { run_gemv<double>(s, qvr::dgemv_cnr, "N"); }
void BM_dgemv_cnr_T(benchmark::State &s) { run_gemv<double>(s, qvr::dgemv_cnr, "T"); }
BENCHMARK(BM_dgemv_sse2_N)->Arg(512)->Arg(4096);
BENCHMARK(BM_dgemv_sse2_T)->Arg(512)->Arg(4096);
BENCHMARK(BM_dgemv_cnr_N)->Arg(4096);
BENCHMARK(BM_dgemv_cnr_T)->Arg(4096);

}  // namespace
