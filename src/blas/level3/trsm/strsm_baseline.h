// The single-precision triangular solve of the baseline path (sse2) and of
// reproducible mode (cnr), below their entries strsm_<tag> (declared with the
// dispatcher's rows): one source per routine, built for both tags; the cnr
// members never choose a loop shape by an address. Every argument by address,
// then (where listed) four option lengths that nothing reads.
//
//   strsm_part_01_<tag>(count, x, stride)   1 when one of x[0], x[stride], ...,
//       x[(count - 1) * stride] is subnormal (sign ignored; zero, infinity and
//       NaN are not), else 0; 0 for count < 1. Scans the whole vector.
//   strsm_part_02_<tag>(STRSM args)         B := op(A)^-1 B (side L) or
//       B op(A)^-1 (side R), alpha not read: diagonal blocks of 64 through the
//       solve kernels below, the rest of B updated by sgemm_<tag>.
//   strsm_part_03_<tag>(STRSM args)         side R only: blocks of 128 through
//       strsm_part_02_<tag>, row chunks of 1024.
//   strsm_part_04_<tag>(STRSM args)         the careful solver: unblocked, the
//       caller's alpha, every diagonal use a true division. The sse2 member's
//       dot products start their vector groups at the 16-byte boundary of the
//       B column; the cnr member's at the first term.
//   strsm_part_14_ssse3(STRSM args, no lengths)  the sse2 careful solver built
//       for the SSSE3 path.
//
// Solve kernels, one diagonal block (left: order m <= 128 with a non-unit
// diagonal; right: order n), alpha taken as 1, B overwritten with X:
//   strsm_solve_left_upper_<tag>   left, upper, no transpose
//   strsm_solve_left_lower_<tag>   left, lower, no transpose
//   strsm_solve_left_trans_<tag>   left, transposed, either triangle
//   strsm_solve_right_<tag>        right, the four cases
// (also known, in this order, as strsm_kernel_01_cnr .. strsm_kernel_04_cnr
// on the reproducible path.)
// The left kernels multiply by a table of reciprocals of the diagonal; the
// right kernel by one reciprocal per column.
#pragma once
#include <cstdint>

#include "service/qvr_types.h"

namespace qvr {

#define QVR_STRSM_ARGS_                                                                                     \
    const char *side, const char *uplo, const char *transa, const char *diag, const qvr_int *m, const qvr_int *n, \
        const float *alpha, const float *a, const qvr_int *lda, float *b, const qvr_int *ldb
#define QVR_STRSM_BASELINE_MEMBERS_(tag)                                                                \
    int32_t strsm_part_01_##tag(const qvr_int *count, const float *x, const qvr_int *stride);          \
    void strsm_part_02_##tag(QVR_STRSM_ARGS_, qvr_len, qvr_len, qvr_len, qvr_len);                      \
    void strsm_part_03_##tag(QVR_STRSM_ARGS_, qvr_len, qvr_len, qvr_len, qvr_len);                      \
    void strsm_part_04_##tag(QVR_STRSM_ARGS_, qvr_len, qvr_len, qvr_len, qvr_len);                      \
    void strsm_solve_left_upper_##tag(QVR_STRSM_ARGS_, qvr_len, qvr_len, qvr_len, qvr_len);             \
    void strsm_solve_left_lower_##tag(QVR_STRSM_ARGS_, qvr_len, qvr_len, qvr_len, qvr_len);             \
    void strsm_solve_left_trans_##tag(QVR_STRSM_ARGS_, qvr_len, qvr_len, qvr_len, qvr_len);             \
    void strsm_solve_right_##tag(QVR_STRSM_ARGS_, qvr_len, qvr_len, qvr_len, qvr_len);

QVR_STRSM_BASELINE_MEMBERS_(sse2)
QVR_STRSM_BASELINE_MEMBERS_(cnr)

void strsm_part_14_ssse3(QVR_STRSM_ARGS_);

#undef QVR_STRSM_BASELINE_MEMBERS_
#undef QVR_STRSM_ARGS_

}  // namespace qvr
