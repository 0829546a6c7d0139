// Test-only resets of the once-per-process state of processor detection and
// dispatch, so that a test can script one processor after another in one
// process. Never called by the library itself; call it only while no other
// thread uses the library.
#pragma once
#include "dispatch/dispatch.h"

namespace qvr::test_seams {

// Forgets everything decided so far: the feature mask and vendor answers, the
// reproducibility branch, the code-path index with the debug value and the
// instruction limit, the tuning answers and cache sizes, and every
// dispatcher's chosen member. The next call decides afresh from the current
// processor and environment.
void reset_dispatch_state();

// The member that the dispatcher of `family` (e.g. "sdot") has chosen; null
// before its first call or for a family that is not in the table.
any_fn dispatch_slot_value(const char* family);

// The parts of reset_dispatch_state, one per module.
void reset_feature_state();
void reset_cbwr_state();
void reset_cpu_type_state();
void reset_tuning_query_state();
void reset_dispatch_slots();

}  // namespace qvr::test_seams
