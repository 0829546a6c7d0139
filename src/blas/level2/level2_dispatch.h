// The dispatched families of this level: every member by path and its
// dispatcher, declared from the rows of level2_dispatch.def.
#pragma once
#define QVR_DISPATCH_ROWS "blas/level2/level2_dispatch.def"
#include "dispatch/dispatch_rows.h"
