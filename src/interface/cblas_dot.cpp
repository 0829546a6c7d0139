// Dot products: the CBLAS exports and the Fortran-convention wrappers behind
// them. Nothing is checked; the routing stubs answer zero for n < 1. The
// complex forms store their result through the caller's pointer.
#include <cstdint>

#include "interface/blas_entry.h"
#include "interface/blas_wrappers.h"
#include "interface/wrapper_run.h"
#include "qvr_cblas.h"

namespace qvr {

namespace {

// (n, x, incx, y, incy), the product returned.
struct sdot_routine {
    static inline qvr_verbose_state state;
    [[gnu::always_inline]] static float call(const int32_t* n, const float* x, const int32_t* incx, const float* y,
                                             const int32_t* incy) {
        const qvr_int n64 = *n, incx64 = *incx, incy64 = *incy;
        return sdot_entry(&n64, x, &incx64, y, &incy64);
    }
    static void line(char* text, const int32_t* n, const float* x, const int32_t* incx, const float* y,
                     const int32_t* incy) {
        qvr_format_call_line(text, "SDOT(%d,%p,%d,%p,%d)", qvr_line_int(n), static_cast<const void*>(x),
                             qvr_line_int(incx), static_cast<const void*>(y), qvr_line_int(incy));
    }
};

// (result, n, x, incx, y, incy); the result is printed as an address.
template <auto Stub, const char* Format>
struct complex_dot_routine {
    static inline qvr_verbose_state state;
    [[gnu::always_inline]] static void call(float* result, const int32_t* n, const float* x, const int32_t* incx,
                                            const float* y, const int32_t* incy) {
        const qvr_int n64 = *n, incx64 = *incx, incy64 = *incy;
        Stub(result, &n64, x, &incx64, y, &incy64);
    }
    static void line(char* text, float* result, const int32_t* n, const float* x, const int32_t* incx,
                     const float* y, const int32_t* incy) {
        qvr_format_call_line(text, Format, static_cast<const void*>(result), qvr_line_int(n),
                             static_cast<const void*>(x), qvr_line_int(incx), static_cast<const void*>(y),
                             qvr_line_int(incy));
    }
};

constexpr char k_cdotc_line[] = "CDOTC(%p,%d,%p,%d,%p,%d)";
constexpr char k_cdotu_line[] = "CDOTU(%p,%d,%p,%d,%p,%d)";
using cdotc_routine = complex_dot_routine<cdotc_entry, k_cdotc_line>;
using cdotu_routine = complex_dot_routine<cdotu_entry, k_cdotu_line>;

}  // namespace

float sdot_wrapper(const int32_t* n, const float* x, const int32_t* incx, const float* y, const int32_t* incy) {
    return run_wrapper<sdot_routine>(n, x, incx, y, incy);
}

void cdotc_wrapper(float* result, const int32_t* n, const float* x, const int32_t* incx, const float* y,
                   const int32_t* incy) {
    run_wrapper<cdotc_routine>(result, n, x, incx, y, incy);
}

void cdotu_wrapper(float* result, const int32_t* n, const float* x, const int32_t* incx, const float* y,
                   const int32_t* incy) {
    run_wrapper<cdotu_routine>(result, n, x, incx, y, incy);
}

}  // namespace qvr

extern "C" {

float cblas_sdot(const int N, const float* X, const int incX, const float* Y, const int incY) {
    return qvr::run_wrapper<qvr::sdot_routine>(&N, X, &incX, Y, &incY);
}

void cblas_cdotc_sub(const int N, const void* X, const int incX, const void* Y, const int incY, void* dot) {
    qvr::run_wrapper<qvr::cdotc_routine>(static_cast<float*>(dot), &N, static_cast<const float*>(X), &incX,
                                         static_cast<const float*>(Y), &incY);
}

void cblas_cdotu_sub(const int N, const void* X, const int incX, const void* Y, const int incY, void* dot) {
    qvr::run_wrapper<qvr::cdotu_routine>(static_cast<float*>(dot), &N, static_cast<const float*>(X), &incX,
                                         static_cast<const float*>(Y), &incY);
}

}  // extern "C"
