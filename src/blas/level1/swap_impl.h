// Exchange bodies of the SSE-class paths and the reproducible mode (SSE2
// instructions only). No arithmetic: elements travel through integer or vector
// moves and arrive bit for bit. Each body is instantiated in the path units
// that run it; swap.inc defines the members.
#pragma once
#include "blas/simd/simd.h"

namespace QVR_PATH_NS {
namespace l1cs {

using namespace simd;

// Aligned or unaligned 16-byte exchange of one vector of each side (both
// loads before both stores).
template <bool XAligned> inline void xch_vec(void* x, void* y) {
    __m128i* xp = static_cast<__m128i*>(x);
    __m128i* yp = static_cast<__m128i*>(y);
    const __m128i a = XAligned ? _mm_load_si128(xp) : _mm_loadu_si128(xp);
    const __m128i b = _mm_load_si128(yp);
    if (XAligned)
        _mm_store_si128(xp, b);
    else
        _mm_storeu_si128(xp, b);
    _mm_store_si128(yp, a);
}

// Eight vectors of each side: all sixteen loads, then the stores crosswise.
template <bool XAligned> inline void xch_vec8(void* x, void* y) {
    __m128i* xp = static_cast<__m128i*>(x);
    __m128i* yp = static_cast<__m128i*>(y);
    __m128i a[8], b[8];
    #pragma GCC unroll 16
    for (int k = 0; k < 8; ++k) {
        a[k] = XAligned ? _mm_load_si128(xp + k) : _mm_loadu_si128(xp + k);
        b[k] = _mm_load_si128(yp + k);
    }
    #pragma GCC unroll 16
    for (int k = 0; k < 8; ++k) {
        if (XAligned)
            _mm_store_si128(xp + k, b[k]);
        else
            _mm_storeu_si128(xp + k, b[k]);
        _mm_store_si128(yp + k, a[k]);
    }
}

// Strided exchange one pair at a time in logical order, P pairs per pass
// while more than P remain, then the last 1 to P.
template <std::size_t S, int P>
inline void swap_strided_pairs(qvr_int n, unsigned char* x, qvr_int incx, unsigned char* y, qvr_int incy) {
    const std::ptrdiff_t sx = static_cast<std::ptrdiff_t>(incx) * static_cast<std::ptrdiff_t>(S);
    const std::ptrdiff_t sy = static_cast<std::ptrdiff_t>(incy) * static_cast<std::ptrdiff_t>(S);
    x += start_of(n, incx) * static_cast<qvr_int>(S);
    y += start_of(n, incy) * static_cast<qvr_int>(S);
    qvr_int i = n;
    for (; i > P; i -= P) {
        #pragma GCC unroll 16
        for (int k = 0; k < P; ++k) {
            xch_bytes<S>(x, y);
            x += sx;
            y += sy;
        }
    }
    for (; i > 0; --i) {
        xch_bytes<S>(x, y);
        x += sx;
        y += sy;
    }
}

// ---------------------------------------------------------------------------
// CSWAP (complex single, 8-byte elements).
inline void cswap_sse_body(const qvr_int* np, float* x, const qvr_int* incxp, float* y, const qvr_int* incyp) {
    qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    if (!(incx == incy && (incx == 1 || incx == -1))) {
        swap_strided_pairs<8, 4>(n, reinterpret_cast<unsigned char*>(x), incx, reinterpret_cast<unsigned char*>(y),
                                 incy);
        return;
    }
    // Single elements until y lies on a 16-byte boundary (all of them when y
    // is not on an 8-byte boundary).
    while (n > 0 && addr(y) % 16 != 0) {
        xch_bytes<8>(x, y);
        x += 2;
        y += 2;
        --n;
        if (addr(y) % 8 != 0) {
            for (; n > 0; --n, x += 2, y += 2) xch_bytes<8>(x, y);
            return;
        }
    }
    if (n <= 16) {
        for (; n > 0; --n, x += 2, y += 2) xch_bytes<8>(x, y);
        return;
    }
    const bool same = addr(x) % 16 == 0;
    for (; n > 16; n -= 16, x += 32, y += 32) {
        if (same)
            xch_vec8<true>(x, y);
        else
            xch_vec8<false>(x, y);
    }
    for (; n > 2; n -= 2, x += 4, y += 4) {
        if (same)
            xch_vec<true>(x, y);
        else
            xch_vec<false>(x, y);
    }
    for (; n > 0; --n, x += 2, y += 2) xch_bytes<8>(x, y);
}

// ---------------------------------------------------------------------------
// SSWAP (single, 4-byte elements).
inline void sswap_sse_body(const qvr_int* np, float* x, const qvr_int* incxp, float* y, const qvr_int* incyp) {
    qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    if (!(incx == incy && (incx == 1 || incx == -1))) {
        swap_strided_pairs<4, 5>(n, reinterpret_cast<unsigned char*>(x), incx, reinterpret_cast<unsigned char*>(y),
                                 incy);
        return;
    }
    if (addr(y) % 4 != 0) {
        // y never reaches a 16-byte boundary: every element alone.
        for (; n > 0; --n) xch1(x++, y++);
        return;
    }
    while (n > 0 && addr(y) % 16 != 0) {
        xch1(x++, y++);
        --n;
    }
    if (n <= 32 || addr(x) % 16 != addr(y) % 16) {
        for (; n > 0; --n) xch1(x++, y++);
        return;
    }
    for (; n > 32; n -= 32, x += 32, y += 32) xch_vec8<true>(x, y);
    for (; n > 4; n -= 4, x += 4, y += 4) xch_vec<true>(x, y);
    for (; n > 0; --n) xch1(x++, y++);
}

// ---------------------------------------------------------------------------
// DSWAP (double).

// Aligned pairs on both sides: 16 vectors while 32 elements remain, then 8,
// 4, 2 and 1 vectors as far as they fit, then the last element.
inline void dswap_pairs_aligned(qvr_int n, double* x, double* y) {
    for (; n >= 32; n -= 32, x += 32, y += 32) {
        xch_vec8<true>(x, y);
        xch_vec8<true>(x + 16, y + 16);
    }
    #pragma GCC unroll 16
    for (qvr_int step = 16; step >= 2; step >>= 1) {
        if (n >= step) {
            #pragma GCC unroll 16
            for (qvr_int k = 0; k < step; k += 2) xch_vec<true>(x + k, y + k);
            x += step;
            y += step;
            n -= step;
        }
    }
    if (n) xch1(x, y);
}

// One step of the shifted exchange: x + j - 1 and y + j on 16-byte
// boundaries; cx holds old x[j], cy old y[j - 1].
inline void dswap_shift_step(double* x, double* y, qvr_int j, __m128d& cx, __m128d& cy) {
    const __m128d X = _mm_load_pd(x + j + 1);
    const __m128d Y = _mm_load_pd(y + j);
    _mm_store_pd(y + j, _mm_shuffle_pd(cx, X, 0));
    _mm_store_pd(x + j - 1, _mm_shuffle_pd(cy, Y, 0));
    cx = _mm_unpackhi_pd(X, X);
    cy = _mm_unpackhi_pd(Y, Y);
}

// x lies 8 bytes past a 16-byte boundary, y on one: every 16-byte access on
// both sides is aligned, each store made of one carried element and one new.
inline void dswap_shifted(qvr_int m, double* x, double* y) {
    xch1(x, y);
    if (m == 1) return;
    if (m == 2) {
        xch1(x + 1, y + 1);
        return;
    }
    const __m128d X0 = _mm_load_pd(x + 1);
    __m128d cy = _mm_load_sd(y + 1);
    _mm_storel_pd(y + 1, X0);
    __m128d cx = _mm_unpackhi_pd(X0, X0);
    qvr_int j = 2;
    // A step reads up to x[j + 2], so it needs three elements left.
    for (; m - j >= 17; j += 16)
        #pragma GCC unroll 16
        for (int k = 0; k < 16; k += 2) dswap_shift_step(x, y, j + k, cx, cy);
    #pragma GCC unroll 16
    for (qvr_int step = 8; step >= 2; step >>= 1) {
        if (m - j >= step + 1) {
            #pragma GCC unroll 16
            for (qvr_int k = 0; k < step; k += 2) dswap_shift_step(x, y, j + k, cx, cy);
            j += step;
        }
    }
    if (m - j == 1) {
        const __m128d Yj = _mm_load_sd(y + j);
        _mm_store_sd(y + j, cx);
        _mm_store_pd(x + j - 1, _mm_shuffle_pd(cy, Yj, 0));
    } else {
        const __m128d Y = _mm_load_pd(y + j);
        const __m128d Xl = _mm_load_sd(x + j + 1);
        _mm_store_pd(y + j, _mm_shuffle_pd(cx, Xl, 0));
        _mm_store_pd(x + j - 1, _mm_shuffle_pd(cy, Y, 0));
        _mm_storeh_pd(x + j + 1, Y);
    }
}

// Strided: one pair at a time when an increment is zero; otherwise four pairs
// per pass with every load before the stores, then two, then one.
inline void dswap_strided(qvr_int n, double* x, qvr_int incx, double* y, qvr_int incy) {
    if (incx == 0 || incy == 0) {
        x += start_of(n, incx);
        y += start_of(n, incy);
        for (qvr_int i = 0; i < n; ++i, x += incx, y += incy) xch1(x, y);
        return;
    }
    x += start_of(n, incx);
    y += start_of(n, incy);
    for (; n >= 4; n -= 4, x += 4 * incx, y += 4 * incy) {
        uint64_t a[4], b[4];
        #pragma GCC unroll 16
        for (int k = 0; k < 4; ++k) std::memcpy(&a[k], x + k * incx, 8);
        #pragma GCC unroll 16
        for (int k = 0; k < 4; ++k) std::memcpy(&b[k], y + k * incy, 8);
        #pragma GCC unroll 16
        for (int k = 0; k < 4; ++k) {
            std::memcpy(x + k * incx, &b[k], 8);
            std::memcpy(y + k * incy, &a[k], 8);
        }
    }
    if (n >= 2) {
        uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, x, 8);
        std::memcpy(&a1, x + incx, 8);
        std::memcpy(&b0, y, 8);
        std::memcpy(&b1, y + incy, 8);
        std::memcpy(x, &b0, 8);
        std::memcpy(x + incx, &b1, 8);
        std::memcpy(y, &a0, 8);
        std::memcpy(y + incy, &a1, 8);
        x += 2 * incx;
        y += 2 * incy;
        n -= 2;
    }
    if (n) xch1(x, y);
}

inline void dswap_sse_body(const qvr_int* np, double* x, const qvr_int* incxp, double* y, const qvr_int* incyp) {
    qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    const bool unit = (incx == 1 && incy == 1) || (incx == -1 && incy == -1);
    if (!unit || addr(x) % 8 != 0 || addr(y) % 8 != 0) {
        dswap_strided(n, x, incx, y, incy);
        return;
    }
    if (addr(x) % 16 == addr(y) % 16) {
        if (addr(x) % 16 != 0) {
            xch1(x++, y++);
            --n;
        }
        dswap_pairs_aligned(n, x, y);
        return;
    }
    if (addr(x) % 16 == 0) {
        xch1(x++, y++);
        if (--n == 0) return;
    }
    dswap_shifted(n, x, y);
}

}  // namespace l1cs
}  // namespace QVR_PATH_NS
