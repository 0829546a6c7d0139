// Index of the first element of largest (or smallest) magnitude: the bodies of
// isamax, isamin, icamax, icamin and idamax, one skeleton for every path.
//
// The rules of the result. Every member walks positions 2..n after taking
// element 1 as the running extreme m with result r = 1. Each path has a plan
// that visits every position either by a scalar step or inside a vector
// segment of L lanes, and the two handle NaNs differently, so where a plan
// switches between them (thresholds, alignment peels, tails) is part of its
// result:
// - scalar step: the element replaces (m, r) when `m >= v` (largest) or
//   `v >= m` (smallest) is false, so a NaN element is taken and a NaN m is
//   replaced by whatever follows;
// - segment of L lanes: element j of the segment goes to lane j mod L; a
//   lane's candidate position moves whenever `v <= h` (`v >= h`) is false, its
//   value h only on a strict improvement, so a NaN never enters h. At the end
//   the extreme M of the lanes becomes m and r becomes the smallest candidate
//   among the lanes holding M; a segment entered with a NaN m changes nothing.
//
// Without a NaN anywhere every plan gives the same index: the first position
// whose magnitude is the extreme of all n (a step or a segment moves r only on
// a strict improvement, and a segment's answer is the first position of its
// lanes' extreme). So every member first runs the fastest scan its path has,
// blocks of vector maxima (minima) and the first position that reaches a new
// extreme, which also watches for NaNs; only a vector that holds a NaN sends
// the call to the path's plan of steps and segments, which gives the index
// the rules above fix. The plans (the thresholds of each path) and the lane
// engine that runs a segment of L lanes on a vector of at least L lanes are
// the only things the paths differ in.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

#include "blas/simd/lanes.h"
#include "blas/simd/simd.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace l1iamax {

constexpr qvr_int no_pos = INT64_MAX;

template <class T>
struct run_state {
    T m;        // running extreme magnitude
    qvr_int r;  // its 1-based position
};

template <class T>
inline bool is_nan(T v) {
    return v != v;
}

// ---------------------------------------------------------------------------
// The elements from position 2 on: element i (0-based) is position i + 2 and
// lies at p + i * st values of T. The magnitude of a complex element is the
// single-precision sum of both cleared parts (not the modulus). Unit: the
// elements are adjacent (st is E, the values per element).

template <class T, bool Cplx, bool Unit>
struct walk {
    static constexpr int E = Cplx ? 2 : 1;
    const T* p;
    qvr_int st;
    qvr_int step() const { return Unit ? E : st; }
    const T* at(qvr_int i) const { return p + i * step(); }
    T mag(qvr_int i) const {
        const T* q = at(i);
        if constexpr (Cplx)
            return std::fabs(simd::ld(q)) + std::fabs(simd::ld(q + 1));
        else
            return std::fabs(simd::ld(q));
    }
};

// ---------------------------------------------------------------------------
// Scalar steps and segments: the rules.

template <bool Max, class T>
inline void scalar_step(run_state<T>& s, T v, qvr_int pos) {
    if (Max ? !(s.m >= v) : !(v >= s.m)) {
        s.m = v;
        s.r = pos;
    }
}

template <bool Max, class T, class W>
inline void scalar_run(run_state<T>& s, const W& w, qvr_int i0, qvr_int cnt) {
    for (qvr_int i = i0; i < i0 + cnt; ++i) scalar_step<Max>(s, w.mag(i), i + 2);
}

// End of a segment: the lane values h and candidate positions c of its W
// lanes (lanes past the segment's own hold m and no candidate). Not called
// when m is NaN.
template <bool Max, class T, int W>
inline void finish(run_state<T>& s, const T* h, const qvr_int* c) {
    T top = h[0];
    for (int j = 1; j < W; ++j)
        if (Max ? h[j] > top : h[j] < top) top = h[j];
    qvr_int best = no_pos;
    for (int j = 0; j < W; ++j)
        if (h[j] == top && c[j] < best) best = c[j];
    if (best != no_pos) s.r = best;
    s.m = top;
}

// The lane engine: a segment of L lanes on a vector type V of W >= L lanes.
// Each lane keeps the number of the step (within a chunk of at most 2^30
// steps) whose element last moved its candidate: one integer blend per step,
// 32-bit beside float lanes and 64-bit beside double ones. At the end of each
// chunk the step numbers become positions; a later chunk's move replaces an
// earlier one, so the candidates are exactly those of a per-element walk.
constexpr qvr_int chunk_steps = qvr_int(1) << 30;

