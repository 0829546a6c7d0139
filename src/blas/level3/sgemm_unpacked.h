// Unpacked single-precision GEMM of the baseline path and of reproducible
// mode: C := alpha * op(A) * op(B) + beta * C straight on the caller's arrays,
// one column of C at a time. Included by the two path directories; Peel
// selects the baseline behaviour that starts vector loops on 16-byte
// boundaries of C or B.
//
// Column forms (op(A) = A): beta step on the column, then the inner steps in
// increasing l, in groups of 8, one of 4, pairs and a single step. For each
// group the factors t_l = alpha * op(B)(l, j) are formed once, then every
// element takes c := c + a(i, l) * t_l for the group's l in order, each product
// rounded. With Peel, when the column does not start on a 16-byte boundary,
// the rows before the boundary take each group of 8 as u + v, u the chain of
// the first four terms onto c and v the chain of the other four.
//
// Dot forms (op(A) = A transposed): s is the dot product of column i of A with
// column j of op(B); c := beta * c + alpha * s, or alpha * s when beta == 0.
// TN: four rows at a time keep 4-lane partial sums (lane = l mod 4), combined
// as (l0 + l2) + (l1 + l3), then the last k mod 4 steps in order; the rows
// left over use 8 lanes (two 4-lane sums added lane by lane first). With Peel
// the first steps up to the 16-byte boundary of B's column are summed first
// and start lane 0. TT: every s is one chain from l = 0.
#pragma once
#include <cstdint>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace sgemm_edge {

inline bool not_trans(char c) { return c == 'N' || c == 'n'; }

inline void beta_column(float *c, qvr_int m, float beta) {
    if (beta == 1.0f) return;
    qvr_int i = 0;
    if (beta == 0.0f) {
        const __m128 z = _mm_setzero_ps();
        for (; i + 8 <= m; i += 8) {
            _mm_storeu_ps(c + i, z);
            _mm_storeu_ps(c + i + 4, z);
        }
        for (; i < m; ++i) c[i] = 0.0f;
        return;
    }
    const __m128 bv = _mm_set1_ps(beta);
    for (; i + 8 <= m; i += 8) {
        _mm_storeu_ps(c + i, _mm_mul_ps(_mm_loadu_ps(c + i), bv));
        _mm_storeu_ps(c + i + 4, _mm_mul_ps(_mm_loadu_ps(c + i + 4), bv));
    }
    for (; i < m; ++i) c[i] = c[i] * beta;
}

// Rows [i0, i1) of one column take the G steps starting at column l of A:
// c := c + a(i, l + s) * t[s] for s = 0 .. G - 1.
template <int G>
inline void column_steps(float *c, const float *a, qvr_int lda, const float *t, qvr_int i0,
                         qvr_int i1) {
    __m128 tv[G];
    for (int s = 0; s < G; ++s) tv[s] = _mm_set1_ps(t[s]);
    qvr_int i = i0;
    for (; i + 4 <= i1; i += 4) {
        __m128 x = _mm_loadu_ps(c + i);
        for (int s = 0; s < G; ++s) x = _mm_add_ps(x, _mm_mul_ps(_mm_loadu_ps(a + i + s * lda), tv[s]));
        _mm_storeu_ps(c + i, x);
    }
    for (; i < i1; ++i) {
        float x = c[i];
        for (int s = 0; s < G; ++s) x = x + a[i + s * lda] * t[s];
        c[i] = x;
    }
}

// The split form of a group of 8 for rows [0, h).
inline void column_steps_split8(float *c, const float *a, qvr_int lda, const float *t, qvr_int h) {
    for (qvr_int i = 0; i < h; ++i) {
        float u = c[i];
        for (int s = 0; s < 4; ++s) u = u + a[i + s * lda] * t[s];
        float v = a[i + 4 * lda] * t[4];
        for (int s = 5; s < 8; ++s) v = v + a[i + s * lda] * t[s];
        c[i] = u + v;
    }
}

