// CBLAS dot products: straight to the wrappers; nothing is checked. The
// complex forms store their result through the caller's pointer.
#include "interface/blas_wrappers.h"
#include "qvr_cblas.h"

extern "C" {

float cblas_sdot(int N, const float* X, int incX, const float* Y, int incY) {
    return qvr::sdot_wrapper(&N, X, &incX, Y, &incY);
}

void cblas_cdotc_sub(int N, const void* X, int incX, const void* Y, int incY, void* dot) {
    qvr::cdotc_wrapper(static_cast<float*>(dot), &N, static_cast<const float*>(X), &incX,
                       static_cast<const float*>(Y), &incY);
}

void cblas_cdotu_sub(int N, const void* X, int incX, const void* Y, int incY, void* dot) {
    qvr::cdotu_wrapper(static_cast<float*>(dot), &N, static_cast<const float*>(X), &incX,
                       static_cast<const float*>(Y), &incY);
}

}  // extern "C"
