// Complex scalars for the plain (generic) GEMM routines:
// interleaved (re, im) pairs of T, loaded with or without conjugation.
// Compiled in per-path files: everything here lives in the path's namespace.
#pragma once
#include <cstdint>

#include "service/qvr_types.h"
#include "service/trans_code.h"

namespace QVR_PATH_NS {
namespace generic {

template <class T>
struct cplx {
    T re, im;
};

template <class T>
inline cplx<T> load(const T* p, bool conj) {
    return {p[0], conj ? -p[1] : p[1]};
}

template <class T>
inline void store(T* p, cplx<T> v) {
    p[0] = v.re;
    p[1] = v.im;
}

template <class T>
inline cplx<T> mul(cplx<T> x, cplx<T> y) {
    return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

template <class T>
inline cplx<T> add(cplx<T> x, cplx<T> y) {
    return {x.re + y.re, x.im + y.im};
}

template <class T>
inline bool is_zero(cplx<T> v) {
    return v.re == T(0) && v.im == T(0);
}

template <class T>
inline bool is_one(cplx<T> v) {
    return v.re == T(1) && v.im == T(0);
}

// beta * x over `count` elements at stride `inc` (complex when Complex):
// beta 0 stores zeros without reading, beta 1 leaves x alone.
template <class T, bool Complex>
inline void scale_vector(qvr_int count, const T* beta, T* x, qvr_int inc) {
    if constexpr (Complex) {
        const cplx<T> b = load(beta, false);
        if (is_one(b)) return;
        const bool zero = is_zero(b);
        for (qvr_int i = 0; i < count; ++i) {
            T* p = x + 2 * i * inc;
            store(p, zero ? cplx<T>{T(0), T(0)} : mul(b, load(p, false)));
        }
    } else {
        const T b = *beta;
        if (b == T(1)) return;
        if (b == T(0)) {
            for (qvr_int i = 0; i < count; ++i) x[i * inc] = T(0);
        } else {
            for (qvr_int i = 0; i < count; ++i) x[i * inc] = b * x[i * inc];
        }
    }
}

}  // namespace generic
}  // namespace QVR_PATH_NS
