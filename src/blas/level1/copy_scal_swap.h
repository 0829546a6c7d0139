// Members of the level-1 copy, scaling and exchange families, one per code
// path. Every count and increment is a 64-bit signed integer passed by address,
// every scalar is passed by address; complex vectors are interleaved
// (real, imaginary) pairs and a complex scalar is a pointer to two values.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_L1CS_DECLARE_PATHS_(family, params)                                               \
    void family##_avx512 params;                                                                \
    void family##_avx512m params;                                                               \
    void family##_avx2 params;                                                                  \
    void family##_avx params;                                                                   \
    void family##_sse42 params;                                                                 \
    void family##_ssse3 params;                                                                 \
    void family##_sse2 params;                                                                  \
    void family##_cnr params;

// y := x, moved as bit patterns.
QVR_L1CS_DECLARE_PATHS_(scopy, (const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy))
QVR_L1CS_DECLARE_PATHS_(dcopy, (const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy))
QVR_L1CS_DECLARE_PATHS_(ccopy, (const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy))
QVR_L1CS_DECLARE_PATHS_(zcopy, (const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy))

// x := alpha * x in place.
QVR_L1CS_DECLARE_PATHS_(sscal, (const qvr_int* n, const float* alpha, float* x, const qvr_int* incx))
QVR_L1CS_DECLARE_PATHS_(dscal, (const qvr_int* n, const double* alpha, double* x, const qvr_int* incx))
QVR_L1CS_DECLARE_PATHS_(cscal, (const qvr_int* n, const float* alpha, float* x, const qvr_int* incx))
QVR_L1CS_DECLARE_PATHS_(csscal, (const qvr_int* n, const float* alpha, float* x, const qvr_int* incx))

#undef QVR_L1CS_DECLARE_PATHS_

// The SSSE3 body of CSCAL; cscal_ssse3 forwards its arguments to it.
void cscal_kernel_ssse3(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx);

// Exchange of two vectors, the members of the SSE-class paths and of the
// reproducible mode.
void sswap_avx(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void sswap_sse42(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void sswap_ssse3(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void sswap_sse2(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void sswap_cnr(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void cswap_avx(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void cswap_sse42(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void cswap_ssse3(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void cswap_sse2(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void cswap_cnr(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy);
void dswap_avx(const qvr_int* n, double* x, const qvr_int* incx, double* y, const qvr_int* incy);
void dswap_sse42(const qvr_int* n, double* x, const qvr_int* incx, double* y, const qvr_int* incy);
void dswap_ssse3(const qvr_int* n, double* x, const qvr_int* incx, double* y, const qvr_int* incy);

}  // namespace qvr
