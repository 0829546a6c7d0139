#include "blas/level3/gemm_road.h"

namespace qvr {

gemm_road_observer gemm_road_seam = nullptr;

}  // namespace qvr
