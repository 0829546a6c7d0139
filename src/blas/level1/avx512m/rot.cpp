// Plane-rotation members of the avx512m path.
#include "blas/level1/rotm_impl.h"

namespace qvr {
namespace rt = QVR_PATH_NS::l1rot;

void srot_avx512m(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy, const float* c,
                  const float* s) {
    rt::rot_via_kernel<srotm_param>(srotm_kernel_avx512m, n, x, incx, y, incy, c, s);
}
void drot_avx512m(const qvr_int* n, double* x, const qvr_int* incx, double* y, const qvr_int* incy, const double* c,
                  const double* s) {
    rt::rot_via_kernel<drotm_param>(drotm_kernel_avx512m, n, x, incx, y, incy, c, s);
}

}  // namespace qvr
