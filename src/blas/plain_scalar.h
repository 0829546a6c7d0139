// Scalar element types for the plain reference-style members (the members that
// stand in for a family until its tuned kernels exist): real float and double,
// and a complex single pair laid out as the library stores it, interleaved
// (real, imaginary). Every product and sum is rounded on its own; nothing is
// fused. Included by per-path units only: everything lives in the path's
// namespace.
#pragma once
#include <cmath>
#include <cstdint>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace plain {

struct cfloat {
    float re = 0.0f, im = 0.0f;
};
inline cfloat operator+(cfloat a, cfloat b) { return {a.re + b.re, a.im + b.im}; }
inline cfloat operator-(cfloat a, cfloat b) { return {a.re - b.re, a.im - b.im}; }
inline cfloat operator-(cfloat a) { return {-a.re, -a.im}; }
inline cfloat operator*(cfloat a, cfloat b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
// Smith's division: no intermediate overflows where the quotient is representable.
inline cfloat operator/(cfloat a, cfloat b) {
    if (std::fabs(b.im) <= std::fabs(b.re)) {
        const float r = b.im / b.re, d = b.re + b.im * r;
        return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
    }
    const float r = b.re / b.im, d = b.im + b.re * r;
    return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}

inline float conj(float x) { return x; }
inline double conj(double x) { return x; }
inline cfloat conj(cfloat x) { return {x.re, -x.im}; }
// The size measure of pivot searches: |x|, or |Re| + |Im| for complex.
inline float abs1(float x) { return std::fabs(x); }
inline double abs1(double x) { return std::fabs(x); }
inline float abs1(cfloat x) { return std::fabs(x.re) + std::fabs(x.im); }
inline float real(float x) { return x; }
inline double real(double x) { return x; }
inline float real(cfloat x) { return x.re; }
inline bool is_zero(float x) { return x == 0.0f; }
inline bool is_zero(double x) { return x == 0.0; }
inline bool is_zero(cfloat x) { return x.re == 0.0f && x.im == 0.0f; }

// T{r} makes an element from a real value of its precision ({r, 0} for complex).

// Element (i, j) (0-based) of a column-major matrix.
template <class T> inline T& at(T* a, qvr_int lda, qvr_int i, qvr_int j) { return a[i + j * lda]; }
template <class T> inline const T& at(const T* a, qvr_int lda, qvr_int i, qvr_int j) { return a[i + j * lda]; }

// The first element of a strided vector of n elements: a negative increment
// starts at the far end.
inline qvr_int start_of(qvr_int n, qvr_int inc) { return inc < 0 ? (1 - n) * inc : 0; }

inline bool letter_is(const char* s, char upper) { return (*s & ~0x20) == upper; }

}  // namespace plain
}  // namespace QVR_PATH_NS
