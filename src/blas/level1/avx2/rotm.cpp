// Modified-rotation kernel members of the avx2 path.
#include "blas/level1/rotm_impl.h"

namespace qvr {
namespace rt = QVR_PATH_NS::l1rot;

void srotm_kernel_avx2(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy,
                       const srotm_param* param) {
    rt::rotm_kernel_body<float>(n, x, incx, y, incy, param);
}
void drotm_kernel_avx2(const qvr_int* n, double* x, const qvr_int* incx, double* y, const qvr_int* incy,
                       const drotm_param* param) {
    rt::rotm_kernel_body<double>(n, x, incx, y, incy, param);
}

}  // namespace qvr
