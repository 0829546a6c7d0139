// The double-precision triangular-solve leaves of the avx path and what they
// run: the packed triangle and the tile kernels.
//
// Packed triangle (dtrsm_tile_pack_recip_avx, dtrsm_tile_pack_div_avx). The
// block of order k has one variable per diagonal entry; the equation of
// variable u is b(u) = sum over v of c(u, v) x(v), with c(u, v) = A(u, v) for
// side L no transpose and side R transposed, A(v, u) otherwise. The variables
// are found forward (0 .. k-1) when the earlier ones' coefficients lie in the
// stored triangle (lower with c = A(u, v), upper with c = A(v, u)), else
// backward; var(p) is the variable found at solve position p. Positions are
// grouped by four (the k mod 4 last ones alone); each group stores, in solve
// order, its panel (for every earlier position q, c(var(p), var(q)) for the
// group's p in order) and then its triangle (for each p: c(var(p), var(q))
// for the group's earlier q, then the diagonal slot). The slot is 1.0 / A(i,i)
// (recip), A(i,i) itself (div) or absent (unit diagonal). k (k + 1) / 2
// doubles, k (k - 1) / 2 for a unit diagonal. Only the first character of
// each option is read: side "L"/"l" left, uplo "L"/"l" lower, trans "T"/"t"
// transposed, diag "N"/"n" non-unit.
//
// Tile kernels dtrsm_tile_{lb,lf,rf,rb}_{recip,div,unit}_{4x8,8x4,4x4}_avx:
// (k, count, packed, scratch, B, ldb). They overwrite B with the solution
// of the packed triangle, panel by panel of 8 (wide) or 4 (narrow) right-hand
// sides: columns of B on side L (k a multiple of 4; the k rows at B are the
// variables), rows on side R (any k; the k columns at B are the variables).
// count is a multiple of the panel width. Each value is found as
// x = b(u); x = x - c * x(var(q)) for q = 0 .. p-1, every product rounded;
// then x * slot (recip), x / slot (div) or nothing (unit): bit for bit the
// plain substitution in solve order. The scratch area (8k or 4k doubles)
// keeps the panel's solved values, position p at p * width.
#pragma once
#include <cstdint>

#include "blas/level3/trsm/dtrsm_rec.h"
#include "blas/level3/trsm/trsm_levels.h"
#include "service/qvr_types.h"

namespace qvr {

#define QVR_DTRSM_TILE_PACK_ARGS_                                                                               \
    const char *side, const char *uplo, const char *trans, const char *diag, const qvr_int *k, const double *a, \
        const qvr_int *lda, double *packed
void dtrsm_tile_pack_recip_avx(QVR_DTRSM_TILE_PACK_ARGS_);
void dtrsm_tile_pack_div_avx(QVR_DTRSM_TILE_PACK_ARGS_);

#define QVR_DTRSM_TILE_ARGS_ \
    const qvr_int *k, const qvr_int *count, const double *packed, double *scratch, double *b, const qvr_int *ldb
using dtrsm_tile_fn = void (*)(QVR_DTRSM_TILE_ARGS_);

#define QVR_DTRSM_TILE_DECLARE_(dir, wide)                            \
    void dtrsm_tile_##dir##_recip_##wide##_avx(QVR_DTRSM_TILE_ARGS_); \
    void dtrsm_tile_##dir##_recip_4x4_avx(QVR_DTRSM_TILE_ARGS_);      \
    void dtrsm_tile_##dir##_div_##wide##_avx(QVR_DTRSM_TILE_ARGS_);   \
    void dtrsm_tile_##dir##_div_4x4_avx(QVR_DTRSM_TILE_ARGS_);        \
    void dtrsm_tile_##dir##_unit_##wide##_avx(QVR_DTRSM_TILE_ARGS_);  \
    void dtrsm_tile_##dir##_unit_4x4_avx(QVR_DTRSM_TILE_ARGS_);
QVR_DTRSM_TILE_DECLARE_(lb, 4x8)
QVR_DTRSM_TILE_DECLARE_(lf, 4x8)
QVR_DTRSM_TILE_DECLARE_(rf, 8x4)
QVR_DTRSM_TILE_DECLARE_(rb, 8x4)
#undef QVR_DTRSM_TILE_DECLARE_

// The leaves dtrsm_leaf_left_avx and dtrsm_leaf_right_avx that run these,
// and the unblocked solver dtrsm_unblocked_avx they give the ragged edges, are
// declared in dtrsm_rec.h.

}  // namespace qvr
