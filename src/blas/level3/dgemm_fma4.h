// The double-precision GEMM driver of the other vendor's FMA4 processors, on
// the baseline path (sse2) and in reproducible mode (cnr), and the pieces it is
// built from. All arguments by address unless marked, Fortran convention,
// 64-bit integers.
//
// dgemm_fma4_<tag>: C := alpha * op(A) * op(B) + beta * C. C is scaled first
// (dgemm_scale_c_<tag>, not at all for beta 1), alpha zero returns then; rows
// below the last multiple of 12 come from dgemm_unpacked_<tag> once per column
// block and K block, columns beyond the last multiple of 4 from dgemv_<tag>
// over the whole k, the rest from the 12 x 4 kernel, which adds to every
// element of C fma(alpha * op(A)(i, l), op(B)(l, j), c) in increasing l. A
// product too small for the kernel, or without a workspace, goes whole to
// dgemm_unpacked_<tag> (beta 1, C already scaled). Only a processor with FMA4
// (or FMA, the kernel's build here) may run it.
//
// Pieces shared by both drivers:
//   dgemm_fma4_block_sizes: mr 12, nr 4, ku 2; mb, nb, kb each computed only
//     when 0 on entry (mb: m up to a multiple of 12, at most 504; nb: n, at
//     least 4, at most 5000; kb: k <= 255 k up to even, at least 128; k = 256 or
//     k >= 512 256; else k / 2 up to even).
//   dgemm_fma4_buffer: a workspace of (mb + nb) * kw * 8 + 16896 bytes, the
//     packed A area on the first 4096-byte boundary, the packed B area on the
//     first one after mb * kw doubles of it; raw null when a size is 0 or no
//     memory. Given back with qvr_buffer_free.
//   dgemm_fma4_pack_a_n / _t: mm rows (a multiple of 12) by kc steps of op(A)
//     from the address of op(A)(i0, k0) as stored, into strips of 12 rows,
//     each 12 * kpad doubles (kpad = kc up to even), step l at [12l .. 12l+11],
//     values alpha * op(A), the pad step +0.
//   dgemm_fma4_pack_b_n / _t: kc steps by nn columns (a multiple of 4) of
//     op(B), strips of 4 columns, each 4 * kpad doubles, step l at [4l .. 4l+3],
//     copied, the pad step +0.
//   dgemm_fma4_kernel: C block += packed A * packed B, described by the record;
//     the second argument is not read. Runs with the FMA4 kernels' target.
#pragma once
#include <cstdint>

#include "service/qvr_types.h"

namespace qvr {

// The kernel's argument record: seven 64-bit words.
struct dgemm_fma4_kernel_args {
    const double *a;   // packed A block (32-byte aligned)
    const double *b;   // packed B block
    double *c;         // C(i0, j0)
    qvr_int mm;        // rows, a multiple of 12, at least 12
    qvr_int nn;        // columns, a multiple of 4, at least 4
    qvr_int kc;        // inner steps, at least 1 (padded to even)
    qvr_int ldc;
};
static_assert(sizeof(dgemm_fma4_kernel_args) == 7 * 8, "seven 64-bit words");

void dgemm_fma4_block_sizes(const qvr_int *m, const qvr_int *n, const qvr_int *k, qvr_int *mb, qvr_int *nb,
                            qvr_int *kb, qvr_int *mr, qvr_int *nr, qvr_int *ku);
void dgemm_fma4_buffer(const qvr_int *mb, const qvr_int *nb, const qvr_int *kw, void **raw, double **a_area,
                       double **b_area);
void dgemm_fma4_pack_a_n(const qvr_int *mm, const qvr_int *kc, const double *a, const qvr_int *lda, double *dst,
                         const double *alpha);
void dgemm_fma4_pack_a_t(const qvr_int *mm, const qvr_int *kc, const double *a, const qvr_int *lda, double *dst,
                         const double *alpha);
void dgemm_fma4_pack_b_n(const qvr_int *kc, const qvr_int *nn, const double *b, const qvr_int *ldb, double *dst);
void dgemm_fma4_pack_b_t(const qvr_int *kc, const qvr_int *nn, const double *b, const qvr_int *ldb, double *dst);
void dgemm_fma4_kernel(const dgemm_fma4_kernel_args *args, const void *unused);

#define QVR_DGEMM_FMA4_DRIVER_(tag)                                                                         \
    void dgemm_fma4_##tag(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,       \
                          const qvr_int *k, const double *alpha, const double *a, const qvr_int *lda,       \
                          const double *b, const qvr_int *ldb, const double *beta, double *c, const qvr_int *ldc);
QVR_DGEMM_FMA4_DRIVER_(sse2)
QVR_DGEMM_FMA4_DRIVER_(cnr)
#undef QVR_DGEMM_FMA4_DRIVER_

}  // namespace qvr
