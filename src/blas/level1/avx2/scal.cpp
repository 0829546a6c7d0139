// Scaling members of the avx2 path.
#include "blas/level1/copy_scal_swap.h"
#include "blas/level1/scal_impl.h"

namespace qvr {
namespace cs = QVR_PATH_NS::l1cs;

void sscal_avx2(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::scal_wide<cs::v256<float>, 8>(n, alpha, x, incx);
}
void dscal_avx2(const qvr_int* n, const double* alpha, double* x, const qvr_int* incx) {
    cs::scal_wide<cs::v256<double>, 8>(n, alpha, x, incx);
}
void cscal_avx2(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::cscal_wide<cs::v256<float>, 8>(n, alpha, x, incx);
}
void csscal_avx2(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::csscal_body<&sscal_avx2>(n, alpha, x, incx);
}

}  // namespace qvr
