// Complex rotation members of the ssse3 path.
#include "blas/level1/rot.h"
#include "blas/level1/rot_impl.h"

namespace qvr {
namespace rt = QVR_PATH_NS::l1rot;

void csrot_ssse3(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy, const float* c,
                 const float* s) {
    rt::csrot_sse_body(n, x, incx, y, incy, c, s);
}
void crot_ssse3(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy, const float* c,
                const float* s) {
    rt::crot_sse3_body(n, x, incx, y, incy, c, s);
}

}  // namespace qvr
