// Panel packers and scale-C kernels of the real GEMM strategy layer, written
// once over the path's vector type (512-bit on avx512 and avx512m, 256-bit on
// avx2) and its panel widths; the members in gemm_copy.inc and
// l3_scale_kernel.inc are one line each.
//
// Packing. The block is read as x(kk, j) = src[kk*sk + j*sj]: the copying kind
// has sj = 1, sk = ld, the transposing kind sj = ld, sk = 1. Every output
// sequence of a panel is a "run": out[i] = x-element at offset
// (i / a)*sa + (i % a)*sb from a base, for i in [0, n):
//   - a step of a panel at least one vector wide: n = w, a = 1, sa = sj
//     (one run per step; a plain load when sj = 1);
//   - a panel narrower than a vector (w divides the lane count): the whole
//     panel is one run over k*w values, a = w, sa = sk, sb = sj, so that one
//     vector covers several steps;
//   - a group of g steps of the grouped layout: n = g*w, a = g, sa = sj,
//     sb = sk.
// Because a divides the lane count, every vector of a run reads the same lane
// offsets from a base that moves by (L / a)*sa: a plain load where the
// offsets are 0, 1, ..., L-1, two half-vector loads where each half is
// contiguous, else a gather with 32-bit indices. The last vector of a run is
// masked, so no lane reads or writes outside the block, and nothing is
// written past k*e elements from dst.
//
// Order of the work (the result does not depend on it): the copying kind
// packs up to four full panels side by side, so that each step reads a few
// hundred contiguous bytes of its source row; without the many-core prefetch
// plan, the transposing kind walks one vector's worth of columns down all the
// steps before the next, so that only L source columns stream at once.
//
// Each value is the single rounded product x * scalar and nothing else, so a
// scalar of one reproduces every value but a signalling NaN (which the product
// quiets) bit for bit; when both are NaN, which payload survives is the
// multiplier's choice. A leading dimension so large that a lane offset would
// not fit in 32 bits takes a plain scalar loop of the same layout.
#pragma once
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include "blas/simd/vec.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace l3copy {

// Gathers with 32-bit element indices: full, and masked (lanes off read
// nothing and come out zero). The full ones are the masked form with every
// lane on, merged into zeros, so that no lane starts undefined. And one
// vector from two contiguous half vectors at a and b.
template <class V> struct gather;
#if defined(__AVX512F__)
template <> struct gather<simd::f16> {
    using I = __m512i;
    static I index(const int32_t* p) { return _mm512_loadu_si512(p); }
    static __m512 load(const float* b, I i) { return mload(b, i, static_cast<__mmask16>(0xFFFF)); }
    static __m512 mload(const float* b, I i, __mmask16 m) {
        return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), m, i, b, 4);
    }
    static __m512 halves(const float* a, const float* b) {
        return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(_mm256_loadu_ps(a))),
                                                   _mm256_castps_pd(_mm256_loadu_ps(b)), 1));
    }
};
template <> struct gather<simd::d8> {
    using I = __m256i;
    static I index(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static __m512d load(const double* b, I i) { return mload(b, i, static_cast<__mmask8>(0xFF)); }
    static __m512d mload(const double* b, I i, __mmask8 m) {
        return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), m, i, b, 8);
    }
    static __m512d halves(const double* a, const double* b) {
        return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(a)), _mm256_loadu_pd(b), 1);
    }
};
#endif
#if defined(__AVX2__)
template <> struct gather<simd::f8> {
    using I = __m256i;
    static I index(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static __m256 load(const float* b, I i) { return mload(b, i, _mm256_set1_epi32(-1)); }
    static __m256 mload(const float* b, I i, __m256i m) {
        return _mm256_mask_i32gather_ps(_mm256_setzero_ps(), b, i, _mm256_castsi256_ps(m), 4);
    }
    static __m256 halves(const float* a, const float* b) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a)), _mm_loadu_ps(b), 1);
    }
};
template <> struct gather<simd::d4> {
    using I = __m128i;
    static I index(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static __m256d load(const double* b, I i) { return mload(b, i, _mm256_set1_epi32(-1)); }
    static __m256d mload(const double* b, I i, __m256i m) {
        return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), b, i, _mm256_castsi256_pd(m), 8);
    }
    static __m256d halves(const double* a, const double* b) {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(a)), _mm_loadu_pd(b), 1);
    }
};
#endif

