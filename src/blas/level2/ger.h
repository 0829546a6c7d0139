// Rank-one updates without a dispatcher: the unconjugated complex single
// family and both complex double families, one member per path (complex
// elements as (real, imaginary) pairs; increments and lda count elements).
// zgerc_cnr and zgeru_cnr are the SSE2 members under a second name. dger,
// sger and cgerc are declared from level2_dispatch.def.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_GER_COMPLEX_DECLARE_(family, T)                                                                      \
    void family(const qvr_int* m, const qvr_int* n, const T* alpha, const T* x, const qvr_int* incx, const T* y, \
                const qvr_int* incy, T* a, const qvr_int* lda);
#define QVR_GER_COMPLEX_PATHS_(family, T)                                                                  \
    QVR_GER_COMPLEX_DECLARE_(family##_avx512, T) QVR_GER_COMPLEX_DECLARE_(family##_avx512m, T)             \
    QVR_GER_COMPLEX_DECLARE_(family##_avx2, T) QVR_GER_COMPLEX_DECLARE_(family##_avx, T)                   \
    QVR_GER_COMPLEX_DECLARE_(family##_sse42, T) QVR_GER_COMPLEX_DECLARE_(family##_ssse3, T)                \
    QVR_GER_COMPLEX_DECLARE_(family##_sse2, T) QVR_GER_COMPLEX_DECLARE_(family##_cnr, T)

QVR_GER_COMPLEX_PATHS_(cgeru, float)
QVR_GER_COMPLEX_PATHS_(zgerc, double)
QVR_GER_COMPLEX_PATHS_(zgeru, double)

#undef QVR_GER_COMPLEX_PATHS_
#undef QVR_GER_COMPLEX_DECLARE_

}  // namespace qvr
