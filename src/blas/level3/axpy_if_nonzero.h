// Zero-guarded axpy entries for the triangular multiply kernels.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

// Zero-guarded entries: nothing happens when n < 1 or alpha compares equal to
// zero (both parts for the complex one; a NaN is not zero); otherwise the six
// arguments go unchanged to the family's dispatcher.
void daxpy_if_nonzero(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                      const qvr_int* incy);
void saxpy_if_nonzero(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                      const qvr_int* incy);
void caxpy_if_nonzero(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                      const qvr_int* incy);

}  // namespace qvr
