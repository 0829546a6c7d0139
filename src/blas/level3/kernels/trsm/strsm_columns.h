// Element-wise column work of the baseline triangular solves (sse2, cnr and
// the SSSE3 careful solver): scaling, division and updates of one column of B
// down its m rows. Every element gets its own operation, one rounding each, so
// the loop shape never changes a result; it differs by path only for speed.
// With Peel (the address-aware members) a column that is 4-byte aligned and
// long enough runs single elements up to its 16-byte boundary, then eight
// elements a step on aligned stores; without it the steps start at element 0
// with unaligned accesses. Fewer than eight elements: one at a time.
#pragma once
#include <cstdint>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace strsm_columns {

// Elements handled one at a time before the eight-element steps, or -1 when
// the whole column goes one element at a time.
template <bool Peel> inline qvr_int head_of(const float *dst, qvr_int m) {
    if (m < 8) return -1;
    if (!Peel) return 0;
    const uintptr_t ad = reinterpret_cast<uintptr_t>(dst);
    if ((ad & 3) != 0) return -1;
    const qvr_int h = static_cast<qvr_int>(((16 - (ad & 15)) & 15) >> 2);
    return m < h + 8 ? -1 : h;
}

// dst[i] := op(dst[i], src[i]) for every row; `one` the scalar form, `four`
// the vector form of the same operation.
template <bool Peel, class One, class Four>
inline void each(float *dst, qvr_int m, One one, Four four) {
    const qvr_int h = head_of<Peel>(dst, m);
    if (h < 0) {
        for (qvr_int i = 0; i < m; ++i) dst[i] = one(i, dst[i]);
        return;
    }
    qvr_int i = 0;
    for (; i < h; ++i) dst[i] = one(i, dst[i]);
    for (; i + 8 <= m; i += 8) {
        __m128 x0 = four(i, _mm_loadu_ps(dst + i));
        __m128 x1 = four(i + 4, _mm_loadu_ps(dst + i + 4));
        if (Peel) {
            _mm_store_ps(dst + i, x0);
            _mm_store_ps(dst + i + 4, x1);
        } else {
            _mm_storeu_ps(dst + i, x0);
            _mm_storeu_ps(dst + i + 4, x1);
        }
    }
    for (; i < m; ++i) dst[i] = one(i, dst[i]);
}

template <bool Peel> inline void scale(float *dst, qvr_int m, float t) {
    const __m128 tv = _mm_set1_ps(t);
    each<Peel>(dst, m, [t](qvr_int, float x) { return t * x; },
               [tv](qvr_int, __m128 x) { return _mm_mul_ps(tv, x); });
}

template <bool Peel> inline void divide(float *dst, qvr_int m, float d) {
    const __m128 dv = _mm_set1_ps(d);
    each<Peel>(dst, m, [d](qvr_int, float x) { return x / d; },
               [dv](qvr_int, __m128 x) { return _mm_div_ps(x, dv); });
}

// dst[i] := dst[i] - f * src[i], the product rounded first.
template <bool Peel> inline void update(float *dst, const float *src, qvr_int m, float f) {
    const __m128 fv = _mm_set1_ps(f);
    each<Peel>(dst, m, [src, f](qvr_int i, float x) { return x - f * src[i]; },
               [src, fv](qvr_int i, __m128 x) { return _mm_sub_ps(x, _mm_mul_ps(fv, _mm_loadu_ps(src + i))); });
}

// Two destination columns from one source in one pass: the same operations
// as two calls of update().
template <bool Peel>
inline void update2(float *d0, float *d1, const float *src, qvr_int m, float f0, float f1) {
    if (head_of<Peel>(d0, m) != head_of<Peel>(d1, m)) {
        update<Peel>(d0, src, m, f0);
        update<Peel>(d1, src, m, f1);
        return;
    }
    const qvr_int h = head_of<Peel>(d0, m);
    qvr_int i = 0;
    const qvr_int stop = h < 0 ? 0 : h;
    for (; i < stop; ++i) {
        d0[i] = d0[i] - f0 * src[i];
        d1[i] = d1[i] - f1 * src[i];
    }
    if (h >= 0) {
        const __m128 g0 = _mm_set1_ps(f0), g1 = _mm_set1_ps(f1);
        for (; i + 8 <= m; i += 8) {
            const __m128 s0 = _mm_loadu_ps(src + i), s1 = _mm_loadu_ps(src + i + 4);
            _mm_storeu_ps(d0 + i, _mm_sub_ps(_mm_loadu_ps(d0 + i), _mm_mul_ps(g0, s0)));
            _mm_storeu_ps(d0 + i + 4, _mm_sub_ps(_mm_loadu_ps(d0 + i + 4), _mm_mul_ps(g0, s1)));
            _mm_storeu_ps(d1 + i, _mm_sub_ps(_mm_loadu_ps(d1 + i), _mm_mul_ps(g1, s0)));
            _mm_storeu_ps(d1 + i + 4, _mm_sub_ps(_mm_loadu_ps(d1 + i + 4), _mm_mul_ps(g1, s1)));
        }
    }
    for (; i < m; ++i) {
        d0[i] = d0[i] - f0 * src[i];
        d1[i] = d1[i] - f1 * src[i];
    }
}

// dst[i] := +0 for every row (dst not read).
inline void zero(float *dst, qvr_int m) {
    qvr_int i = 0;
    for (; i + 4 <= m; i += 4) _mm_storeu_ps(dst + i, _mm_setzero_ps());
    for (; i < m; ++i) dst[i] = 0.0f;
}

}  // namespace strsm_columns
}  // namespace QVR_PATH_NS
