// Copy members of the avx2 path.
#include "blas/level1/copy_scal_swap.h"
#include "blas/level1/copy_impl.h"

namespace qvr {
namespace cs = QVR_PATH_NS::l1cs;

void scopy_avx2(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    cs::scopy_wide<cs::v256<float>>(n, x, incx, y, incy);
}
void dcopy_avx2(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy) {
    cs::dcopy_wide<cs::v256<double>>(n, x, incx, y, incy);
}
void ccopy_avx2(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    cs::ccopy_body<&scopy_avx2, true>(n, x, incx, y, incy);
}
void zcopy_avx2(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy) {
    cs::zcopy_body<&dcopy_avx2, true>(n, x, incx, y, incy);
}

}  // namespace qvr
