// Single-precision dot products: sdot, cdotc (conjugated) and cdotu.
//
// Every member fixes the order of its floating-point operations: which partial
// sum receives each element, whether a product is fused into its addition, and
// the order in which the partial sums are combined. That order is part of the
// result, so each body below keeps it exactly; paths that share an order share
// a template, and each path's manifest line names the bodies of its members
// (dot.inc). Some bodies that no other path runs are in their path's own
// source (ssse3, sse42, avx2 and avx512).
//
// Vector addressing: element k (0 <= k < n) of x with increment inc is at
// x[k*inc] for inc >= 0 and at x[(k + 1 - n)*inc] for inc < 0; a complex
// element is two floats (real, imaginary) and increments count elements.
// Members that take a "unit-stride" case for both increments -1 read both
// vectors forward from the given pointers, which pairs the same elements.
#pragma once
#include <cstdint>
#include <cstring>
#include <cmath>
#include <immintrin.h>
#include <type_traits>
#include "blas/level1/level1_dispatch.h"
#include "blas/simd/simd.h"
#include "service/qvr_types.h"

namespace qvr {

// The SSSE3 bodies that cdotc_ssse3 and cdotu_ssse3 forward to. The complex
// members store (real, imaginary) at result and return result.
float* cdotc_body_ssse3(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                        const qvr_int* incy);
float* cdotu_body_ssse3(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                        const qvr_int* incy);

}  // namespace qvr

