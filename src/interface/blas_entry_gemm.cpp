// The four GEMM fronts. They sit between the wrappers and the GEMM
// dispatchers and send the shapes that the packing drivers would handle badly
// elsewhere: one row or one column of C to GEMV, an inner dimension of one to
// the rank-one kernels, and, on two paths, a few narrow shapes to loops of
// GEMV calls. Every other shape goes to the driver of the path.
#include <atomic>
#include <cstdint>

#include "blas/level3/level3_dispatch.h"
#include "interface/blas_entry.h"
#include "interface/test_seams.h"
#include "service/errors.h"
#include "service/work_buffers.h"

namespace qvr {

namespace {

using test_seams::gemm_route;

std::atomic<int32_t> g_route_recording{0};
thread_local gemm_route g_last_route = gemm_route::none;

inline void note_route(gemm_route r) {
    if (__builtin_expect(g_route_recording.load(std::memory_order_relaxed) != 0, 0)) g_last_route = r;
}

// The first character of an option with its case bit cleared: "N" 0, "T" 1,
// "C" 2, anything else -1.
inline int32_t decode_trans(const char* t) {
    switch (*t & ~0x20) {
    case 'N': return 0;
    case 'T': return 1;
    case 'C': return 2;
    default: return -1;
    }
}

const qvr_int k_one = 1;

// What a front calls, per precision.
struct sgemm_front {
    using T = float;
    static constexpr uint64_t element_bytes = 4;
    static constexpr auto driver = sgemm_dispatch;
    static constexpr auto gemv = sgemv_entry;
    static constexpr auto rank1 = sgemm_rank1_entry;
    static constexpr auto copy = scopy_entry;
};
struct dgemm_front {
    using T = double;
    static constexpr uint64_t element_bytes = 8;
    static constexpr auto driver = dgemm_dispatch;
    static constexpr auto gemv = dgemv_entry;
    static constexpr auto rank1 = dgemm_rank1_entry;
    static constexpr auto copy = dcopy_entry;
};
struct cgemm_front {
    using T = float;
    static constexpr uint64_t element_bytes = 8;
    static constexpr auto driver = cgemm_dispatch;
    static constexpr auto gemv = cgemv_entry;
    static constexpr auto rank1 = cgemm_rank1_entry;
    static constexpr auto copy = ccopy_entry;
};
struct zgemm_front {
    using T = double;
    static constexpr uint64_t element_bytes = 16;
    static constexpr auto driver = zgemm_dispatch;
    static constexpr auto gemv = zgemv_entry;
    static constexpr auto rank1 = zgemm_rank1_entry;
    static constexpr auto copy = zcopy_entry;
};

template <class F, class T = typename F::T>
void call_driver(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const T* alpha, const T* a, const qvr_int* lda, const T* b, const qvr_int* ldb, const T* beta, T* c,
                 const qvr_int* ldc) {
    F::driver(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    note_route(gemm_route::driver);
}

// M = 1: the single row of C (stride ldc) from op(B) and the only row of
// op(A) (K elements at stride lda when A is not transposed, else 1).
template <class F, class T = typename F::T>
void gemv_one_row(bool a_trans, bool b_trans, const qvr_int* n, const qvr_int* k, const T* alpha, const T* a,
                  const qvr_int* lda, const T* b, const qvr_int* ldb, const T* beta, T* c, const qvr_int* ldc) {
    const qvr_int inca = a_trans ? 1 : *lda;
    if (!b_trans)
        F::gemv("T", k, n, alpha, b, ldb, a, &inca, beta, c, ldc);
    else
        F::gemv("N", n, k, alpha, b, ldb, a, &inca, beta, c, ldc);
    note_route(gemm_route::gemv);
}

// N = 1: the single column of C from op(A) and the only column of op(B)
// (stride 1 when B is not transposed, else ldb).
template <class F, class T = typename F::T>
void gemv_one_column(bool a_trans, bool b_trans, const qvr_int* m, const qvr_int* k, const T* alpha, const T* a,
                     const qvr_int* lda, const T* b, const qvr_int* ldb, const T* beta, T* c) {
    const qvr_int incb = b_trans ? *ldb : 1;
    if (!a_trans)
        F::gemv("N", m, k, alpha, a, lda, b, &incb, beta, c, &k_one);
    else
        F::gemv("T", k, m, alpha, a, lda, b, &incb, beta, c, &k_one);
    note_route(gemm_route::gemv);
}

// K = 1: C := alpha * x * y^T + beta * C with x the only column of op(A) and
// y the only row of op(B). A long strided x is first made contiguous; when no
// buffer can be had the kernel reads it where it lies.
template <class F, class T = typename F::T>
void rank1_update(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const T* alpha,
                  const T* a, qvr_int inca, const T* b, qvr_int incb, const T* beta, T* c, const qvr_int* ldc) {
    if (inca != 1 && *m > 64) {
        T* buffer = static_cast<T*>(qvr_buffer_alloc(static_cast<uint64_t>(*m) * F::element_bytes, 128));
        if (buffer) {
            F::copy(m, a, &inca, buffer, &k_one);
            F::rank1(transa, transb, m, n, alpha, buffer, &k_one, b, &incb, beta, c, ldc);
            qvr_buffer_free(buffer);
            note_route(gemm_route::rank1_copied);
            return;
        }
    }
    F::rank1(transa, transb, m, n, alpha, a, &inca, b, &incb, beta, c, ldc);
    note_route(gemm_route::rank1);
}

// Real fronts; a transposition code other than 0 counts as transposed.
template <class F, bool Single, class T = typename F::T>
void real_front(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                const T* alpha, const T* a, const qvr_int* lda, const T* b, const qvr_int* ldb, const T* beta, T* c,
                const qvr_int* ldc) {
    const qvr_int M = *m, N = *n, K = *k;
    if (M < 1 || N < 1) {
        note_route(gemm_route::empty);
        return;
    }
    const int32_t code_a = decode_trans(transa), code_b = decode_trans(transb);
    const bool a_trans = code_a != 0, b_trans = code_b != 0;

    if (K == 0) return call_driver<F>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    if (M == 1) return gemv_one_row<F>(a_trans, b_trans, n, k, alpha, a, lda, b, ldb, beta, c, ldc);

    // The many-core path serves a few rows against a B whose columns all map
    // to the same cache sets better row by row: 64 bytes of M, leading
    // dimensions below 64 bytes or a multiple of 2048 bytes.
    constexpr qvr_int narrow = 64 / static_cast<qvr_int>(sizeof(T));
    constexpr qvr_int ld_period = 2048 / static_cast<qvr_int>(sizeof(T));
    if (!b_trans && M < narrow && (*lda < narrow || *lda % ld_period == 0) && *ldc < narrow &&
        *ldb % ld_period == 0 && qvr_cpu_type() == 6) {
        const qvr_int inc = a_trans ? 1 : *lda;
        for (qvr_int i = 0; i < M; ++i) {
            const T* row = a_trans ? a + i * *lda : a + i;
            F::gemv("T", k, n, alpha, b, ldb, row, &inc, beta, c + i, ldc);
        }
        note_route(gemm_route::gemv_rows);
        return;
    }

    // On the AVX path a few rows against a long transposed B run faster as
    // GEMVs over chunks of 100 columns of B, the later chunks accumulating.
    if constexpr (Single) {
        if (code_a == 0 && code_b == 1 && N >= 50 && K >= 130 && M < 8 && qvr_cpu_type() == 4 &&
            qvr_return_one() == 1) {
            const qvr_int first = 100;
            for (qvr_int i = 0; i < M; ++i) F::gemv("N", n, &first, alpha, b, ldb, a + i, lda, beta, c + i, ldc);
            const T one = T(1);
            for (qvr_int k0 = 100; k0 < K; k0 += 100) {
                const qvr_int kb = K - k0 < 100 ? K - k0 : 100;
                for (qvr_int i = 0; i < M; ++i)
                    F::gemv("N", n, &kb, alpha, b + k0 * *ldb, ldb, a + k0 * *lda + i, lda, &one, c + i, ldc);
            }
            note_route(gemm_route::gemv_chunks);
            return;
        }
    }

    if (N == 1) return gemv_one_column<F>(a_trans, b_trans, m, k, alpha, a, lda, b, ldb, beta, c);
    if (K == 1)
        return rank1_update<F>(transa, transb, m, n, alpha, a, a_trans ? *lda : 1, b, b_trans ? 1 : *ldb, beta, c,
                               ldc);
    call_driver<F>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

// Complex fronts: a conjugated operand never goes to GEMV.
template <class F, class T = typename F::T>
void complex_front(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                   const T* alpha, const T* a, const qvr_int* lda, const T* b, const qvr_int* ldb, const T* beta,
                   T* c, const qvr_int* ldc) {
    const qvr_int M = *m, N = *n, K = *k;
    if (M < 1 || N < 1) {
        note_route(gemm_route::empty);
        return;
    }
    const int32_t code_a = decode_trans(transa), code_b = decode_trans(transb);
    const bool a_trans = code_a != 0, b_trans = code_b != 0;
    if (code_a == 2 || code_b == 2) {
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

}  // namespace

void sgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const float* alpha, const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb,
                 const float* beta, float* c, const qvr_int* ldc, qvr_len, qvr_len) {
    real_front<sgemm_front, true>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

void dgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const double* alpha, const double* a, const qvr_int* lda, const double* b, const qvr_int* ldb,
                 const double* beta, double* c, const qvr_int* ldc, qvr_len, qvr_len) {
    real_front<dgemm_front, false>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

void cgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const float* alpha, const float* a, const qvr_int* lda, const float* b, const qvr_int* ldb,
                 const float* beta, float* c, const qvr_int* ldc, qvr_len, qvr_len) {
    complex_front<cgemm_front>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

void zgemm_entry(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k,
                 const double* alpha, const double* a, const qvr_int* lda, const double* b, const qvr_int* ldb,
                 const double* beta, double* c, const qvr_int* ldc, qvr_len, qvr_len) {
    complex_front<zgemm_front>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

namespace test_seams {

void record_gemm_routes(bool on) {
    g_last_route = gemm_route::none;
    if (on)
        g_route_recording.fetch_add(1, std::memory_order_relaxed);
    else
        g_route_recording.fetch_sub(1, std::memory_order_relaxed);
}

gemm_route last_gemm_route() { return g_last_route; }

}  // namespace test_seams

}  // namespace qvr
