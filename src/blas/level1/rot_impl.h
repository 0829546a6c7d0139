// Plane-rotation bodies of the paths that round every product on its own
// (AVX, SSE4.2, SSSE3, SSE2 and the reproducible mode), and the complex
// rotation bodies of the SSE-class paths. Compiled once per path unit,
// so everything lives in that path's namespace.
//
// Every element is rotated on its own with the same formula, so the blocking,
// the alignment head and the tails below change where the data is touched but
// never the values: x' = rnd(rnd(c x) + rnd(s y)), y' = rnd(rnd(c y) - rnd(s x)).
#pragma once
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include "blas/simd/simd.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace l1rot {

using namespace simd;

// The two halves of a rotation on one vector type O, every product rounded:
// x' = c x + s y and y' = c y - s x.
template <class O> inline typename O::V rot_x(typename O::V c, typename O::V s, typename O::V x, typename O::V y) {
    return O::add(O::mul(c, x), O::mul(s, y));
}
template <class O> inline typename O::V rot_y(typename O::V c, typename O::V s, typename O::V x, typename O::V y) {
    return O::sub(O::mul(c, y), O::mul(s, x));
}

// ---------------------------------------------------------------------------
// Real rotations, every product rounded on its own.

// One element: both old values read before either is written.
template <class T>
inline void rot1(T* x, T* y, T c, T s) {
    const T a = ld(x), b = ld(y);
    st(x, c * a + s * b);
    st(y, c * b - s * a);
}

// Logical element i at x[ix0 + i incx], in the order i = 0, 1, ..., n - 1,
// U elements per loop step. Each element is stored before the next is read,
// so a zero increment updates its element n times in a row.
template <int U, class T>
inline void rot_strided(qvr_int n, T* x, qvr_int incx, T* y, qvr_int incy, T c, T s) {
    x += start_of(n, incx);
    y += start_of(n, incy);
    if constexpr (U == 2) {
        for (qvr_int i = n >> 1; i > 0; --i) {
            rot1(x, y, c, s);
            rot1(x + incx, y + incy, c, s);
            x += 2 * incx;
            y += 2 * incy;
        }
        if (n & 1) rot1(x, y, c, s);
    } else {
        for (qvr_int i = 0; i < n; ++i, x += incx, y += incy) rot1(x, y, c, s);
    }
}

// K consecutive vectors; y on a vector boundary, x aligned when XA.
template <class T, int K, bool XA>
inline void rot_vecs(T* x, T* y, typename v128<T>::V c, typename v128<T>::V s) {
    using O = v128<T>;
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) {
        const auto X = XA ? O::loada(x + k * O::L) : O::load(x + k * O::L);
        const auto Y = O::loada(y + k * O::L);
        if (XA)
            O::storea(x + k * O::L, rot_x<O>(c, s, X, Y));
        else
            O::store(x + k * O::L, rot_x<O>(c, s, X, Y));
        O::storea(y + k * O::L, rot_y<O>(c, s, X, Y));
    }
}

// SROT and DROT of the SSE2 path and the reproducible mode. Unit stride: a
// head of single elements brings y to a 16-byte boundary, then one vector per
// step (x unaligned), then the last elements singly; short vectors, or a y
// off the element grid, go one element at a time (two per step).
template <class T>
inline void rot_sse2_body(const qvr_int* np, T* x, const qvr_int* incxp, T* y, const qvr_int* incyp, const T* cp,
                          const T* sp) {
    using O = v128<T>;
    constexpr qvr_int L = O::L;
    qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    const T c = *cp, s = *sp;
    if (!(incx == 1 && incy == 1)) {
        rot_strided<2>(n, x, incx, y, incy, c, s);
        return;
    }
    const uintptr_t ya = addr(y);
    const qvr_int h = ya % 16 == 0 ? 0 : static_cast<qvr_int>((16 - ya % 16) / sizeof(T));
    if (n < L || ya % sizeof(T) != 0 || n < h + L) {
        rot_strided<2>(n, x, qvr_int{1}, y, qvr_int{1}, c, s);
        return;
    }
    for (qvr_int i = 0; i < h; ++i) rot1(x++, y++, c, s);
    n -= h;
    const auto C = O::set1(c), S = O::set1(s);
    for (qvr_int k = n / L; k > 0; --k, x += L, y += L) rot_vecs<T, 1, false>(x, y, C, S);
    for (qvr_int i = n % L; i > 0; --i) rot1(x++, y++, c, s);
}