namespace QVR_PATH_NS {


// ---------------------------------------------------------------------------
// Scalar helpers shared by every path.

// Both increments 1 or both -1 (the product of the increments equals 1).
inline bool dot_unit_pair(qvr_int incx, qvr_int incy) {
    return (incx == 1 && incy == 1) || (incx == -1 && incy == -1);
}

// a*b + c with one rounding when Fused, else the product rounded first.
template <bool Fused>
inline float dot_mac(float a, float b, float c) {
    if constexpr (Fused) {
        return std::fma(a, b, c);
    } else {
        return c + a * b;
    }
}

inline float* dot_store(float* result, float re, float im) {
    result[0] = re;
    result[1] = im;
    return result;
}

// ---------------------------------------------------------------------------
// The SSE2 and reproducible-mode real member (SSE2 instructions only).
//
// Unit stride: four 4-lane partial sums; groups of four consecutive elements go
// to A0..A3 (eight groups per pass of 32, then 4, 2, 1 groups), and single
// elements add to lane 0 of A0. V = ((A0 + A1) + A2) + A3, result
// (V0 + V2) + (V1 + V3). With Peel, single elements are taken first until the
// data is 16-byte aligned (x when x and y share their offset within 16 bytes,
// else y, after which at most one group is taken and every other element
// goes singly into lane 0 of A0). Without Peel nothing depends on addresses.
// Strided: one sequential sum.

inline __m128 dot_sse_single(__m128 acc, const float* x, const float* y) {
    return _mm_add_ss(acc, _mm_mul_ss(_mm_load_ss(x), _mm_load_ss(y)));
}

template <bool Aligned>
inline __m128 dot_sse_ld(const float* p) {
    if constexpr (Aligned) {
        return _mm_load_ps(p);
    } else {
        return _mm_loadu_ps(p);
    }
}

// The accumulators are named variables (not an array indexed in a loop), so
// that they stay in registers.
struct dot_acc4 {
    __m128 a0, a1, a2, a3;
};

template <bool Aligned>
inline qvr_int sdot_sse2_groups(qvr_int n, qvr_int i, const float* x, const float* y, dot_acc4& acc) {
    __m128 a0 = acc.a0, a1 = acc.a1, a2 = acc.a2, a3 = acc.a3;
    auto prod = [&](qvr_int at) { return _mm_mul_ps(dot_sse_ld<Aligned>(x + at), dot_sse_ld<Aligned>(y + at)); };
    for (; n - i >= 32; i += 32) {
        a0 = _mm_add_ps(a0, prod(i));
        a1 = _mm_add_ps(a1, prod(i + 4));
        a2 = _mm_add_ps(a2, prod(i + 8));
        a3 = _mm_add_ps(a3, prod(i + 12));
        a0 = _mm_add_ps(a0, prod(i + 16));
        a1 = _mm_add_ps(a1, prod(i + 20));
        a2 = _mm_add_ps(a2, prod(i + 24));
        a3 = _mm_add_ps(a3, prod(i + 28));
    }
    if (n - i >= 16) {
        a0 = _mm_add_ps(a0, prod(i));
        a1 = _mm_add_ps(a1, prod(i + 4));
        a2 = _mm_add_ps(a2, prod(i + 8));
        a3 = _mm_add_ps(a3, prod(i + 12));
        i += 16;
    }
    if (n - i >= 8) {
        a0 = _mm_add_ps(a0, prod(i));
        a1 = _mm_add_ps(a1, prod(i + 4));
        i += 8;
    }
    if (n - i >= 4) {
        a0 = _mm_add_ps(a0, prod(i));
        i += 4;
    }
    acc = {a0, a1, a2, a3};
    return i;
}

template <bool Peel>
inline float sdot_sse2_family(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return 0.0f;
    if (!dot_unit_pair(incx, incy)) {
        const float* px = x + simd::start_of(n, incx);
        const float* py = y + simd::start_of(n, incy);
        float s = 0.0f;
        for (qvr_int k = 0; k < n; ++k) s = s + px[k * incx] * py[k * incy];
        return s;
    }
    dot_acc4 a = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    qvr_int i = 0;
    if constexpr (Peel) {
        if (((simd::addr(x) ^ simd::addr(y)) & 15) == 0) {
            for (; i < n && (simd::addr(x + i) & 15) != 0; ++i) a.a0 = dot_sse_single(a.a0, x + i, y + i);
            i = sdot_sse2_groups<true>(n, i, x, y, a);
        } else {
            for (; i < n && (simd::addr(y + i) & 15) != 0; ++i) a.a0 = dot_sse_single(a.a0, x + i, y + i);
            if (n - i >= 4) {
                a.a0 = _mm_add_ps(a.a0, _mm_mul_ps(_mm_loadu_ps(x + i), _mm_load_ps(y + i)));
                i += 4;
            }
        }
    } else {
        if (((simd::addr(x) | simd::addr(y)) & 15) == 0) {
            i = sdot_sse2_groups<true>(n, i, x, y, a);
        } else {
            i = sdot_sse2_groups<false>(n, i, x, y, a);
        }
    }
    __m128 a0 = a.a0;
    for (; i < n; ++i) a0 = dot_sse_single(a0, x + i, y + i);
    __m128 v = _mm_add_ps(_mm_add_ps(_mm_add_ps(a0, a.a1), a.a2), a.a3);
    __m128 h = _mm_add_ps(v, _mm_movehl_ps(v, v));  // (V0 + V2), (V1 + V3)
    return _mm_cvtss_f32(_mm_add_ss(h, _mm_shuffle_ps(h, h, _MM_SHUFFLE(1, 1, 1, 1))));
}

// ---------------------------------------------------------------------------
// The SSE2 and reproducible-mode complex members.
//
// Blocks of two elements: P = x*y lane by lane (rr0, ii0, rr1, ii1) and
// Q = swap(x)*y (ir0, ri0, ir1, ri1); two accumulator sets. Unit stride: while
// 16 or more remain, eight blocks alternately into set 0 and set 1; then four
// the same way when 8 remain; then blocks into set 0 while two remain; a last
// element into set 0, position 0. Strided: every element into set 0,
// position 0. With Peel the SSE2 member first takes single elements until x
// (same offsets) or y (different offsets) is 16-byte aligned; with different
// offsets only one-block steps into set 0 follow.

struct dot_cset {
    __m128 p, q;
};

inline void dot_cblock(dot_cset& s, __m128 xv, __m128 yv) {
    s.p = _mm_add_ps(s.p, _mm_mul_ps(xv, yv));
    s.q = _mm_add_ps(s.q, _mm_mul_ps(_mm_shuffle_ps(xv, xv, _MM_SHUFFLE(2, 3, 0, 1)), yv));
}


template <bool AlignX, bool AlignY>
inline void dot_cblock_at(dot_cset& s, const float* x, const float* y) {
    dot_cblock(s, dot_sse_ld<AlignX>(x), dot_sse_ld<AlignY>(y));
}

template <bool Aligned>
inline qvr_int cdot_sse2_blocks(qvr_int n, qvr_int i, const float* x, const float* y, dot_cset (&s)[2]) {
    dot_cset s0 = s[0], s1 = s[1];
    auto blk = [&](dot_cset& t, qvr_int at) { dot_cblock_at<Aligned, Aligned>(t, x + 2 * at, y + 2 * at); };
    for (; n - i >= 16; i += 16) {
        blk(s0, i);
        blk(s1, i + 2);
        blk(s0, i + 4);
        blk(s1, i + 6);
        blk(s0, i + 8);
        blk(s1, i + 10);
        blk(s0, i + 12);
        blk(s1, i + 14);
    }
    if (n - i >= 8) {
        blk(s0, i);
        blk(s1, i + 2);
        blk(s0, i + 4);
        blk(s1, i + 6);
        i += 8;
    }
    for (; n - i >= 2; i += 2) blk(s0, i);
    s[0] = s0;
    s[1] = s1;
    return i;
}

// Sums lanes (0 + 1) and (2 + 3) of v with the sign of the lanes in `flip`
// inverted, then adds the two pair sums: (v0 + v1) + (v2 + v3).
inline float dot_pairs_sum(__m128 v, __m128 flip) {
    v = _mm_xor_ps(v, flip);
    __m128 s = _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehl_ps(s, s)));
}