template <class V> struct step_ints;
template <> struct step_ints<simd::f4> {
    using I = __m128i;
    using S = int32_t;
    static I set1(S v) { return _mm_set1_epi32(v); }
    static I inc(I k) { return _mm_add_epi32(k, _mm_set1_epi32(1)); }
    static void store(S* d, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }
};
template <> struct step_ints<simd::d2> {
    using I = __m128i;
    using S = int64_t;
    static I set1(S v) { return _mm_set1_epi64x(v); }
    static I inc(I k) { return _mm_add_epi64(k, _mm_set1_epi64x(1)); }
    static void store(S* d, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }
};
#if defined(__AVX2__)
template <> struct step_ints<simd::f8> {
    using I = __m256i;
    using S = int32_t;
    static I set1(S v) { return _mm256_set1_epi32(v); }
    static I inc(I k) { return _mm256_add_epi32(k, _mm256_set1_epi32(1)); }
    static void store(S* d, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v); }
};
template <> struct step_ints<simd::d4> {
    using I = __m256i;
    using S = int64_t;
    static I set1(S v) { return _mm256_set1_epi64x(v); }
    static I inc(I k) { return _mm256_add_epi64(k, _mm256_set1_epi64x(1)); }
    static void store(S* d, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v); }
};
#endif
#if defined(__AVX512F__)
template <> struct step_ints<simd::f16> {
    using I = __m512i;
    using S = int32_t;
    static I set1(S v) { return _mm512_set1_epi32(v); }
    static I inc(I k) { return _mm512_add_epi32(k, _mm512_set1_epi32(1)); }
    static void store(S* d, I v) { _mm512_storeu_si512(d, v); }
};
template <> struct step_ints<simd::d8> {
    using I = __m512i;
    using S = int64_t;
    static I set1(S v) { return _mm512_set1_epi64(v); }
    static I inc(I k) { return _mm512_add_epi64(k, _mm512_set1_epi64(1)); }
    static void store(S* d, I v) { _mm512_storeu_si512(d, v); }
};
#endif

template <bool Max, class V>
struct lane_engine {
    using X = typename V::V;
    using K = step_ints<V>;
    X h;
    typename K::I c, k;  // step of the last candidate move per lane (-1: none), current step

    explicit lane_engine(typename V::T m) : h(V::set1(m)) {}
    void chunk_begin() {
        c = K::set1(-1);
        k = K::set1(0);
    }
    void step(X v) {
        const auto moves = Max ? simd::cmp_nle(v, h) : simd::cmp_nge(v, h);
        h = Max ? simd::max(v, h) : simd::min(v, h);
        c = simd::select(c, k, moves);
        k = K::inc(k);
    }
};

// The magnitudes of `cnt` (1 to L) elements from element i in lanes 0..cnt-1
// of a vector of type V, in element order; the other lanes hold a value that
// moves no candidate and never becomes a lane's extreme (-inf for the largest,
// +inf for the smallest magnitude).
template <bool Max, class V, int L, class T, bool Cplx, bool Unit>
inline typename V::V segment_mags(const walk<T, Cplx, Unit>& w, qvr_int i, qvr_int cnt) {
    if constexpr (Unit && L == V::L) {
        if (cnt == L) {
            if constexpr (Cplx)
                return simd::pair_sums_ordered(V::abs(V::load(w.at(i))), V::abs(V::load(w.at(i) + L)));
            else
                return V::abs(V::load(w.at(i)));
        }
    }
    alignas(64) T buf[V::L];
    for (int j = 0; j < V::L; ++j) buf[j] = Max ? -INFINITY : INFINITY;
    for (qvr_int j = 0; j < cnt; ++j) buf[j] = w.mag(i + j);
    return V::loada(buf);
}

// One segment of L lanes over `cnt` elements from element i.
template <bool Max, class V, int L, class T, bool Cplx, bool Unit>
inline void segment(run_state<T>& s, const walk<T, Cplx, Unit>& w, qvr_int i, qvr_int cnt) {
    static_assert(L <= V::L, "a segment needs a vector of at least its lanes");
    if (cnt <= 0 || is_nan(s.m)) return;
    constexpr int W = V::L;
    using S = typename step_ints<V>::S;
    lane_engine<Max, V> e(s.m);
    qvr_int c[W];
    for (int j = 0; j < W; ++j) c[j] = no_pos;
    const qvr_int steps = (cnt + L - 1) / L;
    for (qvr_int done = 0; done < steps;) {
        const qvr_int todo = steps - done < chunk_steps ? steps - done : chunk_steps;
        e.chunk_begin();
        for (qvr_int t = done; t < done + todo; ++t) {
            const qvr_int at = t * L;
            e.step(segment_mags<Max, V, L>(w, i + at, cnt - at < L ? cnt - at : L));
        }
        S st[W];
        step_ints<V>::store(st, e.c);
        for (int j = 0; j < W; ++j)
            if (st[j] >= 0) c[j] = i + 2 + (done + static_cast<qvr_int>(st[j])) * L + j;
        done += todo;
    }
    alignas(64) T h[W];
    V::storea(h, e.h);
    finish<Max, T, W>(s, h, c);
}

// ---------------------------------------------------------------------------
// Plans: the thresholds of each path. A plan is at most three pieces over
// positions 2..n in order; lanes 0 is a run of scalar steps.

struct piece {
    int lanes;
    qvr_int count;
};
struct plan {
    piece pc[3] = {};
    int np = 0;
    plan& add(int lanes, qvr_int count) {
        pc[np++] = piece{lanes, count};
        return *this;
    }
};

inline plan scalar_all(qvr_int e) { return plan{}.add(0, e); }

// Segments of L lanes over whole steps, the rest in scalar steps.
inline plan body_tail(int lanes, qvr_int e) { return plan{}.add(lanes, e / lanes * lanes).add(0, e % lanes); }

// Scalar peel p, segments of L lanes over whole steps, scalar tail.
inline plan peel_body_tail(qvr_int p, int lanes, qvr_int e) {
    return plan{}.add(0, p).add(lanes, (e - p) / lanes * lanes).add(0, (e - p) % lanes);
}