#if defined(__SSSE3__)
// Different offsets: y on a 16-byte boundary, x OFF bytes past one. Every
// access to x is an aligned 16-byte load; the four x values that line up with
// a vector of y are cut from the previous and the next aligned block. `count`
// elements (a multiple of 4), BIG per loop step, then 4 per step; the caller
// keeps 4 elements in reserve so that the last aligned load stays inside x.
template <int OFF, int BIG>
inline void srot_shifted(qvr_int big, qvr_int small, float* x, float* y, __m128 C, __m128 S) {
    static_assert(OFF == 4 || OFF == 8 || OFF == 12);
    constexpr int lead = OFF / 4;  // elements of the aligned block before x[0]
    const float* xa = reinterpret_cast<const float*>(addr(x) - OFF);
    // The elements of x before the next boundary, gathered one by one (an
    // aligned load of that block would read in front of x).
    __m128 prev;
    if constexpr (lead == 1)
        prev = _mm_setr_ps(0.0f, ld(x), ld(x + 1), ld(x + 2));
    else if constexpr (lead == 2)
        prev = _mm_setr_ps(0.0f, 0.0f, ld(x), ld(x + 1));
    else
        prev = _mm_setr_ps(0.0f, 0.0f, 0.0f, ld(x));
    auto step = [&](qvr_int j) {
        const __m128 next = _mm_load_ps(xa + j + 4);
        const __m128 X = _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(next), _mm_castps_si128(prev), OFF));
        const __m128 Y = _mm_load_ps(y + j);
        const __m128 nx = rot_x<f4>(C, S, X, Y);
        _mm_store_ps(y + j, rot_y<f4>(C, S, X, Y));
        _mm_storel_pi(reinterpret_cast<__m64*>(x + j), nx);
        _mm_storeh_pi(reinterpret_cast<__m64*>(x + j + 2), nx);
        prev = next;
    };
    qvr_int j = 0;
    for (; j < big; j += BIG)
#pragma GCC unroll 16
        for (int k = 0; k < BIG; k += 4) step(j + k);
    for (const qvr_int end = big + small; j < end; j += 8) {
        step(j);
        step(j + 4);
    }
}

// SROT of the SSE4.2 (BIG = 32) and SSSE3 (BIG = 16, EXTRA8) paths.
template <int BIG, bool EXTRA8>
inline void srot_ssse3_body(const qvr_int* np, float* x, const qvr_int* incxp, float* y, const qvr_int* incyp,
                            const float* cp, const float* sp) {
    using O = f4;
    qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    const float c = *cp, s = *sp;
    if (!(incx == 1 && incy == 1)) {
        rot_strided<1>(n, x, incx, y, incy, c, s);
        return;
    }
    if (addr(x) % 4 != 0 || addr(y) % 4 != 0) {
        rot_strided<1>(n, x, qvr_int{1}, y, qvr_int{1}, c, s);
        return;
    }
    const qvr_int h = min_i(n, static_cast<qvr_int>(((16 - addr(y) % 16) / 4) % 4));
    for (qvr_int i = 0; i < h; ++i) rot1(x++, y++, c, s);
    n -= h;
    if (n == 0) return;
    const __m128 C = O::set1(c), S = O::set1(s);
    if (addr(x) % 16 == 0) {
        for (qvr_int k = n / BIG; k > 0; --k, x += BIG, y += BIG) rot_vecs<float, BIG / 4, true>(x, y, C, S);
        n %= BIG;
        for (qvr_int k = n / 4; k > 0; --k, x += 4, y += 4) rot_vecs<float, 1, true>(x, y, C, S);
        rot_strided<2>(n % 4, x, qvr_int{1}, y, qvr_int{1}, c, s);
        return;
    }
    const qvr_int m = n - 4;
    const qvr_int big = m > 0 ? m / BIG * BIG : 0;
    const qvr_int small = m > 0 ? (m - big) / 8 * 8 : 0;
    if (big + small > 0) {
        switch (addr(x) % 16) {
            case 4:
                srot_shifted<4, BIG>(big, small, x, y, C, S);
                break;
            case 8:
                srot_shifted<8, BIG>(big, small, x, y, C, S);
                break;
            default:
                srot_shifted<12, BIG>(big, small, x, y, C, S);
                break;
        }
        x += big + small;
        y += big + small;
        n -= big + small;
    }
    if (EXTRA8 && n >= 8) {
        rot_vecs<float, 2, false>(x, y, C, S);
        x += 8;
        y += 8;
        n -= 8;
    }
    rot_strided<2>(n, x, qvr_int{1}, y, qvr_int{1}, c, s);
}
#endif  // __SSSE3__

