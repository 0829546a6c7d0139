// C := beta * C over an m by n column-major block, for the baseline path and
// reproducible mode. beta equal to zero (either sign) stores +0 without
// reading C; any other beta, NaN included, is one multiplication per element,
// so the values never depend on how the rows are stepped or aligned.
//
// Columns go in groups of four, rows in steps of 8 across the group, then
// pairs and single rows; the last n mod 4 columns one at a time. With Peel
// the start of the group's last column decides the alignment: an 8-byte
// aligned start takes one row singly first, an unaligned start makes the
// whole group scalar, and a column that still is not on a 16-byte boundary
// (odd ldc) is done in scalar pairs.
#pragma once
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace gemm_scale_detail {

template <bool Zero>
inline void scale_one(double *p, double beta) {
    *p = Zero ? 0.0 : *p * beta;
}

template <bool Zero, bool Aligned>
inline void scale_two(double *p, __m128d bv) {
    if (Aligned) {
        _mm_store_pd(p, Zero ? _mm_setzero_pd() : _mm_mul_pd(_mm_load_pd(p), bv));
    } else {
        _mm_storeu_pd(p, Zero ? _mm_setzero_pd() : _mm_mul_pd(_mm_loadu_pd(p), bv));
    }
}

// Rows [r0, m) of W columns, vector steps of 8 rows then 2, then one row.
// `aligned[j]` says whether column j may use aligned accesses; a column that
// may not (with Peel) is done in scalar pairs.
template <bool Zero, bool Peel, int W>
inline void scale_rows(qvr_int r0, qvr_int m, double beta, double *c, qvr_int ldc,
                       const bool *aligned) {
    const __m128d bv = _mm_set1_pd(beta);
    qvr_int i = r0;
    for (; i + 8 <= m; i += 8) {
        for (int j = 0; j < W; ++j) {
            double *p = c + j * ldc + i;
            if (!Peel) {
                for (int q = 0; q < 8; q += 2) scale_two<Zero, false>(p + q, bv);
            } else if (aligned[j]) {
                for (int q = 0; q < 8; q += 2) scale_two<Zero, true>(p + q, bv);
            } else {
                for (int q = 0; q < 8; ++q) scale_one<Zero>(p + q, beta);
            }
        }
    }
    for (; i + 2 <= m; i += 2) {
        for (int j = 0; j < W; ++j) {
            double *p = c + j * ldc + i;
            if (!Peel) {
                scale_two<Zero, false>(p, bv);
            } else if (aligned[j]) {
                scale_two<Zero, true>(p, bv);
            } else {
                scale_one<Zero>(p, beta);
                scale_one<Zero>(p + 1, beta);
            }
        }
    }
    if (i < m)
        for (int j = 0; j < W; ++j) scale_one<Zero>(c + j * ldc + i, beta);
}

template <bool Zero, bool Peel, int W>
inline void scale_group(qvr_int m, double beta, double *c, qvr_int ldc) {
    bool aligned[W];
    qvr_int r0 = 0;
    if (Peel) {
        const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(c + (W - 1) * ldc);
        if (last & 7) {
            // Not even element-aligned: everything one element at a time.
            for (int j = 0; j < W; ++j)
                for (qvr_int i = 0; i < m; ++i) scale_one<Zero>(c + j * ldc + i, beta);
            return;
        }
        r0 = (last & 15) ? 1 : 0;
        if (r0 > m) r0 = m;
        for (int j = 0; j < W; ++j)
            for (qvr_int i = 0; i < r0; ++i) scale_one<Zero>(c + j * ldc + i, beta);
        for (int j = 0; j < W; ++j)
            aligned[j] = (reinterpret_cast<std::uintptr_t>(c + j * ldc + r0) & 15) == 0;
    } else {
        for (int j = 0; j < W; ++j) aligned[j] = false;
    }
    scale_rows<Zero, Peel, W>(r0, m, beta, c, ldc, aligned);
}

template <bool Zero, bool Peel>
inline void scale_all(qvr_int m, qvr_int n, double beta, double *c, qvr_int ldc) {
    qvr_int j = 0;
    for (; j + 4 <= n; j += 4) scale_group<Zero, Peel, 4>(m, beta, c + j * ldc, ldc);
    for (; j < n; ++j) {
        if (Zero && m > 12)
            std::memset(c + j * ldc, 0, static_cast<std::size_t>(m) * sizeof(double));
        else
            scale_group<Zero, Peel, 1>(m, beta, c + j * ldc, ldc);
    }
}

}  // namespace gemm_scale_detail

template <bool Peel>
inline void gemm_scale_c_d(const qvr_int *m, const qvr_int *n, const double *beta, double *c,
                           const qvr_int *ldc) {
    if (*m < 1 || *n < 1) return;
    const double b = *beta;
    if (b == 0.0)
        gemm_scale_detail::scale_all<true, Peel>(*m, *n, b, c, *ldc);
    else
        gemm_scale_detail::scale_all<false, Peel>(*m, *n, b, c, *ldc);
}

}  // namespace QVR_PATH_NS
