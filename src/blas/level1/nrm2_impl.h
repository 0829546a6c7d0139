// Euclidean norms: the snrm2, scnrm2 and dnrm2 bodies. Each path's manifest
// line names the bodies its members run (nrm2.inc).
//
// The single and complex single bodies widen every value to double and add
// plain squares there (a square of a float is exact in double and can neither
// overflow nor underflow), take the square root in double and round once to
// single. Which partial sum each value lands in, and the order in which the
// partial sums are combined, fix the last bits of the result and are kept
// exactly per body. The double bodies are either a sum of plain squares on
// the x87 unit in extended precision, or the classic scaled sum of squares.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "blas/simd/addr.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace l1nrm2 {

inline qvr_int abs_inc(qvr_int inc) { return inc < 0 ? -inc : inc; }

// Adds v*v to acc: fused where the path has FMA; the square of a widened
// float is exact, so both forms give the same sum.
inline double add_sq(double acc, double v) {
#if defined(__FMA__)
    return std::fma(v, v, acc);
#else
    return acc + v * v;
#endif
}

// ---------------------------------------------------------------------------
// SSE-class single bodies: eight accumulators A0..A7 of two double lanes,
// products rounded before the add.

struct acc8 {
    __m128d a[8];
    acc8() {
#pragma GCC unroll 8
        for (auto& v : a) v = _mm_setzero_pd();
    }
    void add(int j, __m128d v) { a[j] = _mm_add_pd(a[j], _mm_mul_pd(v, v)); }
    void add_lane0(int j, double v) { a[j] = _mm_add_sd(a[j], _mm_set_sd(v * v)); }
    // ((A0 + A1) + (A2 + A3)) + ((A4 + A5) + (A6 + A7)), then lane 0 + lane 1.
    float result() const {
        const __m128d p = _mm_add_pd(_mm_add_pd(_mm_add_pd(a[0], a[1]), _mm_add_pd(a[2], a[3])),
                                     _mm_add_pd(_mm_add_pd(a[4], a[5]), _mm_add_pd(a[6], a[7])));
        const double s = _mm_cvtsd_f64(p) + _mm_cvtsd_f64(_mm_unpackhi_pd(p, p));
        return static_cast<float>(std::sqrt(s));
    }
};

// Two floats widened to a double pair.
inline __m128d cvt2(const float* p) {
    double d;
    std::memcpy(&d, p, 8);
    return _mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(d)));
}

template <bool Aligned>
inline __m128 load4(const float* p) {
    return Aligned ? _mm_load_ps(p) : _mm_loadu_ps(p);
}

// Strided walk shared by both single SSE bodies: the elements of the walk in
// groups of four into A0..A3, then a pair into A0 and A1, then one into A0.
// `put(j, p)` adds element p to accumulator j.
template <class Put>
inline void strided_groups(qvr_int n, const float* p, qvr_int st, Put put) {
    qvr_int i = 0;
    for (; i + 4 <= n; i += 4, p += 4 * st) {
        put(0, p);
        put(1, p + st);
        put(2, p + 2 * st);
        put(3, p + 3 * st);
    }
    if (n - i >= 2) {
        put(0, p);
        put(1, p + st);
        p += 2 * st;
        i += 2;
    }
    if (n - i >= 1) put(0, p);
}

