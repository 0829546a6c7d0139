// Index searches: the CBLAS exports (0-based positions) and the
// Fortran-convention wrappers behind them (1-based). An empty or badly strided
// vector answers 0 at the export without calling anything, and so prints no
// call line.
#include <cstdint>

#include "interface/blas_entry.h"
#include "interface/blas_wrappers.h"
#include "interface/wrapper_run.h"
#include "qvr_cblas.h"

namespace qvr {

namespace {

// (n, x, incx): the stub's 64-bit position handed back as 32 bits.
template <auto Stub, const char* Format>
struct index_routine {
    static inline qvr_verbose_state state;
    [[gnu::always_inline]] static int32_t call(const int32_t* n, const float* x, const int32_t* incx) {
        const qvr_int n64 = *n, incx64 = *incx;
        return static_cast<int32_t>(Stub(&n64, x, &incx64));
    }
    static void line(char* text, const int32_t* n, const float* x, const int32_t* incx) {
        qvr_format_call_line(text, Format, qvr_line_int(n), static_cast<const void*>(x), qvr_line_int(incx));
    }
};

constexpr char k_isamax_line[] = "ISAMAX(%d,%p,%d)";
constexpr char k_isamin_line[] = "ISAMIN(%d,%p,%d)";
constexpr char k_icamax_line[] = "ICAMAX(%d,%p,%d)";
constexpr char k_icamin_line[] = "ICAMIN(%d,%p,%d)";
using isamax_routine = index_routine<isamax_entry, k_isamax_line>;
using isamin_routine = index_routine<isamin_entry, k_isamin_line>;
using icamax_routine = index_routine<icamax_entry, k_icamax_line>;
using icamin_routine = index_routine<icamin_entry, k_icamin_line>;

// The export's answer: nothing called for an empty or badly strided vector;
// otherwise the wrapper's 1-based 32-bit position, widened with its sign,
// less one.
template <class R>
[[gnu::always_inline]] inline CBLAS_INDEX zero_based(const int& n, const float* x, const int& incx) {
    if (n < 1 || incx < 1) return 0;
    const int32_t position = run_wrapper<R>(&n, x, &incx);
    return static_cast<CBLAS_INDEX>(int64_t{position} - 1);
}

}  // namespace

int32_t isamax_wrapper(const int32_t* n, const float* x, const int32_t* incx) {
    return run_wrapper<isamax_routine>(n, x, incx);
}
int32_t isamin_wrapper(const int32_t* n, const float* x, const int32_t* incx) {
    return run_wrapper<isamin_routine>(n, x, incx);
}
int32_t icamax_wrapper(const int32_t* n, const float* x, const int32_t* incx) {
    return run_wrapper<icamax_routine>(n, x, incx);
}
int32_t icamin_wrapper(const int32_t* n, const float* x, const int32_t* incx) {
    return run_wrapper<icamin_routine>(n, x, incx);
}

}  // namespace qvr

extern "C" {

CBLAS_INDEX cblas_isamax(const int N, const float* X, const int incX) {
    return qvr::zero_based<qvr::isamax_routine>(N, X, incX);
}

CBLAS_INDEX cblas_isamin(const int N, const float* X, const int incX) {
    return qvr::zero_based<qvr::isamin_routine>(N, X, incX);
}

CBLAS_INDEX cblas_icamax(const int N, const void* X, const int incX) {
    return qvr::zero_based<qvr::icamax_routine>(N, static_cast<const float*>(X), incX);
}

CBLAS_INDEX cblas_icamin(const int N, const void* X, const int incX) {
    return qvr::zero_based<qvr::icamin_routine>(N, static_cast<const float*>(X), incX);
}

}  // extern "C"
