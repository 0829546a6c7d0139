// Absolute sums of a complex single vector (scasum): the sum over the elements
// of |re| + |im|, in single precision; with a unit increment the member hands
// the 2n interleaved values to the real unit-stride kernel of its path.
//
// The assignment of values to partial sums and the order in which the sums
// are combined are part of each member's result; the bodies below keep them
// exactly. Absolute values clear the sign bit. The strided walk: element k at
// x + 2*k*incx, from the far end for a negative increment. Each path's manifest
// line names the bodies of its members (asum.inc).
#pragma once
#include <cmath>
#include "blas/simd/simd.h"

namespace QVR_PATH_NS {
namespace l1as {

using simd::addr;
using simd::f4;
using simd::ld;
using simd::start_of;

inline float absf(float v) { return std::fabs(v); }
using simd::abs;
inline float lane(__m128 v, int l) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[l];
}

// t = |re| + |im| of one complex element.
inline float t_of(const float* p) { return absf(ld(p)) + absf(ld(p + 1)); }

// t of four elements of a walk (p at element 0, step s floats), lane l for
// element l: each element is one 8-byte load.
inline __m128 t4(const float* p, qvr_int s) {
    const __m128 a = _mm_loadh_pi(f4::load_elem(p), reinterpret_cast<const __m64*>(p + s));
    const __m128 b = _mm_loadh_pi(f4::load_elem(p + 2 * s), reinterpret_cast<const __m64*>(p + 3 * s));
    const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(abs(re), abs(im));
}

// ===========================================================================
// Unit-stride kernels over m consecutive reals.

// Four 4-lane sums (SSE2, SSSE3, reproducible mode): blocks of 32 reals in
// groups of four to A0 A1 A2 A3 A0 A1 A2 A3, then 16 (A0..A3), 8 (A0, A1) and 4
// (A0) where that many remain, the last reals to lane 0 of A0; then
// v = ((A0 + A1) + A2) + A3 and (v0 + v2) + (v1 + v3), or (v0 + v1) + (v2 + v3)
// with PairAdjacent. Peel first adds single reals to lane 0 of A0 until x is
// 16-byte aligned (so the grouping depends on the address); without it the
// order depends only on m.
template <bool Peel, bool PairAdjacent>
inline float sasum_unit_sse(qvr_int m, const float* x) {
    if (m < 1) return 0.0f;
    __m128 A0 = _mm_setzero_ps(), A1 = A0, A2 = A0, A3 = A0;
    qvr_int i = 0;
    auto single = [&] {
        A0 = _mm_add_ss(A0, _mm_set_ss(absf(ld(x + i))));
        ++i;
    };
    if (Peel) {
        while (i < m && addr(x + i) % 16) single();
        if (i == m) return _mm_cvtss_f32(A0);
    }
    auto g = [&](qvr_int at) { return abs(Peel ? _mm_load_ps(x + at) : _mm_loadu_ps(x + at)); };
    for (; m - i >= 32; i += 32) {
        A0 = _mm_add_ps(A0, g(i));
        A1 = _mm_add_ps(A1, g(i + 4));
        A2 = _mm_add_ps(A2, g(i + 8));
        A3 = _mm_add_ps(A3, g(i + 12));
        A0 = _mm_add_ps(A0, g(i + 16));
        A1 = _mm_add_ps(A1, g(i + 20));
        A2 = _mm_add_ps(A2, g(i + 24));
        A3 = _mm_add_ps(A3, g(i + 28));
    }
    if (m - i >= 16) {
        A0 = _mm_add_ps(A0, g(i));
        A1 = _mm_add_ps(A1, g(i + 4));
        A2 = _mm_add_ps(A2, g(i + 8));
        A3 = _mm_add_ps(A3, g(i + 12));
        i += 16;
    }
    if (m - i >= 8) {
        A0 = _mm_add_ps(A0, g(i));
        A1 = _mm_add_ps(A1, g(i + 4));
        i += 8;
    }
    if (m - i >= 4) {
        A0 = _mm_add_ps(A0, g(i));
        i += 4;
    }
    while (i < m) single();
    const __m128 v = _mm_add_ps(_mm_add_ps(_mm_add_ps(A0, A1), A2), A3);
    if (PairAdjacent) return (lane(v, 0) + lane(v, 1)) + (lane(v, 2) + lane(v, 3));
    return (lane(v, 0) + lane(v, 2)) + (lane(v, 1) + lane(v, 3));
}

// Four 4-lane sums (AVX and SSE4.2): blocks of 32 reals, A_k taking reals 4k..
// and then 16 + 4k..; groups of four to A0; v = (A0 + A1) + (A2 + A3),
// r = (v0 + v1) + (v2 + v3); the last m mod 4 reals added to r in order.
inline float sasum_unit_4lane(qvr_int m, const float* x) {
    if (m < 1) return 0.0f;
    __m128 A[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    auto g = [&](qvr_int at) { return abs(_mm_loadu_ps(x + at)); };
    qvr_int i = 0;
    for (; m - i >= 32; i += 32) {
        #pragma GCC unroll 16
        for (int k = 0; k < 4; ++k) {
            A[k] = _mm_add_ps(A[k], g(i + 4 * k));
            A[k] = _mm_add_ps(A[k], g(i + 16 + 4 * k));
        }
    }
    for (; m - i >= 4; i += 4) A[0] = _mm_add_ps(A[0], g(i));
    const __m128 v = _mm_add_ps(_mm_add_ps(A[0], A[1]), _mm_add_ps(A[2], A[3]));
    float r = (lane(v, 0) + lane(v, 1)) + (lane(v, 2) + lane(v, 3));
    for (; i < m; ++i) r = r + absf(ld(x + i));
    return r;
}

#if defined(__AVX2__)
// Four 8-lane sums (AVX2): blocks of 64 reals, A_k taking the pair sum of reals
// 8k.. and 32 + 8k..; then 32 (A0..A3), 16 (A0, A1), 8 (A0) by the bits of m;
// the last m mod 8 masked into A0; v = (A0 + A1) + (A2 + A3) and
// ((v0 + v1) + (v4 + v5)) + ((v2 + v3) + (v6 + v7)).
inline float sasum_unit_avx2(qvr_int m, const float* x) {
    if (m < 1) return 0.0f;
    const __m256 sign_off = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    auto g = [&](qvr_int at) { return _mm256_and_ps(_mm256_loadu_ps(x + at), sign_off); };
    __m256 A[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    qvr_int i = 0;
    for (; m - i >= 64; i += 64)
        #pragma GCC unroll 16
        for (int k = 0; k < 4; ++k) A[k] = _mm256_add_ps(A[k], _mm256_add_ps(g(i + 8 * k), g(i + 32 + 8 * k)));
    if (m & 32) {
        #pragma GCC unroll 16
        for (int k = 0; k < 4; ++k) A[k] = _mm256_add_ps(A[k], g(i + 8 * k));
        i += 32;
    }
    if (m & 16) {
        A[0] = _mm256_add_ps(A[0], g(i));
        A[1] = _mm256_add_ps(A[1], g(i + 8));
        i += 16;
    }
    if (m & 8) {
        A[0] = _mm256_add_ps(A[0], g(i));
        i += 8;
    }
    if (m & 7) {
        const __m256 t = _mm256_and_ps(simd::f8::mload(x + i, simd::f8::mask(m & 7)), sign_off);
        A[0] = _mm256_add_ps(A[0], t);
    }
    const __m256 v = _mm256_add_ps(_mm256_add_ps(A[0], A[1]), _mm256_add_ps(A[2], A[3]));
    alignas(32) float l[8];
    _mm256_store_ps(l, v);
    return ((l[0] + l[1]) + (l[4] + l[5])) + ((l[2] + l[3]) + (l[6] + l[7]));
}
#endif

#if defined(__AVX512F__)

// Four 16-lane sums (both AVX-512 paths): blocks of 64 reals, 16 to each sum;
// 32 (A0, A1) and 16 (A0) by the bits of m; the last m mod 16 masked into A0;
// v = (A0 + A1) + (A2 + A3), u_i = v_i + v_(i+8), w_i = u_i + u_(i+4),
// (w0 + w1) + (w2 + w3).
inline float sasum_unit_avx512(qvr_int m, const float* x) {
    if (m < 1) return 0.0f;
    auto g = [&](qvr_int at) { return abs(_mm512_loadu_ps(x + at)); };
    __m512 A[4] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
    qvr_int i = 0;
    for (; m - i >= 64; i += 64)
        #pragma GCC unroll 16
        for (int k = 0; k < 4; ++k) A[k] = _mm512_add_ps(A[k], g(i + 16 * k));
    if (m & 32) {
        A[0] = _mm512_add_ps(A[0], g(i));
        A[1] = _mm512_add_ps(A[1], g(i + 16));
        i += 32;
    }
    if (m & 16) {
        A[0] = _mm512_add_ps(A[0], g(i));
        i += 16;
    }
    if (m & 15)
        A[0] = _mm512_add_ps(A[0], abs(_mm512_maskz_loadu_ps(static_cast<__mmask16>((1u << (m & 15)) - 1u), x + i)));
    const __m512 v = _mm512_add_ps(_mm512_add_ps(A[0], A[1]), _mm512_add_ps(A[2], A[3]));
    alignas(64) float l[16];
    _mm512_store_ps(l, v);
    float u[8], w[4];
    #pragma GCC unroll 16
    for (int k = 0; k < 8; ++k) u[k] = l[k] + l[k + 8];
    #pragma GCC unroll 16
    for (int k = 0; k < 4; ++k) w[k] = u[k] + u[k + 4];
    return (w[0] + w[1]) + (w[2] + w[3]);
}
#endif

// ===========================================================================
// Strided kernels (incx != 1) over the walk of n complex elements.

// SSE2, SSSE3 and reproducible mode: sums of the even and of the odd
// elements, added, then an odd last element.
inline float scasum_strided_pairs(qvr_int n, const float* x, qvr_int incx) {
    const float* p = x + 2 * start_of(n, incx);
    const qvr_int s = 2 * incx;
    float e = 0.0f, o = 0.0f;
    qvr_int k = 0;
    for (; k + 1 < n; k += 2) {
        e = e + t_of(p + k * s);
        o = o + t_of(p + (k + 1) * s);
    }
    float r = e + o;
    if (n % 2) r = r + t_of(p + (n - 1) * s);
    return r;
}

// AVX2 and SSE4.2: blocks of eight elements into two 4-lane sums (elements
// 0-3 to A, 4-7 to B), v = A + B, r = (v0 + v2) + (v1 + v3); the rest added
// to r in order.
inline float scasum_strided_4lane(qvr_int n, const float* x, qvr_int incx) {
    const float* p = x + 2 * start_of(n, incx);
    const qvr_int s = 2 * incx;
    float r = 0.0f;
    qvr_int k = 0;
    if (n >= 8) {
        __m128 A = _mm_setzero_ps(), B = A;
        for (; n - k >= 8; k += 8) {
            A = _mm_add_ps(A, t4(p + k * s, s));
            B = _mm_add_ps(B, t4(p + (k + 4) * s, s));
        }
        const __m128 v = _mm_add_ps(A, B);
        r = (lane(v, 0) + lane(v, 2)) + (lane(v, 1) + lane(v, 3));
    }
    for (; k < n; ++k) r = r + t_of(p + k * s);
    return r;
}

#if defined(__AVX__)
// t of eight elements of a walk, lane l for element l.
inline __m256 t8(const float* p, qvr_int s) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(t4(p, s)), t4(p + 4 * s, s), 1);
}
inline float fold8_avx(__m256 v) {
    alignas(32) float l[8];
    _mm256_store_ps(l, v);
    return ((l[0] + l[4]) + (l[2] + l[6])) + ((l[1] + l[5]) + (l[3] + l[7]));
}

// AVX: blocks of 16 elements into two 8-lane sums, v = A + B folded as
// ((v0 + v4) + (v2 + v6)) + ((v1 + v5) + (v3 + v7)); one more block of eight
// into a sum that starts at (r, 0, ...), folded alike; the rest added in order.
inline float scasum_strided_avx(qvr_int n, const float* x, qvr_int incx) {
    const float* p = x + 2 * start_of(n, incx);
    const qvr_int s = 2 * incx;
    float r = 0.0f;
    qvr_int k = 0;
    if (n >= 16) {
        __m256 A = _mm256_setzero_ps(), B = A;
        for (; n - k >= 16; k += 16) {
            A = _mm256_add_ps(A, t8(p + k * s, s));
            B = _mm256_add_ps(B, t8(p + (k + 8) * s, s));
        }
        r = fold8_avx(_mm256_add_ps(A, B));
    }
    if (n - k >= 8) {
        const __m256 C = _mm256_add_ps(_mm256_setr_ps(r, 0, 0, 0, 0, 0, 0, 0), t8(p + k * s, s));
        r = fold8_avx(C);
        k += 8;
    }
    for (; k < n; ++k) r = r + t_of(p + k * s);
    return r;
}
#endif

#if defined(__AVX512F__)
// Fetch of t for up to 16 elements of a walk by gathers (AVX-512). Lane
// offsets are 32-bit while 15 strides fit in 31 bits and 64-bit beyond, so
// every increment is served.
struct gather_fetch {
    bool wide;
    __m512i off32, off_lo, off_hi;
    explicit gather_fetch(qvr_int incx) {
        const int64_t sb = 8 * int64_t(incx);
        wide = sb > 143165576 || sb < -143165576;
        alignas(64) int64_t o[16];
        for (int l = 0; l < 16; ++l) o[l] = l * sb;
        off_lo = _mm512_load_si512(o);
        off_hi = _mm512_load_si512(o + 8);
        alignas(64) int32_t o32[16];
        for (int l = 0; l < 16; ++l) o32[l] = wide ? 0 : int32_t(o[l]);
        off32 = _mm512_load_si512(o32);
    }
    __m512 part(const float* base, __mmask16 m) const {
        if (!wide) return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), m, off32, base, 1);
        const __m256 lo = _mm512_mask_i64gather_ps(_mm256_setzero_ps(), static_cast<__mmask8>(m), off_lo, base, 1);
        const __m256 hi = _mm512_mask_i64gather_ps(_mm256_setzero_ps(), static_cast<__mmask8>(m >> 8), off_hi, base, 1);
        const __m512d z = _mm512_setzero_pd();
        const __m512d low = _mm512_mask_insertf64x4(z, static_cast<__mmask8>(0xFF), z, _mm256_castps_pd(lo), 0);
        const __m512d both = _mm512_mask_insertf64x4(low, static_cast<__mmask8>(0xFF), low, _mm256_castps_pd(hi), 1);
        return _mm512_castpd_ps(both);
    }
    // p at the first of `count` (1 to 16) elements; lanes past count hold 0.
    __m512 t(const float* p, int count) const {
        const __mmask16 m = static_cast<__mmask16>(count == 16 ? 0xFFFF : (1u << count) - 1u);
        return _mm512_add_ps(abs(part(p, m)), abs(part(p + 1, m)));
    }
};

