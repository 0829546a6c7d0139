// Fortran-convention wrappers of the four GEMMs and their argument checks.
#include <cstdint>

#include "interface/blas_entry.h"
#include "interface/blas_wrappers.h"
#include "interface/wrapper_verbose.h"
#include "service/errors.h"
#include "service/verbose.h"

namespace qvr {

namespace {

// The checks of the four GEMMs differ only in the name they report under.
int32_t check_gemm(const char* name, const char* transa, const char* transb, const int32_t* m, const int32_t* n,
                   const int32_t* k, const int32_t* lda, const int32_t* ldb, const int32_t* ldc) {
    const bool nota = lsame(transa, "N") != 0;
    const bool notb = lsame(transb, "N") != 0;
    const int32_t rows_a = nota ? *m : *k;
    const int32_t rows_b = notb ? *k : *n;
    auto at_least_one = [](int32_t v) { return v > 1 ? v : 1; };

    int32_t info = 0;
    if (!nota && !lsame(transa, "C") && !lsame(transa, "T"))
        info = 1;
    else if (!notb && !lsame(transb, "C") && !lsame(transb, "T"))
        info = 2;
    else if (*m < 0)
        info = 3;
    else if (*n < 0)
        info = 4;
    else if (*k < 0)
        info = 5;
    else if (*lda < at_least_one(rows_a))
        info = 8;
    else if (*ldb < at_least_one(rows_b))
        info = 10;
    else if (*ldc < at_least_one(*m))
        info = 13;
    if (info == 0) return 0;
    qvr_xerbla_default(name, &info, 6);
    return 1;
}

template <class T>
using check_fn = int32_t (*)(const char*, const char*, const int32_t*, const int32_t*, const int32_t*, const T*,
                             const T*, const int32_t*, const T*, const int32_t*, const T*, const T*, const int32_t*,
                             qvr_len, qvr_len);
template <class T>
using front_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*, const T*,
                          const T*, const qvr_int*, const T*, const qvr_int*, const T*, T*, const qvr_int*, qvr_len,
                          qvr_len);

// One GEMM wrapper call: handler, check, widening, front, call line.
template <class T>
void gemm_wrapper(qvr_verbose_state& state, check_fn<T> check, front_fn<T> front, const char* format,
                  const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                  const T* alpha, const T* a, const int32_t* lda, const T* b, const int32_t* ldb, const T* beta, T* c,
                  const int32_t* ldc) {
    qvr_set_xerbla_once(qvr_xerbla_default);
    int32_t s = qvr_verbose_read(state);

    auto print_line = [&](double seconds) {
        char text[qvr_call_line_size];
        qvr_format_call_line(text, format, qvr_line_char(transa), qvr_line_char(transb), qvr_line_int(m),
                             qvr_line_int(n), qvr_line_int(k), static_cast<const void*>(alpha),
                             static_cast<const void*>(a), qvr_line_int(lda), static_cast<const void*>(b),
                             qvr_line_int(ldb), static_cast<const void*>(beta), static_cast<const void*>(c),
                             qvr_line_int(ldc));
        qvr_verbose_report_thunk(qvr_iface_cdecl, text, seconds);
    };

    if (check(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, 1, 1) != 0) {
        if (s == 0) return;
        if (s == -1) s = qvr_verbose_resolve(state);
        if (s == 0) return;
        // The call line of a rejected call carries the time between two
        // successive readings of the timer.
        double t = 0.0;
        if (s == 1) {
            t = -qvr_seconds_thunk();
            t += qvr_seconds_thunk();
        }
        print_line(t);
        return;
    }

    const qvr_int m64 = *m, n64 = *n, k64 = *k, lda64 = *lda, ldb64 = *ldb, ldc64 = *ldc;
    if (s == 0) {
        front(transa, transb, &m64, &n64, &k64, alpha, a, &lda64, b, &ldb64, beta, c, &ldc64, 1, 1);
        return;
    }
    if (s == -1) s = qvr_verbose_resolve(state);
    double t = s == 1 ? -qvr_seconds_thunk() : 0.0;
    front(transa, transb, &m64, &n64, &k64, alpha, a, &lda64, b, &ldb64, beta, c, &ldc64, 1, 1);
    if (s == 0) return;
    if (t != 0.0) t += qvr_seconds_thunk();
    print_line(t);
}

qvr_verbose_state g_sgemm, g_dgemm, g_cgemm, g_zgemm;

}  // namespace

int32_t sgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const float*, const float*, const int32_t* lda, const float*, const int32_t* ldb, const float*,
                    const float*, const int32_t* ldc, qvr_len, qvr_len) {
    return check_gemm("SGEMM ", transa, transb, m, n, k, lda, ldb, ldc);
}

int32_t dgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const double*, const double*, const int32_t* lda, const double*, const int32_t* ldb,
                    const double*, const double*, const int32_t* ldc, qvr_len, qvr_len) {
    return check_gemm("DGEMM ", transa, transb, m, n, k, lda, ldb, ldc);
}

int32_t cgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const float*, const float*, const int32_t* lda, const float*, const int32_t* ldb, const float*,
                    const float*, const int32_t* ldc, qvr_len, qvr_len) {
    return check_gemm("CGEMM ", transa, transb, m, n, k, lda, ldb, ldc);
}

int32_t zgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const double*, const double*, const int32_t* lda, const double*, const int32_t* ldb,
                    const double*, const double*, const int32_t* ldc, qvr_len, qvr_len) {
    return check_gemm("ZGEMM ", transa, transb, m, n, k, lda, ldb, ldc);
}

void sgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const float* alpha, const float* a, const int32_t* lda, const float* b, const int32_t* ldb,
                   const float* beta, float* c, const int32_t* ldc) {
    gemm_wrapper<float>(g_sgemm, sgemm_check, sgemm_entry, "SGEMM(%c,%c,%d,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)", transa,
                        transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

void dgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const double* alpha, const double* a, const int32_t* lda, const double* b, const int32_t* ldb,
                   const double* beta, double* c, const int32_t* ldc) {
    gemm_wrapper<double>(g_dgemm, dgemm_check, dgemm_entry, "DGEMM(%c,%c,%d,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)", transa,
                         transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

void cgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const float* alpha, const float* a, const int32_t* lda, const float* b, const int32_t* ldb,
                   const float* beta, float* c, const int32_t* ldc) {
    gemm_wrapper<float>(g_cgemm, cgemm_check, cgemm_entry, "CGEMM(%c,%c,%d,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)", transa,
                        transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

void zgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const double* alpha, const double* a, const int32_t* lda, const double* b, const int32_t* ldb,
                   const double* beta, double* c, const int32_t* ldc) {
    gemm_wrapper<double>(g_zgemm, zgemm_check, zgemm_entry, "ZGEMM(%c,%c,%d,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)", transa,
                         transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

}  // namespace qvr
