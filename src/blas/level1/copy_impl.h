// Vector copy bodies, y := x. A copy moves bit patterns only: every element
// travels through integer or vector moves, so NaN payloads, signalling NaNs,
// negative zeros and denormals arrive unchanged. Each body is instantiated in
// the path units that run it; copy.inc defines the members.
#pragma once
#include "blas/simd/simd.h"

namespace QVR_PATH_NS {
namespace l1cs {

using namespace simd;

// ---------------------------------------------------------------------------
// Strided loops.

// Wide paths: 8 elements per step, then 4, 2 and 1 by the bits of n. Each
// element (S bytes) is read and then stored, in the order of i.
template <std::size_t S>
inline void copy_strided_by8(qvr_int n, const unsigned char* x, qvr_int incx, unsigned char* y, qvr_int incy) {
    const std::ptrdiff_t sx = static_cast<std::ptrdiff_t>(incx) * static_cast<std::ptrdiff_t>(S);
    const std::ptrdiff_t sy = static_cast<std::ptrdiff_t>(incy) * static_cast<std::ptrdiff_t>(S);
    x += start_of(n, incx) * static_cast<qvr_int>(S);
    y += start_of(n, incy) * static_cast<qvr_int>(S);
    for (qvr_int b = n >> 3; b > 0; --b) {
        #pragma GCC unroll 16
        for (int k = 0; k < 8; ++k) {
            move_bytes<S>(y, x);
            x += sx;
            y += sy;
        }
    }
    #pragma GCC unroll 16
    for (int bit = 4; bit >= 1; bit >>= 1) {
        if (n & bit) {
            #pragma GCC unroll 16
            for (int k = 0; k < bit; ++k) {
                move_bytes<S>(y, x);
                x += sx;
                y += sy;
            }
        }
    }
}

// Four elements loaded before the four are stored, then two, then one.
template <class E> inline void copy_strided_by4(qvr_int n, const E* x, qvr_int incx, E* y, qvr_int incy) {
    using U = typename uint_of<sizeof(E)>::type;
    x += start_of(n, incx);
    y += start_of(n, incy);
    qvr_int i = n;
    for (; i >= 4; i -= 4) {
        U t0, t1, t2, t3;
        std::memcpy(&t0, x, sizeof(U));
        std::memcpy(&t1, x + incx, sizeof(U));
        std::memcpy(&t2, x + 2 * incx, sizeof(U));
        std::memcpy(&t3, x + 3 * incx, sizeof(U));
        std::memcpy(y, &t0, sizeof(U));
        std::memcpy(y + incy, &t1, sizeof(U));
        std::memcpy(y + 2 * incy, &t2, sizeof(U));
        std::memcpy(y + 3 * incy, &t3, sizeof(U));
        x += 4 * incx;
        y += 4 * incy;
    }
    if (i >= 2) {
        U t0, t1;
        std::memcpy(&t0, x, sizeof(U));
        std::memcpy(&t1, x + incx, sizeof(U));
        std::memcpy(y, &t0, sizeof(U));
        std::memcpy(y + incy, &t1, sizeof(U));
        x += 2 * incx;
        y += 2 * incy;
        i -= 2;
    }
    if (i) mv1(y, x);
}

// Two elements per step, then the last one. With incy = 0 only the element
// that a sequential loop would leave in y[0] is stored.
template <class E> inline void copy_strided_by2(qvr_int n, const E* x, qvr_int incx, E* y, qvr_int incy) {
    x += start_of(n, incx);
    if (incy == 0) {
        mv1(y, x + (n - 1) * incx);
        return;
    }
    y += start_of(n, incy);
    for (qvr_int b = n >> 1; b > 0; --b) {
        mv1(y, x);
        mv1(y + incy, x + incx);
        x += 2 * incx;
        y += 2 * incy;
    }
    if (n & 1) mv1(y, x);
}

// One element per step; with incy = 0 a single store.
template <class E> inline void copy_strided_by1(qvr_int n, const E* x, qvr_int incx, E* y, qvr_int incy) {
    x += start_of(n, incx);
    if (incy == 0) {
        mv1(y, x + (n - 1) * incx);
        return;
    }
    y += start_of(n, incy);
    for (qvr_int i = 0; i < n; ++i) {
        mv1(y, x);
        x += incx;
        y += incy;
    }
}

// Complex elements of the narrow paths: two per step, each moved as two halves,
// the real part first.
template <class R> inline void copy_complex_halves(qvr_int n, const R* x, qvr_int incx, R* y, qvr_int incy) {
    x += 2 * start_of(n, incx);
    y += 2 * start_of(n, incy);
    const qvr_int sx = 2 * incx, sy = 2 * incy;
    for (qvr_int b = n >> 1; b > 0; --b) {
        mv1(y, x);
        mv1(y + 1, x + 1);
        mv1(y + sy, x + sx);
        mv1(y + sy + 1, x + sx + 1);
        x += 2 * sx;
        y += 2 * sy;
    }
    if (n & 1) {
        mv1(y, x);
        mv1(y + 1, x + 1);
    }
}

// ---------------------------------------------------------------------------
// Wide unit stride (AVX2, AVX-512): string move for long vectors; otherwise a
// masked head that aligns y to the vector size, blocks of four vectors, one
// block of two and one of one vector by the bits of the rest, masked tail.
template <class VT> inline void copy_wide_unit(qvr_int n, const typename VT::T* x, typename VT::T* y) {
    using T = typename VT::T;
    constexpr qvr_int s = sizeof(T);
    constexpr qvr_int L = VT::L;
    constexpr qvr_int W = L * s;
    if (n > 15000 / s) {
        rep_movsd(y, x, static_cast<std::size_t>(n) * s / 4);
        return;
    }
    if (addr(x) % s == 0 && addr(y) % s == 0 && addr(y) % W != 0) {
        const qvr_int h = min_i(n, (W - static_cast<qvr_int>(addr(y) % W)) / s);
        const auto m = VT::mask(h);
        VT::mstore(y, m, VT::mload(x, m));
        x += h;
        y += h;
        n -= h;
    }
    for (qvr_int b = n / (4 * L); b > 0; --b) {
        auto a0 = VT::load(x), a1 = VT::load(x + L), a2 = VT::load(x + 2 * L), a3 = VT::load(x + 3 * L);
        VT::store(y, a0);
        VT::store(y + L, a1);
        VT::store(y + 2 * L, a2);
        VT::store(y + 3 * L, a3);
        x += 4 * L;
        y += 4 * L;
    }
    if (n & (2 * L)) {
        auto a0 = VT::load(x), a1 = VT::load(x + L);
        VT::store(y, a0);
        VT::store(y + L, a1);
        x += 2 * L;
        y += 2 * L;
    }
    if (n & L) {
        VT::store(y, VT::load(x));
        x += L;
        y += L;
    }
    if (const qvr_int k = n % L) {
        const auto m = VT::mask(k);
        VT::mstore(y, m, VT::mload(x, m));
    }
}

template <class VT>
inline void scopy_wide(const qvr_int* np, const float* x, const qvr_int* incxp, float* y, const qvr_int* incyp) {
    const qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    if (incx == 1 && incy == 1) {
        copy_wide_unit<VT>(n, x, y);
        return;
    }
    copy_strided_by8<4>(n, reinterpret_cast<const unsigned char*>(x), incx, reinterpret_cast<unsigned char*>(y), incy);
}

template <class VT>
inline void dcopy_wide(const qvr_int* np, const double* x, const qvr_int* incxp, double* y, const qvr_int* incyp) {
    const qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    if (incx == 1 && incy == 1) {
        copy_wide_unit<VT>(n, x, y);
        return;
    }
    copy_strided_by8<8>(n, reinterpret_cast<const unsigned char*>(x), incx, reinterpret_cast<unsigned char*>(y), incy);
}

// ---------------------------------------------------------------------------
// Complex copies: unit increments go to the real member of the same path over
// 2n values; every other pair of increments is copied element by element.
using scopy_fn = void (*)(const qvr_int*, const float*, const qvr_int*, float*, const qvr_int*);
using dcopy_fn = void (*)(const qvr_int*, const double*, const qvr_int*, double*, const qvr_int*);

template <scopy_fn Real, bool Wide>
inline void ccopy_body(const qvr_int* np, const float* x, const qvr_int* incxp, float* y, const qvr_int* incyp) {
    const qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    if (incx == 1 && incy == 1) {
        const qvr_int m = 2 * n, one = 1;
        Real(&m, x, &one, y, &one);
        return;
    }
    if constexpr (Wide)
        copy_strided_by8<8>(n, reinterpret_cast<const unsigned char*>(x), incx, reinterpret_cast<unsigned char*>(y),
                            incy);
    else
        copy_complex_halves(n, x, incx, y, incy);
}

template <dcopy_fn Real, bool Wide>
inline void zcopy_body(const qvr_int* np, const double* x, const qvr_int* incxp, double* y, const qvr_int* incyp) {
    const qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    if (incx == 1 && incy == 1) {
        const qvr_int m = 2 * n, one = 1;
        Real(&m, x, &one, y, &one);
        return;
    }
    if constexpr (Wide)
        copy_strided_by8<16>(n, reinterpret_cast<const unsigned char*>(x), incx, reinterpret_cast<unsigned char*>(y),
                             incy);
    else
        copy_complex_halves(n, x, incx, y, incy);
}

// ---------------------------------------------------------------------------
// SCOPY of the SSE4.2 and AVX paths: loads and stores on 16-byte boundaries,
// also when x and y lie at different offsets (PALIGNR joins neighbouring
// aligned blocks of x).
#if defined(__SSSE3__)

// Copies s elements (a positive multiple of 8) with x lying K elements past a
// 16-byte boundary and y aligned. The elements of x before its next boundary
// are gathered without reading anything before x; each aligned load reaches
// at most 3 elements past the block it completes.
template <int K> inline void scopy_shifted(qvr_int s, const float* x, float* y) {
    const __m128i* xa = reinterpret_cast<const __m128i*>(addr(x) - 4 * K + 16);
    __m128i* ya = reinterpret_cast<__m128i*>(y);
    __m128i prev;
    if constexpr (K == 1) {
        int32_t t;
        std::memcpy(&t, x + 2, 4);
        prev = _mm_slli_si128(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x)),
                                                 _mm_cvtsi32_si128(t)),
                              4);
    } else if constexpr (K == 2) {
        prev = _mm_slli_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x)), 8);
    } else {
        int32_t t;
        std::memcpy(&t, x, 4);
        prev = _mm_slli_si128(_mm_cvtsi32_si128(t), 12);
    }
    for (qvr_int b = s >> 5; b > 0; --b) {
        __m128i n0 = _mm_load_si128(xa), n1 = _mm_load_si128(xa + 1), n2 = _mm_load_si128(xa + 2),
                n3 = _mm_load_si128(xa + 3), n4 = _mm_load_si128(xa + 4), n5 = _mm_load_si128(xa + 5),
                n6 = _mm_load_si128(xa + 6), n7 = _mm_load_si128(xa + 7);
        _mm_store_si128(ya, _mm_alignr_epi8(n0, prev, 4 * K));
        _mm_store_si128(ya + 1, _mm_alignr_epi8(n1, n0, 4 * K));
        _mm_store_si128(ya + 2, _mm_alignr_epi8(n2, n1, 4 * K));
        _mm_store_si128(ya + 3, _mm_alignr_epi8(n3, n2, 4 * K));
        _mm_store_si128(ya + 4, _mm_alignr_epi8(n4, n3, 4 * K));
        _mm_store_si128(ya + 5, _mm_alignr_epi8(n5, n4, 4 * K));
        _mm_store_si128(ya + 6, _mm_alignr_epi8(n6, n5, 4 * K));
        _mm_store_si128(ya + 7, _mm_alignr_epi8(n7, n6, 4 * K));
        prev = n7;
        xa += 8;
        ya += 8;
    }
    for (qvr_int b = (s & 31) >> 3; b > 0; --b) {
        __m128i n0 = _mm_load_si128(xa), n1 = _mm_load_si128(xa + 1);
        _mm_store_si128(ya, _mm_alignr_epi8(n0, prev, 4 * K));
        _mm_store_si128(ya + 1, _mm_alignr_epi8(n1, n0, 4 * K));
        prev = n1;
        xa += 2;
        ya += 2;
    }
}

