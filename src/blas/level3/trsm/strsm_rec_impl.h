// The recursive triangular-solve drivers, written once for every path and
// precision that runs them (single precision on avx, sse42 and avx2; the
// double-precision drivers take the same body with their own routines).
//
// A driver works on the row of the level table it is given: the triangular
// dimension is cut into diagonal blocks of that row's block size, the other
// dimension of B into chunks of its chunk size. Each diagonal block goes to
// the same driver one level down, or to the path's leaf when the level is the
// last or the last row's block already covers this call's triangle (the leaf
// then gets the last level). The coupling between blocks is one GEMM update
// per block with alpha -1 and beta 1, before or after its solve as word 2 of
// the row says; its operands are fixed below, so the bits of X depend only on
// the table, the leaf and the GEMM.
//
// Direction: the unknowns are found forward when op(A) is lower (left) or
// upper (right), else backward; a backward walk cuts full blocks from the far
// end, so both walks leave the short block for last.
//
// The member record P provides:
//   T                       float or double
//   leaf_left, leaf_right   the leaves (the driver's fifteen arguments)
//   gemm(13 arguments)      the update without a kernel set
//   has_blocked, blocked(13 arguments, mode, kernel set)
//                           the update with one, after the set's block
//                           sizes have been reset to 0
#pragma once
#include <cstdint>

#include "blas/level3/trsm/trsm_levels.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace trsm_rec_detail {

template <class P>
struct update {
    using T = typename P::T;
    qvr::l3_kernel_set<T>* ks;
    const qvr_int* ld_target;

    // target := -1 * op(x) * op(y) + target, leading dimensions of the target
    // being ldb.
    void operator()(const char* ta, const char* tb, qvr_int m, qvr_int n, qvr_int k, const T* x, const qvr_int* ldx,
                    const T* y, const qvr_int* ldy, T* target) const {
        static const T minus_one = T(-1), one = T(1);
        if constexpr (P::has_blocked) {
            if (ks != nullptr) {
                qvr::l3_blocking_set_sizes(0, 0, 0, ks);
                P::blocked(ta, tb, &m, &n, &k, &minus_one, x, ldx, y, ldy, &one, target, ld_target, ks->partition,
                           ks);
                return;
            }
        }
        P::gemm(ta, tb, &m, &n, &k, &minus_one, x, ldx, y, ldy, &one, target, ld_target);
    }
};

inline qvr_int min_of(qvr_int a, qvr_int b) { return a < b ? a : b; }

}  // namespace trsm_rec_detail

template <class P>
void trsm_rec_left(QVR_TRSM_REC_ARGS_(typename P::T)) {
    using trsm_rec_detail::min_of;
    const qvr_int mm = *m, nn = *n;
    if (mm < 1 || nn < 1) return;
    const qvr_int lastl = *last;
    const qvr::l3_trsm_level_row& row = table[level];
    const bool leaf = level == lastl || mm <= table[lastl].rows;
    const qvr_int down = leaf ? lastl : level + 1;
    const qvr_int bs = row.rows, cw = row.cols;
    const bool before_rows = row.order != 0;  // update reads the panel in the block's rows
    const bool up = *upper != 0, notr = *no_transpose != 0;
    const bool forward = up != notr;  // op(A) lower
    const char* ta = notr ? "N" : (*t_flag != 0 ? "T" : "C");
    const qvr_int* ld_a = lda;
    const qvr_int* ld_b = ldb;
    const qvr_int la = *lda, lb = *ldb;
    const trsm_rec_detail::update<P> upd{ks, ldb};
    auto A = [&](qvr_int i, qvr_int j) { return a + i + j * la; };
    auto B = [&](qvr_int i, qvr_int j) { return b + i + j * lb; };

    for (qvr_int j0 = 0; j0 < nn; j0 += cw) {
        const qvr_int nc = min_of(cw, nn - j0);
        qvr_int done = 0;
        while (done < mm) {
            const qvr_int mb = min_of(bs, mm - done);
            const qvr_int i0 = forward ? done : mm - done - mb;
            done += mb;
            const qvr_int r = mm - i0 - mb;
            // The update of this block, before or after its solve.
            auto coupling = [&](bool after) {
                if (!up && notr) {
                    if (!before_rows && after && r > 0)
                        upd(ta, "N", r, nc, mb, A(i0 + mb, i0), ld_a, B(i0, j0), ld_b, B(i0 + mb, j0));
                    if (before_rows && !after && i0 > 0)
                        upd(ta, "N", mb, nc, i0, A(i0, 0), ld_a, B(0, j0), ld_b, B(i0, j0));
                } else if (!up) {
                    if (!before_rows && !after && r > 0)
                        upd(ta, "N", mb, nc, r, A(i0 + mb, i0), ld_a, B(i0 + mb, j0), ld_b, B(i0, j0));
                    if (before_rows && after && i0 > 0)
                        upd(ta, "N", i0, nc, mb, A(i0, 0), ld_a, B(i0, j0), ld_b, B(0, j0));
                } else if (notr) {
                    if (!before_rows && after && i0 > 0)
                        upd(ta, "N", i0, nc, mb, A(0, i0), ld_a, B(i0, j0), ld_b, B(0, j0));
                    if (before_rows && !after && r > 0)
                        upd(ta, "N", mb, nc, r, A(i0, i0 + mb), ld_a, B(i0 + mb, j0), ld_b, B(i0, j0));
                } else {
                    if (!before_rows && !after && i0 > 0)
                        upd(ta, "N", mb, nc, i0, A(0, i0), ld_a, B(0, j0), ld_b, B(i0, j0));
                    if (before_rows && after && r > 0)
                        upd(ta, "N", r, nc, mb, A(i0, i0 + mb), ld_a, B(i0, j0), ld_b, B(i0 + mb, j0));
                }
            };
            coupling(false);
            if (leaf)
                P::leaf_left(upper, no_transpose, t_flag, diag, &mb, &nc, alpha, A(i0, i0), lda, B(i0, j0), ldb,
                             down, last, table, ks);
            else
                trsm_rec_left<P>(upper, no_transpose, t_flag, diag, &mb, &nc, alpha, A(i0, i0), lda, B(i0, j0), ldb,
                                 down, last, table, ks);
            coupling(true);
        }
    }
}

