// Inner kernels of the single-precision complex GEMV drivers of the avx,
// sse42, ssse3, sse2 and cnr paths. Complex elements are (re, im) pairs of
// floats; every argument is passed by address except the trailing length;
// sizes and strides are 64-bit and count complex elements; A is
// column-major.
//
// Seven-argument kernels (rows, cols, alpha, a, lda, x, y), x and y
// contiguous, adding alpha * op(A) * x to y for the rows by cols block at a
// (beta is the driver's business): n kernels op(A) = A (x holds cols, y rows
// elements), t kernels the transpose and c kernels the conjugate transpose
// (x holds rows, y cols elements). The even kernels serve an even lda, the
// odd ones an odd lda, and give the same bits as their even twins. The avx
// and sse42 kernels are the same code under two names. The ssse3 kernels
// need a, x and y on 8-byte boundaries and lda of their parity; their
// transposed forms split the rows by the 16-byte phase of a.
//
// Twelve-argument kernels of the sse2 and cnr paths (the GEMV argument list;
// trans, beta and the length are not read): unit kernels take contiguous x
// and y, strided kernels x and y by their increments from the first element
// of the walk (the last one in memory for a negative increment). The sse2
// and cnr kernels are the same code under two names, and the unit and
// strided forms add in the same order.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_CGEMV_KERNEL7(name)                                                                   \
    void name(const qvr_int *rows, const qvr_int *cols, const float *alpha, const float *a,       \
              const qvr_int *lda, const float *x, float *y)
#define QVR_CGEMV_KERNEL12(name)                                                                  \
    void name(const char *trans, const qvr_int *m, const qvr_int *n, const float *alpha,          \
              const float *a, const qvr_int *lda, const float *x, const qvr_int *incx,            \
              const float *beta, float *y, const qvr_int *incy, qvr_len trans_len)

#define QVR_CGEMV_KERNEL7_SET(tag)                  \
    QVR_CGEMV_KERNEL7(cgemv_kernel_n_even_##tag);   \
    QVR_CGEMV_KERNEL7(cgemv_kernel_n_odd_##tag);    \
    QVR_CGEMV_KERNEL7(cgemv_kernel_t_even_##tag);   \
    QVR_CGEMV_KERNEL7(cgemv_kernel_t_odd_##tag);    \
    QVR_CGEMV_KERNEL7(cgemv_kernel_c_even_##tag);   \
    QVR_CGEMV_KERNEL7(cgemv_kernel_c_odd_##tag)
#define QVR_CGEMV_KERNEL12_SET(tag)                  \
    QVR_CGEMV_KERNEL12(cgemv_kernel_n_unit_##tag);   \
    QVR_CGEMV_KERNEL12(cgemv_kernel_t_unit_##tag);   \
    QVR_CGEMV_KERNEL12(cgemv_kernel_c_unit_##tag);   \
    QVR_CGEMV_KERNEL12(cgemv_kernel_n_strided_##tag);\
    QVR_CGEMV_KERNEL12(cgemv_kernel_t_strided_##tag);\
    QVR_CGEMV_KERNEL12(cgemv_kernel_c_strided_##tag)

QVR_CGEMV_KERNEL7_SET(avx);
QVR_CGEMV_KERNEL7_SET(sse42);
QVR_CGEMV_KERNEL7_SET(ssse3);
QVR_CGEMV_KERNEL12_SET(sse2);
QVR_CGEMV_KERNEL12_SET(cnr);

#undef QVR_CGEMV_KERNEL7_SET
#undef QVR_CGEMV_KERNEL12_SET

}  // namespace qvr
