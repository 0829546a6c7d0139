// The four GEMM fronts under their own names, for callers that hold option
// strings: each decodes its two transpositions once and takes the road of
// interface/gemm_front.h. Also the recorder of the roads, for the tests.
#include <atomic>
#include <cstdint>

#include "interface/blas_entry.h"
#include "interface/gemm_front.h"
#include "interface/test_seams.h"
#include "service/trans_code.h"

namespace qvr {

namespace gemm_front_detail {

std::atomic<int32_t> g_route_recording{0};

namespace {
thread_local test_seams::gemm_route g_last_route = test_seams::gemm_route::none;
}  // namespace

void record_route(test_seams::gemm_route r) { g_last_route = r; }

}  // namespace gemm_front_detail

void sgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const float* alpha, const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb,
                 const float* beta, float* c, const qvr_int* ldc, qvr_len, qvr_len) {
    gemm_front_run<sgemm_front>(trans_code(transa), trans_code(transb), transa, transb, m, n, k, alpha, a, lda,
                                b, ldb, beta, c, ldc);
}

void dgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const double* alpha, const double* a, const qvr_int* lda, const double* b, const qvr_int* ldb,
                 const double* beta, double* c, const qvr_int* ldc, qvr_len, qvr_len) {
    gemm_front_run<dgemm_front>(trans_code(transa), trans_code(transb), transa, transb, m, n, k, alpha, a, lda,
                                b, ldb, beta, c, ldc);
}

void cgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const float* alpha, const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb,
                 const float* beta, float* c, const qvr_int* ldc, qvr_len, qvr_len) {
    gemm_front_run<cgemm_front>(trans_code(transa), trans_code(transb), transa, transb, m, n, k, alpha, a, lda,
                                b, ldb, beta, c, ldc);
}

void zgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const double* alpha, const double* a, const qvr_int* lda, const double* b, const qvr_int* ldb,
                 const double* beta, double* c, const qvr_int* ldc, qvr_len, qvr_len) {
    gemm_front_run<zgemm_front>(trans_code(transa), trans_code(transb), transa, transb, m, n, k, alpha, a, lda,
                                b, ldb, beta, c, ldc);
}

namespace test_seams {

void record_gemm_routes(bool on) {
    gemm_front_detail::g_last_route = gemm_route::none;
    if (on)
        gemm_front_detail::g_route_recording.fetch_add(1, std::memory_order_relaxed);
    else
        gemm_front_detail::g_route_recording.fetch_sub(1, std::memory_order_relaxed);
}

gemm_route last_gemm_route() { return gemm_front_detail::g_last_route; }

}  // namespace test_seams

}  // namespace qvr
