#include "blas/level3/l3_types.h"

namespace qvr {

char* l3_elem_addr_n(qvr_int i, qvr_int j, const l3_matrix_desc* desc) {
    return desc->base + (i + j * desc->ld) * desc->elem_size;
}

char* l3_elem_addr_t(qvr_int i, qvr_int j, const l3_matrix_desc* desc) {
    return desc->base + (j + i * desc->ld) * desc->elem_size;
}

char* l3_packed_offset(qvr_int i, qvr_int j, const l3_matrix_desc* desc) {
    const qvr_int unit = desc->row0;
    const qvr_int depth = (desc->rows + unit - 1) / unit * unit;
    return desc->base + (i * desc->col0 + j * depth) * desc->elem_size;
}

}  // namespace qvr
