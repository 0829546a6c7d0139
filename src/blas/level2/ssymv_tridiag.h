// The two orders of summation of the single-precision symmetric kernels that
// the tridiagonal reductions call (`ssymv_tridiag_<tag>`), reachable on their
// own so that each can be checked whatever the reproducibility setting:
//
//   ssymv_tridiag_columns_<tag>   the single-column order, one column per pass
//                                 (every path; the reproducible order)
//   ssymv_tridiag_blocked_<tag>   the blocked order, four columns per pass,
//                                 whose peeled rows follow the 16-byte
//                                 alignment of A, x and y (ssse3, sse42, avx,
//                                 avx2: their order with the setting OFF)
//
// Both add alpha*A*x to y (y already scaled by beta), A symmetric of order m,
// reading the triangle that uplo names ('U' or 'u' upper, anything else lower)
// and visiting n columns: with the upper triangle the last n, with the lower
// the first n. More columns than m are visited as m.
#pragma once
#include "service/qvr_types.h"

#define QVR_SSYMV_TRIDIAG_BODY_(name)                                                                       \
    void name(const char *uplo, qvr_int m, qvr_int n, float alpha, const float *a, qvr_int lda, const float *x, \
              float *y);

namespace qvr {
QVR_SSYMV_TRIDIAG_BODY_(ssymv_tridiag_columns_sse2)
QVR_SSYMV_TRIDIAG_BODY_(ssymv_tridiag_columns_ssse3)
QVR_SSYMV_TRIDIAG_BODY_(ssymv_tridiag_columns_sse42)
QVR_SSYMV_TRIDIAG_BODY_(ssymv_tridiag_columns_avx)
QVR_SSYMV_TRIDIAG_BODY_(ssymv_tridiag_columns_avx2)
QVR_SSYMV_TRIDIAG_BODY_(ssymv_tridiag_columns_avx512m)
QVR_SSYMV_TRIDIAG_BODY_(ssymv_tridiag_columns_avx512)
QVR_SSYMV_TRIDIAG_BODY_(ssymv_tridiag_blocked_ssse3)
QVR_SSYMV_TRIDIAG_BODY_(ssymv_tridiag_blocked_sse42)
QVR_SSYMV_TRIDIAG_BODY_(ssymv_tridiag_blocked_avx)
QVR_SSYMV_TRIDIAG_BODY_(ssymv_tridiag_blocked_avx2)
}  // namespace qvr

#undef QVR_SSYMV_TRIDIAG_BODY_
