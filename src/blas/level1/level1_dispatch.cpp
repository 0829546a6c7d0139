// The dispatchers of this level.
#include "blas/level1/level1_dispatch.h"
#define QVR_DISPATCH_ROWS "blas/level1/level1_dispatch.def"
#include "dispatch/dispatch_emit.h"
