// Unblocked Cholesky factorisation of a real single symmetric positive
// definite matrix in one triangle, column by column (A = U^T U from the
// upper triangle, A = L L^T from the lower one), for any order; the
// factorisation routines send orders from 17 up here.
//
// Two formulations, chosen per path:
//  - services: each step takes the dot product of the finished part, tests
//    the pivot, and only then updates the rest of its row (column) with one
//    matrix-vector product and scales it; the rounding of those sums is the
//    current path's dot and GEMV kernels';
//  - inline: each step first brings its whole row (column), diagonal
//    included, up to date product by product in ascending order, and then
//    tests the pivot, so a failing step leaves its row (column) updated but
//    not scaled. Rounding: every product rounded and then subtracted, except
//    where the path fuses (P::fused_tail: the last term of an odd-length sum
//    in the upper remainder columns; P::fused_block: the lower block regime,
//    whose rows done one at a time regroup each block of four terms).
// A failing pivot (zero of either sign, negative, NaN) is stored as it is
// and info is its step; info is not written on success.
#pragma once
#include <cmath>
#include <cstdint>

#include "blas/level1/level1_dispatch.h"
#include "blas/level2/level2_dispatch.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace {
namespace chol2 {

inline constexpr qvr_int unit = 1;
inline constexpr float minus_one = -1.0f, plus_one = 1.0f;

// The scaling service: nothing for an empty vector.
inline void scale(qvr_int count, float r, float* x, qvr_int inc) {
    if (count < 1) return;
    qvr::sscal_dispatch(&count, &r, x, &inc);
}

template <bool Upper>
void services(qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    auto A = [&](qvr_int i, qvr_int j) { return a + i + j * lda; };
    for (qvr_int j = 0; j < n; ++j) {
        const qvr_int done = j;
        const float* line = Upper ? A(0, j) : A(j, 0);
        const qvr_int inc = Upper ? 1 : lda;
        const float dot = done < 1 ? 0.0f : qvr::sdot_dispatch(&done, line, &inc, line, &inc);
        const float ajj = *A(j, j) - dot;
        if (!(ajj > 0.0f)) {
            *A(j, j) = ajj;
            *info = j + 1;
            return;
        }
        const float s = std::sqrt(ajj);
        *A(j, j) = s;
        if (j == n - 1) break;
        qvr_int rest = n - j - 1;
        // An update of zero terms (the first step) changes nothing: the
        // product is skipped rather than asked of a kernel.
        if (done > 0) {
            if (Upper)
                qvr::sgemv_dispatch("Transpose", &done, &rest, &minus_one, A(0, j + 1), &lda, A(0, j), &unit,
                                    &plus_one, A(j, j + 1), &lda, 9);
            else
                qvr::sgemv_dispatch("No transpose", &rest, &done, &minus_one, A(j + 1, 0), &lda, A(j, 0), &lda,
                                    &plus_one, A(j + 1, j), &unit, 12);
        }
        const float r = 1.0f / s;
        if (Upper)
            scale(rest, r, A(j, j + 1), lda);
        else
            scale(rest, r, A(j + 1, j), 1);
    }
}

// Upper inline: the columns j .. n-1 of row j in groups of four (all four
// updated in one pass over k), the m mod 4 last columns one at a time.
template <bool FusedTail>
void upper_inline(qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    auto A = [&](qvr_int i, qvr_int j) -> float& { return a[i + j * lda]; };
    for (qvr_int j = 0; j < n; ++j) {
        const qvr_int m = n - j, grouped = m / 4 * 4;
        for (qvr_int c = j; c < j + grouped; c += 4) {
            float v0 = A(j, c), v1 = A(j, c + 1), v2 = A(j, c + 2), v3 = A(j, c + 3);
            for (qvr_int k = 0; k < j; ++k) {
                const float x = A(k, j);
                v0 = v0 - x * A(k, c);
                v1 = v1 - x * A(k, c + 1);
                v2 = v2 - x * A(k, c + 2);
                v3 = v3 - x * A(k, c + 3);
            }
            A(j, c) = v0, A(j, c + 1) = v1, A(j, c + 2) = v2, A(j, c + 3) = v3;
        }
        for (qvr_int c = j + grouped; c < n; ++c) {
            float v = A(j, c);
            qvr_int k = 0;
            for (; k + 1 < j; k += 2) {
                v = v - A(k, j) * A(k, c);
                v = v - A(k + 1, j) * A(k + 1, c);
            }
            if (k < j) v = FusedTail ? std::fmaf(-A(k, j), A(k, c), v) : v - A(k, j) * A(k, c);
            A(j, c) = v;
        }
        const float ajj = A(j, j);
        if (!(ajj > 0.0f)) {
            *info = j + 1;
            return;
        }
        const float s = std::sqrt(ajj);
        A(j, j) = s;
        const float r = 1.0f / s;
        for (qvr_int c = j + 1; c < n; ++c) A(j, c) = A(j, c) * r;
    }
}

// Lower inline. Column regime (n >= 50): every term rounded, the scaling by
// the service. Block regime (n <= 49): the previous columns in blocks of
// four, then singly; with FusedBlock every term is fused except in the rows
// a block pass takes one at a time (the last (n - j) mod 4 rows), which
// combine the block's four terms as t = c3 a3 - y, t = c1 a1 + t,
// u = c4 a4, u = c2 a2 + u (fused where written so), y = -t - u.
template <bool FusedBlock>
void lower_inline(qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    auto A = [&](qvr_int i, qvr_int j) -> float& { return a[i + j * lda]; };
    const bool column_regime = n >= 50;
    for (qvr_int j = 0; j < n; ++j) {
        const qvr_int rows = n - j;
        // Column j from the diagonal down takes the previous columns one
        // (or one block of four) at a time over contiguous rows: every
        // element still receives its terms in ascending order.
        float* col = &A(0, j);
        if (column_regime || !FusedBlock) {
            for (qvr_int k = 0; k < j; ++k) {
                const float x = A(j, k);
                const float* y = &A(0, k);
                for (qvr_int i = j; i < n; ++i) col[i] = col[i] - x * y[i];
            }
        } else {
            const qvr_int blocks = j / 4, single_rows_from = j + rows / 4 * 4;
            for (qvr_int b = 0; b < blocks; ++b) {
                const qvr_int k = 4 * b;
                const float x0 = A(j, k), x1 = A(j, k + 1), x2 = A(j, k + 2), x3 = A(j, k + 3);
                const float *y0 = &A(0, k), *y1 = &A(0, k + 1), *y2 = &A(0, k + 2), *y3 = &A(0, k + 3);
                for (qvr_int i = j; i < single_rows_from; ++i) {
                    float y = col[i];
                    y = std::fmaf(-x0, y0[i], y);
                    y = std::fmaf(-x1, y1[i], y);
                    y = std::fmaf(-x2, y2[i], y);
                    y = std::fmaf(-x3, y3[i], y);
                    col[i] = y;
                }
                for (qvr_int i = single_rows_from; i < n; ++i) {
                    float t = std::fmaf(x2, y2[i], -col[i]);
                    t = std::fmaf(x0, y0[i], t);
                    float u = x3 * y3[i];
                    u = std::fmaf(x1, y1[i], u);
                    col[i] = -t - u;
                }
            }
            for (qvr_int k = 4 * blocks; k < j; ++k) {
                const float x = A(j, k);
                const float* y = &A(0, k);
                for (qvr_int i = j; i < n; ++i) col[i] = std::fmaf(-x, y[i], col[i]);
            }
        }
        const float ajj = A(j, j);
        if (!(ajj > 0.0f)) {
            *info = j + 1;
            return;
        }
        const float s = std::sqrt(ajj);
        A(j, j) = s;
        const float r = 1.0f / s;
        if (column_regime)
            scale(n - j - 1, r, &A(j + 1, j), 1);
        else
            for (qvr_int i = j + 1; i < n; ++i) A(i, j) = A(i, j) * r;
    }
}

}  // namespace chol2
}  // namespace
}  // namespace QVR_PATH_NS