template <bool Conj>
inline float* dot_sse2_cfinish(float* result, dot_cset (&s)[2]) {
    __m128 p = _mm_add_ps(s[0].p, s[1].p);  // rr0, ii0, rr1, ii1
    __m128 q = _mm_add_ps(s[0].q, s[1].q);  // ir0, ri0, ir1, ri1
    const __m128 none = _mm_setzero_ps();
    const __m128 even = _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000u), 0, int(0x80000000u)));
    const __m128 odd = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000u), 0, int(0x80000000u), 0));
    if constexpr (Conj) {
        // (rr0 + ii0) + (rr1 + ii1), (ri0 - ir0) + (ri1 - ir1)
        return dot_store(result, dot_pairs_sum(p, none), dot_pairs_sum(q, even));
    } else {
        // (rr0 - ii0) + (rr1 - ii1), (ir0 + ri0) + (ir1 + ri1)
        return dot_store(result, dot_pairs_sum(p, odd), dot_pairs_sum(q, none));
    }
}

template <bool Conj, bool Peel>
inline float* cdot_sse2_family(float* result, qvr_int n, const float* x, qvr_int incx, const float* y,
                               qvr_int incy) {
    // The result slot is written once, at the end, so that a slot that
    // overlaps the inputs cannot change the elements read.
    if (n < 1) return dot_store(result, 0.0f, 0.0f);
    dot_cset s[2] = {{_mm_setzero_ps(), _mm_setzero_ps()}, {_mm_setzero_ps(), _mm_setzero_ps()}};
    if (!dot_unit_pair(incx, incy)) {
        const float* px = x + 2 * simd::start_of(n, incx);
        const float* py = y + 2 * simd::start_of(n, incy);
        for (qvr_int k = 0; k < n; ++k) {
            dot_cblock(s[0], simd::f4::load_elem(px + 2 * k * incx), simd::f4::load_elem(py + 2 * k * incy));
        }
        return dot_sse2_cfinish<Conj>(result, s);
    }
    qvr_int i = 0;
    if constexpr (Peel) {
        if (((simd::addr(x) ^ simd::addr(y)) & 15) == 0) {
            for (; i < n && (simd::addr(x + 2 * i) & 15) != 0; ++i) {
                dot_cblock(s[0], simd::f4::load_elem(x + 2 * i), simd::f4::load_elem(y + 2 * i));
            }
            i = cdot_sse2_blocks<true>(n, i, x, y, s);
        } else {
            for (; i < n && (simd::addr(y + 2 * i) & 15) != 0; ++i) {
                dot_cblock(s[0], simd::f4::load_elem(x + 2 * i), simd::f4::load_elem(y + 2 * i));
            }
            for (; n - i >= 2; i += 2) dot_cblock_at<false, true>(s[0], x + 2 * i, y + 2 * i);
        }
    } else {
        if (((simd::addr(x) | simd::addr(y)) & 15) == 0) {
            i = cdot_sse2_blocks<true>(n, i, x, y, s);
        } else {
            i = cdot_sse2_blocks<false>(n, i, x, y, s);
        }
    }
    if (i < n) dot_cblock(s[0], simd::f4::load_elem(x + 2 * i), simd::f4::load_elem(y + 2 * i));
    return dot_sse2_cfinish<Conj>(result, s);
}

// ---------------------------------------------------------------------------
// The AVX and SSE4.2 real member: four 4-lane partial sums, separate multiply
// and add. Blocks of 64 go group by group into A0..A3, further groups of four
// into A0; S = (A0 + A1) + (A2 + A3), r = (S0 + S1) + (S2 + S3), then the last
// n mod 4 products are added to r in order. Strided: one sequential sum.

