// Index of the first element of largest (or smallest) magnitude: isamax,
// isamin, icamax, icamin and idamax bodies, instantiated in each path
// directory; the members are one-line wrappers.
//
// Every body walks positions 2..n after taking element 1 as the running
// extreme m with result r = 1. A position is visited either by a scalar step
// or inside a vector segment, and the two handle NaNs differently, so where a
// body switches between them (thresholds, alignment peels, tails) is part of
// its result:
// - scalar step: the element replaces (m, r) when `m >= v` (largest) or
//   `v >= m` (smallest) is false, so a NaN element is taken and a NaN m is
//   replaced by whatever follows;
// - segment of L lanes: element j of a step goes to lane j; a lane's candidate
//   position moves whenever `v <= h` (`v >= h`) is false, its value h only on a
//   strict improvement, so a NaN never enters h. At the end the extreme M of
//   the lanes becomes m and r becomes the smallest candidate among the lanes
//   holding M; a segment entered with a NaN m changes nothing.
// Candidate positions are 64-bit in every lane.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace l1iamax {

constexpr qvr_int no_pos = INT64_MAX;

template <class T>
struct run_state {
    T m;        // running extreme magnitude
    qvr_int r;  // its 1-based position
};

// Magnitude of one element: the value with its sign cleared, or for a complex
// element the single-precision sum of both cleared parts (not the modulus).
template <bool Cplx>
inline float magf(const float* p) {
    if constexpr (Cplx)
        return std::fabs(p[0]) + std::fabs(p[1]);
    else
        return std::fabs(p[0]);
}

template <bool Max, class T>
inline void scalar_step(run_state<T>& s, T v, qvr_int k) {
    if (Max ? !(s.m >= v) : !(v >= s.m)) {
        s.m = v;
        s.r = k;
    }
}

// Scalar steps over `cnt` positions from k0; `st` is the distance between
// elements in values of T.
template <bool Max, bool Cplx>
inline void scalar_run(run_state<float>& s, const float* p, qvr_int st, qvr_int k0, qvr_int cnt) {
    for (qvr_int i = 0; i < cnt; ++i) scalar_step<Max>(s, magf<Cplx>(p + i * st), k0 + i);
}

template <bool Max>
inline void scalar_run_d(run_state<double>& s, const double* p, qvr_int st, qvr_int k0, qvr_int cnt) {
    for (qvr_int i = 0; i < cnt; ++i) scalar_step<Max>(s, std::fabs(p[i * st]), k0 + i);
}

// End of a segment: combines the lane values and candidates (only once per
// segment, so a plain loop over the stored lanes). Not called when m is NaN.
template <bool Max, class T, int L>
inline void finish(run_state<T>& s, const T* h, const qvr_int* c) {
    T top = h[0];
    for (int j = 1; j < L; ++j)
        if (Max ? h[j] > top : h[j] < top) top = h[j];
    qvr_int best = no_pos;
    for (int j = 0; j < L; ++j)
        if (h[j] == top && c[j] < best) best = c[j];
    if (best != no_pos) s.r = best;
    s.m = top;
}

inline bool is_nan(float v) { return v != v; }

// Float segments keep, per lane, the number of the step (within a chunk of at
// most 2^30 steps) whose element last moved the lane's candidate: a 32-bit
// blend per step instead of 64-bit ones. At the end of each chunk the step
// numbers become 64-bit positions; a later chunk's move replaces an earlier
// one, so the candidates are exactly those of a per-element 64-bit walk.
constexpr qvr_int chunk_steps = qvr_int(1) << 30;

template <int L>
inline void merge_chunk(qvr_int* c, const int32_t* steps, qvr_int k0) {
    for (int j = 0; j < L; ++j)
        if (steps[j] >= 0) c[j] = k0 + static_cast<qvr_int>(steps[j]) * L + j;
}

// One segment of `steps` full steps from position k0 on engine E (float
// lanes); ld(i) gives the magnitudes of step i.
template <bool Max, class E, class Load>
inline void segment_steps(run_state<float>& s, qvr_int k0, qvr_int steps, Load ld) {
    if (steps <= 0 || is_nan(s.m)) return;
    constexpr int L = E::lanes;
    E e;
    e.start(s.m);
    qvr_int c[L];
    for (int j = 0; j < L; ++j) c[j] = no_pos;
    for (qvr_int done = 0; done < steps;) {
        const qvr_int todo = steps - done < chunk_steps ? steps - done : chunk_steps;
        e.chunk_begin();
        for (qvr_int i = 0; i < todo; ++i) e.step(ld(done + i));
        alignas(64) int32_t st[L];
        e.chunk_end(st);
        merge_chunk<L>(c, st, k0 + done * L);
        done += todo;
    }
    alignas(64) float h[L];
    e.store_h(h);
    finish<Max, float, L>(s, h, c);
}
inline bool is_nan(double v) { return v != v; }

