// The dispatchers of the LAPACK layer.
#include "lapack/lapack_dispatch.h"
#define QVR_DISPATCH_ROWS "lapack/lapack_dispatch.def"
#include "dispatch/dispatch_emit.h"
