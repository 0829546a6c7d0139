// Vector scaling: the CBLAS exports and the Fortran-convention wrappers
// behind them. Nothing is checked; the routing stub returns for n < 1. The
// real exports take alpha by value and pass the address of their copy.
#include <cstdint>

#include "interface/blas_entry.h"
#include "interface/blas_wrappers.h"
#include "interface/wrapper_run.h"
#include "qvr_cblas.h"

namespace qvr {

namespace {

// (n, alpha, x, incx); alpha is printed as an address.
template <auto Stub, const char* Format, class T>
struct scal_routine {
    static inline qvr_verbose_state state;
    [[gnu::always_inline]] static void call(const int32_t* n, const T* alpha, T* x, const int32_t* incx) {
        const qvr_int n64 = *n, incx64 = *incx;
        Stub(&n64, alpha, x, &incx64);
    }
    static void line(char* text, const int32_t* n, const T* alpha, T* x, const int32_t* incx) {
        qvr_format_call_line(text, Format, qvr_line_int(n), static_cast<const void*>(alpha),
                             static_cast<const void*>(x), qvr_line_int(incx));
    }
};

constexpr char k_sscal_line[] = "SSCAL(%d,%p,%p,%d)";
constexpr char k_dscal_line[] = "DSCAL(%d,%p,%p,%d)";
constexpr char k_cscal_line[] = "CSCAL(%d,%p,%p,%d)";
using sscal_routine = scal_routine<sscal_entry, k_sscal_line, float>;
using dscal_routine = scal_routine<dscal_entry, k_dscal_line, double>;
using cscal_routine = scal_routine<cscal_entry, k_cscal_line, float>;

}  // namespace

void sscal_wrapper(const int32_t* n, const float* alpha, float* x, const int32_t* incx) {
    run_wrapper<sscal_routine>(n, alpha, x, incx);
}

void dscal_wrapper(const int32_t* n, const double* alpha, double* x, const int32_t* incx) {
    run_wrapper<dscal_routine>(n, alpha, x, incx);
}

void cscal_wrapper(const int32_t* n, const float* alpha, float* x, const int32_t* incx) {
    run_wrapper<cscal_routine>(n, alpha, x, incx);
}

}  // namespace qvr

extern "C" {

void cblas_sscal(const int N, const float alpha, float* X, const int incX) {
    qvr::run_wrapper<qvr::sscal_routine>(&N, &alpha, X, &incX);
}

void cblas_dscal(const int N, const double alpha, double* X, const int incX) {
    qvr::run_wrapper<qvr::dscal_routine>(&N, &alpha, X, &incX);
}

void cblas_cscal(const int N, const void* alpha, void* X, const int incX) {
    qvr::run_wrapper<qvr::cscal_routine>(&N, static_cast<const float*>(alpha), static_cast<float*>(X), &incX);
}

}  // extern "C"