inline float sdot_4lane(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return 0.0f;
    if (incx != 1 || incy != 1) {
        const float* px = x + simd::start_of(n, incx);
        const float* py = y + simd::start_of(n, incy);
        float r = 0.0f;
        for (qvr_int k = 0; k < n; ++k) r = r + px[k * incx] * py[k * incy];
        return r;
    }
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
    auto prod = [&](qvr_int at) { return _mm_mul_ps(_mm_loadu_ps(x + at), _mm_loadu_ps(y + at)); };
    qvr_int i = 0;
    for (; n - i >= 64; i += 64) {
        for (int g = 0; g < 16; g += 4) {
            a0 = _mm_add_ps(a0, prod(i + 4 * g));
            a1 = _mm_add_ps(a1, prod(i + 4 * g + 4));
            a2 = _mm_add_ps(a2, prod(i + 4 * g + 8));
            a3 = _mm_add_ps(a3, prod(i + 4 * g + 12));
        }
    }
    for (; n - i >= 4; i += 4) a0 = _mm_add_ps(a0, prod(i));
    __m128 s = _mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3));
    __m128 h = _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1)));  // S0 + S1, -, S2 + S3, -
    float r = _mm_cvtss_f32(_mm_add_ss(h, _mm_movehl_ps(h, h)));
    for (; i < n; ++i) r = r + x[i] * y[i];
    return r;
}

