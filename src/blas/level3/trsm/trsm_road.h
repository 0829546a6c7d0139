// The road a triangular-solve entry takes for one call, with the level table
// it built where it built one. A test can install an observer that is told of
// every call; the library installs none, so the entries pay one load for it.
// (Workspace sizes are seen through the work-buffer seam of the service core.)
#pragma once
#include <cstdint>

#include "blas/level3/trsm/trsm_levels.h"

namespace qvr {

enum trsm_road : int32_t {
    trsm_road_zero = 1,        // alpha 0: B cleared, A not read
    trsm_road_unblocked = 2,   // no workspace: the whole problem to a solver that needs none
    trsm_road_careful = 3,     // a subnormal non-unit diagonal: the whole problem to a dividing solver
    trsm_road_recursive = 4,   // a level table and the recursive drivers
    trsm_road_small = 5,       // the AVX2 small-size route
    trsm_road_strategy = 6,    // the strategy layer's block driver
    trsm_road_blocked = 7,     // a fixed-block sweep (baseline paths, SSSE3 panels)
};

// What an entry reports: its road and, on the recursive road, the table as the
// drivers get it (rows 0 .. last) and the starting level; rows is null
// elsewhere.
struct trsm_road_note {
    int32_t road;
    qvr_int start_level;
    qvr_int last;
    const l3_trsm_level_row* rows;
};

using trsm_road_observer = void (*)(const trsm_road_note& note);

// Null unless a test has installed an observer; read and written atomically.
extern trsm_road_observer trsm_road_seam;

}  // namespace qvr

#ifdef QVR_PATH_NS
namespace QVR_PATH_NS {

// Tells the observer, if one is installed, the road of the current call.
inline void note_trsm_road(int32_t road, const qvr::l3_trsm_level_row* rows = nullptr, qvr_int last = -1,
                           qvr_int start_level = 0) {
    const qvr::trsm_road_observer seam = __atomic_load_n(&qvr::trsm_road_seam, __ATOMIC_RELAXED);
    if (seam != nullptr) seam(qvr::trsm_road_note{road, start_level, last, rows});
}

}  // namespace QVR_PATH_NS
#endif