inline void scopy_aligned_unit(qvr_int n, const float* x, float* y) {
    if (addr(x) % 4 != 0 || addr(y) % 4 != 0) {
        copy_strided_by1(n, x, 1, y, 1);
        return;
    }
    const qvr_int h = min_i(n, static_cast<qvr_int>(((16 - addr(y) % 16) / 4) % 4));
    for (qvr_int i = 0; i < h; ++i) mv1(y + i, x + i);
    if (h == n) return;
    x += h;
    y += h;
    qvr_int r = n - h;
    if (addr(x) % 16 == addr(y) % 16) {
        for (qvr_int b = r >> 5; b > 0; --b) {
            const __m128i* xs = reinterpret_cast<const __m128i*>(x);
            __m128i* yd = reinterpret_cast<__m128i*>(y);
            __m128i a0 = _mm_load_si128(xs), a1 = _mm_load_si128(xs + 1), a2 = _mm_load_si128(xs + 2),
                    a3 = _mm_load_si128(xs + 3), a4 = _mm_load_si128(xs + 4), a5 = _mm_load_si128(xs + 5),
                    a6 = _mm_load_si128(xs + 6), a7 = _mm_load_si128(xs + 7);
            _mm_store_si128(yd, a0);
            _mm_store_si128(yd + 1, a1);
            _mm_store_si128(yd + 2, a2);
            _mm_store_si128(yd + 3, a3);
            _mm_store_si128(yd + 4, a4);
            _mm_store_si128(yd + 5, a5);
            _mm_store_si128(yd + 6, a6);
            _mm_store_si128(yd + 7, a7);
            x += 32;
            y += 32;
        }
        const qvr_int blocks4 = (r & 31) >> 2;
        for (qvr_int b = blocks4 >> 1; b > 0; --b) {
            __m128i a0 = _mm_load_si128(reinterpret_cast<const __m128i*>(x));
            __m128i a1 = _mm_load_si128(reinterpret_cast<const __m128i*>(x + 4));
            _mm_store_si128(reinterpret_cast<__m128i*>(y), a0);
            _mm_store_si128(reinterpret_cast<__m128i*>(y + 4), a1);
            x += 8;
            y += 8;
        }
        if (blocks4 & 1) {
            _mm_store_si128(reinterpret_cast<__m128i*>(y), _mm_load_si128(reinterpret_cast<const __m128i*>(x)));
            x += 4;
            y += 4;
        }
        for (qvr_int i = 0; i < (r & 3); ++i) mv1(y + i, x + i);
        return;
    }
    // Different offsets: four elements are kept in reserve so that the
    // aligned loads never pass the last element of x.
    const qvr_int m = r - 4;
    if (m > 0) {
        const qvr_int s = (m >> 3) << 3;
        if (s > 0) {
            switch ((addr(x) % 16) / 4) {
            case 1: scopy_shifted<1>(s, x, y); break;
            case 2: scopy_shifted<2>(s, x, y); break;
            default: scopy_shifted<3>(s, x, y); break;
            }
            x += s;
            y += s;
            r -= s;
        }
    }
    for (; r >= 4; r -= 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y), _mm_loadu_si128(reinterpret_cast<const __m128i*>(x)));
        x += 4;
        y += 4;
    }
    for (qvr_int i = 0; i < r; ++i) mv1(y + i, x + i);
}