// Prefetch plans: none, or the many-core plan (the source line 192 bytes
// further along a source column, the destination line 640 bytes on) with the
// source into every cache level or into the second level only.
enum prefetch_plan { no_prefetch, prefetch_all, prefetch_l2 };

template <prefetch_plan PF> inline void prefetch_read(const void* p) {
    if constexpr (PF == prefetch_all) _mm_prefetch(static_cast<const char*>(p) + 192, _MM_HINT_T0);
    if constexpr (PF == prefetch_l2) _mm_prefetch(static_cast<const char*>(p) + 192, _MM_HINT_T1);
}
template <prefetch_plan PF> inline void prefetch_write(const void* p) {
    if constexpr (PF != no_prefetch) __builtin_prefetch(static_cast<const char*>(p) + 640, 1, 3);
}

template <class V, prefetch_plan PF> struct packer {
    using T = typename V::T;
    using R = typename V::V;
    static constexpr int L = V::L;
    static constexpr qvr_int line = 64 / static_cast<qvr_int>(sizeof(T));

    // How the vectors of a run read: plain loads where the lane offsets are
    // 0, 1, ..., L-1, else a gather with fixed offsets; the base moves by
    // `step` elements from one vector to the next.
    struct plan {
        bool contiguous;
        bool halves;  // two contiguous half vectors, the second sa further on
        typename gather<V>::I idx;
        qvr_int step;
    };
    static plan make_plan(qvr_int a, qvr_int sa, qvr_int sb) {
        plan r;
        r.contiguous = (a == 1 && sa == 1) || (sb == 1 && sa == a);
        r.halves = !r.contiguous && 2 * a == L && sb == 1;
        alignas(64) int32_t offsets[L];
        for (int l = 0; l < L; ++l) offsets[l] = static_cast<int32_t>((l / a) * sa + (l % a) * sb);
        r.idx = gather<V>::index(offsets);
        r.step = (L / a) * sa;
        return r;
    }

    // One run of n values (see the header comment); returns the next output.
    static T* run(const plan& pl, const T* p, qvr_int n, R s, T* out) {
        const qvr_int full = n / L, rest = n % L;
        if (pl.contiguous) {
            for (qvr_int v = 0; v < full; ++v, p += L, out += L) {
                prefetch_read<PF>(p);
                prefetch_write<PF>(out);
                V::store(out, V::mul(V::load(p), s));
            }
            if (rest) {
                const auto m = V::mask(rest);
                V::mstore(out, m, V::mul(V::mload(p, m), s));
                out += rest;
            }
            return out;
        }
        if (pl.halves) {
            // The last vector of such a run is one half vector, contiguous.
            const qvr_int sa = pl.step / 2;
            for (qvr_int v = 0; v < full; ++v, p += pl.step, out += L) {
                prefetch_read<PF>(p);
                prefetch_read<PF>(p + sa);
                prefetch_write<PF>(out);
                V::store(out, V::mul(gather<V>::halves(p, p + sa), s));
            }
            if (rest) {
                const auto m = V::mask(rest);
                V::mstore(out, m, V::mul(V::mload(p, m), s));
                out += rest;
            }
            return out;
        }
        for (qvr_int v = 0; v < full; ++v, p += pl.step, out += L) {
            if (full > 1) prefetch_write<PF>(out);
            V::store(out, V::mul(gather<V>::load(p, pl.idx), s));
        }
        if (rest) {
            const auto m = V::mask(rest);
            V::mstore(out, m, V::mul(gather<V>::mload(p, pl.idx, m), s));
            out += rest;
        }
        return out;
    }

    // Source lines of the w columns of a transposing-kind panel, once every
    // 64 bytes of steps.
    static void prefetch_columns(const T* p, qvr_int kk, qvr_int w, qvr_int sj) {
        if constexpr (PF != no_prefetch) {
            if (kk % line == 0)
                for (qvr_int t = 0; t < w; ++t) prefetch_read<PF>(p + t * sj);
        }
    }

    // A panel of width w in the step layout; returns the next output.
    static T* panel_steps(const T* p, qvr_int k, qvr_int w, qvr_int sk, qvr_int sj, R s, T* out) {
        if (w < L && L % w == 0) {
            if (sk == 1)
                for (qvr_int kk = 0; kk < k; kk += line) prefetch_columns(p + kk, kk, w, sj);
            return run(make_plan(w, sk, sj), p, k * w, s, out);
        }
        const plan pl = make_plan(1, sj, 0);
        if (sk == 1 && PF == no_prefetch) {
            // Transposing kind: one vector's worth of columns at a time down
            // all the steps, so that only L source columns stream at once.
            // (With the many-core prefetch plan the columns are fetched ahead
            // anyway, and the plain order of the steps is the faster one.)
            for (qvr_int c = 0; c < w; c += L) {
                const qvr_int n = w - c < L ? w - c : L;
                const T* q = p + c * sj;
                T* o = out + c;
                for (qvr_int kk = 0; kk < k; ++kk, ++q, o += w) {
                    prefetch_columns(q, kk, n, sj);
                    // The destination: one line ahead per 64 bytes written.
                    if (c == 0 && (kk * w) % line < w) prefetch_write<PF>(o);
                    run(pl, q, n, s, o);
                }
            }
            return out + k * w;
        }
        for (qvr_int kk = 0; kk < k; ++kk, p += sk) {
            if (sk == 1) prefetch_columns(p, kk, w, sj);
            out = run(pl, p, w, s, out);
        }
        return out;
    }

    // G full panels of width W side by side, copying kind: each step reads
    // G*W contiguous source values and writes G output streams k*W apart.
    static T* panels_side_by_side(const T* p, qvr_int k, qvr_int W, qvr_int G, qvr_int sk, R s, T* out) {
        const plan pl = make_plan(1, 1, 0);
        for (qvr_int kk = 0; kk < k; ++kk, p += sk)
            for (qvr_int g = 0; g < G; ++g) run(pl, p + g * W, W, s, out + g * k * W + kk * W);
        return out + G * k * W;
    }

    // A panel of width w in the grouped layout: groups of 4 steps, then 2,
    // then 1, each holding its g steps column by column.
    static T* panel_groups(const T* p, qvr_int k, qvr_int w, qvr_int sk, qvr_int sj, R s, T* out) {
        qvr_int kk = 0;
        if (k >= 4) {
            const plan pl = make_plan(4, sj, sk);
            for (; k - kk >= 4; kk += 4) {
                if (sk == 1) prefetch_columns(p + kk, kk, w, sj);
                out = run(pl, p + kk * sk, 4 * w, s, out);
            }
        }
        for (qvr_int g = 2; g >= 1; g /= 2)
            if (k - kk >= g) {
                out = run(make_plan(g, sj, sk), p + kk * sk, g * w, s, out);
                kk += g;
            }
        return out;
    }

    // The same layouts, element by element (leading dimensions beyond the
    // reach of 32-bit lane offsets).
    static void scalar_pack(const T* src, qvr_int k, qvr_int e, qvr_int sk, qvr_int sj, T s, T* dst, qvr_int W,
                            bool grouped) {
        qvr_int j0 = 0;
        T* out = dst;
        auto one = [&](qvr_int w) {
            if (!grouped) {
                for (qvr_int kk = 0; kk < k; ++kk)
                    for (qvr_int t = 0; t < w; ++t) *out++ = src[kk * sk + (j0 + t) * sj] * s;
            } else {
                qvr_int kk = 0;
                auto group = [&](qvr_int g) {
                    for (qvr_int t = 0; t < w; ++t)
                        for (qvr_int u = 0; u < g; ++u) *out++ = src[(kk + u) * sk + (j0 + t) * sj] * s;
                    kk += g;
                };
                while (k - kk >= 4) group(4);
                if (k - kk >= 2) group(2);
                if (k - kk >= 1) group(1);
            }
            j0 += w;
        };
        while (e - j0 >= W) one(W);
        for (qvr_int w = top_tail(W); w >= 1; w /= 2)
            if (e - j0 >= w) one(w);
    }

    // The largest power of two below W.
    static constexpr qvr_int top_tail(qvr_int W) {
        qvr_int w = 1;
        while (w * 2 < W) w *= 2;
        return W > 1 ? w : 0;
    }

    // The packer: panels of W while W columns remain, then the powers of two
    // below W that make up the rest, largest first.
    template <qvr_int W, bool Copying, bool Grouped>
    static void pack(const qvr_int* k_, const qvr_int* e_, const T* src, const qvr_int* ld_, const T* scalar, T* dst) {
        const qvr_int k = *k_, e = *e_, ld = *ld_;
        const T sv = *scalar;
        if (k <= 0 || e <= 0) return;
        const qvr_int sk = Copying ? ld : 1, sj = Copying ? 1 : ld;
        // Largest lane offset of any run: below L strides of ld plus L.
        const qvr_int reach = static_cast<qvr_int>(L) * (ld < 0 ? -ld : ld) + L;
        if (reach > 0x7fffffffLL) {
            scalar_pack(src, k, e, sk, sj, sv, dst, W, Grouped);
            return;
        }
        const R s = V::set1(sv);
        qvr_int j0 = 0;
        T* out = dst;
        auto one = [&](qvr_int w) {
            const T* p = src + j0 * sj;
            out = Grouped ? panel_groups(p, k, w, sk, sj, s, out) : panel_steps(p, k, w, sk, sj, s, out);
            j0 += w;
        };
        if constexpr (Copying && !Grouped && W >= L) {
            // Up to four panels, some 768 bytes of each source row at a time.
            constexpr qvr_int fit = 768 / (W * static_cast<qvr_int>(sizeof(T)));
            constexpr qvr_int G = fit > 4 ? 4 : fit;
            if constexpr (G > 1)
                for (; e - j0 >= G * W; j0 += G * W) out = panels_side_by_side(src + j0, k, W, G, sk, s, out);
        }
        while (e - j0 >= W) one(W);
        for (qvr_int w = top_tail(W); w >= 1; w /= 2)
            if (e - j0 >= w) one(w);
    }
};

