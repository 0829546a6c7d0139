// Vector copies: the CBLAS exports and the Fortran-convention wrappers behind
// them. Nothing is checked; the routing stub returns for n < 1.
#include <cstdint>

#include "interface/blas_entry.h"
#include "interface/blas_wrappers.h"
#include "interface/wrapper_run.h"
#include "qvr_cblas.h"

namespace qvr {

namespace {

// (n, x, incx, y, incy)
template <auto Stub, const char* Format, class T>
struct copy_routine {
    static inline qvr_verbose_state state;
    [[gnu::always_inline]] static void call(const int32_t* n, const T* x, const int32_t* incx, T* y,
                                            const int32_t* incy) {
        const qvr_int n64 = *n, incx64 = *incx, incy64 = *incy;
        Stub(&n64, x, &incx64, y, &incy64);
    }
    static void line(char* text, const int32_t* n, const T* x, const int32_t* incx, T* y, const int32_t* incy) {
        qvr_format_call_line(text, Format, qvr_line_int(n), static_cast<const void*>(x), qvr_line_int(incx),
                             static_cast<const void*>(y), qvr_line_int(incy));
    }
};

constexpr char k_scopy_line[] = "SCOPY(%d,%p,%d,%p,%d)";
constexpr char k_ccopy_line[] = "CCOPY(%d,%p,%d,%p,%d)";
using scopy_routine = copy_routine<scopy_entry, k_scopy_line, float>;
using ccopy_routine = copy_routine<ccopy_entry, k_ccopy_line, float>;

}  // namespace

void scopy_wrapper(const int32_t* n, const float* x, const int32_t* incx, float* y, const int32_t* incy) {
    run_wrapper<scopy_routine>(n, x, incx, y, incy);
}

void ccopy_wrapper(const int32_t* n, const float* x, const int32_t* incx, float* y, const int32_t* incy) {
    run_wrapper<ccopy_routine>(n, x, incx, y, incy);
}

}  // namespace qvr

extern "C" {

void cblas_scopy(const int N, const float* X, const int incX, float* Y, const int incY) {
    qvr::run_wrapper<qvr::scopy_routine>(&N, X, &incX, Y, &incY);
}

void cblas_ccopy(const int N, const void* X, const int incX, void* Y, const int incY) {
    qvr::run_wrapper<qvr::ccopy_routine>(&N, static_cast<const float*>(X), &incX, static_cast<float*>(Y), &incY);
}

}  // extern "C"
