// Routing stubs of the BLAS routines, in the internal convention (integers
// 64-bit by address, scalars by address, complex data as interleaved pairs).
//
// A stub returns at once for an empty problem and otherwise calls the
// routine's dispatcher. The four GEMM fronts route degenerate shapes
// themselves: one row or one column of C to GEMV, an inner dimension of one
// to the rank-one kernels, everything else to the GEMM driver of the path.
// Neither stubs nor fronts check their arguments.
#pragma once
#include <cstdint>
#include "service/qvr_types.h"

namespace qvr {

// Y := X; n < 1 does nothing.
void scopy_entry(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void dcopy_entry(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy);
void ccopy_entry(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void zcopy_entry(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy);

// X . Y; 0 for n < 1.
float sdot_entry(const qvr_int* n, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy);
// The complex dot products (cdotc conjugates x) into result[0..1]; complex
// zero for n < 1.
void cdotc_entry(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                 const qvr_int* incy);
void cdotu_entry(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                 const qvr_int* incy);

// X := alpha * X; n < 1 does nothing.
void sscal_entry(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx);
void dscal_entry(const qvr_int* n, const double* alpha, double* x, const qvr_int* incx);
void cscal_entry(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx);

// 1-based position of the first element of largest or smallest magnitude;
// 0 for n < 1 or incx < 1.
qvr_int isamax_entry(const qvr_int* n, const float* x, const qvr_int* incx);
qvr_int isamin_entry(const qvr_int* n, const float* x, const qvr_int* incx);
qvr_int icamax_entry(const qvr_int* n, const float* x, const qvr_int* incx);
qvr_int icamin_entry(const qvr_int* n, const float* x, const qvr_int* incx);

// y := alpha * op(A) * x + beta * y (GEMV; the dispatcher gets trans length 1).
void sgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const float* alpha, const float* a,
                 const qvr_int* lda, const float* x, const qvr_int* incx, const float* beta, float* y,
                 const qvr_int* incy);
void dgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const double* alpha, const double* a,
                 const qvr_int* lda, const double* x, const qvr_int* incx, const double* beta, double* y,
                 const qvr_int* incy);
void cgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const float* alpha, const float* a,
                 const qvr_int* lda, const float* x, const qvr_int* incx, const float* beta, float* y,
                 const qvr_int* incy);
void zgemv_entry(const char* trans, const qvr_int* m, const qvr_int* n, const double* alpha, const double* a,
                 const qvr_int* lda, const double* x, const qvr_int* incx, const double* beta, double* y,
                 const qvr_int* incy);

// C := alpha * x * y^T + beta * C, the GEMM of an inner dimension of one; the
// complex kernels conjugate x (y) when transa (transb) is neither "N" nor "T".
void sgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                       const float* alpha, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy,
                       const float* beta, float* c, const qvr_int* ldc);
void dgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                       const double* alpha, const double* x, const qvr_int* incx, const double* y,
                       const qvr_int* incy, const double* beta, double* c, const qvr_int* ldc);
void cgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                       const float* alpha, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy,
                       const float* beta, float* c, const qvr_int* ldc);
void zgemm_rank1_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                       const double* alpha, const double* x, const qvr_int* incx, const double* y,
                       const qvr_int* incy, const double* beta, double* c, const qvr_int* ldc);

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