// 8-byte load from a float or double array without alignment demands.
inline __m128d load8(const void* p) {
    double d;
    std::memcpy(&d, p, 8);
    return _mm_set_sd(d);
}

// ---------------------------------------------------------------------------
// 128-bit lanes: four float lanes or two double lanes, full steps only.

inline __m128i blend_epi64(__m128i a, __m128i b, __m128i mask) {
#if defined(__SSE4_1__)
    return _mm_blendv_epi8(a, b, mask);
#else
    return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
#endif
}

inline __m128 abs4(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
inline __m128d abs2(__m128d v) { return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL))); }

// Magnitudes of four complex elements held in a (elements 0, 1) and b (2, 3).
inline __m128 cmag4(__m128 a, __m128 b) {
    a = abs4(a);
    b = abs4(b);
    return _mm_add_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

inline __m128i blend_epi32(__m128i a, __m128i b, __m128 mask) {
#if defined(__SSE4_1__)
    return _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), mask));
#else
    const __m128i m = _mm_castps_si128(mask);
    return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
#endif
}

template <bool Max>
struct lanes_f4 {
    static constexpr int lanes = 4;
    __m128 h;
    __m128i c, k;  // step of the last candidate move per lane (-1: none), current step

    void start(float m) { h = _mm_set1_ps(m); }
    void chunk_begin() {
        c = _mm_set1_epi32(-1);
        k = _mm_setzero_si128();
    }
    void step(__m128 v) {
        const __m128 mc = Max ? _mm_cmpnle_ps(v, h) : _mm_cmpnge_ps(v, h);
        h = Max ? _mm_max_ps(v, h) : _mm_min_ps(v, h);
        c = blend_epi32(c, k, mc);
        k = _mm_add_epi32(k, _mm_set1_epi32(1));
    }
    void chunk_end(int32_t* st) const { _mm_store_si128(reinterpret_cast<__m128i*>(st), c); }
    void store_h(float* hh) const { _mm_store_ps(hh, h); }
};

template <bool Max, class Load>
inline void segment_f4(run_state<float>& s, qvr_int k0, qvr_int steps, Load ld) {
    segment_steps<Max, lanes_f4<Max>>(s, k0, steps, ld);
}

// Four elements at distance st (values) from p, loaded one by one.
template <bool Cplx>
inline __m128 strided4(const float* p, qvr_int st) {
    if constexpr (Cplx) {
        const __m128 a = _mm_castpd_ps(_mm_loadh_pd(load8(p), reinterpret_cast<const double*>(p + st)));
        const __m128 b = _mm_castpd_ps(_mm_loadh_pd(load8(p + 2 * st), reinterpret_cast<const double*>(p + 3 * st)));
        return cmag4(a, b);
    } else {
        return abs4(_mm_set_ps(p[3 * st], p[2 * st], p[st], p[0]));
    }
}

template <bool Cplx, bool Aligned>
inline __m128 unit4(const float* p) {
    if constexpr (Cplx) {
        if constexpr (Aligned)
            return cmag4(_mm_load_ps(p), _mm_load_ps(p + 4));
        else
            return cmag4(_mm_loadu_ps(p), _mm_loadu_ps(p + 4));
    } else {
        return abs4(Aligned ? _mm_load_ps(p) : _mm_loadu_ps(p));
    }
}

struct lanes_d2 {
    __m128d h;
    __m128i c, k;
    void start(double m, qvr_int k0) {
        h = _mm_set1_pd(m);
        c = _mm_set1_epi64x(no_pos);
        k = _mm_set_epi64x(k0 + 1, k0);
    }
    void step(__m128d v) {
        const __m128d mc = _mm_cmpnle_pd(v, h);
        h = _mm_max_pd(v, h);
        c = blend_epi64(c, k, _mm_castpd_si128(mc));
        k = _mm_add_epi64(k, _mm_set1_epi64x(2));
    }
    void end(run_state<double>& s) {
        alignas(16) double hh[2];
        alignas(16) qvr_int cc[2];
        _mm_store_pd(hh, h);
        _mm_store_si128(reinterpret_cast<__m128i*>(cc), c);
        finish<true, double, 2>(s, hh, cc);
    }
};

// One segment of `steps` full steps from position k0 on engine E (double
// lanes, 64-bit positions); ld(i) gives the magnitudes of step i.
template <class E, class Load>
inline void segment_steps_d(run_state<double>& s, qvr_int k0, qvr_int steps, Load ld) {
    if (steps <= 0 || is_nan(s.m)) return;
    E e;
    e.start(s.m, k0);
    for (qvr_int i = 0; i < steps; ++i) e.step(ld(i));
    e.end(s);
}

