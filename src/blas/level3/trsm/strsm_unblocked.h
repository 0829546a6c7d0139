// The column-oriented single-precision triangular solve without workspace of
// the AVX and AVX2 paths: the answer to a failed workspace request and the
// solver of the thin remainders of the leaves. One body for both paths; the
// AVX2 member fuses its updates, the AVX member rounds every product first.
//
// Why the plan is part of the result: element-wise column work (scaling,
// division, x -= a * y) gives the same bits at any vector width, but the dot
// products of the left transposed cases do not. Their order is fixed: with q
// terms (increasing k), q >= 16 runs the first 16 * floor(q / 16) through two
// 8-lane partial sums, the first starting (alpha * B(i, j), 0, ..., 0), each
// group of 16 subtracting its first eight products from the first and its
// last eight from the second; the sums are added lane by lane, lanes 4..7 onto
// 0..3, 2..3 onto 0..1, 1 onto 0; then the remaining q mod 16 products are
// subtracted one by one, each rounded (also on the fused path), and only then
// is the diagonal divided.
//
// Alpha: 0 (either sign) stores +0 without reading A or B; 1 skips every
// scaling pass (the left transposed cases still form alpha * B(i, j), which
// is then exact); any other value, NaN included, is applied column by column
// where the case table puts it. Divisions are true divisions; a unit diagonal
// is never read; no element is skipped for being zero.
#pragma once
#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace strsm_unblocked_detail {

template <bool Fused>
inline __m256 vsub(__m256 x, __m256 a, __m256 y) {
    if constexpr (Fused) {
#ifdef __FMA__
        return _mm256_fnmadd_ps(a, y, x);
#endif
    }
    return _mm256_sub_ps(x, _mm256_mul_ps(a, y));
}

template <bool Fused>
inline float ssub(float x, float a, float y) {
    if constexpr (Fused) {
#ifdef __FMA__
        return std::fma(-a, y, x);
#endif
    }
    return x - a * y;
}

// y[0 .. len) -= s * x[0 .. len)
template <bool Fused>
inline void col_update(float* y, const float* x, float s, qvr_int len) {
    const __m256 vs = _mm256_set1_ps(s);
    qvr_int i = 0;
    for (; i + 16 <= len; i += 16) {
        const __m256 y0 = vsub<Fused>(_mm256_loadu_ps(y + i), vs, _mm256_loadu_ps(x + i));
        const __m256 y1 = vsub<Fused>(_mm256_loadu_ps(y + i + 8), vs, _mm256_loadu_ps(x + i + 8));
        _mm256_storeu_ps(y + i, y0);
        _mm256_storeu_ps(y + i + 8, y1);
    }
    for (; i + 8 <= len; i += 8)
        _mm256_storeu_ps(y + i, vsub<Fused>(_mm256_loadu_ps(y + i), vs, _mm256_loadu_ps(x + i)));
    for (; i < len; ++i) y[i] = ssub<Fused>(y[i], s, x[i]);
}

// Two targets at once (the right transposed updates): y0 -= s0 * x, y1 -= s1 * x.
template <bool Fused>
inline void col_update2(float* y0, float* y1, const float* x, float s0, float s1, qvr_int len) {
    const __m256 v0 = _mm256_set1_ps(s0), v1 = _mm256_set1_ps(s1);
    qvr_int i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m256 xv = _mm256_loadu_ps(x + i);
        _mm256_storeu_ps(y0 + i, vsub<Fused>(_mm256_loadu_ps(y0 + i), v0, xv));
        _mm256_storeu_ps(y1 + i, vsub<Fused>(_mm256_loadu_ps(y1 + i), v1, xv));
    }
    for (; i < len; ++i) {
        y0[i] = ssub<Fused>(y0[i], s0, x[i]);
        y1[i] = ssub<Fused>(y1[i], s1, x[i]);
    }
}

inline void col_scale(float* x, float alpha, qvr_int len) {
    const __m256 va = _mm256_set1_ps(alpha);
    qvr_int i = 0;
    for (; i + 8 <= len; i += 8) _mm256_storeu_ps(x + i, _mm256_mul_ps(va, _mm256_loadu_ps(x + i)));
    for (; i < len; ++i) x[i] = alpha * x[i];
}

inline void col_divide(float* x, float d, qvr_int len) {
    const __m256 vd = _mm256_set1_ps(d);
    qvr_int i = 0;
    for (; i + 8 <= len; i += 8) _mm256_storeu_ps(x + i, _mm256_div_ps(_mm256_loadu_ps(x + i), vd));
    for (; i < len; ++i) x[i] = x[i] / d;
}

