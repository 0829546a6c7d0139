// The dispatched families of the LAPACK layer: every member by path and its
// dispatcher, declared from the rows of lapack_dispatch.def.
#pragma once
#define QVR_DISPATCH_ROWS "lapack/lapack_dispatch.def"
#include "dispatch/dispatch_rows.h"
