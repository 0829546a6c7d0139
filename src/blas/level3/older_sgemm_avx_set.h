// The single-precision kernel set of the avx path (template sgemm_template_avx
// in older_sets.inc): its packers, its kernel routine with the three inner
// kernels behind it, and the two request-4096 copy routines. Everything takes
// its arguments by address, Fortran convention, 64-bit integers, column-major
// operands; nothing allocates, reports or keeps state.
//
// Packed A (sgemm_pack_a_n_avx / _t_avx; alpha * op(A), one rounded product
// per element): micro-panel q of rows 8q .. 8q+7 at q * stride floats, depth
// step p at 8p, row 8q+i in lane i; steps k .. kp - 1 (kp = k rounded up to
// 4) +0 in all 8 lanes; in a last partial panel of r rows lanes r .. 7 are not
// written below depth k.
//
// Packed B (sgemm_pack_b_n_avx / _t_avx; op(B) copied): panel q of columns
// 8q .. 8q+7 at q * stride, 8 floats a step; when n mod 8 >= 4 a four-column
// panel at floor(n / 8) * stride (4 floats a step); the last n mod 4 columns
// in a four-lane panel after it (half a stride further on when the
// four-column panel is there), lanes beyond them +0; steps k .. kp - 1 +0.
//
// Kernel routine (sgemm_kernel_wrapper_avx, the set's kernel slot): the rows
// of whole groups of eight go to sgemm_inner_m8_b0_avx (beta == 0, either
// sign) or sgemm_inner_m8_avx (anything else, NaN included), the m mod 8 rows
// left to sgemm_inner_tail_avx, with A moved on by m / 8 panels and C by
// 8 * (m / 8) rows. Only b_format 2 (B packed) is served.
//
// Order of the sums (the bits of the result):
//   8 x 8 kernels: per element S = +0, then S = S + (a * b) for k = 0 .. K-1
//     in order, product rounded then sum rounded; C = S (b0, C not read) or
//     C = S + C.
//   tail kernel: per element eight lane sums x_l over the steps k = l mod 8 of
//     the whole groups of eight, then S = ((x0 + x4) + (x2 + x6)) + ((x1 +
//     x5) + (x3 + x7)) (+0 when K < 8), then the leftover steps one at a time;
//     single columns of m = 1 .. 3 take the depth in groups of sixteen (rows
//     0 of m = 1 and 2 keep the two halves apart and join them lane-wise
//     before the reduction). C = S when beta == 0 (C not read), else S + C.
#pragma once
#include <cstdint>

#include "blas/level3/l3_types.h"
#include "service/qvr_types.h"

namespace qvr {

#define QVR_SAVX_INNER_ARGS_                                                                                  \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,             \
        const float *alpha, const float *a, const qvr_int *a_stride, const float *b, const qvr_int *b_stride, \
        const float *beta, float *c, const qvr_int *ldc

// C := A B (b0) or C + A B on m rows (a positive multiple of 8), n columns and
// K steps (a multiple of 4); the 14th argument is not read.
void sgemm_inner_m8_b0_avx(QVR_SAVX_INNER_ARGS_, float *aux);
void sgemm_inner_m8_avx(QVR_SAVX_INNER_ARGS_, float *aux);
// The 1 .. 7 rows of one A panel; returns at once for m outside 1 .. 7, n < 1
// or b_format other than 2.
void sgemm_inner_tail_avx(QVR_SAVX_INNER_ARGS_, int32_t b_format);
// The set's kernel slot.
void sgemm_kernel_wrapper_avx(QVR_SAVX_INNER_ARGS_, float *kbuf, int32_t b_format);

// Packers (slots pack_a_n, pack_a_t = pack_a_c, pack_b_n, pack_b_t = pack_b_c).
void sgemm_pack_a_n_avx(const qvr_int *m, const qvr_int *k, const float *a, const qvr_int *lda, float *dest,
                        const qvr_int *stride, const float *alpha);
void sgemm_pack_a_t_avx(const qvr_int *m, const qvr_int *k, const float *a, const qvr_int *lda, float *dest,
                        const qvr_int *stride, const float *alpha);
void sgemm_pack_b_n_avx(const qvr_int *k, const qvr_int *n, const float *b, const qvr_int *ldb, float *dest,
                        const qvr_int *stride, const void *unread);
void sgemm_pack_b_t_avx(const qvr_int *k, const qvr_int *n, const float *b, const qvr_int *ldb, float *dest,
                        const qvr_int *stride, const void *unread);

// Request-4096 copies (slots aux_pack and aux_pack_complex); 1 and nothing
// written for any other request, else 0.
//   A copy (request, trans, -, -, -, m, k, a, lda, &dest, stride): op(A) ("N"
//     or "n": A, else A^T) unscaled in the packed A layout; a partial panel of
//     1 .. 4 rows writes 4 lanes a step, of 5 .. 7 rows 8, the lanes past the
//     rows +0.
//   B split (request, trans, -, -, -, k, n, b, ldb, planes, stride, alpha):
//     b interleaved complex, ldb in floats; alpha * op(B) ("N": B, "T": B^T,
//     else B^H) in complex arithmetic, real parts into planes[0] and imaginary
//     parts into planes[1], each in the packed B layout; alpha exactly 1 + 0i
//     copies (negating the imaginary part for B^H).
int32_t sgemm_pack_a_copy_avx(int32_t request, const char *trans, const void *unread1, const void *unread2,
                              const void *unread3, const qvr_int *m, const qvr_int *k, const float *a,
                              const qvr_int *lda, float *const *dest, const qvr_int *stride);
int32_t sgemm_pack_b_split_avx(int32_t request, const char *trans, const void *unread1, const void *unread2,
                               const void *unread3, const qvr_int *k, const qvr_int *n, const float *b,
                               const qvr_int *ldb, float *const *planes, const qvr_int *stride,
                               const float *alpha);

}  // namespace qvr
