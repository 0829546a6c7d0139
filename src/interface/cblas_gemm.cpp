// Matrix products: the CBLAS exports, the Fortran-convention wrappers behind
// them and the wrappers' argument checks.
//
// A CBLAS call is checked once, in the C interface's order, and its
// transposition codes become the front's codes and the wrapper's letters
// directly. A call accepted there always passes the wrapper's check (the two
// check the same conditions), so the export goes on where the wrapper does
// after its check: handler, verbose state, widening, GEMM front. A wrapper
// called under its own name decodes its two options once and checks them.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "interface/blas_wrappers.h"
#include "interface/gemm_front.h"
#include "service/trans_code.h"
#include "interface/wrapper_verbose.h"
#include "qvr_cblas.h"
#include "service/errors.h"
#include "service/verbose.h"

namespace qvr {

namespace {

// Set once the default parameter-error handler has been offered to the
// handler slot. The slot is filled at most once and never emptied, so later
// calls need not offer it again.
std::atomic<bool> g_handler_offered{false};

inline void install_default_handler() {
    if (__builtin_expect(!g_handler_offered.load(std::memory_order_acquire), 0)) {
        qvr_set_xerbla_once(qvr_xerbla_default);
        g_handler_offered.store(true, std::memory_order_release);
    }
}

}  // namespace

// Reports a bad argument of a CBLAS routine by its C-interface position.
[[gnu::cold]] void cblas_param_error(const char* name, int32_t position) {
    install_default_handler();
    const int32_t code = position;
    qvr_xerbla_default(name, &code, static_cast<qvr_len>(strnlen(name, 4096)));
}

namespace {

constexpr int32_t at_least_one(int32_t v) { return v > 1 ? v : 1; }

[[gnu::cold, gnu::noinline]] int32_t report_gemm_fault(const char* name, int32_t info) {
    qvr_xerbla_default(name, &info, 6);
    return 1;
}

// The GEMM check under the Fortran positions (1 transa, 2 transb, 3 M, 4 N,
// 5 K, 8 lda, 10 ldb, 13 ldc), on the decoded transpositions: only the first
// fault is reported, under `name` (six characters, "DGEMM " ...). "C" counts
// as a transposition for the real routines too.
inline int32_t check_gemm(const char* name, trans_kind code_a, trans_kind code_b, const int32_t* m,
                          const int32_t* n, const int32_t* k, const int32_t* lda, const int32_t* ldb,
                          const int32_t* ldc) {
    const int32_t rows_a = code_a == trans_none ? *m : *k;
    const int32_t rows_b = code_b == trans_none ? *k : *n;
    int32_t info = 0;
    if (code_a == trans_invalid)
        info = 1;
    else if (code_b == trans_invalid)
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
    if (__builtin_expect(info == 0, 1)) return 0;
    return report_gemm_fault(name, info);
}

// The call line of a GEMM wrapper: options as their first character,
// integers as values, scalars and arrays as addresses.
[[gnu::cold, gnu::noinline]] void print_gemm_line(const char* format, const char* transa, const char* transb,
                                                  int32_t m, int32_t n, int32_t k, const void* alpha, const void* a,
                                                  int32_t lda, const void* b, int32_t ldb, const void* beta,
                                                  const void* c, int32_t ldc, double seconds) {
    char text[qvr_call_line_size];
    qvr_format_call_line(text, format, qvr_line_char(transa), qvr_line_char(transb), m, n, k, alpha, a, lda, b, ldb,
                         beta, c, ldc);
    qvr_verbose_report_thunk(qvr_iface_cdecl, text, seconds);
}

// A call the check rejected, with the log on or not known yet: its line
// carries the time between two successive readings of the timer. An integer
// the check did not reach may be at a null address, shown as 0.
[[gnu::cold, gnu::noinline]] void rejected_gemm_line(qvr_verbose_state& state, const char* format,
                                                     const char* transa, const char* transb, const int32_t* m,
                                                     const int32_t* n, const int32_t* k, const void* alpha,
                                                     const void* a, const int32_t* lda, const void* b,
                                                     const int32_t* ldb, const void* beta, const void* c,
                                                     const int32_t* ldc) {
    const int32_t s = qvr_verbose_resolve(state);
    if (s == 0) return;
    double t = -qvr_seconds_thunk();
    t += qvr_seconds_thunk();
    print_gemm_line(format, transa, transb, qvr_line_int(m), qvr_line_int(n), qvr_line_int(k), alpha, a,
                    qvr_line_int(lda), b, qvr_line_int(ldb), beta, c, qvr_line_int(ldc), t);
}

// An accepted call with the log on or not known yet: the front (timed when
// the log is on) and the call line.
template <class F, class T = typename F::T>
[[gnu::cold, gnu::noinline]] void gemm_run_logged(qvr_verbose_state& state, const char* format, trans_kind code_a,
                                                  trans_kind code_b, const char* transa, const char* transb,
                                                  int32_t m, int32_t n, int32_t k, const T* alpha, const T* a,
                                                  int32_t lda, const T* b, int32_t ldb, const T* beta, T* c,
                                                  int32_t ldc) {
    const int32_t s = qvr_verbose_resolve(state);
    const qvr_int m64 = m, n64 = n, k64 = k, lda64 = lda, ldb64 = ldb, ldc64 = ldc;
    double t = s == 1 ? -qvr_seconds_thunk() : 0.0;
    gemm_front_call<F>(code_a, code_b, transa, transb, &m64, &n64, &k64, alpha, a, &lda64, b, &ldb64, beta, c,
                       &ldc64);
    if (s == 0) return;
    if (t != 0.0) t += qvr_seconds_thunk();
    print_gemm_line(format, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, t);
}

// An accepted call, the handler installed, its six integers read: with the
// log off, one load, the widening and the front; the exports take the front
// inline (InlineFront), the wrappers called by name its shared copy.
template <class F, bool InlineFront, class T = typename F::T>
[[gnu::always_inline]] inline void gemm_run(qvr_verbose_state& state, const char* format, trans_kind code_a,
                                            trans_kind code_b, const char* transa, const char* transb, int32_t m,
                                            int32_t n, int32_t k, const T* alpha, const T* a, int32_t lda,
                                            const T* b, int32_t ldb, const T* beta, T* c, int32_t ldc) {
    if (__builtin_expect(qvr_verbose_read(state) != 0, 0))
        return gemm_run_logged<F>(state, format, code_a, code_b, transa, transb, m, n, k, alpha, a, lda, b, ldb,
                                  beta, c, ldc);
    const qvr_int m64 = m, n64 = n, k64 = k, lda64 = lda, ldb64 = ldb, ldc64 = ldc;
    if constexpr (InlineFront)
        gemm_front_run<F>(code_a, code_b, transa, transb, &m64, &n64, &k64, alpha, a, &lda64, b, &ldb64, beta, c,
                          &ldc64);
    else
        gemm_front_call<F>(code_a, code_b, transa, transb, &m64, &n64, &k64, alpha, a, &lda64, b, &ldb64, beta, c,
                           &ldc64);
}

// One Fortran-convention GEMM call: handler, decoding, check, then the run.
template <class F, class T = typename F::T>
[[gnu::always_inline]] inline void gemm_wrapper_run(qvr_verbose_state& state, const char* name, const char* format,
                                                    const char* transa, const char* transb, const int32_t* m,
                                                    const int32_t* n, const int32_t* k, const T* alpha, const T* a,
                                                    const int32_t* lda, const T* b, const int32_t* ldb,
                                                    const T* beta, T* c, const int32_t* ldc) {
    install_default_handler();
    const trans_kind code_a = trans_code(transa), code_b = trans_code(transb);
    if (check_gemm(name, code_a, code_b, m, n, k, lda, ldb, ldc) != 0) {
        if (qvr_verbose_read(state) != 0)
            rejected_gemm_line(state, format, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
        return;
    }
    gemm_run<F, false>(state, format, code_a, code_b, transa, transb, *m, *n, *k, alpha, a, *lda, b, *ldb, beta, c,
                       *ldc);
}

// One CBLAS GEMM call. T is the real type of the elements (complex data are
// pairs of it, complex scalars too). Every fault is reported before any array
// is touched, and only the first in the order: transpositions, sizes, storage
// order, leading dimensions.
template <class F, class T = typename F::T>
[[gnu::always_inline]] inline void cblas_gemm_run(qvr_verbose_state& state, const char* name, const char* format,
                                                  int32_t order, int32_t trans_a, int32_t trans_b, int32_t m,
                                                  int32_t n, int32_t k, const T* alpha, const T* a, int32_t lda,
                                                  const T* b, int32_t ldb, const T* beta, T* c, int32_t ldc) {
    if (trans_a < CblasNoTrans || trans_a > CblasConjTrans) return cblas_param_error(name, 2);
    if (trans_b < CblasNoTrans || trans_b > CblasConjTrans) return cblas_param_error(name, 3);
    if (m < 0) return cblas_param_error(name, 4);
    if (n < 0) return cblas_param_error(name, 5);
    if (k < 0) return cblas_param_error(name, 6);
    const auto code_a = static_cast<trans_kind>(trans_a - CblasNoTrans);
    const auto code_b = static_cast<trans_kind>(trans_b - CblasNoTrans);
    const bool plain_a = code_a == trans_none, plain_b = code_b == trans_none;
    if (order == CblasRowMajor) {
        if (lda < at_least_one(plain_a ? k : m)) return cblas_param_error(name, 9);
        if (ldb < at_least_one(plain_b ? n : k)) return cblas_param_error(name, 11);
        if (ldc < at_least_one(n)) return cblas_param_error(name, 14);
    } else if (order == CblasColMajor) {
        if (lda < at_least_one(plain_a ? m : k)) return cblas_param_error(name, 9);
        if (ldb < at_least_one(plain_b ? k : n)) return cblas_param_error(name, 11);
        if (ldc < at_least_one(m)) return cblas_param_error(name, 14);
    } else {
        return cblas_param_error(name, 1);
    }
    install_default_handler();
    // Row-major C is the column-major transpose: C^T = op(B)^T op(A)^T, so
    // the wrapper gets B's option, N and B first.
    const bool row = order == CblasRowMajor;
    const trans_kind first = row ? code_b : code_a, second = row ? code_a : code_b;
    gemm_run<F, true>(state, format, first, second, trans_letter(first), trans_letter(second), row ? n : m,
                      row ? m : n, k, alpha, row ? b : a, row ? ldb : lda, row ? a : b, row ? lda : ldb, beta, c, ldc);
}

qvr_verbose_state g_sgemm, g_dgemm, g_cgemm, g_zgemm;

constexpr const char k_sgemm_line[] = "SGEMM(%c,%c,%d,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)";
constexpr const char k_dgemm_line[] = "DGEMM(%c,%c,%d,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)";
constexpr const char k_cgemm_line[] = "CGEMM(%c,%c,%d,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)";
constexpr const char k_zgemm_line[] = "ZGEMM(%c,%c,%d,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)";

}  // namespace

int32_t sgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const float*, const float*, const int32_t* lda, const float*, const int32_t* ldb, const float*,
                    const float*, const int32_t* ldc, qvr_len, qvr_len) {
    return check_gemm("SGEMM ", trans_code(transa), trans_code(transb), m, n, k, lda, ldb, ldc);
}

int32_t dgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const double*, const double*, const int32_t* lda, const double*, const int32_t* ldb,
                    const double*, const double*, const int32_t* ldc, qvr_len, qvr_len) {
    return check_gemm("DGEMM ", trans_code(transa), trans_code(transb), m, n, k, lda, ldb, ldc);
}

