// The single-precision kernels of the family-10h GEMM sub-drivers of the
// baseline path (sse2) and of reproducible mode (cnr): each pair is one code
// under two names (nothing in them depends on an address). Arguments by
// address unless marked, 64-bit integers.
//
// sgemm_family10h_kernel_<tag> (fourteen arguments; 1, 2, 6 and 11 are not
// read, the sub-drivers pass null / 0):
//   C(i, j) += sum over s < k of ap(i, s) * bp(s, j) for i < m, j < n.
//   Packed A (value, 16-byte aligned): ceil(m / 8) panels of 8 rows, panel p
//   at a + p * sa, step s at [8s .. 8s + 7] (rows beyond m read, never stored).
//   Packed B (value): floor(n / 4) full panels at b + q * sb, step s holding
//   the four values of row s each twice (b0 b0 b1 b1 b2 b2 b3 b3); for
//   c = n mod 4 > 0 one narrow panel at b + floor(n / 4) * sb with c values
//   per step, steps back to back. k is a positive multiple of 4.
//   Scratch (value, 16-byte aligned, 16 * c * (k + 1) bytes): the narrow panel
//   broadcast to four-float vectors; dead after the call.
//   Each element: sum := +0; for s = 0 .. k - 1: sum := sum + (ap * bp),
//   product and sum each rounded (no fused multiply-add); C := sum + C. The
//   bits do not depend on m, n or where the element lies in the block.
//   The 8 x 4 tile reads up to 48 bytes past the last A panel's k steps and
//   40 past a full B panel's; the narrow tiles 16 * c bytes past the filled
//   scratch. Only the m x n elements of C are read and written.
//
// sgemm_pack_a8_<tag> (m, n, a, lda, buffer, panel, alpha): packs the
// floor(m / 8) full 8-row panels of the column-major m x n block at a into
// panels `*panel` floats apart (buffer 16-byte aligned, *panel a multiple of 4
// and at least 8 * np, np = n rounded up to 4): element r of column j of panel
// t at buffer[t * P + 8j + r] = alpha * a[8t + r + j * lda] (one rounded
// product, no special case for any alpha), columns n .. np - 1 of every panel
// +0. Panel elements from 8 * np on and rows from floor(m / 8) * 8 on are not
// touched.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_SGEMM_FAMILY10H_KERNELS_(tag)                                                                    \
    void sgemm_family10h_kernel_##tag(const void *unused1, qvr_int unused2, const qvr_int *m, const qvr_int *n, \
                                      const qvr_int *k, qvr_int unused6, const float *a, const qvr_int *sa,     \
                                      const float *b, const qvr_int *sb, const void *unused11, float *c,        \
                                      const qvr_int *ldc, float *scratch);                                    \
    void sgemm_pack_a8_##tag(const qvr_int *m, const qvr_int *n, const float *a, const qvr_int *lda,            \
                             float *buffer, const qvr_int *panel, const float *alpha);

QVR_SGEMM_FAMILY10H_KERNELS_(sse2)
QVR_SGEMM_FAMILY10H_KERNELS_(cnr)

#undef QVR_SGEMM_FAMILY10H_KERNELS_

}  // namespace qvr