template <class Load>
inline void segment_d2(run_state<double>& s, qvr_int k0, qvr_int steps, Load ld) {
    segment_steps_d<lanes_d2>(s, k0, steps, ld);
}

// ---------------------------------------------------------------------------
// Baseline bodies (the avx, sse42, ssse3 and sse2 paths). The reproducible
// member runs the same steps but never peels to an aligned address, so its
// result cannot depend on where the vector lies: unit stride always takes the
// plan of a vector whose element 2 is 16-byte aligned.

template <bool Max, bool Cplx, bool Cnr>
inline qvr_int search_base(const qvr_int* n_, const float* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0;
    const qvr_int inc = *incx_;
    if (inc < 1) return 0;
    if (n == 1) return 1;
    constexpr int E = Cplx ? 2 : 1;
    run_state<float> s{magf<Cplx>(x), 1};
    const qvr_int e = n - 1;
    const float* p = x + inc * E;  // element 2

    if (inc >= 2) {
        const qvr_int st = inc * E;
        const qvr_int body = e >= 4 ? e / 4 * 4 : 0;
        segment_f4<Max>(s, 2, body / 4, [&](qvr_int i) { return strided4<Cplx>(p + 4 * i * st, st); });
        scalar_run<Max, Cplx>(s, p + body * st, st, 2 + body, e - body);
        return s.r;
    }
    if (e < 4) {
        scalar_run<Max, Cplx>(s, p, E, 2, e);
        return s.r;
    }
    qvr_int peel = 0;
    if constexpr (!Cnr) {
        const unsigned a = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 15u);
        if (a != 0) {
            if (a % (4 * E) != 0) {  // elements not on their natural boundary
                scalar_run<Max, Cplx>(s, p, E, 2, e);
                return s.r;
            }
            peel = Cplx ? 1 : (16 - a) / 4;
        }
        if (e < peel + 4) {
            scalar_run<Max, Cplx>(s, p, E, 2, e);
            return s.r;
        }
    }
    scalar_run<Max, Cplx>(s, p, E, 2, peel);
    const float* q = p + peel * E;
    const qvr_int body = (e - peel) / 4 * 4;
    segment_f4<Max>(s, 2 + peel, body / 4, [&](qvr_int i) { return unit4<Cplx, !Cnr>(q + 4 * E * i); });
    scalar_run<Max, Cplx>(s, q + body * E, E, 2 + peel + body, e - peel - body);
    return s.r;
}

// Two-lane idamax body (avx, sse42, ssse3, sse2; the reproducible member
// without the peel).
template <bool Cnr>
inline qvr_int idamax_base(const qvr_int* n_, const double* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0;
    const qvr_int inc = *incx_;
    if (inc < 1) return 0;
    if (n == 1) return 1;
    run_state<double> s{std::fabs(x[0]), 1};
    const qvr_int R = n - 1;
    const double* p = x + inc;

    if (inc >= 2) {
        const qvr_int body = R >= 2 ? R / 2 * 2 : 0;
        segment_d2(s, 2, body / 2, [&](qvr_int i) {
            const double* q = p + 2 * i * inc;
            return abs2(_mm_set_pd(q[inc], q[0]));
        });
        scalar_run_d<true>(s, p + body * inc, inc, 2 + body, R - body);
        return s.r;
    }
    qvr_int peel = 0;
    bool all_scalar = false;
    if constexpr (!Cnr) {
        const unsigned a = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 15u);
        if (a % 8 != 0)
            all_scalar = true;  // elements not on their natural boundary
        else if (a != 0)
            peel = 1;
    }
    if (R < 2 || all_scalar || R < peel + 2) {
        scalar_run_d<true>(s, p, 1, 2, R);
        return s.r;
    }
    scalar_run_d<true>(s, p, 1, 2, peel);
    const double* q = p + peel;
    const qvr_int body = (R - peel) / 2 * 2;
    segment_d2(s, 2 + peel, body / 2, [&](qvr_int i) {
        if constexpr (Cnr)
            return abs2(_mm_loadu_pd(q + 2 * i));
        else
            return abs2(_mm_load_pd(q + 2 * i));
    });
    scalar_run_d<true>(s, q + body, 1, 2 + peel + body, R - peel - body);
    return s.r;
}

// ---------------------------------------------------------------------------
// AVX2 bodies: eight float lanes, four double lanes.
#if defined(__AVX2__)

inline __m256 abs8(__m256 v) { return _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff))); }
inline __m256d abs4d(__m256d v) {
    return _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL)));
}

