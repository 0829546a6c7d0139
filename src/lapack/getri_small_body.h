// The bodies of the small-order inversion members: the members read n, lda
// and lwork from their addresses and continue here with the values.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_GETRI_SMALL_BODIES_(tag)                                                                                \
    void cgetri_small_body_##tag(qvr_int n, float* a, qvr_int lda, const qvr_int* ipiv, float* work,            \
                                 qvr_int lwork, qvr_int* info);                                                 \
    void dgetri_small_body_##tag(qvr_int n, double* a, qvr_int lda, const qvr_int* ipiv, double* work,          \
                                 qvr_int lwork, qvr_int* info);                                                 \
    void sgetri_small_body_##tag(qvr_int n, float* a, qvr_int lda, const qvr_int* ipiv, float* work,            \
                                 qvr_int lwork, qvr_int* info);
QVR_GETRI_SMALL_BODIES_(avx512)
QVR_GETRI_SMALL_BODIES_(avx512m)
QVR_GETRI_SMALL_BODIES_(avx2)
QVR_GETRI_SMALL_BODIES_(avx)
QVR_GETRI_SMALL_BODIES_(sse42)
QVR_GETRI_SMALL_BODIES_(ssse3)
QVR_GETRI_SMALL_BODIES_(sse2)
#undef QVR_GETRI_SMALL_BODIES_

}  // namespace qvr
