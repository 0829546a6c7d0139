// Complex rotation (real c and s) members of the avx512 path.
#include "blas/level1/rotm_impl.h"

namespace qvr {
namespace rt = QVR_PATH_NS::l1rot;

// Both increments 1: the real rotation of this path over the 2n values.
void csrot_avx512(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy, const float* c,
                  const float* s) {
    if (*n <= 0) return;
    if (*incx == 1 && *incy == 1) {
        const qvr_int n2 = 2 * *n;
        srot_avx512(&n2, x, incx, y, incy, c, s);
        return;
    }
    rt::csrot_fused_strided(*n, x, *incx, y, *incy, *c, *s);
}

}  // namespace qvr
