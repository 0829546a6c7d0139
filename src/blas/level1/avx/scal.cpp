// Scaling members of the avx path.
#include "blas/level1/copy_scal_swap.h"
#include "blas/level1/scal_impl.h"

namespace qvr {
namespace cs = QVR_PATH_NS::l1cs;

void sscal_avx(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::sscal_sse_blocks<16>(n, alpha, x, incx);
}
void dscal_avx(const qvr_int* n, const double* alpha, double* x, const qvr_int* incx) {
    cs::dscal_sse_body(n, alpha, x, incx);
}
void cscal_avx(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::cscal_sse_blocks<16>(n, alpha, x, incx);
}
void csscal_avx(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::csscal_body<&sscal_avx>(n, alpha, x, incx);
}

}  // namespace qvr