template <bool Max>
struct lanes_f8 {
    static constexpr int lanes = 8;
    __m256 h;
    __m256i c, k;

    void start(float m) { h = _mm256_set1_ps(m); }
    void chunk_begin() {
        c = _mm256_set1_epi32(-1);
        k = _mm256_setzero_si256();
    }
    void step(__m256 v) {
        const __m256 mc = _mm256_cmp_ps(v, h, Max ? _CMP_NLE_UQ : _CMP_NGE_UQ);
        h = Max ? _mm256_max_ps(v, h) : _mm256_min_ps(v, h);
        c = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(c), _mm256_castsi256_ps(k), mc));
        k = _mm256_add_epi32(k, _mm256_set1_epi32(1));
    }
    void chunk_end(int32_t* st) const { _mm256_store_si256(reinterpret_cast<__m256i*>(st), c); }
    void store_h(float* hh) const { _mm256_store_ps(hh, h); }
};

template <bool Max, class Load>
inline void segment_f8(run_state<float>& s, qvr_int k0, qvr_int steps, Load ld) {
    segment_steps<Max, lanes_f8<Max>>(s, k0, steps, ld);
}

// Magnitudes of eight complex elements held in a (0-3) and b (4-7).
inline __m256 cmag8(__m256 a, __m256 b) {
    a = abs8(a);
    b = abs8(b);
    const __m256 sum = _mm256_add_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                                     _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    // sum holds elements 0 1 4 5 | 2 3 6 7 in 64-bit pairs.
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(sum), _MM_SHUFFLE(3, 1, 2, 0)));
}

template <bool Cplx>
inline __m256 unit8(const float* p) {
    if constexpr (Cplx)
        return cmag8(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8));
    else
        return abs8(_mm256_loadu_ps(p));
}

template <bool Max, bool Cplx>
inline qvr_int search_avx2(const qvr_int* n_, const float* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0;
    const qvr_int inc = *incx_;
    if (inc < 1) return 0;
    if (n == 1) return 1;
    constexpr int E = Cplx ? 2 : 1;
    run_state<float> s{magf<Cplx>(x), 1};
    const qvr_int e = n - 1;
    const float* p = x + inc * E;

    if (inc >= 2) {
        const qvr_int st = inc * E;
        qvr_int body;
        if constexpr (Cplx) {
            body = e >= 4 ? e / 4 * 4 : 0;
            segment_f4<Max>(s, 2, body / 4, [&](qvr_int i) { return strided4<true>(p + 4 * i * st, st); });
        } else {
            body = e >= 8 ? e / 8 * 8 : 0;
            segment_f8<Max>(s, 2, body / 8, [&](qvr_int i) {
                const float* q = p + 8 * i * st;
                return abs8(_mm256_set_ps(q[7 * st], q[6 * st], q[5 * st], q[4 * st], q[3 * st], q[2 * st], q[st], q[0]));
            });
        }
        scalar_run<Max, Cplx>(s, p + body * st, st, 2 + body, e - body);
        return s.r;
    }
    if (e < 8) {
        scalar_run<Max, Cplx>(s, p, E, 2, e);
        return s.r;
    }
    qvr_int peel = 0;
    if (e >= (Cplx ? 29 : 1200)) {
        const unsigned a = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 31u);
        if (a != 0) {
            if (a % (4 * E) != 0) {
                scalar_run<Max, Cplx>(s, p, E, 2, e);
                return s.r;
            }
            peel = (32 - a) / (4 * E);
        }
    }
    scalar_run<Max, Cplx>(s, p, E, 2, peel);
    const float* q = p + peel * E;
    const qvr_int body = (e - peel) / 8 * 8;
    segment_f8<Max>(s, 2 + peel, body / 8, [&](qvr_int i) { return unit8<Cplx>(q + 8 * E * i); });
    scalar_run<Max, Cplx>(s, q + body * E, E, 2 + peel + body, e - peel - body);
    return s.r;
}

struct lanes_d4 {
    __m256d h;
    __m256i c, k;
    void start(double m, qvr_int k0) {
        h = _mm256_set1_pd(m);
        c = _mm256_set1_epi64x(no_pos);
        k = _mm256_set_epi64x(k0 + 3, k0 + 2, k0 + 1, k0);
    }
    void step(__m256d v) {
        const __m256d mc = _mm256_cmp_pd(v, h, _CMP_NLE_UQ);
        h = _mm256_max_pd(v, h);
        c = _mm256_castpd_si256(_mm256_blendv_pd(_mm256_castsi256_pd(c), _mm256_castsi256_pd(k), mc));
        k = _mm256_add_epi64(k, _mm256_set1_epi64x(4));
    }
    void end(run_state<double>& s) {
        alignas(32) double hh[4];
        alignas(32) qvr_int cc[4];
        _mm256_store_pd(hh, h);
        _mm256_store_si256(reinterpret_cast<__m256i*>(cc), c);
        finish<true, double, 4>(s, hh, cc);
    }
};

