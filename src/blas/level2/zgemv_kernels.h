// Leaf kernels of the double-complex GEMV drivers of the avx, sse42, ssse3,
// sse2 and cnr paths. They only add: y := y + alpha * op(A) * x, with m and n
// at least 1 and alpha not zero (the drivers have done the rest); A is
// column-major, elements are two doubles, real part first, and every size and
// stride counts complex elements.
//
// Seven-argument kernels (m, n, alpha, a, lda, x, y), x and y contiguous, of
// the avx, sse42 and ssse3 paths: n adds alpha * A * x, t alpha * A^T * x,
// c alpha * A^H * x. The avx and sse42 kernels are one code. The ssse3 ones
// pick a variant by the placement of their arrays; the t and c results do not
// depend on it, the n results do in the last bits (and the n kernel takes the
// any-address avx form when y is not on an 8-byte boundary, or y is off a
// 16-byte boundary and A not on an 8-byte one).
//
// Twelve-argument kernels of the sse2 and cnr paths (trans, m, n, alpha, a,
// lda, x, incx, beta, y, incy, length), one fixed order of operations in all
// of them, whatever the placement: the unit kernels read neither trans,
// incx, beta, incy nor the length (x and y contiguous); the strided ones read
// incx and incy, x and y pointing at the first logical elements. Each cnr
// kernel is its sse2 namesake.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_ZGEMV_KERNEL7(name)                                                                     \
    void name(const qvr_int *m, const qvr_int *n, const double *alpha, const double *a,             \
              const qvr_int *lda, const double *x, double *y)
#define QVR_ZGEMV_KERNEL12(name)                                                                    \
    void name(const char *trans, const qvr_int *m, const qvr_int *n, const double *alpha,           \
              const double *a, const qvr_int *lda, const double *x, const qvr_int *incx,            \
              const double *beta, double *y, const qvr_int *incy, qvr_len length)

#define QVR_ZGEMV_KERNEL7_SET(tag)                                                                  \
    QVR_ZGEMV_KERNEL7(zgemv_kernel_n_##tag);                                                        \
    QVR_ZGEMV_KERNEL7(zgemv_kernel_t_##tag);                                                        \
    QVR_ZGEMV_KERNEL7(zgemv_kernel_c_##tag);
#define QVR_ZGEMV_KERNEL12_SET(tag)                                                                 \
    QVR_ZGEMV_KERNEL12(zgemv_kernel_n_unit_##tag);                                                  \
    QVR_ZGEMV_KERNEL12(zgemv_kernel_t_unit_##tag);                                                  \
    QVR_ZGEMV_KERNEL12(zgemv_kernel_c_unit_##tag);                                                  \
    QVR_ZGEMV_KERNEL12(zgemv_kernel_n_strided_##tag);                                               \
    QVR_ZGEMV_KERNEL12(zgemv_kernel_t_strided_##tag);                                               \
    QVR_ZGEMV_KERNEL12(zgemv_kernel_c_strided_##tag);

QVR_ZGEMV_KERNEL7_SET(avx)
QVR_ZGEMV_KERNEL7_SET(sse42)
QVR_ZGEMV_KERNEL7_SET(ssse3)
QVR_ZGEMV_KERNEL12_SET(sse2)
QVR_ZGEMV_KERNEL12_SET(cnr)

#undef QVR_ZGEMV_KERNEL7_SET
#undef QVR_ZGEMV_KERNEL12_SET

}  // namespace qvr
