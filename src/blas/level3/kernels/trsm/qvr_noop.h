// An empty routine for do-nothing slots of service tables.
#pragma once

namespace qvr {

void qvr_noop();

}  // namespace qvr
