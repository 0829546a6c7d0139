// Records of the level-3 framework: the description of one matrix operand and
// the blocking of a packing GEMM driver. Further records (operation,
// strategy, kernel information) join this header as the level-3 drivers that
// use them are built.
#pragma once
#include <cstdint>
#include "service/qvr_types.h"

namespace qvr {

struct l3_matrix_desc;

// Byte address of element (i, j) of an operand.
using l3_elem_addr_fn = char* (*)(qvr_int i, qvr_int j, const l3_matrix_desc* desc);

// Operand flags.
enum : int32_t {
    l3_flag_n = 1,
    l3_flag_t = 2,
    l3_flag_c = 4,
    l3_flag_lower = 8,
    l3_flag_upper = 16,
    l3_flag_nonunit = 32,
    l3_flag_unit = 64,
};

struct l3_matrix_desc {
    char* base;
    qvr_int rows;
    qvr_int cols;
    qvr_int ld;          // leading dimension, in elements
    qvr_int row_offset;
    qvr_int col_offset;
    qvr_int row_extent;
    qvr_int elem_size;   // bytes
    int32_t flags;
    l3_elem_addr_fn elem_addr;
};

// Where a packing GEMM driver puts its packed blocks and the kernel's scratch
// in one work buffer. The A block starts on the first page boundary strictly
// above the buffer's start; the scratch at the address scratch_gap bytes past
// the end of the A block, rounded down to scratch_align and moved up by
// scratch_skew; the B panel on the first page boundary strictly above the
// address b_gap bytes past the end of the scratch. The buffer holds the three
// areas and `slack` bytes more, which is room enough for those moves.
struct gemm_workspace_layout {
    int32_t alignment;      // of the buffer, asked of the allocator
    qvr_int page;           // the boundary the packed blocks start on
    qvr_int scratch_per_k;  // bytes of scratch per step of the K block
    qvr_int scratch_gap;
    qvr_int scratch_align;
    qvr_int scratch_skew;
    qvr_int b_gap;
    qvr_int slack;
};

// The blocking of a packing GEMM driver: block sizes and workspace layout.
// The sizes depend only on m, n and k (never on the processor or on where
// the data lie), so that reproducible mode cuts every sum the same way.
//
// Columns go in N panels of nc over the first multiple of nr; inside a panel
// K blocks of kc; inside a K block A blocks of mc rows over the first
// multiple of mr. A product with m, n or k below min_dim is not packed.
// With split_k a depth between kc and 2 kc is cut into two nearly equal
// blocks (the half rounded down to a multiple of 4). Shallow products over
// many rows and columns (k <= shallow_k and m + n >= shallow_mn; shallow_mn 0
// turns this off) take taller A blocks: shallow_mc[q] rows for the first q
// whose shallow_depth[q] the K block's depth does not exceed, mc otherwise.
struct gemm_blocking {
    qvr_int kc, mc, nc;
    qvr_int mr, nr;
    qvr_int min_dim;
    bool remainder_first;  // the K block of k mod kc steps first (else last)
    bool split_k;
    qvr_int shallow_k, shallow_mn;
    qvr_int shallow_depth[3], shallow_mc[3];
    gemm_workspace_layout workspace;
};

// Element address of an operand that is used transposed or conjugate-transposed:
// element (a, b) lies at base + (b + a * ld) * element size.
char* l3_elem_addr_t(qvr_int a, qvr_int b, const l3_matrix_desc* desc);

}  // namespace qvr
