// Scaling members of the ssse3 path.
#include "blas/level1/copy_scal_swap.h"
#include "blas/level1/scal_impl.h"

namespace qvr {
namespace cs = QVR_PATH_NS::l1cs;

void sscal_ssse3(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::sscal_sse_blocks<32>(n, alpha, x, incx);
}
void dscal_ssse3(const qvr_int* n, const double* alpha, double* x, const qvr_int* incx) {
    cs::dscal_sse_body(n, alpha, x, incx);
}
void cscal_kernel_ssse3(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::cscal_sse_blocks<32>(n, alpha, x, incx);
}
void cscal_ssse3(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cscal_kernel_ssse3(n, alpha, x, incx);
}
void csscal_ssse3(const qvr_int* n, const float* alpha, float* x, const qvr_int* incx) {
    cs::csscal_body<&sscal_ssse3>(n, alpha, x, incx);
}

}  // namespace qvr
