#include "blas/level3/l3_types.h"

namespace qvr {

char* l3_elem_addr_t(qvr_int a, qvr_int b, const l3_matrix_desc* desc) {
    return desc->base + (b + a * desc->ld) * desc->elem_size;
}

}  // namespace qvr
