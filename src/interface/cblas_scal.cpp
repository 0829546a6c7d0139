// CBLAS vector scaling: straight to the wrappers; nothing is checked.
#include "interface/blas_wrappers.h"
#include "qvr_cblas.h"

extern "C" {

void cblas_sscal(int N, float alpha, float* X, int incX) { qvr::sscal_wrapper(&N, &alpha, X, &incX); }

void cblas_dscal(int N, double alpha, double* X, int incX) { qvr::dscal_wrapper(&N, &alpha, X, &incX); }

void cblas_cscal(int N, const void* alpha, void* X, int incX) {
    qvr::cscal_wrapper(&N, static_cast<const float*>(alpha), static_cast<float*>(X), &incX);
}

}  // extern "C"
