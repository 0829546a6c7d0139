// Inner kernels of the single-precision GEMV drivers of the many-core and
// AVX2 paths, and the reproducible bodies of the AVX and SSE4.2 paths. Every
// argument is passed by address except the trailing length; sizes and
// strides are 64-bit; A is column-major.
//
// Seven-argument kernels (rows, cols, alpha, a, lda, x, y), x and y
// contiguous, adding alpha * op(A) * x to y for the rows by cols block at a
// (beta is the driver's business):
//   n kernels: y(r) := fma(A(r, j), alpha * x(j), y(r)) for j = 0, 1, ... in
//     turn, alpha * x(j) rounded first;
//   t kernels: each column's dot product t with x (16 lanes, see the unit)
//     then y(j) := fma(alpha, t, y(j)).
//
// AVX2 kernels keep one vector strided:
//   sgemv_kernel_n_avx2 (rows, cols, alpha, a, lda, x, incx, y): x read with
//     stride incx from its own start (negative: from x[(1 - cols) * incx]);
//   sgemv_kernel_t_avx2 (rows, cols, alpha, a, lda, x, incy, y): element j of
//     y at y[j * incy] (negative: from y[(1 - cols) * incy]), incy != 0.
//
// sgemv_repro_avx and sgemv_repro_sse42 take the full GEMV argument list and
// perform the whole operation (front, beta pass, product) in an order that
// never depends on the addresses of the arrays; their trans N results are
// the same bits.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_SGEMV_KERNEL7(name)                                                                                 \
    void name(const qvr_int *rows, const qvr_int *cols, const float *alpha, const float *a, const qvr_int *lda, \
              const float *x, float *y)
#define QVR_SGEMV_KERNEL8(name)                                                                                 \
    void name(const qvr_int *rows, const qvr_int *cols, const float *alpha, const float *a, const qvr_int *lda, \
              const float *x, const qvr_int *inc, float *y)

QVR_SGEMV_KERNEL7(sgemv_kernel_n_avx512m);
QVR_SGEMV_KERNEL7(sgemv_kernel_t_avx512m);
QVR_SGEMV_KERNEL8(sgemv_kernel_n_avx2);  // inc = incx
QVR_SGEMV_KERNEL8(sgemv_kernel_t_avx2);  // inc = incy

#define QVR_SGEMV_FULL(name)                                                                             \
    void name(const char *trans, const qvr_int *m, const qvr_int *n, const float *alpha, const float *a, \
              const qvr_int *lda, const float *x, const qvr_int *incx, const float *beta, float *y,      \
              const qvr_int *incy, qvr_len trans_len)

QVR_SGEMV_FULL(sgemv_repro_avx);
QVR_SGEMV_FULL(sgemv_repro_sse42);

#undef QVR_SGEMV_KERNEL7
#undef QVR_SGEMV_KERNEL8
#undef QVR_SGEMV_FULL

}  // namespace qvr