inline void scopy_aligned(const qvr_int* np, const float* x, const qvr_int* incxp, float* y, const qvr_int* incyp) {
    const qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    if (incx == 1 && incy == 1)
        scopy_aligned_unit(n, x, y);
    else
        copy_strided_by1(n, x, incx, y, incy);
}
#endif  // __SSSE3__

// ---------------------------------------------------------------------------
// SCOPY of the SSE2, SSSE3 and reproducible paths (SSE2 instructions only).
// Both increments 1 or both -1 copy x[0..n-1] into y[0..n-1] upward.
inline void scopy_sse_body(const qvr_int* np, const float* x, const qvr_int* incxp, float* y, const qvr_int* incyp) {
    qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    if (!((incx == 1 && incy == 1) || (incx == -1 && incy == -1))) {
        copy_strided_by4(n, x, incx, y, incy);
        return;
    }
    if (addr(x) % 16 == addr(y) % 16) {
        qvr_int h = addr(x) % 4 != 0 ? n : min_i(n, static_cast<qvr_int>(((16 - addr(x) % 16) / 4) % 4));
        for (qvr_int i = 0; i < h; ++i) mv1(y + i, x + i);
        x += h;
        y += h;
        n -= h;
        for (; n >= 32; n -= 32) {
            const __m128i* xs = reinterpret_cast<const __m128i*>(x);
            __m128i* yd = reinterpret_cast<__m128i*>(y);
            __m128i a0 = _mm_load_si128(xs), a1 = _mm_load_si128(xs + 1), a2 = _mm_load_si128(xs + 2),
                    a3 = _mm_load_si128(xs + 3), a4 = _mm_load_si128(xs + 4), a5 = _mm_load_si128(xs + 5),
                    a6 = _mm_load_si128(xs + 6), a7 = _mm_load_si128(xs + 7);
            _mm_store_si128(yd, a0);
            _mm_store_si128(yd + 1, a1);
            _mm_store_si128(yd + 2, a2);
            _mm_store_si128(yd + 3, a3);
            _mm_store_si128(yd + 4, a4);
            _mm_store_si128(yd + 5, a5);
            _mm_store_si128(yd + 6, a6);
            _mm_store_si128(yd + 7, a7);
            x += 32;
            y += 32;
        }
        for (; n >= 16; n -= 16) {
            const __m128i* xs = reinterpret_cast<const __m128i*>(x);
            __m128i* yd = reinterpret_cast<__m128i*>(y);
            __m128i a0 = _mm_load_si128(xs), a1 = _mm_load_si128(xs + 1), a2 = _mm_load_si128(xs + 2),
                    a3 = _mm_load_si128(xs + 3);
            _mm_store_si128(yd, a0);
            _mm_store_si128(yd + 1, a1);
            _mm_store_si128(yd + 2, a2);
            _mm_store_si128(yd + 3, a3);
            x += 16;
            y += 16;
        }
        if (n >= 8) {
            const __m128i* xs = reinterpret_cast<const __m128i*>(x);
            __m128i* yd = reinterpret_cast<__m128i*>(y);
            __m128i a0 = _mm_load_si128(xs), a1 = _mm_load_si128(xs + 1);
            _mm_store_si128(yd, a0);
            _mm_store_si128(yd + 1, a1);
            x += 8;
            y += 8;
            n -= 8;
        }
        if (n >= 4) {
            _mm_store_si128(reinterpret_cast<__m128i*>(y), _mm_load_si128(reinterpret_cast<const __m128i*>(x)));
            x += 4;
            y += 4;
            n -= 4;
        }
        for (qvr_int i = 0; i < n; ++i) mv1(y + i, x + i);
        return;
    }
    const unsigned ox = addr(x) % 16, oy = addr(y) % 16;
    const bool shifted = (ox == 0 && oy == 8) || (ox == 8 && oy == 0);
    if (!shifted) {
        copy_strided_by4(n, x, incx, y, incy);
        return;
    }
    if (ox == 0) {
        // Two single elements bring y to its boundary; x then lies 8 bytes past one.
        const qvr_int h = min_i(n, 2);
        for (qvr_int i = 0; i < h; ++i) mv1(y + i, x + i);
        x += h;
        y += h;
        n -= h;
        if (n == 0) return;
    }
    if (n == 1) {
        mv1(y, x);
        return;
    }
    if (n == 2) {
        move_bytes<8>(y, x);
        return;
    }
    // The first two floats of x are carried; each aligned load of x completes
    // one aligned store of y and leaves its upper two floats as the next carry.
    __m128d carry = _mm_load_sd(reinterpret_cast<const double*>(x));
    const double* xa = reinterpret_cast<const double*>(x + 2);
    double* ya = reinterpret_cast<double*>(y);
    qvr_int rest = n - 2;  // floats of x not loaded yet
    for (; rest >= 32; rest -= 32) {
        #pragma GCC unroll 16
        for (int k = 0; k < 8; ++k) {
            __m128d b = _mm_load_pd(xa);
            _mm_store_pd(ya, _mm_shuffle_pd(carry, b, 0));
            carry = _mm_unpackhi_pd(b, b);
            xa += 2;
            ya += 2;
        }
    }
    #pragma GCC unroll 16
    for (qvr_int step = 16; step >= 4; step >>= 1) {
        if (rest >= step) {
            #pragma GCC unroll 16
            for (qvr_int k = 0; k < step / 4; ++k) {
                __m128d b = _mm_load_pd(xa);
                _mm_store_pd(ya, _mm_shuffle_pd(carry, b, 0));
                carry = _mm_unpackhi_pd(b, b);
                xa += 2;
                ya += 2;
            }
            rest -= step;
        }
    }
    _mm_store_sd(ya, carry);
    const float* xr = reinterpret_cast<const float*>(xa);
    float* yr = reinterpret_cast<float*>(ya) + 2;
    for (qvr_int i = 0; i < rest; ++i) mv1(yr + i, xr + i);
}