template <bool Peel>
void column_form(bool b_trans, qvr_int m, qvr_int n, qvr_int k, float alpha, const float *a,
                 qvr_int lda, const float *b, qvr_int ldb, float beta, float *c, qvr_int ldc) {
    // op(B)(l, j) = b[l * bs + j * bj]
    const qvr_int bs = b_trans ? ldb : 1, bj = b_trans ? 1 : ldb;
    const qvr_int k8 = k / 8 * 8;
    for (qvr_int j = 0; j < n; ++j) {
        float *cj = c + j * ldc;
        const float *bcol = b + j * bj;
        beta_column(cj, m, beta);
        qvr_int split = 0;
        if (Peel) {
            const uintptr_t ad = reinterpret_cast<uintptr_t>(cj);
            if ((ad & 3) == 0 && (ad & 15) != 0) {
                const qvr_int h = static_cast<qvr_int>((16 - (ad & 15)) / 4);
                if (m >= h + 4) split = h;
            }
        }
        float t[8];
        qvr_int l = 0;
        for (; l < k8; l += 8) {
            for (int s = 0; s < 8; ++s) t[s] = alpha * bcol[(l + s) * bs];
            const float *al = a + l * lda;
            if (split) column_steps_split8(cj, al, lda, t, split);
            column_steps<8>(cj, al, lda, t, split, m);
        }
        if (k - l >= 4) {
            for (int s = 0; s < 4; ++s) t[s] = alpha * bcol[(l + s) * bs];
            column_steps<4>(cj, a + l * lda, lda, t, 0, m);
            l += 4;
        }
        for (; l + 2 <= k; l += 2) {
            t[0] = alpha * bcol[l * bs];
            t[1] = alpha * bcol[(l + 1) * bs];
            column_steps<2>(cj, a + l * lda, lda, t, 0, m);
        }
        if (l < k) {
            t[0] = alpha * bcol[l * bs];
            column_steps<1>(cj, a + l * lda, lda, t, 0, m);
        }
    }
}

inline float lanes_combine(__m128 v) {
    // (l0 + l2) + (l1 + l3)
    const __m128 h = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(h, _mm_shuffle_ps(h, h, 1)));
}

inline float dot_merge(float s, float c, float alpha, float beta) {
    if (beta == 0.0f) return alpha * s;
    return beta * c + alpha * s;
}

// TN: columns of A and of B both contiguous.
template <bool Peel>
void dot_form_tn(qvr_int m, qvr_int n, qvr_int k, float alpha, const float *a, qvr_int lda,
                 const float *b, qvr_int ldb, float beta, float *c, qvr_int ldc) {
    const qvr_int m4 = m / 4 * 4;
    for (qvr_int j = 0; j < n; ++j) {
        const float *bj = b + j * ldb;
        float *cj = c + j * ldc;
        // Steps [0, h) summed one at a time before the lanes start.
        qvr_int h = 0;
        bool lanes_ok = true;
        if (Peel) {
            const uintptr_t ad = reinterpret_cast<uintptr_t>(bj);
            if ((ad & 3) != 0)
                lanes_ok = false;
            else
                h = static_cast<qvr_int>(((16 - (ad & 15)) & 15) / 4);
        }
        const bool use4 = lanes_ok && k >= h + 4;
        const qvr_int end4 = h + (k - h) / 4 * 4;
        qvr_int i = 0;
        for (; i < m4; i += 4) {
            const float *a0 = a + i * lda, *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
            float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
            qvr_int l = 0;
            if (use4) {
                for (; l < h; ++l) {
                    const float bl = bj[l];
                    s0 = s0 + a0[l] * bl;
                    s1 = s1 + a1[l] * bl;
                    s2 = s2 + a2[l] * bl;
                    s3 = s3 + a3[l] * bl;
                }
                __m128 v0 = _mm_set_ss(s0), v1 = _mm_set_ss(s1), v2 = _mm_set_ss(s2), v3 = _mm_set_ss(s3);
                for (; l < end4; l += 4) {
                    const __m128 bv = _mm_loadu_ps(bj + l);
                    v0 = _mm_add_ps(v0, _mm_mul_ps(_mm_loadu_ps(a0 + l), bv));
                    v1 = _mm_add_ps(v1, _mm_mul_ps(_mm_loadu_ps(a1 + l), bv));
                    v2 = _mm_add_ps(v2, _mm_mul_ps(_mm_loadu_ps(a2 + l), bv));
                    v3 = _mm_add_ps(v3, _mm_mul_ps(_mm_loadu_ps(a3 + l), bv));
                }
                s0 = lanes_combine(v0);
                s1 = lanes_combine(v1);
                s2 = lanes_combine(v2);
                s3 = lanes_combine(v3);
            }
            for (; l < k; ++l) {
                const float bl = bj[l];
                s0 = s0 + a0[l] * bl;
                s1 = s1 + a1[l] * bl;
                s2 = s2 + a2[l] * bl;
                s3 = s3 + a3[l] * bl;
            }
            cj[i] = dot_merge(s0, cj[i], alpha, beta);
            cj[i + 1] = dot_merge(s1, cj[i + 1], alpha, beta);
            cj[i + 2] = dot_merge(s2, cj[i + 2], alpha, beta);
            cj[i + 3] = dot_merge(s3, cj[i + 3], alpha, beta);
        }
        const bool use8 = lanes_ok && k >= h + 8;
        const qvr_int end8 = h + (k - h) / 8 * 8;
        for (; i < m; ++i) {
            const float *ai = a + i * lda;
            float s = 0.0f;
            qvr_int l = 0;
            if (use8) {
                for (; l < h; ++l) s = s + ai[l] * bj[l];
                __m128 v0 = _mm_set_ss(s), v1 = _mm_setzero_ps();
                for (; l < end8; l += 8) {
                    v0 = _mm_add_ps(v0, _mm_mul_ps(_mm_loadu_ps(ai + l), _mm_loadu_ps(bj + l)));
                    v1 = _mm_add_ps(v1, _mm_mul_ps(_mm_loadu_ps(ai + l + 4), _mm_loadu_ps(bj + l + 4)));
                }
                s = lanes_combine(_mm_add_ps(v0, v1));
            }
            for (; l < k; ++l) s = s + ai[l] * bj[l];
            cj[i] = dot_merge(s, cj[i], alpha, beta);
        }
    }
}