// Different offsets, double: y on a 16-byte boundary, x 8 bytes past one;
// each pair of x values is the upper element of the previous aligned block and
// the lower element of the next. The caller keeps 2 elements in reserve.
template <int BIG>
inline void drot_shifted(qvr_int big, qvr_int small, double* x, double* y, __m128d C, __m128d S) {
    const double* xa = reinterpret_cast<const double*>(addr(x) - 8);
    __m128d prev = _mm_loadh_pd(_mm_setzero_pd(), x);
    auto step = [&](qvr_int j) {
        const __m128d next = _mm_load_pd(xa + j + 2);
        const __m128d X = _mm_shuffle_pd(prev, next, 1);
        const __m128d Y = _mm_load_pd(y + j);
        const __m128d nx = rot_x<d2>(C, S, X, Y);
        _mm_store_pd(y + j, rot_y<d2>(C, S, X, Y));
        _mm_storel_pd(x + j, nx);
        _mm_storeh_pd(x + j + 1, nx);
        prev = next;
    };
    qvr_int j = 0;
    for (; j < big; j += BIG)
#pragma GCC unroll 16
        for (int k = 0; k < BIG; k += 2) step(j + k);
    for (const qvr_int end = big + small; j < end; j += 4) {
        step(j);
        step(j + 2);
    }
}

// DROT of the SSE4.2 (BIG = 16) and SSSE3 (BIG = 8) paths.
template <int BIG>
inline void drot_sse42_body(const qvr_int* np, double* x, const qvr_int* incxp, double* y, const qvr_int* incyp,
                            const double* cp, const double* sp) {
    using O = d2;
    qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    const double c = *cp, s = *sp;
    if (!(incx == 1 && incy == 1)) {
        rot_strided<1>(n, x, incx, y, incy, c, s);
        return;
    }
    if (addr(x) % 8 != 0 || addr(y) % 8 != 0) {
        rot_strided<1>(n, x, qvr_int{1}, y, qvr_int{1}, c, s);
        return;
    }
    if (addr(y) % 16 == 8) {
        rot1(x++, y++, c, s);
        if (--n == 0) return;
    }
    const __m128d C = O::set1(c), S = O::set1(s);
    if (addr(x) % 16 == 0) {
        for (qvr_int k = n / BIG; k > 0; --k, x += BIG, y += BIG) rot_vecs<double, BIG / 2, true>(x, y, C, S);
        n %= BIG;
        for (qvr_int k = n / 2; k > 0; --k, x += 2, y += 2) rot_vecs<double, 1, true>(x, y, C, S);
        if (n & 1) rot1(x, y, c, s);
        return;
    }
    const qvr_int m = n - 2;
    const qvr_int big = m > 0 ? m / BIG * BIG : 0;
    const qvr_int small = m > 0 ? (m - big) / 4 * 4 : 0;
    if (big + small > 0) {
        drot_shifted<BIG>(big, small, x, y, C, S);
        x += big + small;
        y += big + small;
        n -= big + small;
    }
    rot_strided<2>(n, x, qvr_int{1}, y, qvr_int{1}, c, s);
}

#if defined(__AVX__)
// Elements per unrolled step of the AVX bodies: 64 single or 32 double.
template <class T> inline constexpr qvr_int rot_avx_step = 256 / sizeof(T);

