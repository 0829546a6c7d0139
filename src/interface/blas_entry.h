// Routing stubs of the BLAS routines, in the internal convention (integers
// 64-bit by address, scalars by address, complex data as interleaved pairs).
//
// A stub returns at once for an empty problem and otherwise calls the
// routine's dispatcher. The stubs are defined here, inline, so that a wrapper
// that calls one reaches the dispatcher without a call of its own; they keep
// their names and addresses for every other caller. The four GEMM fronts
// route degenerate shapes themselves: one row or one column of C to GEMV, an
// inner dimension of one to the rank-one kernels, everything else to the GEMM
// driver of the path (interface/gemm_front.h). Neither stubs nor fronts check
// their arguments.
#pragma once
#include <cstdint>

#include "blas/level1/level1_dispatch.h"
#include "blas/level2/level2_dispatch.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/level3_entry.h"
#include "service/qvr_types.h"

namespace qvr {

// Y := X; n < 1 does nothing.
inline void scopy_entry(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    if (*n < 1) return;
    scopy_dispatch(n, x, incx, y, incy);
}
inline void dcopy_entry(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy) {
    if (*n < 1) return;
    dcopy_dispatch(n, x, incx, y, incy);
}
inline void ccopy_entry(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    if (*n < 1) return;
    ccopy_dispatch(n, x, incx, y, incy);
}
inline void zcopy_entry(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy) {
    if (*n < 1) return;
    zcopy_dispatch(n, x, incx, y, incy);
}

// X . Y; 0 for n < 1.
inline float sdot_entry(const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                        const qvr_int* incy) {
    if (*n < 1) return 0.0f;
    return sdot_dispatch(n, x, incx, y, incy);
}

// The complex dot products (cdotc conjugates x) into result[0..1]. The
// kernels leave complex zero for n < 1 themselves; the stub stores it first
// all the same, so the result never depends on a kernel for it.
inline void cdotc_entry(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                        const qvr_int* incy) {
    if (*n < 1) result[0] = result[1] = 0.0f;
    cdotc_dispatch(result, n, x, incx, y, incy);
}
inline void cdotu_entry(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                        const qvr_int* incy) {
    if (*n < 1) result[0] = result[1] = 0.0f;
    cdotu_dispatch(result, n, x, incx, y, incy);
}

// X := alpha * X; n < 1 does nothing.
inline void sscal_entry(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    if (*n < 1) return;
    sscal_dispatch(n, alpha, x, incx);
}
inline void dscal_entry(const qvr_int* n, const double* alpha, double* x, const qvr_int* incx) {
    if (*n < 1) return;
    dscal_dispatch(n, alpha, x, incx);
}
inline void cscal_entry(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    if (*n < 1) return;
    cscal_dispatch(n, alpha, x, incx);
}

// 1-based position of the first element of largest or smallest magnitude.
// An empty or badly strided vector has no position (0); one element is the
// first.
inline qvr_int isamax_entry(const qvr_int* n, const float* x, const qvr_int* incx) {
    if (*n < 1 || *incx < 1) return 0;
    if (*n == 1) return 1;
    return isamax_dispatch(n, x, incx);
}
inline qvr_int isamin_entry(const qvr_int* n, const float* x, const qvr_int* incx) {
    if (*n < 1 || *incx < 1) return 0;
    if (*n == 1) return 1;
    return isamin_dispatch(n, x, incx);
}
inline qvr_int icamax_entry(const qvr_int* n, const float* x, const qvr_int* incx) {
    if (*n < 1 || *incx < 1) return 0;
    if (*n == 1) return 1;
    return icamax_dispatch(n, x, incx);
}
inline qvr_int icamin_entry(const qvr_int* n, const float* x, const qvr_int* incx) {
    if (*n < 1 || *incx < 1) return 0;
    if (*n == 1) return 1;
    return icamin_dispatch(n, x, incx);
}

// y := alpha * op(A) * x + beta * y; the dispatcher gets the length of the
// one-letter trans string, 1.
inline void sgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const float* alpha, const float* a,
                        const qvr_int* lda, const float* x, const qvr_int* incx, const float* beta, float* y,
                        const qvr_int* incy) {
    sgemv_dispatch(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
}
inline void dgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const double* alpha, const double* a,
                        const qvr_int* lda, const double* x, const qvr_int* incx, const double* beta, double* y,
                        const qvr_int* incy) {
    dgemv_dispatch(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
}
inline void cgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const float* alpha, const float* a,
                        const qvr_int* lda, const float* x, const qvr_int* incx, const float* beta, float* y,
                        const qvr_int* incy) {
    cgemv_dispatch(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
}
inline void zgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const double* alpha, const double* a,
                        const qvr_int* lda, const double* x, const qvr_int* incx, const double* beta, double* y,
                        const qvr_int* incy) {
    zgemv_dispatch(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
}

// C := alpha * x * y^T + beta * C, the GEMM of an inner dimension of one; the
// complex kernels conjugate x (y) when transa (transb) is neither "N" nor "T".
// The dispatcher gets the lengths of the two one-letter strings, 1 and 1.
inline void sgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                              const float* alpha, const float* x, const qvr_int* incx, const float* y,
                              const qvr_int* incy, const float* beta, float* c, const qvr_int* ldc) {
    sgemm_rank1_dispatch(transa, transb, m, n, alpha, x, incx, y, incy, beta, c, ldc, 1, 1);
}
inline void dgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                              const double* alpha, const double* x, const qvr_int* incx, const double* y,
                              const qvr_int* incy, const double* beta, double* c, const qvr_int* ldc) {
    dgemm_rank1_dispatch(transa, transb, m, n, alpha, x, incx, y, incy, beta, c, ldc, 1, 1);
}
inline void cgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                              const float* alpha, const float* x, const qvr_int* incx, const float* y,
                              const qvr_int* incy, const float* beta, float* c, const qvr_int* ldc) {
    cgemm_rank1_dispatch(transa, transb, m, n, alpha, x, incx, y, incy, beta, c, ldc, 1, 1);
}
inline void zgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                              const double* alpha, const double* x, const qvr_int* incx, const double* y,
                              const qvr_int* incy, const double* beta, double* c, const qvr_int* ldc) {
    zgemm_rank1_dispatch(transa, transb, m, n, alpha, x, incx, y, incy, beta, c, ldc, 1, 1);
}

// The level-3 routing stubs (strsm_entry, ctrsm_entry, ssyrk_entry, cherk_entry, ...) live in
// blas/level3/level3_entry.h, where the LAPACK layer reaches them too.

// GEMM fronts: C := alpha * op(A) * op(B) + beta * C, column-major; the two
// option lengths are not read.
void sgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const float* alpha, const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb,
                 const float* beta, float* c, const qvr_int* ldc, qvr_len transa_len, qvr_len transb_len);
void dgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const double* alpha, const double* a, const qvr_int* lda, const double* b, const qvr_int* ldb,
                 const double* beta, double* c, const qvr_int* ldc, qvr_len transa_len, qvr_len transb_len);
void cgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const float* alpha, const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb,
                 const float* beta, float* c, const qvr_int* ldc, qvr_len transa_len, qvr_len transb_len);
void zgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const double* alpha, const double* a, const qvr_int* lda, const double* b, const qvr_int* ldb,
                 const double* beta, double* c, const qvr_int* ldc, qvr_len transa_len, qvr_len transb_len);

}  // namespace qvr
