// The road a real GEMM entry takes for one call.
// A test can install an observer that is told the road of every call; the
// library itself installs none, so the entries pay one load for it.
#pragma once
#include <cstdint>

namespace qvr {

enum gemm_road : int32_t {
    gemm_road_narrow_nn = 1,       // a two-column kernel on the caller's arrays
    gemm_road_narrow_tn = 2,       // a narrow transposed-A kernel
    gemm_road_fixed_small = 3,     // the 6 x 6 kernel that adds beta * C
    gemm_road_fixed_beta0 = 4,     // the 6 x 6 kernel that stores
    gemm_road_direct = 5,          // the direct driver
    gemm_road_scale_only = 6,      // alpha zero: C := beta * C (or nothing)
    gemm_road_unpacked = 7,        // the unpacked kernel
    gemm_road_blocked = 8,         // the strategy's block driver
    // Roads of the older kernel-set entries (avx, sse42, ssse3); they also
    // report scale_only, unpacked and blocked above.
    gemm_road_small_matrix = 9,    // the small-matrix front
    gemm_road_small_k = 10,        // the switch over kernels of a fixed inner dimension
    // Sub-drivers that the baseline and reproducible-mode drivers hand a call
    // to on the other vendor's processors.
    gemm_road_family10h = 11,      // the family-10h sub-driver
    gemm_road_fma4 = 12,           // the FMA4 driver
    gemm_road_other_vendor = 13,   // another other-vendor DGEMM driver
};

using gemm_road_observer = void (*)(int32_t road);

// Null unless a test has installed an observer; read and written atomically.
extern gemm_road_observer gemm_road_seam;

}  // namespace qvr

#ifdef QVR_PATH_NS
namespace QVR_PATH_NS {

// Tells the observer, if one is installed, the road of the current call.
inline void note_road(int32_t road) {
    const qvr::gemm_road_observer seam = __atomic_load_n(&qvr::gemm_road_seam, __ATOMIC_RELAXED);
    if (seam != nullptr) seam(road);
}

}  // namespace QVR_PATH_NS
#endif