// ---------------------------------------------------------------------------
// Strided real member of the AVX2 and AVX-512 paths: four scalar partial sums,
// element k into s(k mod 4) except that a last single element goes into s0,
// 16 elements per main step; result (s0 + s1) + (s2 + s3). With HalfUnfused
// the elements 8 to 15 of each main step round the product before adding.
#ifdef __FMA__
template <bool HalfUnfused>
inline float sdot_strided4(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    const float* px = x + simd::start_of(n, incx);
    const float* py = y + simd::start_of(n, incy);
    float s[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    qvr_int k = 0;
    for (; n - k >= 16; k += 16) {
        for (int j = 0; j < 8; ++j) s[j & 3] = std::fma(px[(k + j) * incx], py[(k + j) * incy], s[j & 3]);
        for (int j = 8; j < 16; ++j) {
            float a = px[(k + j) * incx], b = py[(k + j) * incy];
            s[j & 3] = HalfUnfused ? s[j & 3] + a * b : std::fma(a, b, s[j & 3]);
        }
    }
    const qvr_int r = n - k;
    for (qvr_int j = 0; j < r; ++j) {
        int slot = (j == r - 1 && (r & 1)) ? 0 : int(j & 3);
        s[slot] = std::fma(px[(k + j) * incx], py[(k + j) * incy], s[slot]);
    }
    return (s[0] + s[1]) + (s[2] + s[3]);
}
#endif

// ---------------------------------------------------------------------------
// AVX and AVX2 complex members (lane-product form).
//
// Both increments negative are negated first, so both vectors are walked
// forward from the given pointers (the same pairs, summed in reverse order).
// Contiguous (both then 1): 8-lane P = x*y, Q = swap(x)*y; blocks of 16
// elements as four groups of 4, groups 0 and 2 into Pa, Qa and groups 1 and 3
// into Pb, Qb (TwoPairs) or all into Pa, Qa; remainder bits 8, 4, 2, 1 with
// folds to 4 and 2 lanes. Strided: 2-lane sums, even k into Pa, Qa and odd k
// into Pb, Qb; a last odd element goes into Pa, Qa after the merge (TwoPairs)
// or before it. cdotc: re = P0 + P1, im = Q1 - Q0; cdotu: re = P0 - P1,
// im = Q0 + Q1.
#ifdef __AVX__
template <bool Fused>
inline __m256 dot_mac256(__m256 a, __m256 b, __m256 c) {
#ifdef __FMA__
    if constexpr (Fused) return _mm256_fmadd_ps(a, b, c);
#else
    static_assert(!Fused, "fused multiply-add needs FMA");
#endif
    return _mm256_add_ps(c, _mm256_mul_ps(a, b));
}

template <bool Fused>
inline __m128 dot_mac128(__m128 a, __m128 b, __m128 c) {
#ifdef __FMA__
    if constexpr (Fused) return _mm_fmadd_ps(a, b, c);
#else
    static_assert(!Fused, "fused multiply-add needs FMA");
#endif
    return _mm_add_ps(c, _mm_mul_ps(a, b));
}

template <bool Conj>
inline float* dot_avx_cfinish(float* result, float p0, float p1, float q0, float q1) {
    if constexpr (Conj) {
        return dot_store(result, p0 + p1, q1 - q0);
    } else {
        return dot_store(result, p0 - p1, q0 + q1);
    }
}

template <bool Conj, bool Fused, bool TwoPairs>
inline float* cdot_avx_family(float* result, qvr_int n, const float* x, qvr_int incx, const float* y,
                              qvr_int incy) {
    if (n < 1) return dot_store(result, 0.0f, 0.0f);
    if (incx < 0 && incy < 0) {
        incx = qvr_int(0 - uint64_t(incx));
        incy = qvr_int(0 - uint64_t(incy));
    }
    if (incx == 1 && incy == 1) {
        __m256 pa = _mm256_setzero_ps(), qa = _mm256_setzero_ps();
        __m256 pb = _mm256_setzero_ps(), qb = _mm256_setzero_ps();
        auto group = [&](__m256& p, __m256& q, qvr_int at) {
            __m256 xv = _mm256_loadu_ps(x + 2 * at), yv = _mm256_loadu_ps(y + 2 * at);
            p = dot_mac256<Fused>(xv, yv, p);
            q = dot_mac256<Fused>(_mm256_permute_ps(xv, _MM_SHUFFLE(2, 3, 0, 1)), yv, q);
        };
        __m256& pb_ = TwoPairs ? pb : pa;
        __m256& qb_ = TwoPairs ? qb : qa;
        qvr_int i = 0;
        for (; n - i >= 16; i += 16) {
            const char* bx = reinterpret_cast<const char*>(x + 2 * i);
            const char* by = reinterpret_cast<const char*>(y + 2 * i);
            _mm_prefetch(bx + 640, _MM_HINT_T0);
            _mm_prefetch(bx + 704, _MM_HINT_T0);
            _mm_prefetch(by + 640, _MM_HINT_T0);
            _mm_prefetch(by + 704, _MM_HINT_T0);
            group(pa, qa, i);
            group(pb_, qb_, i + 4);
            group(pa, qa, i + 8);
            group(pb_, qb_, i + 12);
        }
        if (n - i >= 8) {
            group(pa, qa, i);
            group(pb_, qb_, i + 4);
            i += 8;
        }
        if constexpr (TwoPairs) {
            pa = _mm256_add_ps(pa, pb);
            qa = _mm256_add_ps(qa, qb);
        }
        if (n - i >= 4) {
            group(pa, qa, i);
            i += 4;
        }
        __m128 p4 = _mm_add_ps(_mm256_castps256_ps128(pa), _mm256_extractf128_ps(pa, 1));
        __m128 q4 = _mm_add_ps(_mm256_castps256_ps128(qa), _mm256_extractf128_ps(qa, 1));
        if (n - i >= 2) {
            __m128 xv = _mm_loadu_ps(x + 2 * i), yv = _mm_loadu_ps(y + 2 * i);
            p4 = dot_mac128<Fused>(xv, yv, p4);
            q4 = dot_mac128<Fused>(_mm_shuffle_ps(xv, xv, _MM_SHUFFLE(2, 3, 0, 1)), yv, q4);
            i += 2;
        }
        __m128 p2 = _mm_add_ps(p4, _mm_movehl_ps(p4, p4));
        __m128 q2 = _mm_add_ps(q4, _mm_movehl_ps(q4, q4));
        if (i < n) {
            __m128 xv = simd::f4::load_elem(x + 2 * i), yv = simd::f4::load_elem(y + 2 * i);
            p2 = dot_mac128<Fused>(xv, yv, p2);
            q2 = dot_mac128<Fused>(_mm_shuffle_ps(xv, xv, _MM_SHUFFLE(2, 3, 0, 1)), yv, q2);
        }
        alignas(16) float pp[4], qq[4];
        _mm_store_ps(pp, p2);
        _mm_store_ps(qq, q2);
        return dot_avx_cfinish<Conj>(result, pp[0], pp[1], qq[0], qq[1]);
    }
    // Strided: scalar lanes; P = (rr, ii), Q = (ir, ri).
    const float* px = x + 2 * simd::start_of(n, incx);
    const float* py = y + 2 * simd::start_of(n, incy);
    float pa[2] = {0.0f, 0.0f}, qa[2] = {0.0f, 0.0f}, pb[2] = {0.0f, 0.0f}, qb[2] = {0.0f, 0.0f};
    auto elem = [&](float* p, float* q, qvr_int k) {
        const float* xe = px + 2 * k * incx;
        const float* ye = py + 2 * k * incy;
        p[0] = dot_mac<Fused>(xe[0], ye[0], p[0]);
        p[1] = dot_mac<Fused>(xe[1], ye[1], p[1]);
        q[0] = dot_mac<Fused>(xe[1], ye[0], q[0]);
        q[1] = dot_mac<Fused>(xe[0], ye[1], q[1]);
    };
    const qvr_int even_n = n & ~qvr_int(1);
    for (qvr_int k = 0; k < even_n; k += 2) {
        elem(pa, qa, k);
        elem(pb, qb, k + 1);
    }
    if (!TwoPairs && (n & 1)) elem(pa, qa, n - 1);
    for (int l = 0; l < 2; ++l) {
        pa[l] = pa[l] + pb[l];
        qa[l] = qa[l] + qb[l];
    }
    if (TwoPairs && (n & 1)) elem(pa, qa, n - 1);
    return dot_avx_cfinish<Conj>(result, pa[0], pa[1], qa[0], qa[1]);
}
#endif  // __AVX__

// ---------------------------------------------------------------------------
// AVX-512 members (Foundation instructions only, so that the many-core path
// shares them).
#ifdef __AVX512F__

// The all-ones masked forms below compile to the plain instructions; they
// avoid the unmasked forms' undefined pass-through operand, which this
// compiler reports as uninitialised.
inline __m256 dot_lo256(__m512 v) {
    return _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(__mmask8(0xFF), _mm512_castps_pd(v), 0));
}
inline __m256 dot_hi256(__m512 v) {
    return _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(__mmask8(0xFF), _mm512_castps_pd(v), 1));
}

