#include "dispatch/test_seams.h"

namespace qvr::test_seams {

void reset_dispatch_state() {
    reset_dispatch_slots();
    reset_tuning_query_state();
    reset_cpu_type_state();
    reset_cbwr_state();
    reset_feature_state();
}

}  // namespace qvr::test_seams