// e positions after the first; inc >= 1; a = address of element 2; es = bytes
// per element (4, or 8 for a complex element); Cplx for icamax and icamin.
//
// base: the SSE2, SSSE3, SSE4.2 and AVX paths, four lanes with a scalar peel
// to a 16-byte boundary; fixed: the same without the peel (reproducible mode:
// the result cannot depend on where the vector lies).
template <bool Peel>
inline plan float_plan_sse(bool cplx, qvr_int e, qvr_int inc, std::uintptr_t a) {
    if (e < 4) return scalar_all(e);
    if (inc >= 2 || !Peel) return body_tail(4, e);
    const qvr_int es = cplx ? 8 : 4;
    const qvr_int a16 = static_cast<qvr_int>(a % 16);
    qvr_int p = 0;
    if (a16 != 0) {
        if (a16 % es != 0) return scalar_all(e);  // elements not on their natural boundary
        p = cplx ? 1 : (16 - a16) / 4;
    }
    if (e < p + 4) return scalar_all(e);
    return peel_body_tail(p, 4, e);
}
inline plan float_plan_base(bool cplx, qvr_int e, qvr_int inc, std::uintptr_t a) {
    return float_plan_sse<true>(cplx, e, inc, a);
}
inline plan float_plan_fixed(bool cplx, qvr_int e, qvr_int inc, std::uintptr_t a) {
    return float_plan_sse<false>(cplx, e, inc, a);
}

// AVX2: eight lanes (four for strided complex), a peel to a 32-byte boundary
// only on long vectors.
inline plan float_plan_avx2(bool cplx, qvr_int e, qvr_int inc, std::uintptr_t a) {
    if (inc >= 2) {
        const int lanes = cplx ? 4 : 8;
        return e < lanes ? scalar_all(e) : body_tail(lanes, e);
    }
    if (e < 8) return scalar_all(e);
    const qvr_int es = cplx ? 8 : 4;
    qvr_int p = 0;
    if (e >= (cplx ? 29 : 1200)) {
        const qvr_int a32 = static_cast<qvr_int>(a % 32);
        if (a32 % es != 0) return scalar_all(e);
        if (a32 != 0) p = (32 - a32) / es;
    }
    return peel_body_tail(p, 8, e);
}

// AVX-512: segments only, the last step of each masked; 8 or 16 lanes (2 for
// strided complex), a peel to a 64-byte boundary on long vectors.
inline plan float_plan_avx512(bool cplx, qvr_int e, qvr_int inc, std::uintptr_t a) {
    const qvr_int a64 = static_cast<qvr_int>(a % 64);
    if (cplx) {
        if (inc >= 2) return plan{}.add(2, e / 2 * 2).add(0, e % 2);
        const qvr_int p = (e >= 269 && a64 != 0 && a64 % 8 == 0) ? (64 - a64) / 8 : 0;
        return plan{}.add(8, p).add(8, (e - p) / 8 * 8).add(8, (e - p) % 8);
    }
    if (inc >= 2) return plan{}.add(16, e / 16 * 16).add(16, e % 16);
    if (e < 16) return plan{}.add(8, e);
    const qvr_int p = (e >= 681 && a64 != 0 && a64 % 4 == 0) ? (64 - a64) / 4 : 0;
    return plan{}.add(8, p).add(16, (e - p) / 16 * 16).add(8, (e - p) % 16);
}

// Many-core AVX-512: sixteen lanes, a peel on long vectors; strided tails of
// eight lanes.
inline plan float_plan_avx512m(bool cplx, qvr_int e, qvr_int inc, std::uintptr_t a) {
    if (inc >= 2) return plan{}.add(16, e / 16 * 16).add(8, e % 16);
    const qvr_int es = cplx ? 8 : 4;
    const qvr_int a64 = static_cast<qvr_int>(a % 64);
    qvr_int p = 0;
    if (e >= (cplx ? 2065 : 1393)) {
        if (a64 % es != 0) return plan{}.add(16, e);
        if (a64 != 0) p = (64 - a64) / es;
    }
    return plan{}.add(8, p).add(16, (e - p) / 16 * 16).add(16, (e - p) % 16);
}

// idamax: R positions after the first, 8-byte elements.
template <bool Peel>
inline plan double_plan_sse(qvr_int R, qvr_int inc, std::uintptr_t a) {
    if (R < 2) return scalar_all(R);
    if (inc >= 2 || !Peel) return body_tail(2, R);
    const qvr_int a16 = static_cast<qvr_int>(a % 16);
    if (a16 % 8 != 0) return scalar_all(R);
    const qvr_int p = a16 == 0 ? 0 : 1;
    if (R < p + 2) return scalar_all(R);
    return peel_body_tail(p, 2, R);
}
inline plan double_plan_base(bool, qvr_int R, qvr_int inc, std::uintptr_t a) {
    return double_plan_sse<true>(R, inc, a);
}
inline plan double_plan_fixed(bool, qvr_int R, qvr_int inc, std::uintptr_t a) {
    return double_plan_sse<false>(R, inc, a);
}

inline plan double_plan_avx2(bool, qvr_int R, qvr_int inc, std::uintptr_t a) {
    if (R < 4) return scalar_all(R);
    if (inc >= 2) return body_tail(4, R);
    qvr_int p = 0;
    if (R >= 365) {
        const qvr_int a32 = static_cast<qvr_int>(a % 32);
        if (a32 % 8 != 0) return scalar_all(R);
        if (a32 != 0) p = (32 - a32) / 8;
    }
    return peel_body_tail(p, 4, R);
}

