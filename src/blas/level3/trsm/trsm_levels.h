// The level table of the recursive triangular solves (single and double
// precision), the one-byte option flags they travel with, and the block-size
// setter of the older kernel-set framework.
//
// A table is an array of rows, one per recursion level from 0, with the index
// of its last row kept beside it; builder, table and flags are locals of one
// call. A row is nine 64-bit words; the drivers and leaves read them by
// position:
//   0 rows: side L the diagonal block size; side R the height of a chunk of B,
//     -1 meaning all m rows
//   1 columns: side L the width of a chunk of B; side R the diagonal block size
//   2 order: 0 or 1, which of the driver's two update orders runs at this
//     level (builders store 1 for side L with transa not N and for side R
//     with transa N, else 0)
//   3 packed: the work area the leaf packs its diagonal block into
//   4 not read
//   5 scratch: the work area the leaf keeps solved values in
//   6 scratch stride (elements), read by some double-precision leaves
//   7, 8 not read
// The work areas belong to the builder, which allocates them before the
// driver runs and frees them afterwards; routes whose leaves use none leave
// words 3 and 5 unset.
#pragma once
#include <cstdint>

#include "blas/level3/l3_types.h"
#include "service/qvr_types.h"

namespace qvr {

struct l3_trsm_level_row {
    qvr_int rows;            // word 0
    qvr_int cols;            // word 1
    qvr_int order;           // word 2
    void* packed;            // word 3
    qvr_int unread4;         // word 4
    void* scratch;           // word 5
    qvr_int scratch_stride;  // word 6
    qvr_int unread7;         // word 7
    qvr_int unread8;         // word 8
};
static_assert(sizeof(l3_trsm_level_row) == 72, "a level-table row is nine 64-bit words");

// The most rows any builder fills (the sse42 STRSM table has three).
inline constexpr int l3_trsm_max_levels = 3;

// A table as its builders keep it: the rows and the last-row index.
struct l3_trsm_level_table {
    l3_trsm_level_row row[l3_trsm_max_levels];
    qvr_int last;
};

// The three one-byte option flags, built once by an entry from uplo and
// transa: transa C sets neither transposition flag (and solves as T).
struct l3_trsm_flags {
    uint8_t upper;         // uplo is U
    uint8_t no_transpose;  // transa is N
    uint8_t t;             // transa is T
};

// The argument list of the recursive drivers and of the leaves they call:
// (upper flag, no-transpose flag, T flag, diag, m, n, alpha, A, lda, B, ldb,
// level, last-row index, row 0 of the table, kernel set or null).
#define QVR_TRSM_REC_ARGS_(T)                                                                              \
    const uint8_t *upper, const uint8_t *no_transpose, const uint8_t *t_flag, const char *diag,            \
        const qvr_int *m, const qvr_int *n, const T *alpha, const T *a, const qvr_int *lda, T *b,          \
        const qvr_int *ldb, qvr_int level, const qvr_int *last, const qvr::l3_trsm_level_row *table,       \
        qvr::l3_kernel_set<T> *ks
using strsm_rec_fn = void (*)(QVR_TRSM_REC_ARGS_(float));
using dtrsm_rec_fn = void (*)(QVR_TRSM_REC_ARGS_(double));

// Stores the three block sizes of the blocked GEMM (M, N, K) into a kernel
// set; 0 makes the next blocked GEMM choose its own for its shape.
void l3_blocking_set_sizes(qvr_int mb, qvr_int nb, qvr_int kb, l3_kernel_set<float>* ks);
void l3_blocking_set_sizes(qvr_int mb, qvr_int nb, qvr_int kb, l3_kernel_set<double>* ks);

}  // namespace qvr

#ifdef QVR_PATH_NS
namespace QVR_PATH_NS {
// Word 2 by the builders' rule.
inline constexpr qvr_int l3_trsm_order_flag(bool side_left, bool no_transpose) {
    return side_left ? (no_transpose ? 0 : 1) : (no_transpose ? 1 : 0);
}

// The level a builder starts the recursion at: side L the first row whose
// word 0 is at most m; side R the first row whose word 1 is below n; 0 when
// no row qualifies.
inline qvr_int l3_trsm_start_level(bool side_left, qvr_int m, qvr_int n, const qvr::l3_trsm_level_row* rows,
                                   qvr_int last) {
    for (qvr_int i = 0; i <= last; ++i) {
        if (side_left ? rows[i].rows <= m : rows[i].cols < n) return i;
    }
    return 0;
}

}  // namespace QVR_PATH_NS
#endif
