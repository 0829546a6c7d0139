// Records of the level-3 framework: the description of one matrix operand.
// Further records (operation, strategy, kernel information) join this header
// as the level-3 drivers that use them are built.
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

// Element address of an operand that is used transposed or conjugate-transposed:
// element (a, b) lies at base + (b + a * ld) * element size.
char* l3_elem_addr_t(qvr_int a, qvr_int b, const l3_matrix_desc* desc);

}  // namespace qvr
