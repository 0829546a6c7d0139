#include "blas/level3/trsm/trsm_levels.h"
#include "blas/level3/trsm/trsm_road.h"

namespace qvr {

trsm_road_observer trsm_road_seam = nullptr;

void l3_blocking_set_sizes(qvr_int mb, qvr_int nb, qvr_int kb, l3_kernel_set<float>* ks) {
    ks->mb = mb;
    ks->nb = nb;
    ks->kb = kb;
}

void l3_blocking_set_sizes(qvr_int mb, qvr_int nb, qvr_int kb, l3_kernel_set<double>* ks) {
    ks->mb = mb;
    ks->nb = nb;
    ks->kb = kb;
}

}  // namespace qvr