// TT: op(B)(l, j) = b[j + l * ldb]; every s one chain from l = 0.
inline void dot_form_tt(qvr_int m, qvr_int n, qvr_int k, float alpha, const float *a, qvr_int lda,
                        const float *b, qvr_int ldb, float beta, float *c, qvr_int ldc) {
    const qvr_int m4 = m / 4 * 4;
    qvr_int j = 0;
    // Four columns at a time: row j .. j+3 of the stored B is contiguous, so
    // the four sums of one row of C share each broadcast A value.
    for (; j + 4 <= n; j += 4) {
        const float *bj = b + j;
        float *cj = c + j * ldc;
        for (qvr_int i = 0; i < m; ++i) {
            const float *ai = a + i * lda;
            __m128 s = _mm_setzero_ps();
            for (qvr_int l = 0; l < k; ++l)
                s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(ai[l]), _mm_loadu_ps(bj + l * ldb)));
            float sv[4];
            _mm_storeu_ps(sv, s);
            for (int q = 0; q < 4; ++q) cj[i + q * ldc] = dot_merge(sv[q], cj[i + q * ldc], alpha, beta);
        }
    }
    for (; j < n; ++j) {
        const float *bj = b + j;
        float *cj = c + j * ldc;
        qvr_int i = 0;
        for (; i < m4; i += 4) {
            const float *a0 = a + i * lda, *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
            __m128 s = _mm_setzero_ps();
            for (qvr_int l = 0; l < k; ++l)
                s = _mm_add_ps(s, _mm_mul_ps(_mm_setr_ps(a0[l], a1[l], a2[l], a3[l]), _mm_set1_ps(bj[l * ldb])));
            float sv[4];
            _mm_storeu_ps(sv, s);
            for (int r = 0; r < 4; ++r) cj[i + r] = dot_merge(sv[r], cj[i + r], alpha, beta);
        }
        for (; i < m; ++i) {
            const float *ai = a + i * lda;
            float s = 0.0f;
            for (qvr_int l = 0; l < k; ++l) s = s + ai[l] * bj[l * ldb];
            cj[i] = dot_merge(s, cj[i], alpha, beta);
        }
    }
}

template <bool Peel>
void unpacked(const char *transa, const char *transb, const qvr_int *mp, const qvr_int *np,
              const qvr_int *kp, const float *alphap, const float *a, const qvr_int *ldap,
              const float *b, const qvr_int *ldbp, const float *betap, float *c,
              const qvr_int *ldcp) {
    const qvr_int m = *mp, n = *np, k = *kp;
    if (n <= 0 || m <= 0) return;
    const float alpha = *alphap, beta = *betap;
    const bool b_trans = !not_trans(*transb);
    const bool a_trans = !not_trans(*transa);
    if (!a_trans) {
        column_form<Peel>(b_trans, m, n, k, alpha, a, *ldap, b, *ldbp, beta, c, *ldcp);
        return;
    }
    if (k <= 0) {
        // Nothing to sum: C := beta * C, +0 for beta == 0.
        for (qvr_int j = 0; j < n; ++j) beta_column(c + j * *ldcp, m, beta);
        return;
    }
    if (!b_trans)
        dot_form_tn<Peel>(m, n, k, alpha, a, *ldap, b, *ldbp, beta, c, *ldcp);
    else
        dot_form_tt(m, n, k, alpha, a, *ldap, b, *ldbp, beta, c, *ldcp);
}

}  // namespace sgemm_edge
}  // namespace QVR_PATH_NS