// The first k (1 to L - 1) elements, only those lanes read and written.
template <class T>
inline void rot_avx_masked(qvr_int k, T* x, T* y, typename v256<T>::V c, typename v256<T>::V s) {
    using O = v256<T>;
    const auto m = O::mask(k);
    const auto X = O::mload(x, m), Y = O::mload(y, m);
    O::mstore(x, m, rot_x<O>(c, s, X, Y));
    O::mstore(y, m, rot_y<O>(c, s, X, Y));
}

template <class T, int K, bool YA>
inline void rot_avx_vecs(T* x, T* y, typename v256<T>::V c, typename v256<T>::V s) {
    using O = v256<T>;
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) {
        const auto X = O::load(x + k * O::L);
        const auto Y = YA ? O::loada(y + k * O::L) : O::load(y + k * O::L);
        O::store(x + k * O::L, rot_x<O>(c, s, X, Y));
        if (YA)
            O::storea(y + k * O::L, rot_y<O>(c, s, X, Y));
        else
            O::store(y + k * O::L, rot_y<O>(c, s, X, Y));
    }
}

// Blocks of B elements, then B/2, ..., L by the bits of the count, then a
// masked tail of the last 1 to L - 1.
template <class T, bool YA>
inline void rot_avx_blocks(qvr_int m, T* x, T* y, typename v256<T>::V c, typename v256<T>::V s) {
    using O = v256<T>;
    constexpr qvr_int B = rot_avx_step<T>, L = O::L;
    for (qvr_int k = m / B; k > 0; --k, x += B, y += B) rot_avx_vecs<T, B / L, YA>(x, y, c, s);
    if (m & (B / 2)) {
        rot_avx_vecs<T, B / 2 / L, YA>(x, y, c, s);
        x += B / 2;
        y += B / 2;
    }
    if (m & (B / 4)) {
        rot_avx_vecs<T, B / 4 / L, YA>(x, y, c, s);
        x += B / 4;
        y += B / 4;
    }
    if (m & (B / 8)) {
        rot_avx_vecs<T, 1, YA>(x, y, c, s);
        x += B / 8;
        y += B / 8;
    }
    if (m % L) rot_avx_masked(m % L, x, y, c, s);
}

// SROT and DROT of the AVX path: a masked head brings y to a 32-byte
// boundary (when y lies on the element grid), blocks of 64 single or 32
// double elements, the bits of the rest, a masked tail.
template <class T>
inline void rot_avx_body(const qvr_int* np, T* x, const qvr_int* incxp, T* y, const qvr_int* incyp, const T* cp,
                         const T* sp) {
    using O = v256<T>;
    qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    const T c = *cp, s = *sp;
    if (!(incx == 1 && incy == 1)) {
        rot_strided<2>(n, x, incx, y, incy, c, s);
        return;
    }
    const auto C = O::set1(c), S = O::set1(s);
    const uintptr_t ya = addr(y);
    if (ya % sizeof(T) != 0) {
        rot_avx_blocks<T, false>(n, x, y, C, S);
        return;
    }
    if (ya % 32 != 0) {
        const qvr_int h = min_i(n, static_cast<qvr_int>((32 - ya % 32) / sizeof(T)));
        rot_avx_masked(h, x, y, C, S);
        x += h;
        y += h;
        n -= h;
    }
    rot_avx_blocks<T, true>(n, x, y, C, S);
}
#endif  // __AVX__

// ---------------------------------------------------------------------------
// CSROT of the SSE-class paths and the reproducible mode (SSE instructions
// only). One complex element of x and the matching one of y share a vector
// [xr, xi, yr, yi]; the vector loops take two elements per side.

// x' = c x + s y and y' = c y - s x for one element: the product s x enters
// negated, which is exact, so the value is that of the vector loops.
inline void csrot1(float* x, float* y, __m128 C, __m128 S) {
    const __m128 neg_hi = _mm_castsi128_ps(_mm_setr_epi32(0, 0, INT32_MIN, INT32_MIN));
    const __m128 v = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(x)),
                                  reinterpret_cast<const __m64*>(y));
    const __m128 sw = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128 r = _mm_add_ps(_mm_mul_ps(C, v), _mm_xor_ps(_mm_mul_ps(S, sw), neg_hi));
    _mm_storel_pi(reinterpret_cast<__m64*>(x), r);
    _mm_storeh_pi(reinterpret_cast<__m64*>(y), r);
}

