// Inner kernels of the double-precision GEMV drivers and the reproducible
// body of the AVX path. Every argument is passed by address except the
// trailing length; sizes and strides are 64-bit; A is column-major.
//
// Seven-argument kernels (rows, cols, alpha, a, lda, x, y), x and y
// contiguous, adding alpha * op(A) * x to y for the rows by cols block at a
// (beta is the driver's business):
//   n kernels: x holds cols, y holds rows elements; alpha is applied to the x
//     elements and the columns are added to y in column order;
//   t kernels: x holds rows, y holds cols elements; each column's dot product
//     with x is scaled by alpha and added to its y element.
// The even kernels serve an even lda, the odd ones an odd lda. The avx and
// sse42 kernels are the same 128-bit code.
//
// AVX2 kernels keep one vector strided:
//   dgemv_kernel_n_avx2 (rows, cols, alpha, a, lda, x, incx, y): x read with
//     stride incx from its own start (negative: from x[(1 - cols) * incx]);
//   dgemv_kernel_t_avx2 (rows, cols, alpha, a, lda, x, incy, y): element j of
//     y at y[j * incy] (negative: from y[(1 - cols) * incy]), incy != 0.
//
// dgemv_repro_avx takes the full GEMV argument list and performs the whole
// operation (front, beta pass, product) in an order that never depends on
// the addresses of the arrays.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_DGEMV_KERNEL7(name)                                                                     \
    void name(const qvr_int *rows, const qvr_int *cols, const double *alpha, const double *a,       \
              const qvr_int *lda, const double *x, double *y)
#define QVR_DGEMV_KERNEL8(name)                                                                     \
    void name(const qvr_int *rows, const qvr_int *cols, const double *alpha, const double *a,       \
              const qvr_int *lda, const double *x, const qvr_int *inc, double *y)

QVR_DGEMV_KERNEL7(dgemv_kernel_n_avx512);
QVR_DGEMV_KERNEL7(dgemv_kernel_t_avx512);
QVR_DGEMV_KERNEL7(dgemv_kernel_n_avx512m);
QVR_DGEMV_KERNEL7(dgemv_kernel_t_avx512m);
QVR_DGEMV_KERNEL8(dgemv_kernel_n_avx2);  // inc = incx
QVR_DGEMV_KERNEL8(dgemv_kernel_t_avx2);  // inc = incy

QVR_DGEMV_KERNEL7(dgemv_kernel_n_even_avx);
QVR_DGEMV_KERNEL7(dgemv_kernel_n_odd_avx);
QVR_DGEMV_KERNEL7(dgemv_kernel_t_even_avx);
QVR_DGEMV_KERNEL7(dgemv_kernel_t_odd_avx);
QVR_DGEMV_KERNEL7(dgemv_kernel_n_even_sse42);
QVR_DGEMV_KERNEL7(dgemv_kernel_n_odd_sse42);
QVR_DGEMV_KERNEL7(dgemv_kernel_t_even_sse42);
QVR_DGEMV_KERNEL7(dgemv_kernel_t_odd_sse42);
QVR_DGEMV_KERNEL7(dgemv_kernel_n_even_ssse3);
QVR_DGEMV_KERNEL7(dgemv_kernel_n_odd_ssse3);
QVR_DGEMV_KERNEL7(dgemv_kernel_t_even_ssse3);
QVR_DGEMV_KERNEL7(dgemv_kernel_t_odd_ssse3);

void dgemv_repro_avx(const char *trans, const qvr_int *m, const qvr_int *n, const double *alpha,
                     const double *a, const qvr_int *lda, const double *x, const qvr_int *incx,
                     const double *beta, double *y, const qvr_int *incy, qvr_len trans_len);

#undef QVR_DGEMV_KERNEL7
#undef QVR_DGEMV_KERNEL8

}  // namespace qvr
