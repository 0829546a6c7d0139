// Scaling members of the avx512m path.
#include "blas/level1/copy_scal_swap.h"
#include "blas/level1/scal_impl.h"

namespace qvr {
namespace cs = QVR_PATH_NS::l1cs;

void sscal_avx512m(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::scal_wide<cs::v512<float>, 4>(n, alpha, x, incx);
}
void dscal_avx512m(const qvr_int* n, const double* alpha, double* x, const qvr_int* incx) {
    cs::scal_wide<cs::v512<double>, 4>(n, alpha, x, incx);
}
void cscal_avx512m(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::cscal_wide<cs::v512<float>, 4>(n, alpha, x, incx);
}
void csscal_avx512m(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::csscal_body<&sscal_avx512m>(n, alpha, x, incx);
}

}  // namespace qvr
