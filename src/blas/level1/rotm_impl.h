// Modified-rotation kernels of the paths with fused multiply-add (AVX2 and
// the two AVX-512 paths), the SROT and DROT members built on them, and the
// fused complex rotation loop of those paths. One algorithm over a small
// vector type: 8 or 16 single lanes, 4 or 8 double lanes. Compiled once per
// path unit, so everything lives in that path's namespace.
#pragma once
#include <type_traits>
#include "blas/level1/rot.h"
#include "blas/level1/rot_impl.h"

#if !defined(__FMA__)
#error "rotm_impl.h needs fused multiply-add"
#endif

namespace QVR_PATH_NS {
namespace l1rot {

// The four forms of H, one functor per form and vector type. Fields are read
// when the form is built: all four for the full form, h12 and h21 for the
// unit diagonal, h11 and h22 for the unit off-diagonal.
//   full, unit stride:  x' = rnd(h12 y + rnd(h11 x)), y' = rnd(h22 y + rnd(h21 x))
//   full, strided:      x' = rnd(h11 x + rnd(h12 y)), y' = rnd(h21 x + rnd(h22 y))
//   unit diagonal:      x' = rnd(h12 y + x),          y' = rnd(h21 x + y)
//   unit off-diagonal:  x' = rnd(h11 x + y),          y' = rnd(h22 y - x)
template <class O>
struct full_unit {
    typename O::V h11, h21, h12, h22;
    template <class P>
    explicit full_unit(const P& p)
        : h11(O::set1(p.h11)), h21(O::set1(p.h21)), h12(O::set1(p.h12)), h22(O::set1(p.h22)) {}
    void operator()(typename O::V& x, typename O::V& y) const {
        const auto nx = O::fmadd(h12, y, O::mul(h11, x));
        const auto ny = O::fmadd(h22, y, O::mul(h21, x));
        x = nx;
        y = ny;
    }
};
template <class O>
struct full_strided {
    typename O::V h11, h21, h12, h22;
    template <class P>
    explicit full_strided(const P& p)
        : h11(O::set1(p.h11)), h21(O::set1(p.h21)), h12(O::set1(p.h12)), h22(O::set1(p.h22)) {}
    void operator()(typename O::V& x, typename O::V& y) const {
        const auto nx = O::fmadd(h11, x, O::mul(h12, y));
        const auto ny = O::fmadd(h21, x, O::mul(h22, y));
        x = nx;
        y = ny;
    }
};
template <class O>
struct unit_diag {
    typename O::V h21, h12;
    template <class P>
    explicit unit_diag(const P& p) : h21(O::set1(p.h21)), h12(O::set1(p.h12)) {}
    void operator()(typename O::V& x, typename O::V& y) const {
        const auto nx = O::fmadd(h12, y, x);
        const auto ny = O::fmadd(h21, x, y);
        x = nx;
        y = ny;
    }
};
template <class O>
struct unit_offdiag {
    typename O::V h11, h22;
    template <class P>
    explicit unit_offdiag(const P& p) : h11(O::set1(p.h11)), h22(O::set1(p.h22)) {}
    void operator()(typename O::V& x, typename O::V& y) const {
        const auto nx = O::fmadd(h11, x, y);
        const auto ny = O::fmsub(h22, y, x);
        x = nx;
        y = ny;
    }
};

// The wide vector type of these paths: 512 bits on the AVX-512 paths
// (Foundation forms only, so that the many-core path runs them too), 256 bits
// on the AVX2 path.
#if defined(__AVX512F__)
template <class T> using wide = v512<T>;
#else
template <class T> using wide = v256<T>;
#endif

// The first k (1 to L - 1) elements of the head or the tail, nothing beyond
// them touched: masked lanes, except for AVX2 double, which takes one
// single-element step for an odd count and then one 2-lane step for bit 1.
template <class O, template <class> class F, class P>
inline void rotm_partial(qvr_int k, typename O::T* x, typename O::T* y, const P& p) {
#if defined(__AVX__) && !defined(__AVX512F__)
    constexpr bool halves = std::is_same_v<O, d4>;
#else
    constexpr bool halves = false;
#endif
    if constexpr (halves) {
        if (k & 1) {
            auto X = d1::load(x), Y = d1::load(y);
            F<d1>{p}(X, Y);
            d1::store(x, X);
            d1::store(y, Y);
            ++x;
            ++y;
        }
        if (k & 2) {
            auto X = d2::load(x), Y = d2::load(y);
            F<d2>{p}(X, Y);
            d2::store(x, X);
            d2::store(y, Y);
        }
    } else {
        const auto m = O::mask(k);
        auto X = O::mload(x, m), Y = O::mload(y, m);
        F<O>{p}(X, Y);
        O::mstore(x, m, X);
        O::mstore(y, m, Y);
    }
}

// K consecutive vectors, y aligned when YA; x accepts any alignment.
template <class O, int K, bool YA, class Fn>
inline void rotm_vecs(typename O::T* x, typename O::T* y, const Fn& f) {
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) {
        auto X = O::load(x + k * O::L);
        auto Y = YA ? O::loada(y + k * O::L) : O::load(y + k * O::L);
        f(X, Y);
        O::store(x + k * O::L, X);
        if (YA)
            O::storea(y + k * O::L, Y);
        else
            O::store(y + k * O::L, Y);
    }
}

// Blocks of B elements (64 single, 32 double), then blocks picked by the
// bits of the count from B/2 down to one vector, then the tail.
template <class O, qvr_int b, bool YA, class Fn>
inline void rotm_bits(qvr_int m, typename O::T*& x, typename O::T*& y, const Fn& f) {
    if constexpr (b >= O::L) {
        if (m & b) {
            rotm_vecs<O, static_cast<int>(b / O::L), YA>(x, y, f);
            x += b;
            y += b;
        }
        rotm_bits<O, b / 2, YA>(m, x, y, f);
    }
}

template <class O, template <class> class F, bool YA, class P>
inline void rotm_blocks(qvr_int m, typename O::T* x, typename O::T* y, const P& p) {
    constexpr qvr_int B = sizeof(typename O::T) == 4 ? 64 : 32;
    const F<O> f(p);
    for (qvr_int k = m / B; k > 0; --k, x += B, y += B) rotm_vecs<O, static_cast<int>(B / O::L), YA>(x, y, f);
    rotm_bits<O, B / 2, YA>(m, x, y, f);
    if (m % O::L) rotm_partial<O, F>(m % O::L, x, y, p);
}

// Unit stride: a head aligns y to the vector size when y lies on the element
// grid; otherwise every access is unaligned. x gets no alignment of its own.
template <class O, template <class> class F, class P>
inline void rotm_unit(qvr_int n, typename O::T* x, typename O::T* y, const P& p) {
    using T = typename O::T;
    constexpr uintptr_t S = O::L * sizeof(T);
    const uintptr_t ya = addr(y);
    if (ya % sizeof(T) != 0) {
        rotm_blocks<O, F, false>(n, x, y, p);
        return;
    }
    if (ya % S != 0) {
        const qvr_int h = min_i(n, static_cast<qvr_int>((S - ya % S) / sizeof(T)));
        rotm_partial<O, F>(h, x, y, p);
        x += h;
        y += h;
        n -= h;
    }
    rotm_blocks<O, F, true>(n, x, y, p);
}

// Any other increments: logical order, two elements per step; every element
// is stored before the next is read.
template <class T, template <class> class F, class P>
inline void rotm_strided(qvr_int n, T* x, qvr_int incx, T* y, qvr_int incy, const P& p) {
    using O = v1<T>;
    const F<O> f(p);
    x += start_of(n, incx);
    y += start_of(n, incy);
    auto step = [&] {
        auto X = O::load(x), Y = O::load(y);
        f(X, Y);
        O::store(x, X);
        O::store(y, Y);
        x += incx;
        y += incy;
    };
    for (qvr_int i = n >> 1; i > 0; --i) {
        step();
        step();
    }
    if (n & 1) step();
}

template <class T, class P>
inline void rotm_kernel_body(const qvr_int* np, T* x, const qvr_int* incxp, T* y, const qvr_int* incyp, const P* pp) {
    using O = wide<T>;
    const qvr_int n = *np;
    if (n <= 0) return;
    const P& p = *pp;
    const T flag = p.flag;
    if (flag == T(-2)) return;
    const qvr_int incx = *incxp, incy = *incyp;
    const bool unit = incx == 1 && incy == 1;
    // A NaN flag fails every test and takes the unit off-diagonal form.
    if (flag < T(0)) {
        if (unit)
            rotm_unit<O, full_unit>(n, x, y, p);
        else
            rotm_strided<T, full_strided>(n, x, incx, y, incy, p);
    } else if (flag == T(0)) {
        if (unit)
            rotm_unit<O, unit_diag>(n, x, y, p);
        else
            rotm_strided<T, unit_diag>(n, x, incx, y, incy, p);
    } else {
        if (unit)
            rotm_unit<O, unit_offdiag>(n, x, y, p);
        else
            rotm_strided<T, unit_offdiag>(n, x, incx, y, incy, p);
    }
}

// SROT and DROT on these paths: the rotation as a full-form matrix
// [[c, s], [-s, c]] handed to the path's modified-rotation kernel.
template <class P, class T, class K>
inline void rot_via_kernel(K kernel, const qvr_int* n, T* x, const qvr_int* incx, T* y, const qvr_int* incy, const T* c,
                           const T* s) {
    if (*n <= 0) return;
    const P param{T(-1), *c, flip_sign(*s), *s, *c};
    kernel(n, x, incx, y, incy, &param);
}

// CSROT away from both increments 1: one complex element per step, both parts
// in one 2-lane operation, y' = rnd(c y - rnd(s x)), x' = rnd(c x + rnd(s y)),
// y stored before x.
inline void csrot_fused_strided(qvr_int n, float* x, qvr_int incx, float* y, qvr_int incy, float c, float s) {
    const __m128 C = _mm_set1_ps(c), S = _mm_set1_ps(s);
    x += 2 * start_of(n, incx);
    y += 2 * start_of(n, incy);
    for (qvr_int i = 0; i < n; ++i, x += 2 * incx, y += 2 * incy) {
        const __m128 X = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(x));
        const __m128 Y = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(y));
        const __m128 ny = _mm_fmsub_ps(C, Y, _mm_mul_ps(S, X));
        const __m128 nx = _mm_fmadd_ps(C, X, _mm_mul_ps(S, Y));
        _mm_storel_pi(reinterpret_cast<__m64*>(y), ny);
        _mm_storel_pi(reinterpret_cast<__m64*>(x), nx);
    }
}

}  // namespace l1rot
}  // namespace QVR_PATH_NS