template <class Load>
inline void segment_d4(run_state<double>& s, qvr_int k0, qvr_int steps, Load ld) {
    segment_steps_d<lanes_d4>(s, k0, steps, ld);
}

inline qvr_int idamax_avx2(const qvr_int* n_, const double* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0;
    const qvr_int inc = *incx_;
    if (inc < 1) return 0;
    if (n == 1) return 1;
    run_state<double> s{std::fabs(x[0]), 1};
    const qvr_int R = n - 1;
    const double* p = x + inc;
    if (R < 4) {
        scalar_run_d<true>(s, p, inc, 2, R);
        return s.r;
    }
    if (inc >= 2) {
        const qvr_int body = R / 4 * 4;
        segment_d4(s, 2, body / 4, [&](qvr_int i) {
            const double* q = p + 4 * i * inc;
            return abs4d(_mm256_set_pd(q[3 * inc], q[2 * inc], q[inc], q[0]));
        });
        scalar_run_d<true>(s, p + body * inc, inc, 2 + body, R - body);
        return s.r;
    }
    qvr_int peel = 0;
    if (R >= 365) {
        const unsigned a = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 31u);
        if (a % 8 != 0) {
            scalar_run_d<true>(s, p, 1, 2, R);
            return s.r;
        }
        if (a != 0) peel = (32 - a) / 8;
    }
    scalar_run_d<true>(s, p, 1, 2, peel);
    const double* q = p + peel;
    const qvr_int body = (R - peel) / 4 * 4;
    segment_d4(s, 2 + peel, body / 4, [&](qvr_int i) { return abs4d(_mm256_loadu_pd(q + 4 * i)); });
    scalar_run_d<true>(s, q + body, 1, 2 + peel + body, R - peel - body);
    return s.r;
}

#endif  // __AVX2__

// ---------------------------------------------------------------------------
// AVX-512 bodies, written with Foundation instructions only so that the
// server and the many-core paths share the segment machinery. A segment runs
// L = 2, 8 or 16 lanes of a 512-bit register (the other lanes stay inactive)
// and masks its last step; masked loads and gathers touch only active lanes.
#if defined(__AVX512F__)
// The compiler's own intrinsic headers build some results from a
// deliberately undefined register and warn about it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

inline __m512 abs16(__m512 v) {
    return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(0x7fffffff)));
}
inline __m512d abs8d(__m512d v) {
    return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(0x7fffffffffffffffLL)));
}

inline __mmask16 first_lanes(qvr_int cnt) { return static_cast<__mmask16>((1u << cnt) - 1u); }

// Magnitudes of the complex elements in a (0-7) and b (8-15), in lane order.
inline __m512 cmag16(__m512 a, __m512 b) {
    a = abs16(a);
    b = abs16(b);
    const __m512i even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odd = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    return _mm512_add_ps(_mm512_permutex2var_ps(a, even, b), _mm512_permutex2var_ps(a, odd, b));
}

template <bool Max, int L>
struct lanes_z {
    __m512 h;
    __m512i c, k;  // 32-bit step numbers per lane, as for the narrower lanes

    void start(float m) { h = _mm512_set1_ps(m); }
    void chunk_begin() {
        c = _mm512_set1_epi32(-1);
        k = _mm512_setzero_si512();
    }
    void step(__m512 v, __mmask16 act) {
        const __mmask16 kc = _mm512_mask_cmp_ps_mask(act, v, h, Max ? _CMP_NLE_UQ : _CMP_NGE_UQ);
        h = Max ? _mm512_mask_max_ps(h, act, v, h) : _mm512_mask_min_ps(h, act, v, h);
        c = _mm512_mask_mov_epi32(c, kc, k);
        k = _mm512_add_epi32(k, _mm512_set1_epi32(1));
    }
};