// ---------------------------------------------------------------------------
// DCOPY of the AVX, SSE4.2 and SSSE3 paths (SSE2 instructions only): aligned
// pairs, with a carried element when x and y are 8 bytes out of step.
inline void dcopy_pairs_aligned(qvr_int n, const double* x, double* y) {
    for (; n >= 32; n -= 32) {
        #pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) _mm_store_pd(y + 2 * k, _mm_load_pd(x + 2 * k));
        x += 32;
        y += 32;
    }
    #pragma GCC unroll 16
    for (qvr_int step = 16; step >= 2; step >>= 1) {
        if (n >= step) {
            #pragma GCC unroll 16
            for (qvr_int k = 0; k < step / 2; ++k) _mm_store_pd(y + 2 * k, _mm_load_pd(x + 2 * k));
            x += step;
            y += step;
            n -= step;
        }
    }
    if (n) mv1(y, x);
}

inline void dcopy_sse_body(const qvr_int* np, const double* x, const qvr_int* incxp, double* y, const qvr_int* incyp) {
    qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    const bool unit = (incx == 1 && incy == 1) || (incx == -1 && incy == -1);
    if (!unit || addr(x) % 8 != 0 || addr(y) % 8 != 0) {
        copy_strided_by4(n, x, incx, y, incy);
        return;
    }
    if (addr(x) % 16 == addr(y) % 16) {
        if (addr(x) % 16 != 0) {
            mv1(y, x);
            ++x;
            ++y;
            --n;
        }
        dcopy_pairs_aligned(n, x, y);
        return;
    }
    if (addr(x) % 16 == 0) {
        mv1(y, x);
        ++x;
        ++y;
        if (--n == 0) return;
    }
    // x lies 8 bytes past a boundary, y on one: x[0] is carried.
    __m128d carry = _mm_load_sd(x);
    ++x;
    qvr_int rest = n - 1;  // elements of x not loaded yet
    if (rest == 0) {
        _mm_store_sd(y, carry);
        return;
    }
    for (; rest >= 32; rest -= 32) {
        #pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) {
            __m128d b = _mm_load_pd(x);
            _mm_store_pd(y, _mm_shuffle_pd(carry, b, 0));
            carry = _mm_unpackhi_pd(b, b);
            x += 2;
            y += 2;
        }
    }
    #pragma GCC unroll 16
    for (qvr_int step = 16; step >= 2; step >>= 1) {
        if (rest >= step) {
            #pragma GCC unroll 16
            for (qvr_int k = 0; k < step / 2; ++k) {
                __m128d b = _mm_load_pd(x);
                _mm_store_pd(y, _mm_shuffle_pd(carry, b, 0));
                carry = _mm_unpackhi_pd(b, b);
                x += 2;
                y += 2;
            }
            rest -= step;
        }
    }
    if (rest == 1)
        _mm_store_pd(y, _mm_shuffle_pd(carry, _mm_load_sd(x), 0));
    else
        _mm_store_sd(y, carry);
}

