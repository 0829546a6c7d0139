// Routing stubs of the level-1 routines, GEMV and the rank-one GEMM kernels:
// the quick returns for empty problems, then the dispatcher.
#include "blas/level1/level1_dispatch.h"
#include "blas/level2/level2_dispatch.h"
#include "interface/blas_entry.h"

namespace qvr {

void scopy_entry(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    if (*n < 1) return;
    scopy_dispatch(n, x, incx, y, incy);
}

void dcopy_entry(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy) {
    if (*n < 1) return;
    dcopy_dispatch(n, x, incx, y, incy);
}

void ccopy_entry(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    if (*n < 1) return;
    ccopy_dispatch(n, x, incx, y, incy);
}

void zcopy_entry(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy) {
    if (*n < 1) return;
    zcopy_dispatch(n, x, incx, y, incy);
}

float sdot_entry(const qvr_int* n, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy) {
    if (*n < 1) return 0.0f;
    return sdot_dispatch(n, x, incx, y, incy);
}

// The kernels leave complex zero for n < 1 themselves; the stub stores it
// first all the same, so the result never depends on a kernel for it.
void cdotc_entry(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                 const qvr_int* incy) {
    if (*n < 1) result[0] = result[1] = 0.0f;
    cdotc_dispatch(result, n, x, incx, y, incy);
}

void cdotu_entry(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                 const qvr_int* incy) {
    if (*n < 1) result[0] = result[1] = 0.0f;
    cdotu_dispatch(result, n, x, incx, y, incy);
}

void sscal_entry(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    if (*n < 1) return;
    sscal_dispatch(n, alpha, x, incx);
}

void dscal_entry(const qvr_int* n, const double* alpha, double* x, const qvr_int* incx) {
    if (*n < 1) return;
    dscal_dispatch(n, alpha, x, incx);
}

void cscal_entry(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    if (*n < 1) return;
    cscal_dispatch(n, alpha, x, incx);
}

namespace {

// An empty or badly strided vector has no position; one element is the first.
template <qvr_int (*Dispatch)(const qvr_int*, const float*, const qvr_int*)>
qvr_int index_entry(const qvr_int* n, const float* x, const qvr_int* incx) {
    if (*n < 1 || *incx < 1) return 0;
    if (*n == 1) return 1;
    return Dispatch(n, x, incx);
}

}  // namespace

qvr_int isamax_entry(const qvr_int* n, const float* x, const qvr_int* incx) {
    return index_entry<isamax_dispatch>(n, x, incx);
}
qvr_int isamin_entry(const qvr_int* n, const float* x, const qvr_int* incx) {
    return index_entry<isamin_dispatch>(n, x, incx);
}
qvr_int icamax_entry(const qvr_int* n, const float* x, const qvr_int* incx) {
    return index_entry<icamax_dispatch>(n, x, incx);
}
qvr_int icamin_entry(const qvr_int* n, const float* x, const qvr_int* incx) {
    return index_entry<icamin_dispatch>(n, x, incx);
}

// The GEMV stubs add the length of the one-letter trans string.
void sgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const float* alpha, const float* a,
                 const qvr_int* lda, const float* x, const qvr_int* incx, const float* beta, float* y,
                 const qvr_int* incy) {
    sgemv_dispatch(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
}

void dgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const double* alpha, const double* a,
                 const qvr_int* lda, const double* x, const qvr_int* incx, const double* beta, double* y,
                 const qvr_int* incy) {
    dgemv_dispatch(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
}

void cgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const float* alpha, const float* a,
                 const qvr_int* lda, const float* x, const qvr_int* incx, const float* beta, float* y,
                 const qvr_int* incy) {
    cgemv_dispatch(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
}

void zgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const double* alpha, const double* a,
                 const qvr_int* lda, const double* x, const qvr_int* incx, const double* beta, double* y,
                 const qvr_int* incy) {
    zgemv_dispatch(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
}

// The rank-one stubs add the lengths of the two one-letter option strings.
void sgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                       const float* alpha, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy,
                       const float* beta, float* c, const qvr_int* ldc) {
    sgemm_rank1_dispatch(transa, transb, m, n, alpha, x, incx, y, incy, beta, c, ldc, 1, 1);
}

void dgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                       const double* alpha, const double* x, const qvr_int* incx, const double* y,
                       const qvr_int* incy, const double* beta, double* c, const qvr_int* ldc) {
    dgemm_rank1_dispatch(transa, transb, m, n, alpha, x, incx, y, incy, beta, c, ldc, 1, 1);
}

void cgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                       const float* alpha, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy,
                       const float* beta, float* c, const qvr_int* ldc) {
    cgemm_rank1_dispatch(transa, transb, m, n, alpha, x, incx, y, incy, beta, c, ldc, 1, 1);
}

void zgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                       const double* alpha, const double* x, const qvr_int* incx, const double* y,
                       const qvr_int* incy, const double* beta, double* c, const qvr_int* ldc) {
    zgemm_rank1_dispatch(transa, transb, m, n, alpha, x, incx, y, incy, beta, c, ldc, 1, 1);
}

}  // namespace qvr