// snrm2, SSE class. Unit stride (incx = 1 or -1, both read forward) peels
// values one at a time into lane 0 of A0 until the next value is 16-byte
// aligned, then takes pairs: pair j of a 32-value block into A(j mod 8).
// Peel = false (the reproducible member) starts the blocks at x itself, so the
// assignment of values to accumulators is the same for every address.
template <bool Peel>
inline float snrm2_sse(const qvr_int* n_, const float* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0.0f;
    const qvr_int inc = *incx_;
    acc8 A;
    if (inc == 1 || inc == -1) {
        qvr_int i = 0;
        if constexpr (Peel) {
            while (i < n && (simd::addr(x + i) & 15u) != 0) {
                A.add_lane0(0, x[i]);
                ++i;
            }
        }
        const float* p = x + i;
        qvr_int rem = n - i;
        for (; rem >= 32; rem -= 32, p += 32) {
#pragma GCC unroll 8
            for (int q = 0; q < 8; ++q) {
                const __m128 v = load4<Peel>(p + 4 * q);
                A.add((2 * q) & 7, _mm_cvtps_pd(v));
                A.add((2 * q + 1) & 7, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
            }
        }
        // Pieces of 16, 8 and 4 values: pairs into A0 onwards.
#pragma GCC unroll 3
        for (int piece = 16; piece >= 4; piece >>= 1) {
            if (rem >= piece) {
#pragma GCC unroll 4
                for (int q = 0; q < piece / 4; ++q) {
                    const __m128 v = load4<Peel>(p + 4 * q);
                    A.add(2 * q, _mm_cvtps_pd(v));
                    A.add(2 * q + 1, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
                }
                p += piece;
                rem -= piece;
            }
        }
        if (rem >= 2) {
            A.add(0, cvt2(p));
            p += 2;
            rem -= 2;
        }
        if (rem >= 1) A.add_lane0(0, p[0]);
        return A.result();
    }
    if (inc == 0) {
        for (qvr_int i = 0; i < n; ++i) A.add_lane0(0, x[0]);
        return A.result();
    }
    // Negative increments walk down from the highest-addressed element.
    const float* start = inc < 0 ? x + (n - 1) * -inc : x;
    strided_groups(n, start, inc, [&](int j, const float* p) { A.add_lane0(j, *p); });
    return A.result();
}

// scnrm2, SSE class: one complex element (re, im) per accumulator, re^2 in
// lane 0 and im^2 in lane 1. A vector that is 8- but not 16-byte aligned gives
// its first element to A0 alone; one that is not even 8-byte aligned runs the
// same blocks with loads of single values and ends with its last (at most
// three) elements all in A0. Peel = false (the reproducible member) always runs
// the aligned shape from x itself, whatever the address.
template <bool Peel>
inline float scnrm2_sse(const qvr_int* n_, const float* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0.0f;
    const qvr_int inc = *incx_;
    acc8 A;
    if (inc == 1 || inc == -1) {
        const std::uintptr_t addr = simd::addr(x);
        const float* p = x;
        qvr_int rem = n;
        bool tail_in_a0 = false;
        if constexpr (Peel) {
            if ((addr & 15u) == 8) {
                A.add(0, cvt2(p));
                p += 2;
                rem -= 1;
            } else if ((addr & 7u) != 0) {
                tail_in_a0 = true;
            }
        }
        auto two = [&](const float* q, int j0) {  // elements q[0..1] into A(j0), A(j0 + 1)
            __m128 v;
            if (Peel && !tail_in_a0)
                v = _mm_load_ps(q);
            else
                v = _mm_loadu_ps(q);
            A.add(j0, _mm_cvtps_pd(v));
            A.add(j0 + 1, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
        };
        for (; rem >= 32; rem -= 32, p += 64) {
#pragma GCC unroll 16
            for (int q = 0; q < 16; ++q) two(p + 4 * q, (2 * q) & 7);
        }
#pragma GCC unroll 3
        for (int piece = 16; piece >= 4; piece >>= 1) {
            if (rem >= piece) {
#pragma GCC unroll 8
                for (int q = 0; q < piece / 2; ++q) two(p + 4 * q, (2 * q) & 7);
                p += 2 * piece;
                rem -= piece;
            }
        }
        if (tail_in_a0) {
            for (; rem > 0; --rem, p += 2) A.add(0, cvt2(p));
        } else {
            if (rem >= 2) {
                A.add(0, cvt2(p));
                A.add(1, cvt2(p + 2));
                p += 4;
                rem -= 2;
            }
            if (rem >= 1) A.add(0, cvt2(p));
        }
        return A.result();
    }
    if (inc == 0) {
        const __m128d v = cvt2(x);
        for (qvr_int i = 0; i < n; ++i) A.add(0, v);
        return A.result();
    }
    const float* start = inc < 0 ? x + 2 * (n - 1) * -inc : x;
    strided_groups(n, start, 2 * inc, [&](int j, const float* p) { A.add(j, cvt2(p)); });
    return A.result();
}

// dnrm2, SSE class: scaled sum of squares, one element at a time, forward
// over x[0], x[|incx|], ...; n = 1 gives |x[0]| without reading incx.
inline double dnrm2_scaled(const qvr_int* n_, const double* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0.0;
    if (n == 1) return std::fabs(x[0]);
    const qvr_int s = abs_inc(*incx_);
    double scale = 0.0, ssq = 1.0;
    for (qvr_int i = 0; i < n; ++i) {
        const double v = x[i * s];
        if (v == 0.0) continue;
        const double a = std::fabs(v);
        if (a > scale) {
            const double r = scale / a;
            ssq = ssq * r;
            ssq = ssq * r;
            scale = a;
            ssq = ssq + 1.0;
        } else {
            double t = a / scale;
            t = t * t;
            ssq = ssq + t;
        }
    }
    return scale * std::sqrt(ssq);
}

// ---------------------------------------------------------------------------
// AVX-class bodies.
#if defined(__AVX__)

// dnrm2, AVX class: plain squares summed on the x87 unit with a 64-bit
// significand and the extended exponent range, so that no square and no sum
// can overflow or underflow and no scaling is needed. The precision control is
// raised to 64 bits for the call and the caller's control word restored on
// every return; rounding control and exception masks stay the caller's.
inline double dnrm2_x87(const qvr_int* n_, const double* x, const qvr_int* incx_) {
    uint16_t saved, work;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    work = static_cast<uint16_t>(saved | 0x300);
    __asm__ volatile("fldcw %0\n\temms" : : "m"(work) : "memory");

    long double T = 0.0L;
    const qvr_int n = *n_;
    if (n >= 1) {
        const qvr_int s = abs_inc(*incx_);
        if (s == 1) {
            long double S0 = 0.0L, S1 = 0.0L, S2 = 0.0L, S3 = 0.0L;
            const double* p = x;
            const qvr_int blocks = n / 8;
            for (qvr_int b = 0; b < blocks; ++b, p += 8) {
                _mm_prefetch(reinterpret_cast<const char*>(p) + 640, _MM_HINT_T0);
                long double v0 = p[0], v1 = p[1], v2 = p[2], v3 = p[3];
                S0 += v0 * v0;
                S1 += v1 * v1;
                S2 += v2 * v2;
                S3 += v3 * v3;
                v0 = p[4];
                v1 = p[5];
                v2 = p[6];
                v3 = p[7];
                S0 += v0 * v0;
                S1 += v1 * v1;
                S2 += v2 * v2;
                S3 += v3 * v3;
            }
            if (n & 4) {
                const long double v0 = p[0], v1 = p[1], v2 = p[2], v3 = p[3];
                S0 += v0 * v0;
                S1 += v1 * v1;
                S2 += v2 * v2;
                S3 += v3 * v3;
                p += 4;
            }
            long double E = S0 + S2, O = S1 + S3;
            if (n & 2) {
                const long double v0 = p[0], v1 = p[1];
                E += v0 * v0;
                O += v1 * v1;
                p += 2;
            }
            T = O + E;
            if (n & 1) {
                const long double v = p[0];
                T += v * v;
            }
        } else {
            for (qvr_int i = 0; i < n; ++i) {
                const long double v = x[i * s];
                T += v * v;
            }
        }
    }
    // The root is taken at 64-bit precision before the caller's word returns.
    __asm__ volatile("fsqrt" : "+t"(T));
    const double result = static_cast<double>(T);
    __asm__ volatile("fldcw %0" : : "m"(saved), "x"(result) : "memory");
    return result;
}

inline __m256d cvt4d(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }

inline __m256d add_sq4(__m256d acc, __m256d v) {
#if defined(__FMA__)
    return _mm256_fmadd_pd(v, v, acc);
#else
    return _mm256_add_pd(acc, _mm256_mul_pd(v, v));
#endif
}
inline __m128d add_sq2(__m128d acc, __m128d v) {
#if defined(__FMA__)
    return _mm_fmadd_pd(v, v, acc);
#else
    return _mm_add_pd(acc, _mm_mul_pd(v, v));
#endif
}

// The tail shared by the wide unit-stride bodies once the sum is down to four
// lanes: fold to two, the next pair if bit 1 of n is set, fold to one, the
// last value if n is odd.
inline float tail_from4(__m256d s4, const float* p, qvr_int n) {
    __m128d s2 = _mm_add_pd(_mm256_castpd256_pd128(s4), _mm256_extractf128_pd(s4, 1));
    if (n & 2) {
        s2 = add_sq2(s2, cvt2(p));
        p += 2;
    }
    double s = _mm_cvtsd_f64(s2) + _mm_cvtsd_f64(_mm_unpackhi_pd(s2, s2));
    if (n & 1) s = add_sq(s, static_cast<double>(p[0]));
    return static_cast<float>(std::sqrt(s));
}

// Double lanes of the wide bodies: W = 4 (AVX) or 8 (AVX-512) floats widened
// per group, their squares added (fused where the path has FMA), and the
// first fold of a group of eight lanes to four.
template <int W> struct wide;
template <> struct wide<4> {
    using V = __m256d;
    static V zero() { return _mm256_setzero_pd(); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V add_sq(V acc, const float* p) { return add_sq4(acc, cvt4d(p)); }
    static __m256d to4(V v) { return v; }
};
#if defined(__AVX512F__)
// The compiler's own intrinsic headers build some results from a
// deliberately undefined register and warn about it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <> struct wide<8> {
    using V = __m512d;
    static V zero() { return _mm512_setzero_pd(); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V add_sq(V acc, const float* p) {
        const V v = _mm512_cvtps_pd(_mm256_loadu_ps(p));
        return _mm512_fmadd_pd(v, v, acc);
    }
    static __m256d to4(V v) { return _mm256_add_pd(_mm512_castpd512_pd256(v), _mm512_extractf64x4_pd(v, 1)); }
};
#pragma GCC diagnostic pop
#endif

// Unit stride over n floats, four accumulators A0..A3 of W double lanes: group
// g (W values) of each 32-value block into A(g mod 4). Then the pieces of 16,
// 8 and 4 values that the bits of n ask for, each spread over as many
// accumulators as it fills; the accumulators are folded pairwise ((A0 + A2,
// A1 + A3), then A0 + A1, then the halves of A0) just before a piece that
// fills fewer. Then the shared tail.
template <int W>
inline float sum_sq_blocks(qvr_int n, const float* p) {
    using D = wide<W>;
    typename D::V A0 = D::zero(), A1 = A0, A2 = A0, A3 = A0;
    for (qvr_int b = n / 32; b > 0; --b, p += 32) {
        _mm_prefetch(reinterpret_cast<const char*>(p) + 640, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(p) + 704, _MM_HINT_T0);
#pragma GCC unroll 2
        for (int g = 0; g < 32 / W; g += 4) {
            A0 = D::add_sq(A0, p + g * W);
            A1 = D::add_sq(A1, p + (g + 1) * W);
            A2 = D::add_sq(A2, p + (g + 2) * W);
            A3 = D::add_sq(A3, p + (g + 3) * W);
        }
    }
    if constexpr (W == 4) {
        if (n & 16) {
            A0 = D::add_sq(A0, p);
            A1 = D::add_sq(A1, p + 4);
            A2 = D::add_sq(A2, p + 8);
            A3 = D::add_sq(A3, p + 12);
            p += 16;
        }
        A0 = D::add(A0, A2);
        A1 = D::add(A1, A3);
        if (n & 8) {
            A0 = D::add_sq(A0, p);
            A1 = D::add_sq(A1, p + 4);
            p += 8;
        }
        A0 = D::add(A0, A1);
    } else {
        A0 = D::add(A0, A2);
        A1 = D::add(A1, A3);
        if (n & 16) {
            A0 = D::add_sq(A0, p);
            A1 = D::add_sq(A1, p + 8);
            p += 16;
        }
        A0 = D::add(A0, A1);
        if (n & 8) {
            A0 = D::add_sq(A0, p);
            p += 8;
        }
    }
    __m256d s4 = D::to4(A0);
    if (n & 4) {
        s4 = add_sq4(s4, cvt4d(p));
        p += 4;
    }
    return tail_from4(s4, p, n);
}

// One double sum over the strided walk x[0], x[s], ... (forward).
inline float strided_sum(qvr_int n, const float* x, qvr_int s) {
    double t = 0.0;
    for (qvr_int i = 0; i < n; ++i) t = add_sq(t, static_cast<double>(x[i * s]));
    return static_cast<float>(std::sqrt(t));
}

// Complex strided walk: real parts into one lane, imaginary into the other.
inline float strided_pair_sum(qvr_int n, const float* x, qvr_int s) {
    double re = 0.0, im = 0.0;
    for (qvr_int i = 0; i < n; ++i) {
        re = add_sq(re, static_cast<double>(x[2 * i * s]));
        im = add_sq(im, static_cast<double>(x[2 * i * s + 1]));
    }
    return static_cast<float>(std::sqrt(re + im));
}

// Single and complex single on W double lanes. A complex unit-stride vector
// is its 2n values summed by the same steps: a group of two elements is a group
// of four values, and the real parts fall in the even lanes, the imaginary
// parts in the odd ones.
template <int W>
inline float snrm2_wide(const qvr_int* n_, const float* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0.0f;
    const qvr_int s = abs_inc(*incx_);
    return s == 1 ? sum_sq_blocks<W>(n, x) : strided_sum(n, x, s);
}

template <int W>
inline float scnrm2_wide(const qvr_int* n_, const float* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0.0f;
    const qvr_int s = abs_inc(*incx_);
    return s == 1 ? sum_sq_blocks<W>(2 * n, x) : strided_pair_sum(n, x, s);
}

#endif  // __AVX__


}  // namespace l1nrm2
}  // namespace QVR_PATH_NS