// t - sum over k < q of a[k] * b[k], in the fixed order above.
template <bool Fused>
inline float dot_sub(float t, const float* a, const float* b, qvr_int q) {
    qvr_int k = 0;
    if (q >= 16) {
        __m256 s1 = _mm256_setr_ps(t, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        __m256 s2 = _mm256_setzero_ps();
        for (; k + 16 <= q; k += 16) {
            s1 = vsub<Fused>(s1, _mm256_loadu_ps(a + k), _mm256_loadu_ps(b + k));
            s2 = vsub<Fused>(s2, _mm256_loadu_ps(a + k + 8), _mm256_loadu_ps(b + k + 8));
        }
        const __m256 s = _mm256_add_ps(s1, s2);
        __m128 h = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
        h = _mm_add_ps(h, _mm_movehl_ps(h, h));
        h = _mm_add_ss(h, _mm_shuffle_ps(h, h, 1));
        t = _mm_cvtss_f32(h);
    }
    for (; k < q; ++k) t = t - a[k] * b[k];
    return t;
}

}  // namespace strsm_unblocked_detail

template <bool Fused>
inline void strsm_unblocked_body(bool left, bool upper, bool no_transpose, bool unit, qvr_int m, qvr_int n,
                                 float alpha, const float* a, qvr_int lda, float* b, qvr_int ldb) {
    using namespace strsm_unblocked_detail;
    if (m <= 0 || n <= 0) return;
    if (alpha == 0.0f) {
        for (qvr_int j = 0; j < n; ++j) {
            float* x = b + j * ldb;
            qvr_int i = 0;
            for (; i + 8 <= m; i += 8) _mm256_storeu_ps(x + i, _mm256_setzero_ps());
            for (; i < m; ++i) x[i] = 0.0f;
        }
        return;
    }
    const bool scale = alpha != 1.0f;
    auto A = [&](qvr_int i, qvr_int k) { return a[i + k * lda]; };
    auto col = [&](qvr_int j) { return b + j * ldb; };
    if (left) {
        for (qvr_int j = 0; j < n; ++j) {
            float* x = col(j);
            if (no_transpose) {
                if (scale) col_scale(x, alpha, m);
                if (upper) {
                    for (qvr_int k = m - 1; k >= 0; --k) {
                        if (!unit) x[k] = x[k] / A(k, k);
                        col_update<Fused>(x, a + k * lda, x[k], k);
                    }
                } else {
                    for (qvr_int k = 0; k < m; ++k) {
                        if (!unit) x[k] = x[k] / A(k, k);
                        col_update<Fused>(x + k + 1, a + k + 1 + k * lda, x[k], m - 1 - k);
                    }
                }
            } else if (upper) {
                for (qvr_int i = 0; i < m; ++i) {
                    float t = dot_sub<Fused>(alpha * x[i], a + i * lda, x, i);
                    if (!unit) t = t / A(i, i);
                    x[i] = t;
                }
            } else {
                for (qvr_int i = m - 1; i >= 0; --i) {
                    float t = dot_sub<Fused>(alpha * x[i], a + i + 1 + i * lda, x + i + 1, m - 1 - i);
                    if (!unit) t = t / A(i, i);
                    x[i] = t;
                }
            }
        }
        return;
    }
    if (no_transpose) {
        if (upper) {
            for (qvr_int j = 0; j < n; ++j) {
                if (scale) col_scale(col(j), alpha, m);
                for (qvr_int k = 0; k < j; ++k) col_update<Fused>(col(j), col(k), A(k, j), m);
                if (!unit) col_divide(col(j), A(j, j), m);
            }
        } else {
            for (qvr_int j = n - 1; j >= 0; --j) {
                if (scale) col_scale(col(j), alpha, m);
                for (qvr_int k = j + 1; k < n; ++k) col_update<Fused>(col(j), col(k), A(k, j), m);
                if (!unit) col_divide(col(j), A(j, j), m);
            }
        }
        return;
    }
    if (upper) {
        for (qvr_int k = n - 1; k >= 0; --k) {
            if (!unit) col_divide(col(k), A(k, k), m);
            qvr_int j = 0;
            for (; j + 2 <= k; j += 2) col_update2<Fused>(col(j), col(j + 1), col(k), A(j, k), A(j + 1, k), m);
            for (; j < k; ++j) col_update<Fused>(col(j), col(k), A(j, k), m);
            if (scale) col_scale(col(k), alpha, m);
        }
    } else {
        for (qvr_int k = 0; k < n; ++k) {
            if (!unit) col_divide(col(k), A(k, k), m);
            qvr_int j = k + 1;
            for (; j + 2 <= n; j += 2) col_update2<Fused>(col(j), col(j + 1), col(k), A(j, k), A(j + 1, k), m);
            for (; j < n; ++j) col_update<Fused>(col(j), col(k), A(j, k), m);
            if (scale) col_scale(col(k), alpha, m);
        }
    }
}

}  // namespace QVR_PATH_NS