// One segment over `cnt` positions from k0, L at a time, the last step masked;
// ld(off, c) gives the magnitudes of the c elements from offset off in lanes
// 0..c-1. Lanes L..15 stay inactive (value m, no candidate).
template <bool Max, int L, class Load>
inline void segment_z(run_state<float>& s, qvr_int k0, qvr_int cnt, Load ld) {
    if (cnt <= 0 || is_nan(s.m)) return;
    lanes_z<Max, L> e;
    e.start(s.m);
    qvr_int c[16];
    for (int j = 0; j < 16; ++j) c[j] = no_pos;
    const qvr_int full = cnt / L;
    const qvr_int rest = cnt - full * L;
    for (qvr_int done = 0; done < full || (done == full && rest);) {
        const qvr_int todo = full - done < chunk_steps ? full - done : chunk_steps;
        e.chunk_begin();
        for (qvr_int i = 0; i < todo; ++i) e.step(ld((done + i) * L, L), first_lanes(L));
        qvr_int next = done + todo;
        if (next == full && rest) {
            e.step(ld(full * L, rest), first_lanes(rest));
            ++next;
        }
        alignas(64) int32_t st[16];
        _mm512_store_si512(st, e.c);
        merge_chunk<L>(c, st, k0 + done * L);
        done = next;
    }
    alignas(64) float h[16];
    _mm512_store_ps(h, e.h);
    finish<Max, float, 16>(s, h, c);
}

// Loaders. Unit stride, real: masked loads of c values.
struct real_unit_z {
    const float* q;
    __m512 operator()(qvr_int off, qvr_int c) const {
        return abs16(_mm512_maskz_loadu_ps(first_lanes(c), q + off));
    }
};
// Unit stride, complex: two masked loads of up to eight elements each.
struct cplx_unit_z {
    const float* q;
    __m512 operator()(qvr_int off, qvr_int c) const {
        const qvr_int c0 = c < 8 ? c : 8;
        const qvr_int c1 = c - c0;
        const __m512 a = _mm512_maskz_loadu_ps(first_lanes(2 * c0), q + 2 * off);
        const __m512 b = c1 > 0 ? _mm512_maskz_loadu_ps(first_lanes(2 * c1), q + 2 * off + 16) : _mm512_setzero_ps();
        return cmag16(a, b);
    }
};

// Byte offsets k * stride for lanes k = 0..7 (64-bit).
inline __m512i offsets64(int64_t stride) {
    return _mm512_set_epi64(7 * stride, 6 * stride, 5 * stride, 4 * stride, 3 * stride, 2 * stride, stride, 0);
}

// Strided, real, sixteen lanes: one gather with 32-bit byte offsets while 15
// strides fit, otherwise two gathers of eight with 64-bit offsets.
struct real_gather16_z {
    const float* q;
    qvr_int inc;
    __m512i idx32, idx64;
    bool narrow;
    real_gather16_z(const float* q_, qvr_int inc_) : q(q_), inc(inc_) {
        const int64_t stride = 4 * inc;
        narrow = stride <= 143165576;
        const int32_t s32 = narrow ? static_cast<int32_t>(stride) : 0;
        idx32 = _mm512_set_epi32(15 * s32, 14 * s32, 13 * s32, 12 * s32, 11 * s32, 10 * s32, 9 * s32, 8 * s32,
                                 7 * s32, 6 * s32, 5 * s32, 4 * s32, 3 * s32, 2 * s32, s32, 0);
        idx64 = offsets64(stride);
    }
    __m512 operator()(qvr_int off, qvr_int c) const {
        const float* base = q + off * inc;
        const __mmask16 m = first_lanes(c);
        if (narrow) return abs16(_mm512_mask_i32gather_ps(_mm512_setzero_ps(), m, idx32, base, 1));
        const __m256 lo = _mm512_mask_i64gather_ps(_mm256_setzero_ps(), static_cast<__mmask8>(m), idx64, base, 1);
        const __m256 hi =
            _mm512_mask_i64gather_ps(_mm256_setzero_ps(), static_cast<__mmask8>(m >> 8), idx64, base + 8 * inc, 1);
        return abs16(_mm512_castpd_ps(
            _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1)));
    }
};
// Strided, real, eight lanes with 64-bit offsets.
struct real_gather8_z {
    const float* q;
    qvr_int inc;
    __m512i idx64;
    real_gather8_z(const float* q_, qvr_int inc_) : q(q_), inc(inc_), idx64(offsets64(4 * inc_)) {}
    __m512 operator()(qvr_int off, qvr_int c) const {
        const __m256 v = _mm512_mask_i64gather_ps(_mm256_setzero_ps(), static_cast<__mmask8>(first_lanes(c)), idx64,
                                                  q + off * inc, 1);
        return abs16(_mm512_castpd_ps(_mm512_castpd256_pd512(_mm256_castps_pd(v))));
    }
};
// Strided, complex: eight 8-byte elements per gather, 64-bit offsets; two
// gathers for sixteen lanes.
struct cplx_gather_z {
    const float* q;
    qvr_int inc;
    __m512i idx64;
    cplx_gather_z(const float* q_, qvr_int inc_) : q(q_), inc(inc_), idx64(offsets64(8 * inc_)) {}
    __m512 operator()(qvr_int off, qvr_int c) const {
        const qvr_int c0 = c < 8 ? c : 8;
        const qvr_int c1 = c - c0;
        const float* base = q + 2 * off * inc;
        const __m512d a =
            _mm512_mask_i64gather_pd(_mm512_setzero_pd(), static_cast<__mmask8>(first_lanes(c0)), idx64, base, 1);
        const __m512d b = c1 > 0 ? _mm512_mask_i64gather_pd(_mm512_setzero_pd(), static_cast<__mmask8>(first_lanes(c1)),
                                                            idx64, base + 16 * inc, 1)
                                 : _mm512_setzero_pd();
        return cmag16(_mm512_castpd_ps(a), _mm512_castpd_ps(b));
    }
};
// Strided, complex, two lanes: the two elements of a step loaded one by one.
struct cplx_pair_z {
    const float* q;
    qvr_int inc;
    __m512 operator()(qvr_int off, qvr_int c) const {
        const float* p0 = q + 2 * off * inc;
        const __m128d v = _mm_loadh_pd(load8(p0), reinterpret_cast<const double*>(p0 + 2 * inc));
        return cmag16(_mm512_zextps128_ps512(_mm_castpd_ps(v)), _mm512_setzero_ps());
    }
};