// Exchanges the two floats of every element.
inline __m512 dot_swap512(__m512 v) { return _mm512_maskz_permute_ps(__mmask16(0xFFFF), v, _MM_SHUFFLE(2, 3, 0, 1)); }

// t_i = z_i + z_(i+8): the 8 lanes of the first fold.
inline __m256 dot_fold512(__m512 v) { return _mm256_add_ps(dot_lo256(v), dot_hi256(v)); }

// Order A with the last step (u0 + u1) + (u2 + u3) (real dot product).
inline float dot_hsum512_real(__m512 v) {
    __m256 t = dot_fold512(v);
    __m128 u = _mm_add_ps(_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1));
    __m128 w = _mm_add_ps(u, _mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 3, 0, 1)));  // u0 + u1, -, u2 + u3, -
    return _mm_cvtss_f32(_mm_add_ss(w, _mm_movehl_ps(w, w)));
}

// Order A: (u0 + u2) + (u1 + u3).
inline float dot_hsum512_a(__m512 v) {
    __m256 t = dot_fold512(v);
    __m128 u = _mm_add_ps(_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1));
    __m128 w = _mm_add_ps(u, _mm_movehl_ps(u, u));  // u0 + u2, u1 + u3
    return _mm_cvtss_f32(_mm_add_ss(w, _mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 1, 1))));
}

// Order B: ((t1 + t7) + (t3 + t5)) + ((t0 + t6) + (t2 + t4)).
inline float dot_hsum512_b(__m512 v) {
    __m256 t = dot_fold512(v);
    __m128 lo = _mm256_castps256_ps128(t), hi = _mm256_extractf128_ps(t, 1);
    __m128 w = _mm_add_ps(lo, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));  // t0+t6, t1+t7, t2+t4, t3+t5
    __m128 a = _mm_add_ss(_mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 3, 1)), _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 3, 3)));
    __m128 b = _mm_add_ss(w, _mm_movehl_ps(w, w));  // w1 + w3 in a, w0 + w2 in b
    return _mm_cvtss_f32(_mm_add_ss(a, b));
}

inline __mmask16 dot_mask16(qvr_int lanes) { return __mmask16((1u << lanes) - 1u); }

// Real dot product of the AVX-512 and many-core AVX-512 paths.
inline float sdot_16lane(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return 0.0f;
    if (incx != 1 || incy != 1) return sdot_strided4<false>(n, x, incx, y, incy);
    __m512 a0 = _mm512_setzero_ps(), a1 = _mm512_setzero_ps(), a2 = _mm512_setzero_ps(), a3 = _mm512_setzero_ps();
    auto fm = [&](__m512& a, qvr_int at) {
        a = _mm512_fmadd_ps(_mm512_loadu_ps(x + at), _mm512_loadu_ps(y + at), a);
    };
    qvr_int i = 0;
    for (; n - i >= 64; i += 64) {
        fm(a0, i);
        fm(a1, i + 16);
        fm(a2, i + 32);
        fm(a3, i + 48);
    }
    if (n - i >= 32) {
        fm(a0, i);
        fm(a1, i + 16);
        i += 32;
    }
    if (n - i >= 16) {
        fm(a0, i);
        i += 16;
    }
    if (i < n) {
        __mmask16 m = dot_mask16(n - i);
        a0 = _mm512_fmadd_ps(_mm512_maskz_loadu_ps(m, x + i), _mm512_maskz_loadu_ps(m, y + i), a0);
    }
    return dot_hsum512_real(_mm512_add_ps(_mm512_add_ps(a0, a1), _mm512_add_ps(a2, a3)));
}

