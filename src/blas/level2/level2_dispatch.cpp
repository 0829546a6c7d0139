// The dispatchers of this level.
#include "blas/level2/level2_dispatch.h"
#define QVR_DISPATCH_ROWS "blas/level2/level2_dispatch.def"
#include "dispatch/dispatch_emit.h"
