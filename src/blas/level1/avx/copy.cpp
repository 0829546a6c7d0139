// Copy members of the avx path.
#include "blas/level1/copy_scal_swap.h"
#include "blas/level1/copy_impl.h"

namespace qvr {
namespace cs = QVR_PATH_NS::l1cs;

void scopy_avx(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    cs::scopy_aligned(n, x, incx, y, incy);
}
void dcopy_avx(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy) {
    cs::dcopy_sse_body(n, x, incx, y, incy);
}
void ccopy_avx(const qvr_int* n, const float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    cs::ccopy_body<&scopy_avx, false>(n, x, incx, y, incy);
}
void zcopy_avx(const qvr_int* n, const double* x, const qvr_int* incx, double* y, const qvr_int* incy) {
    cs::zcopy_body<&dcopy_avx, false>(n, x, incx, y, incy);
}

}  // namespace qvr
