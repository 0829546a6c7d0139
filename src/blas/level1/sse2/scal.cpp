// Scaling members of the sse2 path.
#include "blas/level1/copy_scal_swap.h"
#include "blas/level1/scal_impl.h"

namespace qvr {
namespace cs = QVR_PATH_NS::l1cs;

void sscal_sse2(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::sscal_base_body(n, alpha, x, incx);
}
void dscal_sse2(const qvr_int* n, const double* alpha, double* x, const qvr_int* incx) {
    cs::dscal_base_body(n, alpha, x, incx);
}
void cscal_sse2(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::cscal_base_body(n, alpha, x, incx);
}
void csscal_sse2(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::csscal_body<&sscal_sse2>(n, alpha, x, incx);
}

}  // namespace qvr
