// CBLAS matrix products: argument checks in the C interface's order, the
// exchange of operands for row-major storage, then the Fortran-convention
// wrapper.
#include <cstdint>
#include <cstring>

#include "interface/blas_wrappers.h"
#include "qvr_cblas.h"
#include "service/errors.h"

namespace qvr {

// Reports a bad argument of a CBLAS routine by its C-interface position.
void cblas_param_error(const char* name, int32_t position) {
    qvr_set_xerbla_once(qvr_xerbla_default);
    const int32_t code = position;
    qvr_xerbla_default(name, &code, static_cast<qvr_len>(strnlen(name, 4096)));
}

namespace {

// Transposition codes 111, 112, 113 as option strings.
const char* const k_trans_letter[3] = {"N", "T", "C"};

constexpr int32_t at_least_one(int32_t v) { return v > 1 ? v : 1; }

template <class T>
using gemm_wrapper_fn = void (*)(const char*, const char*, const int32_t*, const int32_t*, const int32_t*,
                                 const T*, const T*, const int32_t*, const T*, const int32_t*, const T*, T*,
                                 const int32_t*);

// T is the real type of the elements (complex data are pairs of it, complex
// scalars too). Every fault is reported before any array
// is touched, and only the first in the order: transpositions, sizes, storage
// order, leading dimensions.
template <class T>
void cblas_gemm(const char* name, gemm_wrapper_fn<T> wrapper, int32_t order, int32_t trans_a, int32_t trans_b,
                int32_t m, int32_t n, int32_t k, const T* alpha, const T* a, int32_t lda, const T* b, int32_t ldb,
                const T* beta, T* c, int32_t ldc) {
    if (trans_a < CblasNoTrans || trans_a > CblasConjTrans) return cblas_param_error(name, 2);
    if (trans_b < CblasNoTrans || trans_b > CblasConjTrans) return cblas_param_error(name, 3);
    if (m < 0) return cblas_param_error(name, 4);
    if (n < 0) return cblas_param_error(name, 5);
    if (k < 0) return cblas_param_error(name, 6);
    const char* letter_a = k_trans_letter[trans_a - CblasNoTrans];
    const char* letter_b = k_trans_letter[trans_b - CblasNoTrans];
    const bool plain_a = trans_a == CblasNoTrans, plain_b = trans_b == CblasNoTrans;
    if (order == CblasRowMajor) {
        if (lda < at_least_one(plain_a ? k : m)) return cblas_param_error(name, 9);
        if (ldb < at_least_one(plain_b ? n : k)) return cblas_param_error(name, 11);
        if (ldc < at_least_one(n)) return cblas_param_error(name, 14);
        // Row-major C is the column-major transpose: C^T = op(B)^T op(A)^T.
        wrapper(letter_b, letter_a, &n, &m, &k, alpha, b, &ldb, a, &lda, beta, c, &ldc);
    } else if (order == CblasColMajor) {
        if (lda < at_least_one(plain_a ? m : k)) return cblas_param_error(name, 9);
        if (ldb < at_least_one(plain_b ? k : n)) return cblas_param_error(name, 11);
        if (ldc < at_least_one(m)) return cblas_param_error(name, 14);
        wrapper(letter_a, letter_b, &m, &n, &k, alpha, a, &lda, b, &ldb, beta, c, &ldc);
    } else {
        cblas_param_error(name, 1);
    }
}

}  // namespace

}  // namespace qvr

extern "C" {

void cblas_sgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N, int K,
                 float alpha, const float* A, int lda, const float* B, int ldb, float beta, float* C, int ldc) {
    qvr::cblas_gemm<float>("cblas_sgemm", qvr::sgemm_wrapper, order, transA, transB, M, N, K, &alpha, A, lda, B,
                           ldb, &beta, C, ldc);
}

void cblas_dgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N, int K,
                 double alpha, const double* A, int lda, const double* B, int ldb, double beta, double* C, int ldc) {
    qvr::cblas_gemm<double>("cblas_dgemm", qvr::dgemm_wrapper, order, transA, transB, M, N, K, &alpha, A, lda, B,
                            ldb, &beta, C, ldc);
}

void cblas_cgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N, int K,
                 const void* alpha, const void* A, int lda, const void* B, int ldb, const void* beta, void* C,
                 int ldc) {
    qvr::cblas_gemm<float>("cblas_cgemm", qvr::cgemm_wrapper, order, transA, transB, M, N, K,
                           static_cast<const float*>(alpha), static_cast<const float*>(A), lda,
                           static_cast<const float*>(B), ldb, static_cast<const float*>(beta),
                           static_cast<float*>(C), ldc);
}

void cblas_zgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N, int K,
                 const void* alpha, const void* A, int lda, const void* B, int ldb, const void* beta, void* C,
                 int ldc) {
    qvr::cblas_gemm<double>("cblas_zgemm", qvr::zgemm_wrapper, order, transA, transB, M, N, K,
                            static_cast<const double*>(alpha), static_cast<const double*>(A), lda,
                            static_cast<const double*>(B), ldb, static_cast<const double*>(beta),
                            static_cast<double*>(C), ldc);
}

}  // extern "C"