int32_t cgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const float*, const float*, const int32_t* lda, const float*, const int32_t* ldb, const float*,
                    const float*, const int32_t* ldc, qvr_len, qvr_len) {
    return check_gemm("CGEMM ", trans_code(transa), trans_code(transb), m, n, k, lda, ldb, ldc);
}

int32_t zgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const double*, const double*, const int32_t* lda, const double*, const int32_t* ldb,
                    const double*, const double*, const int32_t* ldc, qvr_len, qvr_len) {
    return check_gemm("ZGEMM ", trans_code(transa), trans_code(transb), m, n, k, lda, ldb, ldc);
}

void sgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const float* alpha, const float* a, const int32_t* lda, const float* b, const int32_t* ldb,
                   const float* beta, float* c, const int32_t* ldc) {
    gemm_wrapper_run<sgemm_front>(g_sgemm, "SGEMM ", k_sgemm_line, transa, transb, m, n, k, alpha, a, lda, b, ldb,
                                  beta, c, ldc);
}

void dgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const double* alpha, const double* a, const int32_t* lda, const double* b, const int32_t* ldb,
                   const double* beta, double* c, const int32_t* ldc) {
    gemm_wrapper_run<dgemm_front>(g_dgemm, "DGEMM ", k_dgemm_line, transa, transb, m, n, k, alpha, a, lda, b, ldb,
                                  beta, c, ldc);
}

void cgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const float* alpha, const float* a, const int32_t* lda, const float* b, const int32_t* ldb,
                   const float* beta, float* c, const int32_t* ldc) {
    gemm_wrapper_run<cgemm_front>(g_cgemm, "CGEMM ", k_cgemm_line, transa, transb, m, n, k, alpha, a, lda, b, ldb,
                                  beta, c, ldc);
}

void zgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const double* alpha, const double* a, const int32_t* lda, const double* b, const int32_t* ldb,
                   const double* beta, double* c, const int32_t* ldc) {
    gemm_wrapper_run<zgemm_front>(g_zgemm, "ZGEMM ", k_zgemm_line, transa, transb, m, n, k, alpha, a, lda, b, ldb,
                                  beta, c, ldc);
}

}  // namespace qvr

extern "C" {

void cblas_sgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N, int K,
                 float alpha, const float* A, int lda, const float* B, int ldb, float beta, float* C, int ldc) {
    qvr::cblas_gemm_run<qvr::sgemm_front>(qvr::g_sgemm, "cblas_sgemm", qvr::k_sgemm_line, order, transA, transB, M, N,
                                          K, &alpha, A, lda, B, ldb, &beta, C, ldc);
}

void cblas_dgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N, int K,
                 double alpha, const double* A, int lda, const double* B, int ldb, double beta, double* C, int ldc) {
    qvr::cblas_gemm_run<qvr::dgemm_front>(qvr::g_dgemm, "cblas_dgemm", qvr::k_dgemm_line, order, transA, transB, M, N,
                                          K, &alpha, A, lda, B, ldb, &beta, C, ldc);
}

void cblas_cgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N, int K,
                 const void* alpha, const void* A, int lda, const void* B, int ldb, const void* beta, void* C,
                 int ldc) {
    qvr::cblas_gemm_run<qvr::cgemm_front>(qvr::g_cgemm, "cblas_cgemm", qvr::k_cgemm_line, order, transA, transB, M, N,
                                          K, static_cast<const float*>(alpha), static_cast<const float*>(A), lda,
                                          static_cast<const float*>(B), ldb, static_cast<const float*>(beta),
                                          static_cast<float*>(C), ldc);
}

void cblas_zgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N, int K,
                 const void* alpha, const void* A, int lda, const void* B, int ldb, const void* beta, void* C,
                 int ldc) {
    qvr::cblas_gemm_run<qvr::zgemm_front>(qvr::g_zgemm, "cblas_zgemm", qvr::k_zgemm_line, order, transA, transB, M, N,
                                          K, static_cast<const double*>(alpha), static_cast<const double*>(A), lda,
                                          static_cast<const double*>(B), ldb, static_cast<const double*>(beta),
                                          static_cast<double*>(C), ldc);
}

}  // extern "C"