inline void csrot_sse_body(const qvr_int* np, float* x, const qvr_int* incxp, float* y, const qvr_int* incyp,
                           const float* cp, const float* sp) {
    qvr_int n = *np;
    if (n < 1) return;
    const qvr_int incx = *incxp, incy = *incyp;
    const __m128 C = _mm_set1_ps(*cp), S = _mm_set1_ps(*sp);
    if (!(incx == incy && (incx == 1 || incx == -1))) {
        x += 2 * start_of(n, incx);
        y += 2 * start_of(n, incy);
        const qvr_int sx = 2 * incx, sy = 2 * incy;
        for (; n > 4; n -= 4)
            for (int k = 0; k < 4; ++k, x += sx, y += sy) csrot1(x, y, C, S);
        for (; n > 0; --n, x += sx, y += sy) csrot1(x, y, C, S);
        return;
    }
    // Both increments 1 or both -1 touch the same pairs: walk upward.
    const bool same = addr(x) % 16 == addr(y) % 16;
    if (addr(y) % 8 != 0) {
        for (; n > 0; --n, x += 2, y += 2) csrot1(x, y, C, S);
        return;
    }
    if (addr(y) % 16 != 0) {
        csrot1(x, y, C, S);
        x += 2;
        y += 2;
        --n;
    }
    const qvr_int block = same ? 24 : 16;
    if (n <= block) {
        for (; n > 0; --n, x += 2, y += 2) csrot1(x, y, C, S);
        return;
    }
    if (same) {
        for (; n > 24; n -= 24, x += 48, y += 48) rot_vecs<float, 12, true>(x, y, C, S);
        for (; n > 2; n -= 2, x += 4, y += 4) rot_vecs<float, 1, true>(x, y, C, S);
    } else {
        for (; n > 16; n -= 16, x += 32, y += 32) rot_vecs<float, 8, false>(x, y, C, S);
        for (; n > 2; n -= 2, x += 4, y += 4) rot_vecs<float, 1, false>(x, y, C, S);
    }
    for (; n > 0; --n, x += 2, y += 2) csrot1(x, y, C, S);
}

// CSROT away from unit stride on the AVX path: one complex element per step,
// not fused, the real parts first.
inline void csrot_avx_strided(qvr_int n, float* x, qvr_int incx, float* y, qvr_int incy, float c, float s) {
    x += 2 * start_of(n, incx);
    y += 2 * start_of(n, incy);
    for (qvr_int i = 0; i < n; ++i, x += 2 * incx, y += 2 * incy) {
        const float xr = ld(x), xi = ld(x + 1), yr = ld(y), yi = ld(y + 1);
        st(x, c * xr + s * yr);
        st(y, c * yr - s * xr);
        st(x + 1, c * xi + s * yi);
        st(y + 1, c * yi - s * xi);
    }
}

#if defined(__SSE3__)
// ---------------------------------------------------------------------------
// CROT of the SSE4.2 and SSSE3 paths: real c, complex s = sr + i si,
//   x' = c x + s y, y' = c y - conj(s) x, each product rounded, then
//   x'r = ((c xr + sr yr) - si yi), x'i = ((c xi + si yr) + sr yi),
//   y'r = ((c yr - sr xr) - si xi), y'i = ((c yi + si xr) - sr xi).
struct crot_coef {
    __m128 c, s1, s2;  // (c, c, c, c), (sr, si, sr, si), (si, sr, si, sr)
};

// Two complex elements per vector (one in the low half for single steps).
inline void crot_vec(__m128& X, __m128& Y, const crot_coef& k) {
    const __m128 nx = _mm_addsub_ps(_mm_add_ps(_mm_mul_ps(k.c, X), _mm_mul_ps(_mm_moveldup_ps(Y), k.s1)),
                                    _mm_mul_ps(_mm_movehdup_ps(Y), k.s2));
    const __m128 ny = _mm_sub_ps(_mm_addsub_ps(_mm_mul_ps(k.c, Y), _mm_mul_ps(_mm_moveldup_ps(X), k.s1)),
                                 _mm_mul_ps(_mm_movehdup_ps(X), k.s2));
    X = nx;
    Y = ny;
}

