// The dispatchers of this level.
#include "blas/level3/level3_dispatch.h"
#define QVR_DISPATCH_ROWS "blas/level3/level3_dispatch.def"
#include "dispatch/dispatch_emit.h"
