// The single-precision kernels of the sse42 kernel set of the older GEMM
// framework: the set's packers, its kernel slot, the register-blocked main
// kernels the slot chooses, the kernel for the last 1 to 3 rows, and the copy
// and split slots. The slot
// and the packers (sgemm_pack_*_sse42, sgemm_kernel_sse42) are declared with
// the other set routines in older_members.h; this header adds the kernels the
// slot calls.
//
// Packed A (alpha already applied): 4-row slivers at t * stride, step p of a
// sliver at 4p. A full sliver holds rows 0, 2, 1, 3 of its group in lanes 0 to
// 3; the last sliver of m mod 4 rows holds them in natural order with +0 in
// the other lanes; steps k .. kp - 1 (kp = k rounded up to 4) are +0.
// Packed B (no scaling): 8-column slivers at t * stride, 8 floats a step; when
// n mod 8 >= 4 a 4-column sliver at floor(n / 8) * stride, 4 floats a step;
// the last 1 to 3 columns in one sliver right behind it (4 * kp floats on) or
// at floor(n / 8) * stride when there is none: 3 columns 4 floats a step
// (lane 3 +0), 2 columns 2 floats, 1 column 2 floats (lane 1 +0). Steps k ..
// kp - 1 are +0 in every sliver.
//
// Main kernels (the fourteen arguments of l3_sgemm_kernel_fn): the rows of
// floor(m / 4) full slivers against every column. Each element of C sums
// Â(i, p) * op(B)(p, j) from +0 over p = 0 .. kp - 1 in increasing p, every
// product rounded before it is added; then C(i, j) = C(i, j) + S (inplace,
// packed) or C(i, j) = S without reading C (the b0 members). "packed"
// members read B in the packed layout (ldb the sliver stride, k a multiple of
// 4 as the packers pad it; another k sums k steps); "inplace" members read
// op(B) where the caller keeps it (a transb whose first character has all the
// bits of N, as N and n do: as stored; T, t, C, c: transposed) and pad k
// themselves. The aligned
// accumulating members read C with aligned loads (C 16-byte aligned, ldc a
// multiple of 4); the unaligned ones and the b0 members need no alignment.
// work: 16-byte aligned scratch of at least 64 * kp bytes. transa, alpha and
// beta are not read.
//
// Rows kernel sgemm_inner_tail_sse42 (the thirteen GEMM arguments and the
// B form, 2 packed or anything else in place): m = 1, 2 or 3 rows of a
// natural-order sliver; per element, four lane sums over the first K rounded
// down to 4 steps (lane l: the steps p = l mod 4), folded as (l0 + l2) +
// (l1 + l3), then the remaining steps one by one. Column tiles of 8 (packed
// slivers) or 4 columns use that order; a single column (the columns that
// form no tile of 4) unrolls by 8 steps instead: its vector part covers K
// rounded down to 8, with two lane sums per row added lane by lane before the
// fold for row 0 of 1 or 2 rows, one otherwise. C(i, j) = S when *beta
// compares equal to 0, else S + C(i, j).
#pragma once
#include <cstdint>

#include "blas/level3/older_members.h"
#include "service/qvr_types.h"

namespace qvr {

// The fourteen-argument kernel of the sse42 and ssse3 SGEMM kernel sets.
using l3_sgemm_kernel_fn = void (*)(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,
                                    const qvr_int *k, const float *alpha, const float *a, const qvr_int *lda,
                                    const float *b, const qvr_int *ldb, const float *beta, float *c,
                                    const qvr_int *ldc, float *work);

#define QVR_SSE42_SINNER_(name) void name(QVR_OLDER_ARGS_(float), float *work);
QVR_SSE42_SINNER_(sgemm_inner_packed_sse42)
QVR_SSE42_SINNER_(sgemm_inner_packed_unaligned_sse42)
QVR_SSE42_SINNER_(sgemm_inner_packed_b0_sse42)
QVR_SSE42_SINNER_(sgemm_inner_packed_b0_unaligned_sse42)
QVR_SSE42_SINNER_(sgemm_inner_inplace_sse42)
QVR_SSE42_SINNER_(sgemm_inner_inplace_unaligned_sse42)
QVR_SSE42_SINNER_(sgemm_inner_inplace_b0_sse42)
QVR_SSE42_SINNER_(sgemm_inner_inplace_b0_unaligned_sse42)
#undef QVR_SSE42_SINNER_

void sgemm_inner_tail_sse42(QVR_OLDER_ARGS_(float), int32_t b_form);

// The copy and split slots (request 4096 only; 1 and nothing written for any
// other): op(A) ("N"/"n" A, else A^T) unscaled in the packed A layout at
// *dest; alpha * op(B) of an interleaved complex B ("N"/"n" B, "T"/"t" B^T,
// else B^H; ldb in floats) in complex arithmetic, real and imaginary parts
// into planes[0] and planes[1] in the packed B layout, alpha exactly 1 + 0i
// copying (the imaginary parts negated for B^H).
int32_t sgemm_pack_a_copy_sse42(int32_t request, const char *trans, const void *unread1, const void *unread2,
                                const void *unread3, const qvr_int *m, const qvr_int *k, const float *a,
                                const qvr_int *lda, float *const *dest, const qvr_int *stride);
int32_t sgemm_pack_b_split_sse42(int32_t request, const char *trans, const void *unread1, const void *unread2,
                                 const void *unread3, const qvr_int *k, const qvr_int *n, const float *b,
                                 const qvr_int *ldb, float *const *planes, const qvr_int *stride,
                                 const float *alpha);

}  // namespace qvr
