// Inversion from the LU factors: the exports and their wrappers. The drivers
// check their own arguments and pivots; a workspace query (lwork = -1) gets no
// pivot buffer and a null pivot address.
#include "interface/lapack_wrapper_common.h"
#include "qvr_lapack.h"

namespace qvr {

namespace {

using namespace lapack_wrap;

qvr_verbose_state g_cgetri_state, g_dgetri_state, g_sgetri_state;

template <class T>
using getri_body = void (*)(const qvr_int*, T*, const qvr_int*, const qvr_int*, T*, const qvr_int*, qvr_int*);

template <class T>
inline void getri_run(qvr_verbose_state& state, const char* name, const char* format, getri_body<T> body,
                      const int32_t* n, T* a, const int32_t* lda, const int32_t* ipiv, T* work, const int32_t* lwork,
                      int32_t* info) {
    install_default_handler();
    auto line = [&](char* text) {
        qvr_format_call_line(text, format, qvr_line_int(n), static_cast<const void*>(a), qvr_line_int(lda),
                             static_cast<const void*>(ipiv), static_cast<const void*>(work), qvr_line_int(lwork),
                             qvr_line_int(info));
    };
    const qvr_int n64 = *n, lda64 = *lda, lwork64 = *lwork;
    qvr_int info64 = 0;
    pivot_buffer pivots;
    const qvr_int* pivot_address = nullptr;
    if (lwork64 != -1) {
        if (!pivots.reserve(n64 > 1 ? n64 : 1)) return report_no_pivot_memory(name, 6, info);
        pivots.load(ipiv, n64 > 0 ? n64 : 0);
        pivot_address = pivots.data();
    }
    call_log log(state);
    body(&n64, a, &lda64, pivot_address, work, &lwork64, &info64);
    *info = static_cast<int32_t>(info64);
    log.finish(line);
}

}  // namespace

void cgetri_wrapper(const int32_t* n, float* a, const int32_t* lda, const int32_t* ipiv, float* work,
                    const int32_t* lwork, int32_t* info) {
    getri_run<float>(g_cgetri_state, "CGETRI", "CGETRI(%d,%p,%d,%p,%p,%d,%d)", CGETRI, n, a, lda, ipiv, work, lwork,
                     info);
}
void dgetri_wrapper(const int32_t* n, double* a, const int32_t* lda, const int32_t* ipiv, double* work,
                    const int32_t* lwork, int32_t* info) {
    getri_run<double>(g_dgetri_state, "DGETRI", "DGETRI(%d,%p,%d,%p,%p,%d,%d)", DGETRI, n, a, lda, ipiv, work, lwork,
                      info);
}
void sgetri_wrapper(const int32_t* n, float* a, const int32_t* lda, const int32_t* ipiv, float* work,
                    const int32_t* lwork, int32_t* info) {
    getri_run<float>(g_sgetri_state, "SGETRI", "SGETRI(%d,%p,%d,%p,%p,%d,%d)", SGETRI, n, a, lda, ipiv, work, lwork,
                     info);
}

}  // namespace qvr

extern "C" {

QVR_EXPORT void cgetri_(const int* n, void* a, const int* lda, const int* ipiv, void* work, const int* lwork,
                        int* info) {
    qvr::cgetri_wrapper(n, static_cast<float*>(a), lda, ipiv, static_cast<float*>(work), lwork, info);
}
QVR_EXPORT void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork,
                        int* info) {
    qvr::dgetri_wrapper(n, a, lda, ipiv, work, lwork, info);
}
QVR_EXPORT void sgetri_(const int* n, float* a, const int* lda, const int* ipiv, float* work, const int* lwork,
                        int* info) {
    qvr::sgetri_wrapper(n, a, lda, ipiv, work, lwork, info);
}

}  // extern "C"