inline __m128 ld_lo(const float* p) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)); }
inline __m128 ld_pair(const float* lo, const float* hi) {
    return _mm_loadh_pi(ld_lo(lo), reinterpret_cast<const __m64*>(hi));
}
inline void st_lo(float* p, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
inline void st_hi(float* p, __m128 v) { _mm_storeh_pi(reinterpret_cast<__m64*>(p), v); }

inline void crot1(float* x, float* y, const crot_coef& k) {
    __m128 X = ld_lo(x), Y = ld_lo(y);
    crot_vec(X, Y, k);
    st_lo(x, X);
    st_lo(y, Y);
}

// Two elements i and i + 1 of each side, gathered and stored back.
inline void crot2(float* x, qvr_int sx, float* y, qvr_int sy, const crot_coef& k) {
    __m128 X = ld_pair(x, x + sx), Y = ld_pair(y, y + sy);
    crot_vec(X, Y, k);
    st_lo(x, X);
    st_hi(x + sx, X);
    st_lo(y, Y);
    st_hi(y + sy, Y);
}

// K vectors of two elements, y aligned; x aligned (XA) or moved in 8-byte halves.
template <int K, bool XA>
inline void crot_vecs(float* x, float* y, const crot_coef& k) {
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j) {
        __m128 X = XA ? _mm_load_ps(x + 4 * j) : ld_pair(x + 4 * j, x + 4 * j + 2);
        __m128 Y = _mm_load_ps(y + 4 * j);
        crot_vec(X, Y, k);
        if (XA) {
            _mm_store_ps(x + 4 * j, X);
        } else {
            st_lo(x + 4 * j, X);
            st_hi(x + 4 * j + 2, X);
        }
        _mm_store_ps(y + 4 * j, Y);
    }
}

inline void crot_sse3_body(const qvr_int* np, float* x, const qvr_int* incxp, float* y, const qvr_int* incyp,
                           const float* cp, const float* sp) {
    qvr_int n = *np;
    if (n < 1) return;
    const qvr_int incx = *incxp, incy = *incyp;
    const float sr = sp[0], si = sp[1];
    const crot_coef k{_mm_set1_ps(*cp), _mm_setr_ps(sr, si, sr, si), _mm_setr_ps(si, sr, si, sr)};
    const bool unit = (incx == 1 && incy == 1) || (incx == -1 && incy == -1);
    const bool same = addr(x) % 16 == addr(y) % 16;
    if (unit && addr(x) % 8 == 0 && (same || addr(y) % 8 == 0)) {
        // Both increments -1 touch the same pairs as both 1: walk upward.
        if (addr(y) % 16 != 0) {
            crot1(x, y, k);
            x += 2;
            y += 2;
            --n;
        }
        if (same) {
            for (; n >= 8; n -= 8, x += 16, y += 16) crot_vecs<4, true>(x, y, k);
            if (n >= 4) {
                crot_vecs<2, true>(x, y, k);
                x += 8;
                y += 8;
                n -= 4;
            }
            if (n >= 2) {
                crot_vecs<1, true>(x, y, k);
                x += 4;
                y += 4;
                n -= 2;
            }
        } else {
            for (; n >= 4; n -= 4, x += 8, y += 8) crot_vecs<2, false>(x, y, k);
            if (n >= 2) {
                crot_vecs<1, false>(x, y, k);
                x += 4;
                y += 4;
                n -= 2;
            }
        }
        if (n) crot1(x, y, k);
        return;
    }
    x += 2 * start_of(n, incx);
    y += 2 * start_of(n, incy);
    const qvr_int sx = 2 * incx, sy = 2 * incy;
    if (incx == 0 || incy == 0) {
        for (; n > 0; --n, x += sx, y += sy) crot1(x, y, k);
        return;
    }
    for (; n >= 4; n -= 4, x += 4 * sx, y += 4 * sy) {
        crot2(x, sx, y, sy, k);
        crot2(x + 2 * sx, sx, y + 2 * sy, sy, k);
    }
    if (n >= 2) {
        crot2(x, sx, y, sy, k);
        x += 2 * sx;
        y += 2 * sy;
        n -= 2;
    }
    if (n) crot1(x, y, k);
}
#endif  // __SSE3__

}  // namespace l1rot
}  // namespace QVR_PATH_NS