// The same by ordinary 8-byte loads assembled into the vector (many-core
// AVX-512); lanes past count hold 0 and nothing past them is read.
struct load_fetch {
    qvr_int s;
    explicit load_fetch(qvr_int incx) : s(2 * incx) {}
    __m512 t(const float* p, int count) const {
        __m512 v = _mm512_setzero_ps();
        int l = 0;
        for (; l + 4 <= count; l += 4) {
            const __m128 q = t4(p + l * s, s);
            switch (l) {
            case 0: v = _mm512_insertf32x4(v, q, 0); break;
            case 4: v = _mm512_insertf32x4(v, q, 1); break;
            case 8: v = _mm512_insertf32x4(v, q, 2); break;
            default: v = _mm512_insertf32x4(v, q, 3); break;
            }
        }
        if (l < count) {
            alignas(64) float f[16];
            _mm512_store_ps(f, v);
            for (; l < count; ++l) f[l] = t_of(p + l * s);
            v = _mm512_load_ps(f);
        }
        return v;
    }
};

// Both AVX-512 paths: blocks of 32 elements into two 16-lane sums (elements
// 0-15 to A, 16-31 to B), A = A + B, the rest in steps of 16 into A; then
// u_i = A_i + A_(i+8), w_i = u_i + u_(i+4), (w0 + w2) + (w1 + w3); the
// many-core member folds s_i = A_i + A_(i+8) as
// ((s0 + s6) + (s2 + s4)) + ((s1 + s7) + (s3 + s5)).
template <class Fetch, bool ManyCore>
inline float scasum_strided_avx512(qvr_int n, const float* x, qvr_int incx) {
    const float* p = x + 2 * start_of(n, incx);
    const qvr_int s = 2 * incx;
    const Fetch f(incx);
    __m512 A = _mm512_setzero_ps(), B = A;
    qvr_int k = 0;
    for (; n - k >= 32; k += 32) {
        A = _mm512_add_ps(A, f.t(p + k * s, 16));
        B = _mm512_add_ps(B, f.t(p + (k + 16) * s, 16));
    }
    A = _mm512_add_ps(A, B);
    for (; k < n; k += 16) A = _mm512_add_ps(A, f.t(p + k * s, int(n - k < 16 ? n - k : 16)));
    alignas(64) float l[16];
    _mm512_store_ps(l, A);
    float u[8];
    #pragma GCC unroll 16
    for (int i = 0; i < 8; ++i) u[i] = l[i] + l[i + 8];
    if (ManyCore) return ((u[0] + u[6]) + (u[2] + u[4])) + ((u[1] + u[7]) + (u[3] + u[5]));
    float w[4];
    #pragma GCC unroll 16
    for (int i = 0; i < 4; ++i) w[i] = u[i] + u[i + 4];
    return (w[0] + w[2]) + (w[1] + w[3]);
}

// The strided bodies of the two AVX-512 paths by name: gathers with the
// server fold, ordinary loads with the many-core fold.
inline float scasum_strided_gather16(qvr_int n, const float* x, qvr_int incx) {
    return scasum_strided_avx512<gather_fetch, false>(n, x, incx);
}
inline float scasum_strided_loads16(qvr_int n, const float* x, qvr_int incx) {
    return scasum_strided_avx512<load_fetch, true>(n, x, incx);
}
#endif

// The scasum member: 0 for n < 1; the path's unit kernel over the 2n
// interleaved reals for incx = 1; else the strided body.
template <float (*Unit)(const qvr_int*, const float*, const qvr_int*),
          float (*Strided)(qvr_int, const float*, qvr_int)>
inline float scasum_member(const qvr_int* n, const float* x, const qvr_int* incx) {
    const qvr_int nn = *n;
    if (nn < 1) return 0.0f;
    if (*incx == 1) {
        const qvr_int m = 2 * nn, one = 1;
        return Unit(&m, x, &one);
    }
    return Strided(nn, x, *incx);
}

}  // namespace l1as
}  // namespace QVR_PATH_NS
