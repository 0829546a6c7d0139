// Plane-rotation members of the sse2 path.
#include "blas/level1/rot.h"
#include "blas/level1/rot_impl.h"

namespace qvr {
namespace rt = QVR_PATH_NS::l1rot;

void srot_sse2(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy, const float* c,
               const float* s) {
    rt::rot_sse2_body<float>(n, x, incx, y, incy, c, s);
}
void drot_sse2(const qvr_int* n, double* x, const qvr_int* incx, double* y, const qvr_int* incy, const double* c,
               const double* s) {
    rt::rot_sse2_body<double>(n, x, incx, y, incy, c, s);
}

}  // namespace qvr
