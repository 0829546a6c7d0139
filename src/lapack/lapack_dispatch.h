// The dispatched families of the LAPACK layer: every member by path and its
// dispatcher, declared from the rows of lapack_dispatch.def.
#pragma once
#include <cstdint>

namespace qvr {
// Complex scalars passed by value (the scaled copy-transpose routines): two
// parts, real first, laid out as the library stores complex data.
struct qvr_complex8 {
    float re, im;
};
struct qvr_complex16 {
    double re, im;
};
}  // namespace qvr

#define QVR_DISPATCH_ROWS "lapack/lapack_dispatch.def"
#include "dispatch/dispatch_rows.h"