// Contiguous complex case of both AVX-512 paths: P = x*y and Q = swap(x)*y,
// fused, 32 elements per step into P0..P3, Q0..Q3, then groups of 8 and a
// masked tail into P0, Q0; the lanes are summed in order A.
template <bool Conj>
inline float* cdot_avx512_contig(float* result, qvr_int n, const float* x, const float* y) {
    // Eight named accumulators updated by plain statements (no array indexed
    // in the loop, no lambda holding them by reference), so that the compiler
    // keeps them in registers across the main loop.
    __m512 p0 = _mm512_setzero_ps(), p1 = p0, p2 = p0, p3 = p0;
    __m512 q0 = p0, q1 = p0, q2 = p0, q3 = p0;
    qvr_int i = 0;
    for (; n - i >= 32; i += 32) {
        const float* xb = x + 2 * i;
        const float* yb = y + 2 * i;
        simd::prefetch_lines<_MM_HINT_T0>(xb + 256, 4);
        simd::prefetch_lines<_MM_HINT_T0>(yb + 256, 4);
        const __m512 x0 = _mm512_loadu_ps(xb), y0 = _mm512_loadu_ps(yb);
        const __m512 x1 = _mm512_loadu_ps(xb + 16), y1 = _mm512_loadu_ps(yb + 16);
        const __m512 x2 = _mm512_loadu_ps(xb + 32), y2 = _mm512_loadu_ps(yb + 32);
        const __m512 x3 = _mm512_loadu_ps(xb + 48), y3 = _mm512_loadu_ps(yb + 48);
        p0 = _mm512_fmadd_ps(x0, y0, p0);
        q0 = _mm512_fmadd_ps(dot_swap512(x0), y0, q0);
        p1 = _mm512_fmadd_ps(x1, y1, p1);
        q1 = _mm512_fmadd_ps(dot_swap512(x1), y1, q1);
        p2 = _mm512_fmadd_ps(x2, y2, p2);
        q2 = _mm512_fmadd_ps(dot_swap512(x2), y2, q2);
        p3 = _mm512_fmadd_ps(x3, y3, p3);
        q3 = _mm512_fmadd_ps(dot_swap512(x3), y3, q3);
    }
    for (; n - i >= 8; i += 8) {
        const __m512 xv = _mm512_loadu_ps(x + 2 * i), yv = _mm512_loadu_ps(y + 2 * i);
        p0 = _mm512_fmadd_ps(xv, yv, p0);
        q0 = _mm512_fmadd_ps(dot_swap512(xv), yv, q0);
    }
    if (i < n) {
        const __mmask16 m = dot_mask16(2 * (n - i));
        const __m512 xv = _mm512_maskz_loadu_ps(m, x + 2 * i), yv = _mm512_maskz_loadu_ps(m, y + 2 * i);
        p0 = _mm512_fmadd_ps(xv, yv, p0);
        q0 = _mm512_fmadd_ps(dot_swap512(xv), yv, q0);
    }
    const __m512 pp = _mm512_add_ps(_mm512_add_ps(p0, p1), _mm512_add_ps(p2, p3));
    const __m512 qq = _mm512_add_ps(_mm512_add_ps(q0, q1), _mm512_add_ps(q2, q3));
    const __mmask16 even = 0x5555, odd = 0xAAAA;
    if constexpr (Conj) {
        float re = dot_hsum512_a(pp);
        float im = dot_hsum512_a(_mm512_maskz_mov_ps(odd, qq)) - dot_hsum512_a(_mm512_maskz_mov_ps(even, qq));
        return dot_store(result, re, im);
    } else {
        float re = dot_hsum512_a(_mm512_maskz_mov_ps(even, pp)) - dot_hsum512_a(_mm512_maskz_mov_ps(odd, pp));
        return dot_store(result, re, dot_hsum512_a(qq));
    }
}