template <bool Manycore>
inline plan double_plan_z(qvr_int R, qvr_int inc, std::uintptr_t a) {
    if (inc >= 2) {
        if (Manycore) return plan{}.add(8, R / 8 * 8).add(8, R % 8);
        return R < 8 ? scalar_all(R) : body_tail(8, R);
    }
    const qvr_int a64 = static_cast<qvr_int>(a % 64);
    qvr_int p = 0;
    if (R >= (Manycore ? 441 : 213) && a64 != 0) {
        if (a64 % 8 == 0)
            p = (64 - a64) / 8 < R ? (64 - a64) / 8 : R;
        else if (Manycore)
            return plan{}.add(8, R);
    }
    return plan{}.add(8, p).add(8, (R - p) / 8 * 8).add(8, (R - p) % 8);
}
inline plan double_plan_avx512(bool, qvr_int R, qvr_int inc, std::uintptr_t a) {
    return double_plan_z<false>(R, inc, a);
}
inline plan double_plan_avx512m(bool, qvr_int R, qvr_int inc, std::uintptr_t a) {
    return double_plan_z<true>(R, inc, a);
}

// Runs a plan's pieces; a segment of L lanes runs on the narrowest vector of
// the path with at least L lanes.
template <bool Max, class T, bool Cplx, bool Unit>
inline qvr_int run_plan(run_state<T> s, const walk<T, Cplx, Unit>& w, const plan& pl) {
    qvr_int i = 0;
    for (int q = 0; q < pl.np; ++q) {
        const piece pc = pl.pc[q];
        if constexpr (std::is_same_v<T, float>) {
            switch (pc.lanes) {
            case 0: scalar_run<Max>(s, w, i, pc.count); break;
            case 2: segment<Max, simd::f4, 2>(s, w, i, pc.count); break;
            case 4: segment<Max, simd::f4, 4>(s, w, i, pc.count); break;
#if defined(__AVX2__)
            case 8: segment<Max, simd::f8, 8>(s, w, i, pc.count); break;
#endif
#if defined(__AVX512F__)
            case 16: segment<Max, simd::f16, 16>(s, w, i, pc.count); break;
#endif
            default: break;
            }
        } else {
            switch (pc.lanes) {
            case 0: scalar_run<Max>(s, w, i, pc.count); break;
            case 2: segment<Max, simd::d2, 2>(s, w, i, pc.count); break;
#if defined(__AVX2__)
            case 4: segment<Max, simd::d4, 4>(s, w, i, pc.count); break;
#endif
#if defined(__AVX512F__)
            case 8: segment<Max, simd::d8, 8>(s, w, i, pc.count); break;
#endif
            default: break;
            }
        }
        i += pc.count;
    }
    return s.r;
}

// ---------------------------------------------------------------------------
// The scan: the first position of the extreme, in blocks of vectors of type V.

#if defined(__AVX512F__)
// Byte offsets k * sb of lanes k = first..first + 7 (64-bit) and 0..15 (32-bit).
inline __m512i offsets64(int64_t sb, int64_t first) {
    return _mm512_set_epi64((first + 7) * sb, (first + 6) * sb, (first + 5) * sb, (first + 4) * sb,
                            (first + 3) * sb, (first + 2) * sb, (first + 1) * sb, first * sb);
}
inline __m512i offsets32(int32_t sb) {
    return _mm512_set_epi32(15 * sb, 14 * sb, 13 * sb, 12 * sb, 11 * sb, 10 * sb, 9 * sb, 8 * sb, 7 * sb, 6 * sb,
                            5 * sb, 4 * sb, 3 * sb, 2 * sb, sb, 0);
}
#endif

// The magnitudes of the W elements from element i, in an order of lanes of
// its own: vector loads at unit stride, values loaded one by one (gathers on
// 512-bit vectors) otherwise.
template <class V, class T, bool Cplx, bool Unit>
struct scan_loader {
    using X = typename V::V;
    static constexpr int W = V::L;
    // Lane j holds element j (else the order is the loader's own).
    static constexpr bool ordered = !Cplx || W == 4;
    walk<T, Cplx, Unit> w;
#if defined(__AVX512F__)
    __m512i o32, lo64, hi64;  // gather offsets: 16 values (32-bit), 8 + 8 values or 8 pairs (64-bit)
    bool narrow = false;
#endif

    explicit scan_loader(const walk<T, Cplx, Unit>& w_) : w(w_) {
#if defined(__AVX512F__)
        if constexpr (!Unit && W * sizeof(T) == 64) {
            const int64_t sb = static_cast<int64_t>(sizeof(T)) * w.st;  // bytes between elements
            narrow = !Cplx && sizeof(T) == 4 && sb <= 143165576;
            o32 = offsets32(narrow ? static_cast<int32_t>(sb) : 0);
            lo64 = offsets64(sb, 0);
            hi64 = offsets64(sb, 8);
        }
#endif
    }

