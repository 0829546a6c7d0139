// Element types of the LAPACK layer's own loops: float, double and a complex
// single pair stored as the library stores it, (real, imaginary). Every
// product and sum is rounded on its own; nothing is fused.
#pragma once
#include "service/qvr_types.h"

namespace qvr::lapack_scalar {

struct cfloat {
    float re, im;
};
static_assert(sizeof(cfloat) == 2 * sizeof(float));

inline bool is_zero(float x) { return x == 0.0f; }
inline bool is_zero(double x) { return x == 0.0; }
// Both parts compare equal to zero: -0 counts as zero, a NaN part does not.
inline bool is_zero(cfloat x) { return x.re == 0.0f && x.im == 0.0f; }

inline float negate(float x) { return -x; }
inline double negate(double x) { return -x; }
inline cfloat negate(cfloat x) { return {-x.re, -x.im}; }

template <class T> T one();
template <> inline float one<float>() { return 1.0f; }
template <> inline double one<double>() { return 1.0; }
template <> inline cfloat one<cfloat>() { return {1.0f, 0.0f}; }

// Element (i, j), 0-based, of a column-major matrix.
template <class T> inline T& at(T* a, qvr_int lda, qvr_int i, qvr_int j) { return a[i + j * lda]; }

// The library's view of an element array: float* for float and cfloat.
inline float* raw(float* p) { return p; }
inline double* raw(double* p) { return p; }
inline float* raw(cfloat* p) { return reinterpret_cast<float*>(p); }
inline const float* raw(const float* p) { return p; }
inline const double* raw(const double* p) { return p; }
inline const float* raw(const cfloat* p) { return reinterpret_cast<const float*>(p); }

}  // namespace qvr::lapack_scalar
