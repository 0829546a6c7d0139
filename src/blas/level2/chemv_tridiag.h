// The two orders of summation of the single-precision Hermitian kernels that
// the tridiagonal reductions call (`chemv_tridiag_<tag>`), reachable on their
// own so that each can be checked whatever the reproducibility setting:
//
//   chemv_tridiag_columns_<tag>   the single-column order, one column per pass
//                                 (sse2 to avx2; the reproducible order, and
//                                 the only order of sse2)
//   chemv_tridiag_blocked_<tag>   the blocked order, four columns per pass,
//                                 whose single rows and block orders follow
//                                 the 16-byte alignment of A, x and y and the
//                                 parity of lda (ssse3, sse42, avx, avx2:
//                                 their order with the setting OFF)
//
// Both add alpha*A*x to y (y already scaled by beta), A Hermitian of order m
// (complex single, interleaved parts), reading the triangle that uplo names
// ('U' or 'u' upper, anything else lower) and the real part of the diagonal
// only, visiting n columns: with the upper triangle the last n, with the
// lower the first n. More columns than m are visited as m.
#pragma once
#include "service/qvr_types.h"

#define QVR_CHEMV_TRIDIAG_ORDER_(name)                                                                       \
    void name(const char *uplo, qvr_int m, qvr_int n, const float *alpha, const float *a, qvr_int lda,       \
              const float *x, float *y);

namespace qvr {
QVR_CHEMV_TRIDIAG_ORDER_(chemv_tridiag_columns_sse2)
QVR_CHEMV_TRIDIAG_ORDER_(chemv_tridiag_columns_ssse3)
QVR_CHEMV_TRIDIAG_ORDER_(chemv_tridiag_columns_sse42)
QVR_CHEMV_TRIDIAG_ORDER_(chemv_tridiag_columns_avx)
QVR_CHEMV_TRIDIAG_ORDER_(chemv_tridiag_columns_avx2)
QVR_CHEMV_TRIDIAG_ORDER_(chemv_tridiag_blocked_ssse3)
QVR_CHEMV_TRIDIAG_ORDER_(chemv_tridiag_blocked_sse42)
QVR_CHEMV_TRIDIAG_ORDER_(chemv_tridiag_blocked_avx)
QVR_CHEMV_TRIDIAG_ORDER_(chemv_tridiag_blocked_avx2)
}  // namespace qvr

#undef QVR_CHEMV_TRIDIAG_ORDER_