    // Values of W elements at distance st, one by one.
    X values(const T* q) const {
        const qvr_int st = w.st;
        if constexpr (std::is_same_v<V, simd::f4>) {
            return _mm_set_ps(q[3 * st], q[2 * st], q[st], q[0]);
        } else if constexpr (std::is_same_v<V, simd::d2>) {
            return _mm_set_pd(q[st], q[0]);
#if defined(__AVX__)
        } else if constexpr (std::is_same_v<V, simd::f8>) {
            return _mm256_set_ps(q[7 * st], q[6 * st], q[5 * st], q[4 * st], q[3 * st], q[2 * st], q[st], q[0]);
        } else if constexpr (std::is_same_v<V, simd::d4>) {
            return _mm256_set_pd(q[3 * st], q[2 * st], q[st], q[0]);
#endif
#if defined(__AVX512F__)
        } else if constexpr (std::is_same_v<V, simd::f16>) {
            // The all-ones masked forms avoid the unmasked forms' undefined
            // pass-through operand, which this compiler reports as uninitialised.
            if (narrow) return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), __mmask16(0xFFFF), o32, q, 1);
            const __m256 a = _mm512_mask_i64gather_ps(_mm256_setzero_ps(), __mmask8(0xFF), lo64, q, 1);
            const __m256 b = _mm512_mask_i64gather_ps(_mm256_setzero_ps(), __mmask8(0xFF), hi64, q, 1);
            const __m512d z = _mm512_setzero_pd();
            const __m512d low = _mm512_mask_insertf64x4(z, __mmask8(0xFF), z, _mm256_castps_pd(a), 0);
            return _mm512_castpd_ps(_mm512_mask_insertf64x4(low, __mmask8(0xFF), low, _mm256_castps_pd(b), 1));
        } else {
            return _mm512_mask_i64gather_pd(_mm512_setzero_pd(), __mmask8(0xFF), lo64, q, 1);
#endif
        }
    }

    // W / 2 complex elements (8 bytes each) at distance st floats, one by one.
    X pairs(const float* q) const {
        const qvr_int st = w.st;
        auto d = [](const float* e) { return simd::ld(reinterpret_cast<const double*>(e)); };
        if constexpr (W == 4) {
            return _mm_castpd_ps(_mm_set_pd(d(q + st), d(q)));
#if defined(__AVX__)
        } else if constexpr (W == 8) {
            return _mm256_castpd_ps(_mm256_set_pd(d(q + 3 * st), d(q + 2 * st), d(q + st), d(q)));
#endif
#if defined(__AVX512F__)
        } else {
            return _mm512_castpd_ps(_mm512_mask_i64gather_pd(_mm512_setzero_pd(), __mmask8(0xFF), lo64, q, 1));
#endif
        }
    }

    X operator()(qvr_int i) const {
        const T* q = w.at(i);
        if constexpr (Unit && Cplx) {
            return simd::pair_sums(V::abs(V::load(q)), V::abs(V::load(q + W)));
        } else if constexpr (Unit) {
            return V::abs(V::load(q));
        } else if constexpr (Cplx) {
            return simd::pair_sums(V::abs(pairs(q)), V::abs(pairs(q + W / 2 * w.st)));
        } else {
            return V::abs(values(q));
        }
    }
};

// The running extreme of a block. Float lanes: the processor's maximum
// (minimum) and, beside it, the sum of the magnitudes, which is NaN exactly
// when one of them is. For the largest magnitude where the path has the
// integer maximum of its width, the bit patterns instead: a magnitude has its
// sign clear, so its bits order as its value, and a NaN's bits lie above
// those of infinity; one instruction a vector then keeps the extreme and shows
// a NaN. Whether the extreme beats the running one, and which element reaches
// it, are still decided by comparing values.
template <class V> struct int_max_lanes {
    static constexpr bool on = false;
};
#if defined(__SSE4_1__)
template <> struct int_max_lanes<simd::f4> {
    static constexpr bool on = true;
    using I = __m128i;
    static I of(__m128 v) { return _mm_castps_si128(v); }
    static __m128 back(I v) { return _mm_castsi128_ps(v); }
    static I max(I a, I b) { return _mm_max_epi32(a, b); }
    static bool any_nan(I v) { return _mm_movemask_epi8(_mm_cmpgt_epi32(v, _mm_set1_epi32(0x7f800000))) != 0; }
};
#endif
#if defined(__AVX2__)
template <> struct int_max_lanes<simd::f8> {
    static constexpr bool on = true;
    using I = __m256i;
    static I of(__m256 v) { return _mm256_castps_si256(v); }
    static __m256 back(I v) { return _mm256_castsi256_ps(v); }
    static I max(I a, I b) { return _mm256_max_epi32(a, b); }
    static bool any_nan(I v) {
        return _mm256_movemask_epi8(_mm256_cmpgt_epi32(v, _mm256_set1_epi32(0x7f800000))) != 0;
    }
};
#endif
#if defined(__AVX512F__)
// (The all-ones masked forms avoid the unmasked forms' undefined pass-through
// operand, which this compiler reports as uninitialised.)
template <> struct int_max_lanes<simd::f16> {
    static constexpr bool on = true;
    using I = __m512i;
    static I of(__m512 v) { return _mm512_castps_si512(v); }
    static __m512 back(I v) { return _mm512_castsi512_ps(v); }
    static I max(I a, I b) { return _mm512_maskz_max_epi32(__mmask16(0xFFFF), a, b); }
    static bool any_nan(I v) { return _mm512_cmpgt_epi32_mask(v, _mm512_set1_epi32(0x7f800000)) != 0; }
};
template <> struct int_max_lanes<simd::d8> {
    static constexpr bool on = true;
    using I = __m512i;
    static I of(__m512d v) { return _mm512_castpd_si512(v); }
    static __m512d back(I v) { return _mm512_castsi512_pd(v); }
    static I max(I a, I b) { return _mm512_maskz_max_epi64(__mmask8(0xFF), a, b); }
    static bool any_nan(I v) {
        return _mm512_cmpgt_epi64_mask(v, _mm512_set1_epi64(0x7ff0000000000000LL)) != 0;
    }
};
#endif

