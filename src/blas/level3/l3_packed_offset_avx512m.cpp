// The packed-panel address routine of the many-core path; it computes the
// same address as l3_packed_offset (truncating signed division).
#include "blas/level3/l3_block.h"

namespace qvr {

char* l3_packed_offset_avx512m(qvr_int i, qvr_int j, const l3_matrix_desc* desc) {
    const qvr_int u = desc->row0;
    const qvr_int stored = ((desc->rows + u - 1) / u) * u;
    return desc->base + (i * desc->col0 + j * stored) * desc->elem_size;
}

}  // namespace qvr
