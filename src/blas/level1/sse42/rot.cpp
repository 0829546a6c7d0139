// Plane-rotation members of the sse42 path.
#include "blas/level1/rot.h"
#include "blas/level1/rot_impl.h"

namespace qvr {
namespace rt = QVR_PATH_NS::l1rot;

void srot_sse42(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy, const float* c,
                const float* s) {
    rt::srot_ssse3_body<32, false>(n, x, incx, y, incy, c, s);
}
void drot_sse42(const qvr_int* n, double* x, const qvr_int* incx, double* y, const qvr_int* incy, const double* c,
                const double* s) {
    rt::drot_sse42_body<16>(n, x, incx, y, incy, c, s);
}

}  // namespace qvr