// The running extreme of the blocks, over groups of four vectors: the extreme
// of each group (which the block keeps, so that a block that improves on the
// running extreme is searched again group by group, not element by element)
// and two running extremes, for alternate groups, which begin(t) sets to t at
// the start of every block.
//
// The float form watches for NaNs in sums of the vectors, kept over all the
// blocks of a scan. With the three-operand AVX forms a group's four vectors
// are summed and the sum added into one running sum. Without them each vector
// is added into a sum of its own (eight, one for each vector of a step of two
// groups) before it enters the group's extreme, so that no value is needed
// after an instruction overwrote it and no sum is updated twice in a step: the
// two-operand forms then need no register copies.
// A NaN may enter the extremes; the sums are read (clean()) before a block's
// extreme moves the running one and at the end of the scan, so an extreme
// that met a NaN is never used. The integer form's extremes show a NaN
// themselves: end() is false for a block that holds one.
template <bool Max, class V, bool Int = Max && int_max_lanes<V>::on>
struct block_extreme;

template <bool Max, class V>
struct block_extreme<Max, V, false> {
    using X = typename V::V;
    X a0, a1;
#if defined(__AVX__)
    static constexpr bool eight = false;
#else
    static constexpr bool eight = true;
#endif
    X z0 = V::zero(), z1 = z0, z2 = z0, z3 = z0, z4 = z0, z5 = z0, z6 = z0, z7 = z0;
    static X ext(X v, X a) { return Max ? simd::max(v, a) : simd::min(v, a); }
    void begin(X t) { a0 = a1 = t; }
    template <int A>
    X group(X v0, X v1, X v2, X v3) {
        if constexpr (eight) {
            X& s0 = A == 0 ? z0 : z4;
            X& s1 = A == 0 ? z1 : z5;
            X& s2 = A == 0 ? z2 : z6;
            X& s3 = A == 0 ? z3 : z7;
            s0 = V::add(s0, v0);
            s1 = V::add(s1, v1);
            s2 = V::add(s2, v2);
            s3 = V::add(s3, v3);
        } else {
            z0 = V::add(z0, V::add(V::add(v0, v1), V::add(v2, v3)));
        }
        const X g = ext(ext(v0, v1), ext(v2, v3));
        if constexpr (A == 0)
            a0 = ext(a0, g);
        else
            a1 = ext(a1, g);
        return g;
    }
    void one(X v) {
        z0 = V::add(z0, v);
        a0 = ext(a0, v);
    }
    // The lanes' extreme (meaningful only while clean()).
    bool end(X& top) const {
        top = ext(a0, a1);
        return true;
    }
    // false when a vector seen so far holds a NaN.
    bool clean() const {
        X s = z0;
        if constexpr (eight)
            s = V::add(V::add(V::add(z0, z1), V::add(z2, z3)), V::add(V::add(z4, z5), V::add(z6, z7)));
        return !simd::bits(simd::cmp_unord(s, s));
    }
    // The extreme of four vectors alone; false at a NaN.
    static bool tree(X v0, X v1, X v2, X v3, X& top) {
        const X z4 = V::add(V::add(v0, v1), V::add(v2, v3));
        if (simd::bits(simd::cmp_unord(z4, z4))) return false;
        top = ext(ext(v0, v1), ext(v2, v3));
        return true;
    }
};

template <class V>
struct block_extreme<true, V, true> {
    using X = typename V::V;
    using B = int_max_lanes<V>;
    using I = typename B::I;
    I a0, a1;
    void begin(X t) { a0 = a1 = B::of(t); }
    template <int A>
    X group(X v0, X v1, X v2, X v3) {
        const I g = B::max(B::max(B::of(v0), B::of(v1)), B::max(B::of(v2), B::of(v3)));
        if constexpr (A == 0)
            a0 = B::max(g, a0);
        else
            a1 = B::max(g, a1);
        return B::back(g);
    }
    void one(X v) { a0 = B::max(B::of(v), a0); }
    bool end(X& top) const {
        const I m = B::max(a0, a1);
        if (B::any_nan(m)) return false;
        top = B::back(m);
        return true;
    }
    static bool clean() { return true; }
    static bool tree(X v0, X v1, X v2, X v3, X& top) {
        const I m = B::max(B::max(B::of(v0), B::of(v1)), B::max(B::of(v2), B::of(v3)));
        if (B::any_nan(m)) return false;
        top = B::back(m);
        return true;
    }
};

// Vectors per block of the scan: the block's extreme is compared with the
// running one once, and a block that improves on it is searched again for
// the first element that reaches its extreme. A multiple of eight.
constexpr int scan_block_vectors = 64;
// Bytes ahead of the loads at which the scan of a unit-stride vector asks for
// the lines it will read next.
constexpr int scan_prefetch = 1024;

