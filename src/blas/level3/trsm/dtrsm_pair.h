// The leaves of the recursive double-precision triangular solve on the sse42
// and ssse3 paths, the pair-packed triangle they hand their kernels, and the
// kernels. The two paths run one source and give the same bits.
//
// Pair-packed triangle. Every case is rewritten as one upper triangle T in
// solve order (T(i, j), i < j, couples the i-th solved unknown into the j-th
// equation): M = op(A) on side R, op(A)^T on side L; T = M when M is upper
// (forward cases RUN, RLT, LUT, LLN), else T(i, j) = M(k-1-i, k-1-j)
// (backward cases RUT, RLN, LUN, LLT). Each value is stored twice as a
// 16-byte pair, so one aligned load feeds a two-lane multiply. Block column J
// (columns 4J .. 4J+3) starts at pair 8 J (J-1) + 10 J and holds first, for
// rows i = 0 .. 4J-1, the pairs T(i, 4J .. 4J+3), then the diagonal block row
// by row: slot i, T(i, i+1) .. T(i, 4J+3) (10 pairs). A slot holds 1 / A(d, d)
// (one division) on a non-unit diagonal, 1.0 on a unit one, 0.0 past the
// order; entries past the order are 0.0. Order 32 takes 8448 bytes.
//
//   dtrsm_pair_pack_<tag>(side, uplo, transa, diag, k, A, lda, packed)
//       writes the pair-packed triangle of order k (nothing for k < 1).
//   dtrsm_right_kernel_{fwd,bwd}_<tag>(m4, n, packed, panel, stride, B, ldb,
//       non-unit flag): X T = B on floor(m4 / 4) blocks of four rows, the
//       columns in solve order; B is B(0, 0) (fwd) or B(m4-2, n-1) (bwd).
//       Block q keeps its solved values in the panel from q * stride on.
//   dtrsm_left_kernel_{fwd,bwd}_<tag>(m4, n, packed, panel, stride, B, ldb,
//       non-unit flag): the left problem, m4 a multiple of four, on
//       floor(n / 4) groups of four columns; B is the first-solved row of
//       column 0 (B(0, 0) fwd, B(m4-1, 0) bwd). Group g keeps its solved
//       values in the panel from g * stride on.
//   The kernels form each unknown as (b - sigma) [* 1/a], sigma the sum of
//   rounded products from +0.0 in solve order; only a flag of exactly 1
//   selects the non-unit solve. Packed triangle and panel are 16-byte aligned.
//
//   dtrsm_leaf_{left,right}_<tag>(the recursive drivers' fifteen arguments)
//       solve one diagonal block in place (B already scaled) with the level
//       row's packed and scratch buffers, the rows or columns outside the
//       groups of four going to dtrsm_unblocked_<tag> (and on side L through
//       dgemm_unpacked_<tag>); a subnormal value on a non-unit diagonal sends
//       the whole block to dtrsm_unblocked_<tag>.
#pragma once
#include <cstdint>

#include "blas/level3/trsm/dtrsm_rec.h"  // the leaves, dtrsm_unblocked_<tag>
#include "blas/level3/trsm/trsm_levels.h"
#include "service/qvr_types.h"

namespace qvr {

// Bytes of the pair-packed triangle of order k.
inline constexpr qvr_int dtrsm_pair_packed_triangle_bytes(qvr_int k) {
    const qvr_int nb = k < 1 ? 0 : (k + 3) / 4;
    return 16 * (8 * nb * (nb - 1) + 10 * nb);
}

#define QVR_DTRSM_PAIR_PACK_ARGS_                                                                        \
    const char *side, const char *uplo, const char *transa, const char *diag, const qvr_int *k,          \
        const double *a, const qvr_int *lda, double *packed
#define QVR_DTRSM_PAIR_KERNEL_ARGS_                                                                      \
    const qvr_int *m4, const qvr_int *n, const double *packed, double *panel, const qvr_int *stride,     \
        double *b, const qvr_int *ldb, const qvr_int *non_unit

#define QVR_DTRSM_PAIR_DECLARE_(tag)                                              \
    void dtrsm_pair_pack_##tag(QVR_DTRSM_PAIR_PACK_ARGS_);                        \
    void dtrsm_right_kernel_fwd_##tag(QVR_DTRSM_PAIR_KERNEL_ARGS_);               \
    void dtrsm_right_kernel_bwd_##tag(QVR_DTRSM_PAIR_KERNEL_ARGS_);               \
    void dtrsm_left_kernel_fwd_##tag(QVR_DTRSM_PAIR_KERNEL_ARGS_);                \
    void dtrsm_left_kernel_bwd_##tag(QVR_DTRSM_PAIR_KERNEL_ARGS_);
QVR_DTRSM_PAIR_DECLARE_(sse42)
QVR_DTRSM_PAIR_DECLARE_(ssse3)
#undef QVR_DTRSM_PAIR_DECLARE_

using dtrsm_pair_pack_fn = void (*)(QVR_DTRSM_PAIR_PACK_ARGS_);
using dtrsm_pair_kernel_fn = void (*)(QVR_DTRSM_PAIR_KERNEL_ARGS_);

}  // namespace qvr
