// Fortran-convention wrappers of the level-1 routines.
#include <type_traits>

#include "interface/blas_entry.h"
#include "interface/blas_wrappers.h"
#include "interface/wrapper_verbose.h"
#include "service/verbose.h"

namespace qvr {

namespace {

// One wrapper call: `call` runs the routing stub on the widened integers,
// `line` formats the call line. With the log off this is one load and the
// call; with it on the call is timed and its line printed.
template <class Call, class Line>
auto run_wrapper(qvr_verbose_state& state, Call&& call, Line&& line) -> decltype(call()) {
    using result_t = decltype(call());
    int32_t s = qvr_verbose_read(state);
    if (s == 0) return call();
    if (s == -1) s = qvr_verbose_resolve(state);
    double t = s == 1 ? -qvr_seconds_thunk() : 0.0;
    auto finish = [&] {
        if (t != 0.0) t += qvr_seconds_thunk();
        char text[qvr_call_line_size];
        line(text);
        qvr_verbose_report_thunk(qvr_iface_cdecl, text, t);
    };
    if constexpr (std::is_void_v<result_t>) {
        call();
        if (s != 0) finish();
    } else {
        result_t r = call();
        if (s != 0) finish();
        return r;
    }
}

qvr_verbose_state g_scopy, g_ccopy, g_sdot, g_cdotc, g_cdotu, g_sscal, g_dscal, g_cscal, g_isamax, g_isamin,
    g_icamax, g_icamin;

// Copies: (n, x, incx, y, incy).
template <class T>
void copy_wrapper(qvr_verbose_state& state, void (*stub)(const qvr_int*, const T*, const qvr_int*, T*, const qvr_int*),
                  const char* format, const int32_t* n, const T* x, const int32_t* incx, T* y, const int32_t* incy) {
    const qvr_int n64 = *n, incx64 = *incx, incy64 = *incy;
    run_wrapper(
        state, [&] { stub(&n64, x, &incx64, y, &incy64); },
        [&](char* text) {
            qvr_format_call_line(text, format, qvr_line_int(n), static_cast<const void*>(x), qvr_line_int(incx),
                                 static_cast<const void*>(y), qvr_line_int(incy));
        });
}

void complex_dot_wrapper(qvr_verbose_state& state,
                         void (*stub)(float*, const qvr_int*, const float*, const qvr_int*, const float*,
                                      const qvr_int*),
                         const char* format, float* result, const int32_t* n, const float* x, const int32_t* incx,
                         const float* y, const int32_t* incy) {
    const qvr_int n64 = *n, incx64 = *incx, incy64 = *incy;
    run_wrapper(
        state, [&] { stub(result, &n64, x, &incx64, y, &incy64); },
        [&](char* text) {
            qvr_format_call_line(text, format, static_cast<const void*>(result), qvr_line_int(n),
                                 static_cast<const void*>(x), qvr_line_int(incx), static_cast<const void*>(y),
                                 qvr_line_int(incy));
        });
}

// Scaling: (n, alpha, x, incx); alpha is printed as an address.
template <class T>
void scal_wrapper(qvr_verbose_state& state, void (*stub)(const qvr_int*, const T*, T*, const qvr_int*),
                  const char* format, const int32_t* n, const T* alpha, T* x, const int32_t* incx) {
    const qvr_int n64 = *n, incx64 = *incx;
    run_wrapper(
        state, [&] { stub(&n64, alpha, x, &incx64); },
        [&](char* text) {
            qvr_format_call_line(text, format, qvr_line_int(n), static_cast<const void*>(alpha),
                                 static_cast<const void*>(x), qvr_line_int(incx));
        });
}

// Index searches: the stub's 64-bit position handed back as 32 bits.
int32_t index_wrapper(qvr_verbose_state& state, qvr_int (*stub)(const qvr_int*, const float*, const qvr_int*),
                      const char* format, const int32_t* n, const float* x, const int32_t* incx) {
    const qvr_int n64 = *n, incx64 = *incx;
    return run_wrapper(
        state, [&] { return static_cast<int32_t>(stub(&n64, x, &incx64)); },
        [&](char* text) {
            qvr_format_call_line(text, format, qvr_line_int(n), static_cast<const void*>(x), qvr_line_int(incx));
        });
}

}  // namespace

void scopy_wrapper(const int32_t* n, const float* x, const int32_t* incx, float* y, const int32_t* incy) {
    copy_wrapper<float>(g_scopy, scopy_entry, "SCOPY(%d,%p,%d,%p,%d)", n, x, incx, y, incy);
}

void ccopy_wrapper(const int32_t* n, const float* x, const int32_t* incx, float* y, const int32_t* incy) {
    copy_wrapper<float>(g_ccopy, ccopy_entry, "CCOPY(%d,%p,%d,%p,%d)", n, x, incx, y, incy);
}

float sdot_wrapper(const int32_t* n, const float* x, const int32_t* incx, const float* y, const int32_t* incy) {
    const qvr_int n64 = *n, incx64 = *incx, incy64 = *incy;
    return run_wrapper(
        g_sdot, [&] { return sdot_entry(&n64, x, &incx64, y, &incy64); },
        [&](char* text) {
            qvr_format_call_line(text, "SDOT(%d,%p,%d,%p,%d)", qvr_line_int(n), static_cast<const void*>(x),
                                 qvr_line_int(incx), static_cast<const void*>(y), qvr_line_int(incy));
        });
}

void cdotc_wrapper(float* result, const int32_t* n, const float* x, const int32_t* incx, const float* y,
                   const int32_t* incy) {
    complex_dot_wrapper(g_cdotc, cdotc_entry, "CDOTC(%p,%d,%p,%d,%p,%d)", result, n, x, incx, y, incy);
}

void cdotu_wrapper(float* result, const int32_t* n, const float* x, const int32_t* incx, const float* y,
                   const int32_t* incy) {
    complex_dot_wrapper(g_cdotu, cdotu_entry, "CDOTU(%p,%d,%p,%d,%p,%d)", result, n, x, incx, y, incy);
}

void sscal_wrapper(const int32_t* n, const float* alpha, float* x, const int32_t* incx) {
    scal_wrapper<float>(g_sscal, sscal_entry, "SSCAL(%d,%p,%p,%d)", n, alpha, x, incx);
}

void dscal_wrapper(const int32_t* n, const double* alpha, double* x, const int32_t* incx) {
    scal_wrapper<double>(g_dscal, dscal_entry, "DSCAL(%d,%p,%p,%d)", n, alpha, x, incx);
}

void cscal_wrapper(const int32_t* n, const float* alpha, float* x, const int32_t* incx) {
    scal_wrapper<float>(g_cscal, cscal_entry, "CSCAL(%d,%p,%p,%d)", n, alpha, x, incx);
}

int32_t isamax_wrapper(const int32_t* n, const float* x, const int32_t* incx) {
    return index_wrapper(g_isamax, isamax_entry, "ISAMAX(%d,%p,%d)", n, x, incx);
}

int32_t isamin_wrapper(const int32_t* n, const float* x, const int32_t* incx) {
    return index_wrapper(g_isamin, isamin_entry, "ISAMIN(%d,%p,%d)", n, x, incx);
}

int32_t icamax_wrapper(const int32_t* n, const float* x, const int32_t* incx) {
    return index_wrapper(g_icamax, icamax_entry, "ICAMAX(%d,%p,%d)", n, x, incx);
}

int32_t icamin_wrapper(const int32_t* n, const float* x, const int32_t* incx) {
    return index_wrapper(g_icamin, icamin_entry, "ICAMIN(%d,%p,%d)", n, x, incx);
}

}  // namespace qvr