// The element of the vector at j (which holds top) that equals top, the
// first in order.
template <class L, class X, class T, class Walk>
inline qvr_int first_in(const L& ld, const Walk& w, qvr_int j, X tv, T top) {
    if constexpr (L::ordered) {
        return j + __builtin_ctz(simd::bits(simd::cmp_eq(ld(j), tv)));
    } else {
        while (w.mag(j) != top) ++j;
        return j;
    }
}

// The vector type of half the width (void below 256 bits).
template <class V> struct half_of { using type = void; };
#if defined(__AVX__)
template <> struct half_of<simd::f8> { using type = simd::f4; };
template <> struct half_of<simd::d4> { using type = simd::d2; };
#endif
#if defined(__AVX512F__)
template <> struct half_of<simd::f16> { using type = simd::f8; };
template <> struct half_of<simd::d8> { using type = simd::d4; };
#endif

// The scan of fewer than five vectors' worth of elements: up to four vectors
// at once, the last one ending at element e - 1 (overlapping vectors change
// nothing: an element seen twice is found the first time); narrower vectors
// below one vector, single elements below the narrowest. Sets (m, r) to the
// first position of the extreme and returns true, or returns false when an
// element is NaN; m must not be NaN.
template <bool Max, class V, class T, bool Cplx, bool Unit>
inline bool scan_short(run_state<T>& s, const walk<T, Cplx, Unit>& w, qvr_int e) {
    using X = typename V::V;
    constexpr int W = V::L;
    using H = typename half_of<V>::type;
    if constexpr (!std::is_void_v<H>) {
        if (e < W) return scan_short<Max, H>(s, w, e);
    }
    if (e < W) {
        T best = s.m;
        qvr_int where = s.r;
        bool nan = false;
        for (qvr_int i = 0; i < e; ++i) {
            const T v = w.mag(i);
            nan |= is_nan(v);
            if (Max ? !(best >= v) : !(v >= best)) {
                best = v;
                where = i + 2;
            }
        }
        s.m = best;
        s.r = where;
        return !nan;
    }
    const scan_loader<V, T, Cplx, Unit> ld(w);
    const qvr_int o3 = e - W, o1 = W < o3 ? W : o3, o2 = 2 * W < o3 ? 2 * W : o3;
    const X v0 = ld(0), v1 = ld(o1), v2 = ld(o2), v3 = ld(o3);
    X top4;
    if (!block_extreme<Max, V>::tree(v0, v1, v2, v3, top4)) return false;
    const X t = V::set1(s.m);
    if (simd::bits(Max ? simd::cmp_gt(top4, t) : simd::cmp_lt(top4, t))) {
        const T top = Max ? simd::reduce_max(top4) : simd::reduce_min(top4);
        const X tv = V::set1(top);
        auto holds = [&](X v) { return simd::bits(simd::cmp_eq(v, tv)) != 0; };
        const qvr_int j = holds(v0) ? 0 : holds(v1) ? o1 : holds(v2) ? o2 : o3;
        s.m = top;
        s.r = first_in(ld, w, j, tv, top) + 2;
    }
    return true;
}

// One block of the scan: the vectors at `first` (or -1), [b, end) and `then`
// (or -1), in this order. Returns false at a NaN (or leaves it to ex.clean()
// at the end of the scan); else, where the block's extreme beats best, moves
// (best, where) to it and to the first element that reaches it. `groups` has
// room for the extremes of the block's groups of four vectors.
template <bool Max, class V, class L, class T, bool Cplx, bool Unit>
[[gnu::always_inline]] inline bool scan_block(const L& ld, const walk<T, Cplx, Unit>& w, block_extreme<Max, V>& ex,
                                              T& best, qvr_int& where, typename V::V* groups, qvr_int first,
                                              qvr_int b, qvr_int end, qvr_int then) {
    using X = typename V::V;
    constexpr int W = V::L, E = Cplx ? 2 : 1;
    const X t = V::set1(best);
    ex.begin(t);
    if (first >= 0) ex.one(ld(first));
    qvr_int i = b;
    int ng = 0;
    auto pf = [&](qvr_int at) {  // the lines of four vectors, scan_prefetch bytes ahead
        if constexpr (Unit) {
            const char* q = reinterpret_cast<const char*>(w.at(at)) + scan_prefetch;
            constexpr int lines = 4 * E * sizeof(X) / 64;
#pragma GCC unroll 8
            for (int l = 0; l < lines; ++l) _mm_prefetch(q + 64 * l, _MM_HINT_T0);
        }
    };
    {
        const qvr_int steps = (end - i) / (8 * W);
        X* g = groups;
        for (qvr_int k = steps; k > 0; --k, i += 8 * W, g += 2) {
            pf(i);
            g[0] = ex.template group<0>(ld(i), ld(i + W), ld(i + 2 * W), ld(i + 3 * W));
            pf(i + 4 * W);
            g[1] = ex.template group<1>(ld(i + 4 * W), ld(i + 5 * W), ld(i + 6 * W), ld(i + 7 * W));
        }
        ng = static_cast<int>(2 * steps);
    }
    if (end - i >= 4 * W) {
        groups[ng++] = ex.template group<0>(ld(i), ld(i + W), ld(i + 2 * W), ld(i + 3 * W));
        i += 4 * W;
    }
    for (qvr_int k = i; k < end; k += W) ex.one(ld(k));
    if (then >= 0) ex.one(ld(then));
    X top4;
    if (!ex.end(top4)) return false;
    if (!simd::bits(Max ? simd::cmp_gt(top4, t) : simd::cmp_lt(top4, t))) return true;
    if (!ex.clean()) return false;
    // The first vector, in the order above, that holds the new extreme.
    const T top = Max ? simd::reduce_max(top4) : simd::reduce_min(top4);
    const X tv = V::set1(top);
    auto holds = [&](X v) { return simd::bits(simd::cmp_eq(v, tv)) != 0; };
    qvr_int j = -1;
    if (first >= 0 && holds(ld(first))) j = first;
    for (int g = 0; j < 0 && g < ng; ++g)
        if (holds(groups[g]))
            for (j = b + 4 * W * g; !holds(ld(j)); j += W) {
            }
    for (qvr_int k = i; j < 0 && k < end; k += W)
        if (holds(ld(k))) j = k;
    if (j < 0) j = then;
    best = top;
    where = first_in(ld, w, j, tv, top) + 2;
    return true;
}

