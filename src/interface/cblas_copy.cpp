// CBLAS vector copies: straight to the wrappers; nothing is checked.
#include "interface/blas_wrappers.h"
#include "qvr_cblas.h"

extern "C" {

void cblas_scopy(int N, const float* X, int incX, float* Y, int incY) {
    qvr::scopy_wrapper(&N, X, &incX, Y, &incY);
}

void cblas_ccopy(int N, const void* X, int incX, void* Y, int incY) {
    qvr::ccopy_wrapper(&N, static_cast<const float*>(X), &incX, static_cast<float*>(Y), &incY);
}

}  // extern "C"