template <bool Max, bool Cplx>
inline qvr_int search_avx512(const qvr_int* n_, const float* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0;
    const qvr_int inc = *incx_;
    if (inc < 1) return 0;
    if (n == 1) return 1;
    constexpr int E = Cplx ? 2 : 1;
    run_state<float> s{magf<Cplx>(x), 1};
    const qvr_int e = n - 1;
    const float* p = x + inc * E;
    const unsigned a = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 63u);

    if constexpr (Cplx) {
        if (inc >= 2) {
            const qvr_int body = e / 2 * 2;
            segment_z<Max, 2>(s, 2, body, cplx_pair_z{p, inc});
            scalar_run<Max, true>(s, p + body * 2 * inc, 2 * inc, 2 + body, e - body);
            return s.r;
        }
        const qvr_int peel = (e >= 269 && a != 0 && a % 8 == 0) ? (64 - a) / 8 : 0;
        const qvr_int body = (e - peel) / 8 * 8;
        segment_z<Max, 8>(s, 2, peel, cplx_unit_z{p});
        segment_z<Max, 8>(s, 2 + peel, body, cplx_unit_z{p + 2 * peel});
        segment_z<Max, 8>(s, 2 + peel + body, e - peel - body, cplx_unit_z{p + 2 * (peel + body)});
        return s.r;
    } else {
        if (inc >= 2) {
            const qvr_int body = e / 16 * 16;
            segment_z<Max, 16>(s, 2, body, real_gather16_z(p, inc));
            segment_z<Max, 16>(s, 2 + body, e - body, real_gather16_z(p + body * inc, inc));
            return s.r;
        }
        if (e < 16) {
            segment_z<Max, 8>(s, 2, e, real_unit_z{p});
            return s.r;
        }
        const qvr_int peel = (e >= 681 && a != 0 && a % 4 == 0) ? (64 - a) / 4 : 0;
        const qvr_int body = (e - peel) / 16 * 16;
        segment_z<Max, 8>(s, 2, peel, real_unit_z{p});
        segment_z<Max, 16>(s, 2 + peel, body, real_unit_z{p + peel});
        segment_z<Max, 8>(s, 2 + peel + body, e - peel - body, real_unit_z{p + peel + body});
        return s.r;
    }
}

template <bool Max, bool Cplx>
inline qvr_int search_avx512m(const qvr_int* n_, const float* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0;
    const qvr_int inc = *incx_;
    if (inc < 1) return 0;
    if (n == 1) return 1;
    constexpr int E = Cplx ? 2 : 1;
    run_state<float> s{magf<Cplx>(x), 1};
    const qvr_int e = n - 1;
    const float* p = x + inc * E;
    const unsigned a = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 63u);

    if (inc >= 2) {
        const qvr_int body = e / 16 * 16;
        const float* t = p + body * E * inc;
        if constexpr (Cplx) {
            segment_z<Max, 16>(s, 2, body, cplx_gather_z(p, inc));
            segment_z<Max, 8>(s, 2 + body, e - body, cplx_gather_z(t, inc));
        } else {
            segment_z<Max, 16>(s, 2, body, real_gather16_z(p, inc));
            segment_z<Max, 8>(s, 2 + body, e - body, real_gather8_z(t, inc));
        }
        return s.r;
    }
    using unit = std::conditional_t<Cplx, cplx_unit_z, real_unit_z>;
    qvr_int peel = 0;
    if (e >= (Cplx ? 2065 : 1393)) {
        if (a % (4 * E) != 0) {
            segment_z<Max, 16>(s, 2, e, unit{p});
            return s.r;
        }
        if (a != 0) peel = (64 - a) / (4 * E);
    }
    const qvr_int body = (e - peel) / 16 * 16;
    segment_z<Max, 8>(s, 2, peel, unit{p});
    segment_z<Max, 16>(s, 2 + peel, body, unit{p + E * peel});
    segment_z<Max, 16>(s, 2 + peel + body, e - peel - body, unit{p + E * (peel + body)});
    return s.r;
}

