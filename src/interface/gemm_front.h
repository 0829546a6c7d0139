// The road of the four GEMM fronts, on transposition codes decoded by the
// caller (service/trans_code.h). The fronts send the shapes that the
// packing drivers would handle badly elsewhere: one row or one column of C to
// GEMV, an inner dimension of one to the rank-one kernels, and, on two paths,
// a few narrow shapes to loops of GEMV calls. Every other shape goes to the
// GEMM dispatcher.
//
// gemm_front_run is inlined into the named fronts (sgemm_entry ...) and into
// the CBLAS exports, so that a general call goes from the export straight to
// the dispatcher; the rare roads (GEMV loops, the copy of a long strided
// column) stay out of line. Callers off the hot road (the Fortran-convention
// wrappers, the logged calls) share one out-of-line copy, gemm_front_call.
#pragma once
#include <atomic>
#include <cstdint>

#include "blas/level3/level3_dispatch.h"
#include "dispatch/dispatch.h"
#include "dispatch/path_index.h"
#include "interface/blas_entry.h"
#include "interface/test_seams.h"
#include "service/trans_code.h"
#include "service/work_buffers.h"

namespace qvr {

// What a front calls, per precision.
struct sgemm_front {
    using T = float;
    static constexpr bool complex = false;
    static constexpr bool long_k_chunks = true;  // the AVX path's GEMV loop over K
    static constexpr uint64_t element_bytes = 4;
    static constexpr auto driver = sgemm_dispatch;
    static constexpr auto gemv = sgemv_entry;
    static constexpr auto rank1 = sgemm_rank1_entry;
    static constexpr auto copy = scopy_entry;
};
struct dgemm_front {
    using T = double;
    static constexpr bool complex = false;
    static constexpr bool long_k_chunks = false;
    static constexpr uint64_t element_bytes = 8;
    static constexpr auto driver = dgemm_dispatch;
    static constexpr auto gemv = dgemv_entry;
    static constexpr auto rank1 = dgemm_rank1_entry;
    static constexpr auto copy = dcopy_entry;
};
struct cgemm_front {
    using T = float;
    static constexpr bool complex = true;
    static constexpr bool long_k_chunks = false;
    static constexpr uint64_t element_bytes = 8;
    static constexpr auto driver = cgemm_dispatch;
    static constexpr auto gemv = cgemv_entry;
    static constexpr auto rank1 = cgemm_rank1_entry;
    static constexpr auto copy = ccopy_entry;
};
struct zgemm_front {
    using T = double;
    static constexpr bool complex = true;
    static constexpr bool long_k_chunks = false;
    static constexpr uint64_t element_bytes = 16;
    static constexpr auto driver = zgemm_dispatch;
    static constexpr auto gemv = zgemv_entry;
    static constexpr auto rank1 = zgemm_rank1_entry;
    static constexpr auto copy = zcopy_entry;
};

namespace gemm_front_detail {

// Nonzero while a test records the roads (interface/test_seams.h); a front
// then notes its road on the calling thread.
extern std::atomic<int32_t> g_route_recording;
void record_route(test_seams::gemm_route r);

inline void note_route(test_seams::gemm_route r) {
    if (__builtin_expect(g_route_recording.load(std::memory_order_relaxed) != 0, 0)) record_route(r);
}

inline constexpr qvr_int k_one = 1;

template <class F, class T = typename F::T>
[[gnu::always_inline]] inline void call_driver(const char* transa, const char* transb, const qvr_int* m,
                                               const qvr_int* n, const qvr_int* k, const T* alpha, const T* a,
                                               const qvr_int* lda, const T* b, const qvr_int* ldb, const T* beta,
                                               T* c, const qvr_int* ldc) {
    F::driver(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    note_route(test_seams::gemm_route::driver);
}

// M = 1: the single row of C (stride ldc) from op(B) and the only row of
// op(A) (K elements at stride lda when A is not transposed, else 1).
template <class F, class T = typename F::T>
[[gnu::always_inline]] inline void gemv_one_row(bool a_trans, bool b_trans, const qvr_int* n, const qvr_int* k,
                                                const T* alpha, const T* a, const qvr_int* lda, const T* b,
                                                const qvr_int* ldb, const T* beta, T* c, const qvr_int* ldc) {
    const qvr_int inca = a_trans ? 1 : *lda;
    if (!b_trans)
        F::gemv("T", k, n, alpha, b, ldb, a, &inca, beta, c, ldc);
    else
        F::gemv("N", n, k, alpha, b, ldb, a, &inca, beta, c, ldc);
    note_route(test_seams::gemm_route::gemv);
}

// N = 1: the single column of C from op(A) and the only column of op(B)
// (stride 1 when B is not transposed, else ldb).
template <class F, class T = typename F::T>
[[gnu::always_inline]] inline void gemv_one_column(bool a_trans, bool b_trans, const qvr_int* m, const qvr_int* k,
                                                   const T* alpha, const T* a, const qvr_int* lda, const T* b,
                                                   const qvr_int* ldb, const T* beta, T* c) {
    const qvr_int incb = b_trans ? *ldb : 1;
    if (!a_trans)
        F::gemv("N", m, k, alpha, a, lda, b, &incb, beta, c, &k_one);
    else
        F::gemv("T", k, m, alpha, a, lda, b, &incb, beta, c, &k_one);
    note_route(test_seams::gemm_route::gemv);
}

// The many-core path's narrow M: one GEMV per row of C, x being row i of
// op(A) (at A + i, stride lda, when A is not transposed; at A + i lda,
// stride 1, when it is).
template <class F, class T = typename F::T>
[[gnu::noinline]] void gemv_per_row(bool a_trans, const qvr_int* n, const qvr_int* k, const T* alpha, const T* a,
                                    const qvr_int* lda, const T* b, const qvr_int* ldb, const T* beta, T* c,
                                    const qvr_int* ldc, qvr_int rows) {
    const qvr_int inc = a_trans ? 1 : *lda;
    for (qvr_int i = 0; i < rows; ++i) {
        const T* row = a_trans ? a + i * *lda : a + i;
        F::gemv("T", k, n, alpha, b, ldb, row, &inc, beta, c + i, ldc);
    }
    note_route(test_seams::gemm_route::gemv_rows);
}

// The AVX path's few rows against a long transposed B: per row of C, GEMVs
// over chunks of 100 columns of B, the later chunks accumulating onto the
// first.
template <class F, class T = typename F::T>
[[gnu::noinline]] void gemv_k_chunks(const qvr_int* n, qvr_int rows, qvr_int depth, const T* alpha, const T* a,
                                     const qvr_int* lda, const T* b, const qvr_int* ldb, const T* beta, T* c,
                                     const qvr_int* ldc) {
    const qvr_int first = 100;
    for (qvr_int i = 0; i < rows; ++i) F::gemv("N", n, &first, alpha, b, ldb, a + i, lda, beta, c + i, ldc);
    const T one = T(1);
    for (qvr_int k0 = 100; k0 < depth; k0 += 100) {
        const qvr_int kb = depth - k0 < 100 ? depth - k0 : 100;
        for (qvr_int i = 0; i < rows; ++i)
            F::gemv("N", n, &kb, alpha, b + k0 * *ldb, ldb, a + k0 * *lda + i, lda, &one, c + i, ldc);
    }
    note_route(test_seams::gemm_route::gemv_chunks);
}

// K = 1 with a long strided x: the rank-one kernel on a contiguous copy of x.
// False, with nothing done, when no work buffer can be had.
template <class F, class T = typename F::T>
[[gnu::noinline]] bool rank1_on_copy(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                                     const T* alpha, const T* a, qvr_int inca, const T* b, qvr_int incb,
                                     const T* beta, T* c, const qvr_int* ldc) {
    T* buffer = static_cast<T*>(qvr_buffer_alloc(static_cast<uint64_t>(*m) * F::element_bytes, 128));
    if (!buffer) return false;
    F::copy(m, a, &inca, buffer, &k_one);
    F::rank1(transa, transb, m, n, alpha, buffer, &k_one, b, &incb, beta, c, ldc);
    qvr_buffer_free(buffer);
    note_route(test_seams::gemm_route::rank1_copied);
    return true;
}

// K = 1: C := alpha * x * y^T + beta * C with x the only column of op(A) and
// y the only row of op(B). A long strided x is first made contiguous; when no
// buffer can be had the kernel reads it where it lies.
template <class F, class T = typename F::T>
[[gnu::always_inline]] inline void rank1_update(const char* transa, const char* transb, const qvr_int* m,
                                                const qvr_int* n, const T* alpha, const T* a, qvr_int inca,
                                                const T* b, qvr_int incb, const T* beta, T* c, const qvr_int* ldc) {
    if (inca != 1 && *m > 64 && rank1_on_copy<F>(transa, transb, m, n, alpha, a, inca, b, incb, beta, c, ldc)) return;
    F::rank1(transa, transb, m, n, alpha, a, &inca, b, &incb, beta, c, ldc);
    note_route(test_seams::gemm_route::rank1);
}

// Real fronts; a transposition other than "N" counts as transposed.
template <class F, class T = typename F::T>
[[gnu::always_inline]] inline void real_front(trans_kind code_a, trans_kind code_b, const char* transa,
                                              const char* transb, const qvr_int* m, const qvr_int* n,
                                              const qvr_int* k, const T* alpha, const T* a, const qvr_int* lda,
                                              const T* b, const qvr_int* ldb, const T* beta, T* c,
                                              const qvr_int* ldc) {
    const qvr_int M = *m, N = *n, K = *k;
    if (M < 1 || N < 1) {
        note_route(test_seams::gemm_route::empty);
        return;
    }
    const bool a_trans = code_a != trans_none, b_trans = code_b != trans_none;

    if (K == 0) return call_driver<F>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    if (M == 1) return gemv_one_row<F>(a_trans, b_trans, n, k, alpha, a, lda, b, ldb, beta, c, ldc);

    // The many-core path serves a few rows against a B whose columns all map
    // to the same cache sets better row by row: 64 bytes of M, leading
    // dimensions below 64 bytes or a multiple of 2048 bytes.
    constexpr qvr_int narrow = 64 / static_cast<qvr_int>(sizeof(T));
    constexpr qvr_int ld_period = 2048 / static_cast<qvr_int>(sizeof(T));
    if (!b_trans && M < narrow && (*lda < narrow || *lda % ld_period == 0) && *ldc < narrow &&
        *ldb % ld_period == 0 && qvr_cpu_type() == path_index_avx512m)
        return gemv_per_row<F>(a_trans, n, k, alpha, a, lda, b, ldb, beta, c, ldc, M);

    // On the AVX path a few rows against a long transposed B run faster as
    // GEMVs over chunks of 100 columns of B. (This road also asks for one
    // thread, which this library always runs.)
    if constexpr (F::long_k_chunks) {
        if (code_a == trans_none && code_b == trans_transpose && N >= 50 && K >= 130 && M < 8 &&
            qvr_cpu_type() == path_index_avx)
            return gemv_k_chunks<F>(n, M, K, alpha, a, lda, b, ldb, beta, c, ldc);
    }

    if (N == 1) return gemv_one_column<F>(a_trans, b_trans, m, k, alpha, a, lda, b, ldb, beta, c);
    if (K == 1)
        return rank1_update<F>(transa, transb, m, n, alpha, a, a_trans ? *lda : 1, b, b_trans ? 1 : *ldb, beta, c,
                               ldc);
    call_driver<F>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

// Complex fronts: a conjugated operand never goes to GEMV.
template <class F, class T = typename F::T>
[[gnu::always_inline]] inline void complex_front(trans_kind code_a, trans_kind code_b, const char* transa,
                                                 const char* transb, const qvr_int* m, const qvr_int* n,
                                                 const qvr_int* k, const T* alpha, const T* a, const qvr_int* lda,
                                                 const T* b, const qvr_int* ldb, const T* beta, T* c,
                                                 const qvr_int* ldc) {
    const qvr_int M = *m, N = *n, K = *k;
    if (M < 1 || N < 1) {
        note_route(test_seams::gemm_route::empty);
        return;
    }
    const bool a_trans = code_a != trans_none, b_trans = code_b != trans_none;
    if (code_a == trans_conjugate || code_b == trans_conjugate) {
        if (K == 1)
            return rank1_update<F>(transa, transb, m, n, alpha, a, a_trans ? *lda : 1, b, b_trans ? 1 : *ldb, beta,
                                   c, ldc);
        return call_driver<F>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    }
    if (K == 0) return call_driver<F>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    if (M == 1) return gemv_one_row<F>(a_trans, b_trans, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    if (N == 1) return gemv_one_column<F>(a_trans, b_trans, m, k, alpha, a, lda, b, ldb, beta, c);
    if (K == 1)
        return rank1_update<F>(transa, transb, m, n, alpha, a, a_trans ? *lda : 1, b, b_trans ? 1 : *ldb, beta, c,
                               ldc);
    call_driver<F>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

}  // namespace gemm_front_detail

// C := alpha * op(A) * op(B) + beta * C for the precision of F, with the
// transpositions already decoded: code_a and code_b are the codes of the
// strings transa and transb, which go on unchanged to the routines below.
template <class F, class T = typename F::T>
[[gnu::always_inline]] inline void gemm_front_run(trans_kind code_a, trans_kind code_b, const char* transa,
                                                  const char* transb, const qvr_int* m, const qvr_int* n,
                                                  const qvr_int* k, const T* alpha, const T* a, const qvr_int* lda,
                                                  const T* b, const qvr_int* ldb, const T* beta, T* c,
                                                  const qvr_int* ldc) {
    if constexpr (F::complex)
        gemm_front_detail::complex_front<F>(code_a, code_b, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c,
                                            ldc);
    else
        gemm_front_detail::real_front<F>(code_a, code_b, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c,
                                         ldc);
}

template <class F, class T = typename F::T>
[[gnu::noinline]] void gemm_front_call(trans_kind code_a, trans_kind code_b, const char* transa, const char* transb,
                                       const qvr_int* m, const qvr_int* n, const qvr_int* k, const T* alpha,
                                       const T* a, const qvr_int* lda, const T* b, const qvr_int* ldb, const T* beta,
                                       T* c, const qvr_int* ldc) {
    gemm_front_run<F>(code_a, code_b, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

}  // namespace qvr