// The scan of longer vectors, in blocks of vectors that follow the elements
// in order. The last block ends with a vector that ends at element e - 1. On
// vectors of many blocks at unit stride (when the elements lie on their
// natural boundary) the first block starts with one vector from element 0 and
// goes on from the first vector boundary, so that no load of the blocks
// splits a cache line. Both extra vectors overlap their neighbours, which
// changes nothing: the search for the first element that reaches a block's
// new extreme follows the vectors in order, and reaches an element seen twice
// the first time.
template <bool Max, class V, class T, bool Cplx, bool Unit>
[[gnu::noinline]] bool scan_long(run_state<T>& s, const walk<T, Cplx, Unit>& w, qvr_int e) {
    using X = typename V::V;
    constexpr int W = V::L, E = Cplx ? 2 : 1;
    constexpr qvr_int block = scan_block_vectors * W;
    const scan_loader<V, T, Cplx, Unit> ld(w);
    T best = s.m;
    qvr_int where = s.r;
    qvr_int head = 0;
    if constexpr (Unit) {
        constexpr unsigned eb = sizeof(T) * E, vb = sizeof(X);
        const unsigned a = static_cast<unsigned>(simd::addr(w.p) % vb);
        if (e >= block && a % eb == 0) head = (vb - a) % vb / eb;
    }
    const qvr_int full = head + (e - head) / W * W;
    const qvr_int last = full < e ? e - W : -1;  // the last vector, where it overlaps
    X groups[scan_block_vectors / 4];
    block_extreme<Max, V> ex;
    for (qvr_int b = head; b < full; b += block) {
        const qvr_int end = full - b < block ? full : b + block;
        if (!scan_block<Max, V>(ld, w, ex, best, where, groups, b == head && head != 0 ? 0 : -1, b, end,
                                end == full ? last : -1))
            return false;
    }
    if (!ex.clean()) return false;
    s.m = best;
    s.r = where;
    return true;
}

// ---------------------------------------------------------------------------
// The member: quick returns, the scan on vectors of type V, and the path's
// plan where the scan meets a NaN. Plan(cplx, e, inc, address of element 2).
using plan_fn = plan (*)(bool, qvr_int, qvr_int, std::uintptr_t);

// The path's plan from element 1 on (only where the elements hold a NaN).
template <bool Max, bool Cplx, plan_fn Plan, class T>
[[gnu::noinline, gnu::cold]] qvr_int search_by_plan(qvr_int e, const T* x, qvr_int inc) {
    constexpr int E = Cplx ? 2 : 1;
    const run_state<T> first{walk<T, Cplx, true>{x, E}.mag(0), 1};
    const T* p = x + inc * E;  // element 2
    const plan pl = Plan(Cplx, e, inc, simd::addr(p));
    if (inc == 1) return run_plan<Max>(first, walk<T, Cplx, true>{p, E}, pl);
    return run_plan<Max>(first, walk<T, Cplx, false>{p, inc * E}, pl);
}

template <bool Max, bool Cplx, class V, plan_fn Plan, class T>
inline qvr_int search(const qvr_int* n_, const T* x, const qvr_int* incx_) {
    const qvr_int n = *n_;
    if (n < 1) return 0;
    const qvr_int inc = *incx_;
    if (inc < 1) return 0;
    if (n == 1) return 1;
    constexpr int E = Cplx ? 2 : 1;
    run_state<T> s{walk<T, Cplx, true>{x, E}.mag(0), 1};
    const qvr_int e = n - 1;
    if (!is_nan(s.m)) {
        const T* p = x + inc * E;  // element 2
        bool done;
        if (inc == 1) {
            const walk<T, Cplx, true> w{p, E};
            done = e <= 4 * V::L ? scan_short<Max, V>(s, w, e) : scan_long<Max, V>(s, w, e);
        } else {
            const walk<T, Cplx, false> w{p, inc * E};
            done = e <= 4 * V::L ? scan_short<Max, V>(s, w, e) : scan_long<Max, V>(s, w, e);
        }
        if (done) return s.r;
    }
    return search_by_plan<Max, Cplx, Plan>(e, x, inc);
}

}  // namespace l1iamax
}  // namespace QVR_PATH_NS