// idamax, eight double lanes.
struct lanes_zd {
    __m512d h;
    __m512i c, k;
    void start(double m, qvr_int k0) {
        h = _mm512_set1_pd(m);
        c = _mm512_set1_epi64(no_pos);
        k = _mm512_set_epi64(k0 + 7, k0 + 6, k0 + 5, k0 + 4, k0 + 3, k0 + 2, k0 + 1, k0);
    }
    void step(__m512d v, __mmask8 act) {
        const __mmask8 kc = _mm512_mask_cmp_pd_mask(act, v, h, _CMP_NLE_UQ);
        h = _mm512_mask_max_pd(h, act, v, h);
        c = _mm512_mask_mov_epi64(c, kc, k);
        k = _mm512_add_epi64(k, _mm512_set1_epi64(8));
    }
    void end(run_state<double>& s) {
        alignas(64) double hh[8];
        alignas(64) qvr_int cc[8];
        _mm512_store_pd(hh, h);
        _mm512_store_si512(cc, c);
        finish<true, double, 8>(s, hh, cc);
    }
};

template <class Load>
inline void segment_zd(run_state<double>& s, qvr_int k0, qvr_int cnt, Load ld) {
    if (cnt <= 0 || is_nan(s.m)) return;
    lanes_zd e;
    e.start(s.m, k0);
    const qvr_int full = cnt / 8;
    const qvr_int rest = cnt - full * 8;
    for (qvr_int i = 0; i < full; ++i) e.step(ld(i * 8, 8), 0xFF);
    if (rest) e.step(ld(full * 8, rest), static_cast<__mmask8>(first_lanes(rest)));
    e.end(s);
}

struct dunit_z {
    const double* q;
    __m512d operator()(qvr_int off, qvr_int c) const {
        return abs8d(_mm512_maskz_loadu_pd(static_cast<__mmask8>(first_lanes(c)), q + off));
    }
};
// Gathers with 64-bit byte offsets, which serve every increment.
struct dgather_z {
    const double* q;
    qvr_int inc;
    __m512i idx;
    dgather_z(const double* q_, qvr_int inc_) : q(q_), inc(inc_), idx(offsets64(8 * inc_)) {}
    __m512d operator()(qvr_int off, qvr_int c) const {
        return abs8d(_mm512_mask_i64gather_pd(_mm512_setzero_pd(), static_cast<__mmask8>(first_lanes(c)), idx,
                                              q + off * inc, 1));
    }
};

template <bool Manycore>
inline qvr_int idamax_z(const qvr_int* n_, const double* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0;
    const qvr_int inc = *incx_;
    if (inc < 1) return 0;
    if (n == 1) return 1;
    run_state<double> s{std::fabs(x[0]), 1};
    const qvr_int R = n - 1;
    const double* p = x + inc;

    if (inc >= 2) {
        const qvr_int body = R / 8 * 8;
        if (!Manycore && R < 8) {
            scalar_run_d<true>(s, p, inc, 2, R);
            return s.r;
        }
        segment_zd(s, 2, body, dgather_z(p, inc));
        if constexpr (Manycore)
            segment_zd(s, 2 + body, R - body, dgather_z(p + body * inc, inc));
        else
            scalar_run_d<true>(s, p + body * inc, inc, 2 + body, R - body);
        return s.r;
    }
    const unsigned a = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 63u);
    qvr_int peel = 0;
    if (R >= (Manycore ? 441 : 213) && a != 0) {
        if (a % 8 == 0) {
            peel = (64 - a) / 8;
            if (peel > R) peel = R;
        } else if (Manycore) {
            segment_zd(s, 2, R, dunit_z{p});
            return s.r;
        }
    }
    const qvr_int body = (R - peel) / 8 * 8;
    segment_zd(s, 2, peel, dunit_z{p});
    segment_zd(s, 2 + peel, body, dunit_z{p + peel});
    segment_zd(s, 2 + peel + body, R - peel - body, dunit_z{p + peel + body});
    return s.r;
}

#pragma GCC diagnostic pop
#endif  // __AVX512F__

}  // namespace l1iamax
}  // namespace QVR_PATH_NS
