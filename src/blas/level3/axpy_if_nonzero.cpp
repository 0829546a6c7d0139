// Zero-guarded axpy entries for the triangular multiply kernels: an empty
// vector or a zero alpha returns before the dispatcher is reached, so such a
// call neither touches y nor chooses the code path. A NaN alpha (or a NaN part
// of a complex one) is not zero and computes.
#include "blas/level3/axpy_if_nonzero.h"
#include "blas/level1/level1_dispatch.h"

namespace qvr {

void daxpy_if_nonzero(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                      const qvr_int* incy) {
    if (*n < 1 || *alpha == 0.0) return;
    daxpy_dispatch(n, alpha, x, incx, y, incy);
}

void saxpy_if_nonzero(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                      const qvr_int* incy) {
    if (*n < 1 || *alpha == 0.0f) return;
    saxpy_dispatch(n, alpha, x, incx, y, incy);
}

void caxpy_if_nonzero(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                      const qvr_int* incy) {
    if (*n < 1 || (alpha[0] == 0.0f && alpha[1] == 0.0f)) return;
    caxpy_dispatch(n, alpha, x, incx, y, incy);
}

}  // namespace qvr