// C := beta*C over an m x n column-major block; a beta equal to zero stores
// +0 and never reads C. Columns four at a time, then one by one; each column
// in full vectors and one masked vector for its last rows.
template <class V>
void scale_c(const qvr_int* m_, const qvr_int* n_, const typename V::T* beta_, typename V::T* c, const qvr_int* ldc_) {
    using T = typename V::T;
    constexpr int L = V::L;
    const qvr_int m = *m_, n = *n_, ldc = *ldc_;
    const T beta = *beta_;
    if (m <= 0 || n <= 0) return;
    const qvr_int full = m - m % L, rest = m % L;
    const auto tail = V::mask(rest);
    const auto z = V::zero();
    const auto b = V::set1(beta);
    qvr_int j = 0;
    if (beta == T(0)) {
        for (; j + 4 <= n; j += 4) {
            T* c0 = c + j * ldc;
            T* c1 = c0 + ldc;
            T* c2 = c1 + ldc;
            T* c3 = c2 + ldc;
            for (qvr_int i = 0; i < full; i += L) {
                V::store(c0 + i, z);
                V::store(c1 + i, z);
                V::store(c2 + i, z);
                V::store(c3 + i, z);
            }
            if (rest) {
                V::mstore(c0 + full, tail, z);
                V::mstore(c1 + full, tail, z);
                V::mstore(c2 + full, tail, z);
                V::mstore(c3 + full, tail, z);
            }
        }
        for (; j < n; ++j) {
            T* c0 = c + j * ldc;
            for (qvr_int i = 0; i < full; i += L) V::store(c0 + i, z);
            if (rest) V::mstore(c0 + full, tail, z);
        }
        return;
    }
    for (; j + 4 <= n; j += 4) {
        T* c0 = c + j * ldc;
        T* c1 = c0 + ldc;
        T* c2 = c1 + ldc;
        T* c3 = c2 + ldc;
        for (qvr_int i = 0; i < full; i += L) {
            V::store(c0 + i, V::mul(V::load(c0 + i), b));
            V::store(c1 + i, V::mul(V::load(c1 + i), b));
            V::store(c2 + i, V::mul(V::load(c2 + i), b));
            V::store(c3 + i, V::mul(V::load(c3 + i), b));
        }
        if (rest) {
            V::mstore(c0 + full, tail, V::mul(V::mload(c0 + full, tail), b));
            V::mstore(c1 + full, tail, V::mul(V::mload(c1 + full, tail), b));
            V::mstore(c2 + full, tail, V::mul(V::mload(c2 + full, tail), b));
            V::mstore(c3 + full, tail, V::mul(V::mload(c3 + full, tail), b));
        }
    }
    for (; j < n; ++j) {
        T* c0 = c + j * ldc;
        for (qvr_int i = 0; i < full; i += L) V::store(c0 + i, V::mul(V::load(c0 + i), b));
        if (rest) V::mstore(c0 + full, tail, V::mul(V::mload(c0 + full, tail), b));
    }
}

}  // namespace l3copy
}  // namespace QVR_PATH_NS