// Element form of the strided complex case: the inner product rounded first,
// the other fused onto it.
//   cdotc: re = fma(yr, xr, xi*yi),    im = fma(xr, yi, -(yr*xi))
//   cdotu: re = fma(yr, xr, -(xi*yi)), im = fma(yi, xr, yr*xi)
template <bool Conj>
inline void dot_elem_form(__m512 xr, __m512 xi, __m512 yr, __m512 yi, __m512& re, __m512& im) {
    if constexpr (Conj) {
        re = _mm512_fmadd_ps(yr, xr, _mm512_mul_ps(xi, yi));
        im = _mm512_fmsub_ps(xr, yi, _mm512_mul_ps(yr, xi));
    } else {
        re = _mm512_fmsub_ps(yr, xr, _mm512_mul_ps(xi, yi));
        im = _mm512_fmadd_ps(yi, xr, _mm512_mul_ps(yr, xi));
    }
}

template <bool Conj>
inline void dot_elem_form1(const float* xe, const float* ye, float& re, float& im) {
    if constexpr (Conj) {
        re = std::fma(ye[0], xe[0], xe[1] * ye[1]);
        im = std::fma(xe[0], ye[1], -(ye[0] * xe[1]));
    } else {
        re = std::fma(ye[0], xe[0], -(xe[1] * ye[1]));
        im = std::fma(ye[1], xe[0], ye[0] * xe[1]);
    }
}

// Splits 16 interleaved (re, im) pairs held in lo (elements 0..7) and hi
// (elements 8..15) into their real and imaginary parts.
inline void dot_deinterleave(__m512 lo, __m512 hi, __m512& re, __m512& im) {
    const __m512i ev = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i od = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    re = _mm512_permutex2var_ps(lo, ev, hi);
    im = _mm512_permutex2var_ps(lo, od, hi);
}

// Eight complex elements at p, p + step, ... (step in floats), one 8-byte
// load each, as interleaved pairs.
inline __m512 dot_load8_pairs(const float* p, qvr_int step) {
    auto ld = [](const float* e) {
        long long v;
        std::memcpy(&v, e, 8);
        return v;
    };
    return _mm512_castsi512_ps(_mm512_set_epi64(ld(p + 7 * step), ld(p + 6 * step), ld(p + 5 * step), ld(p + 4 * step),
                                                ld(p + 3 * step), ld(p + 2 * step), ld(p + step), ld(p)));
}

// Strided case of the many-core path: blocks of 16 read with separate 8-byte
// loads, the remainder in one masked step that updates only its lanes, then
// both sums in order B.
template <bool Conj>
inline float* cdot_avx512m_strided(float* result, qvr_int n, const float* x, qvr_int incx, const float* y,
                                   qvr_int incy) {
    const float* px = x + 2 * simd::start_of(n, incx);
    const float* py = y + 2 * simd::start_of(n, incy);
    const qvr_int sx = 2 * incx, sy = 2 * incy;
    __m512 racc = _mm512_setzero_ps(), iacc = _mm512_setzero_ps();
    qvr_int k = 0;
    for (; n - k >= 16; k += 16) {
        const float* bx = px + k * sx;
        const float* by = py + k * sy;
        __m512 xr, xi, yr, yi, re, im;
        dot_deinterleave(dot_load8_pairs(bx, sx), dot_load8_pairs(bx + 8 * sx, sx), xr, xi);
        dot_deinterleave(dot_load8_pairs(by, sy), dot_load8_pairs(by + 8 * sy, sy), yr, yi);
        dot_elem_form<Conj>(xr, xi, yr, yi, re, im);
        racc = _mm512_add_ps(racc, re);
        iacc = _mm512_add_ps(iacc, im);
    }
    const qvr_int rem = n - k;
    if (rem > 0) {
        alignas(64) float bufx[32] = {}, bufy[32] = {};
        for (qvr_int j = 0; j < rem; ++j) {
            std::memcpy(bufx + 2 * j, px + (k + j) * sx, 8);
            std::memcpy(bufy + 2 * j, py + (k + j) * sy, 8);
        }
        __m512 xr, xi, yr, yi, re, im;
        dot_deinterleave(_mm512_load_ps(bufx), _mm512_load_ps(bufx + 16), xr, xi);
        dot_deinterleave(_mm512_load_ps(bufy), _mm512_load_ps(bufy + 16), yr, yi);
        dot_elem_form<Conj>(xr, xi, yr, yi, re, im);
        const __mmask16 m = dot_mask16(rem);
        racc = _mm512_mask_add_ps(racc, m, racc, re);
        iacc = _mm512_mask_add_ps(iacc, m, iacc, im);
    }
    return dot_store(result, dot_hsum512_b(racc), dot_hsum512_b(iacc));
}

#endif  // __AVX512F__

}  // namespace QVR_PATH_NS
