// Members of the plane-rotation families, one per code path, and the
// modified-rotation kernels that the paths with fused multiply-add build
// their rotations on. Counts and increments are 64-bit signed integers passed
// by address, scalars are passed by address; complex vectors are interleaved
// (real, imaginary) pairs with increments counted in complex elements.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

// A modified-rotation matrix H in its five-value form. `flag` says which
// elements are stored: -2 identity, other negative values all four, 0 a unit
// diagonal (h11 = h22 = 1), anything else (NaN included) a unit off-diagonal
// (h12 = 1, h21 = -1).
struct srotm_param {
    float flag, h11, h21, h12, h22;
};
struct drotm_param {
    double flag, h11, h21, h12, h22;
};

#define QVR_ROT_DECLARE_PATHS_(family, params) \
    void family##_avx512 params;               \
    void family##_avx512m params;              \
    void family##_avx2 params;                 \
    void family##_avx params;                  \
    void family##_sse42 params;                \
    void family##_ssse3 params;                \
    void family##_sse2 params;                 \
    void family##_cnr params;

// x_i := c x_i + s y_i, y_i := c y_i - s x_i, both from the old values.
QVR_ROT_DECLARE_PATHS_(srot, (const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy,
                              const float* c, const float* s))
QVR_ROT_DECLARE_PATHS_(drot, (const qvr_int* n, double* x, const qvr_int* incx, double* y, const qvr_int* incy,
                              const double* c, const double* s))
// The same on complex single vectors with real c and s.
QVR_ROT_DECLARE_PATHS_(csrot, (const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy,
                               const float* c, const float* s))

#undef QVR_ROT_DECLARE_PATHS_

// (x_i, y_i) := H (x_i, y_i) for the paths with fused multiply-add; the SROT
// and DROT members of those paths are their only callers.
void srotm_kernel_avx512(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy,
                         const srotm_param* param);
void srotm_kernel_avx512m(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy,
                          const srotm_param* param);
void srotm_kernel_avx2(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy,
                       const srotm_param* param);
void drotm_kernel_avx512(const qvr_int* n, double* x, const qvr_int* incx, double* y, const qvr_int* incy,
                         const drotm_param* param);
void drotm_kernel_avx512m(const qvr_int* n, double* x, const qvr_int* incx, double* y, const qvr_int* incy,
                          const drotm_param* param);
void drotm_kernel_avx2(const qvr_int* n, double* x, const qvr_int* incx, double* y, const qvr_int* incy,
                       const drotm_param* param);

// Rotation of complex single vectors with real c and complex s (s points at
// its real and imaginary part): x_i := c x_i + s y_i, y_i := c y_i - conj(s) x_i.
// The SSE4.2 and SSSE3 members; the other paths have their own kernels.
void crot_sse42(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy, const float* c,
                const float* s);
void crot_ssse3(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy, const float* c,
                const float* s);

}  // namespace qvr