// ---------------------------------------------------------------------------
// DCOPY of the SSE2 and reproducible paths: string move above 12 elements,
// otherwise 16-byte moves after aligning y.
inline void dcopy_base_body(const qvr_int* np, const double* x, const qvr_int* incxp, double* y,
                            const qvr_int* incyp) {
    const qvr_int n = *np;
    if (n <= 0) return;
    const qvr_int incx = *incxp, incy = *incyp;
    if (!(incx == 1 && incy == 1)) {
        copy_strided_by2(n, x, incx, y, incy);
        return;
    }
    if (n > 12) {
        rep_movsd(y, x, static_cast<std::size_t>(n) * 2);
        return;
    }
    const qvr_int h = addr(y) % 16 == 0 ? 0 : 1;
    if (n >= 2 && addr(y) % 8 == 0 && n >= h + 2) {
        if (h) mv1(y, x);
        qvr_int i = h;
        for (qvr_int b = (n - h) >> 1; b > 0; --b, i += 2)
            _mm_store_pd(y + i, _mm_loadu_pd(x + i));
        if (i < n) mv1(y + i, x + i);
        return;
    }
    for (qvr_int i = 0; i < n; ++i) mv1(y + i, x + i);
}

}  // namespace l1cs
}  // namespace QVR_PATH_NS
