// The single-precision GEMM driver for the other vendor's processors with
// FMA4 on the baseline path, its pieces, and the C scaling that it shares with
// the family-10h sub-drivers. All arguments by address unless marked, 64-bit
// integers, column-major operands.
//
// sgemm_fma4_sse2 (the thirteen GEMM arguments): C := alpha * op(A) * op(B)
// + beta * C. C is scaled first (beta != 1, NaN included); alpha == 0 stops
// there; m < 12, n < 4 or k < 2, and a workspace that can't be had (reported
// as the work-memory error under "xdgemm"), go to sgemm_unpacked_sse2 with
// beta 1. Otherwise K blocks (outermost, increasing), row blocks, column
// blocks; each block adds its own sum into C, so an element ends as
// ((C1 + S1) + S2) + ... with C1 the scaled C.
//
// sgemm_scale_c_<tag> (m, n, beta, c, ldc): C := beta * C over the m x n
// block, one multiplication per element; beta == 0 (either sign) stores +0
// without reading C. The cnr member never looks at an address.
//
// sgemm_fma4_block_sizes (m, n, k; in/out mb, nb, kb; out mr, nr, ku): mr 24,
// nr 4, ku 1 always; mb = m rounded up to 24, at most 10000; nb = max(n, 4),
// at most 512; kb = 128 for k <= 128, k up to 255, 256 for k = 256 or
// k >= 512, floor(k / 2) between; each only when it comes in as 0.
//
// sgemm_fma4_buffer (mb, nb, kb; out raw, out A area, out B area): one
// qvr_buffer_alloc of (8 nb + 4 mb) kb + 16896 bytes, alignment 128; A area
// at the first 4096 boundary of the block, B area at the first 4096 boundary
// at or after A area + 4 mb kb bytes. raw null when a size is 0 or the
// allocation fails.
//
// Packed A (mm x kc, alpha folded in): row strips of 24 while 24 rows remain,
// then at most one each of 16, 8, 4, 2 and 1 rows by the bits of mm mod 24; a
// strip of h rows holds kc steps of h floats. Packed B (kc x nn, copied
// exactly): column strips of 4, then at most one of 2 and one of 1; a strip
// of w columns holds kc steps of w floats. No padding anywhere.
//
// sgemm_fma4_copy_a_n / _a_t (kc, mm, a, lda, alpha; dst by value) and
// sgemm_fma4_copy_b_n / _b_t (kc, nn, b, ldb, scale; dst by value) write
// those formats (a, b: the block's first element as stored). The adapters
// sgemm_fma4_pack_a_n / _a_t (mm, kc, a, lda, dst by value, unread, alpha) and
// sgemm_fma4_pack_b_n / _b_t (kc, nn, b, ldb, dst by value, unread) only
// reorder the arguments (the B adapters pass scale 1).
//
// sgemm_fma4_kernel (mm, nn, kc; alpha unread; packed A, packed B, C by
// value; ldc by value): C block += packed A * packed B, one fused
// multiply-add per term, accumulators from 0, C := C + s at the end. Strips
// of 24 and 16 rows, every 2-column block and the 1-row 4-column block sum in
// increasing l into one accumulator; the 8-, 4- and 2-row blocks with 4
// columns and every block with 1 column sum even and odd steps of the first
// 4 floor(kc / 4) into two accumulators, add them, then the kc mod 4 last
// terms in increasing l. Runs where the processor has FMA (the fused
// operation rounds once, as FMA4's does).
#pragma once
#include "service/qvr_types.h"

namespace qvr {

void sgemm_fma4_sse2(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,
                     const float *alpha, const float *a, const qvr_int *lda, const float *b, const qvr_int *ldb,
                     const float *beta, float *c, const qvr_int *ldc);

void sgemm_scale_c_sse2(const qvr_int *m, const qvr_int *n, const float *beta, float *c, const qvr_int *ldc);
void sgemm_scale_c_cnr(const qvr_int *m, const qvr_int *n, const float *beta, float *c, const qvr_int *ldc);

void sgemm_fma4_block_sizes(const qvr_int *m, const qvr_int *n, const qvr_int *k, qvr_int *mb, qvr_int *nb,
                            qvr_int *kb, qvr_int *mr, qvr_int *nr, qvr_int *ku);
void sgemm_fma4_buffer(const qvr_int *mb, const qvr_int *nb, const qvr_int *kb, void **raw, float **a_area,
                       float **b_area);

void sgemm_fma4_copy_a_n(const qvr_int *kc, const qvr_int *mm, const float *a, const qvr_int *lda,
                         const float *alpha, float *dst);
void sgemm_fma4_copy_a_t(const qvr_int *kc, const qvr_int *mm, const float *a, const qvr_int *lda,
                         const float *alpha, float *dst);
void sgemm_fma4_copy_b_n(const qvr_int *kc, const qvr_int *nn, const float *b, const qvr_int *ldb,
                         const float *scale, float *dst);
void sgemm_fma4_copy_b_t(const qvr_int *kc, const qvr_int *nn, const float *b, const qvr_int *ldb,
                         const float *scale, float *dst);

void sgemm_fma4_pack_a_n(const qvr_int *mm, const qvr_int *kc, const float *a, const qvr_int *lda, float *dst,
                         const void *unread, const float *alpha);
void sgemm_fma4_pack_a_t(const qvr_int *mm, const qvr_int *kc, const float *a, const qvr_int *lda, float *dst,
                         const void *unread, const float *alpha);
void sgemm_fma4_pack_b_n(const qvr_int *kc, const qvr_int *nn, const float *b, const qvr_int *ldb, float *dst,
                         const void *unread);
void sgemm_fma4_pack_b_t(const qvr_int *kc, const qvr_int *nn, const float *b, const qvr_int *ldb, float *dst,
                         const void *unread);

void sgemm_fma4_kernel(const qvr_int *mm, const qvr_int *nn, const qvr_int *kc, const float *alpha,
                       const float *a, const float *b, float *c, qvr_int ldc);

}  // namespace qvr