template <class P>
void trsm_rec_right(QVR_TRSM_REC_ARGS_(typename P::T)) {
    using trsm_rec_detail::min_of;
    const qvr_int mm = *m, nn = *n;
    if (mm < 1 || nn < 1) return;
    const qvr_int lastl = *last;
    const qvr::l3_trsm_level_row& row = table[level];
    const bool leaf = level == lastl || nn <= table[lastl].cols;
    const qvr_int down = leaf ? lastl : level + 1;
    const qvr_int bs = row.cols;
    const qvr_int cs = row.rows == -1 ? mm : row.rows;
    const bool before_rows = row.order != 0;
    const bool up = *upper != 0, notr = *no_transpose != 0;
    const bool forward = up == notr;  // op(A) upper
    const char* tb = notr ? "N" : (*t_flag != 0 ? "T" : "C");
    const qvr_int* ld_a = lda;
    const qvr_int* ld_b = ldb;
    const qvr_int la = *lda, lb = *ldb;
    const trsm_rec_detail::update<P> upd{ks, ldb};
    auto A = [&](qvr_int i, qvr_int j) { return a + i + j * la; };
    auto B = [&](qvr_int i, qvr_int j) { return b + i + j * lb; };

    qvr_int done = 0;
    while (done < nn) {
        const qvr_int nb = min_of(bs, nn - done);
        const qvr_int j0 = forward ? done : nn - done - nb;
        done += nb;
        const qvr_int r = nn - j0 - nb;
        for (qvr_int i0 = 0; i0 < mm; i0 += cs) {
            const qvr_int h = min_of(cs, mm - i0);
            auto coupling = [&](bool after) {
                if (up && notr) {
                    if (!before_rows && !after && j0 > 0)
                        upd("N", tb, h, nb, j0, B(i0, 0), ld_b, A(0, j0), ld_a, B(i0, j0));
                    if (before_rows && after && r > 0)
                        upd("N", tb, h, r, nb, B(i0, j0), ld_b, A(j0, j0 + nb), ld_a, B(i0, j0 + nb));
                } else if (!up && !notr) {
                    if (!before_rows && after && r > 0)
                        upd("N", tb, h, r, nb, B(i0, j0), ld_b, A(j0 + nb, j0), ld_a, B(i0, j0 + nb));
                    if (before_rows && !after && j0 > 0)
                        upd("N", tb, h, nb, j0, B(i0, 0), ld_b, A(j0, 0), ld_a, B(i0, j0));
                } else if (!up) {
                    if (!before_rows && !after && r > 0)
                        upd("N", tb, h, nb, r, B(i0, j0 + nb), ld_b, A(j0 + nb, j0), ld_a, B(i0, j0));
                    if (before_rows && after && j0 > 0)
                        upd("N", tb, h, j0, nb, B(i0, j0), ld_b, A(j0, 0), ld_a, B(i0, 0));
                } else {
                    if (!before_rows && after && j0 > 0)
                        upd("N", tb, h, j0, nb, B(i0, j0), ld_b, A(0, j0), ld_a, B(i0, 0));
                    if (before_rows && !after && r > 0)
                        upd("N", tb, h, nb, r, B(i0, j0 + nb), ld_b, A(j0, j0 + nb), ld_a, B(i0, j0));
                }
            };
            coupling(false);
            if (leaf)
                P::leaf_right(upper, no_transpose, t_flag, diag, &h, &nb, alpha, A(j0, j0), lda, B(i0, j0), ldb,
                              down, last, table, ks);
            else
                trsm_rec_right<P>(upper, no_transpose, t_flag, diag, &h, &nb, alpha, A(j0, j0), lda, B(i0, j0), ldb,
                                  down, last, table, ks);
            coupling(true);
        }
    }
}

}  // namespace QVR_PATH_NS
