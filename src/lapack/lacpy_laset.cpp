// Copy of a matrix or of one of its triangles, and setting a matrix to
// constants (off the diagonal and on it). Column by column, each column's
// part one contiguous segment: copied as bytes (bit for bit, no arithmetic)
// or filled.
#include <cstring>

#include "lapack/lapack_entry.h"
#include "service/errors.h"

namespace qvr {
namespace {

struct c8 {
    float re, im;
};
inline bool same(float a, float b) { return a == b; }
inline bool same(double a, double b) { return a == b; }
inline bool same(c8 a, c8 b) { return a.re == b.re && a.im == b.im; }

// 0 upper, 1 lower, 2 whole.
inline int part_of(const char* uplo) {
    if (lsame(uplo, "U")) return 0;
    if (lsame(uplo, "L")) return 1;
    return 2;
}

template <class T>
void lacpy(const char* uplo, qvr_int m, qvr_int n, const T* a, qvr_int lda, T* b, qvr_int ldb) {
    if (m < 1 || n < 1) return;
    const int part = part_of(uplo);
    for (qvr_int j = 0; j < n; ++j) {
        qvr_int i0 = 0, i1 = m;  // rows [i0, i1) of column j
        if (part == 0) {
            i1 = j + 1 < m ? j + 1 : m;
        } else if (part == 1) {
            if (j >= m) break;
            i0 = j;
        }
        std::memcpy(b + i0 + j * ldb, a + i0 + j * lda, static_cast<size_t>(i1 - i0) * sizeof(T));
    }
}

template <class T>
void fill(T* p, qvr_int count, T v) {
    for (qvr_int i = 0; i < count; ++i) p[i] = v;
}

// The full case skips the diagonal pass when alpha and beta compare equal, so
// a full set with alpha +0 and beta -0 keeps alpha's sign on the diagonal.
template <class T>
void laset(const char* uplo, qvr_int m, qvr_int n, T alpha, T beta, T* a, qvr_int lda) {
    if (m < 1 || n < 1) return;
    const int part = part_of(uplo);
    const qvr_int k = m < n ? m : n;
    if (part == 0) {
        for (qvr_int j = 1; j < n; ++j) fill(a + j * lda, j < m ? j : m, alpha);
    } else if (part == 1) {
        for (qvr_int j = 0; j < k; ++j) fill(a + j + 1 + j * lda, m - j - 1, alpha);
    } else {
        for (qvr_int j = 0; j < n; ++j) fill(a + j * lda, m, alpha);
        if (same(alpha, beta)) return;
    }
    for (qvr_int i = 0; i < k; ++i) a[i + i * lda] = beta;
}

}  // namespace

void clacpy(const char* uplo, const qvr_int* m, const qvr_int* n, const float* a, const qvr_int* lda, float* b,
            const qvr_int* ldb, qvr_len) {
    lacpy<c8>(uplo, *m, *n, reinterpret_cast<const c8*>(a), *lda, reinterpret_cast<c8*>(b), *ldb);
}
void dlacpy(const char* uplo, const qvr_int* m, const qvr_int* n, const double* a, const qvr_int* lda, double* b,
            const qvr_int* ldb, qvr_len) {
    lacpy<double>(uplo, *m, *n, a, *lda, b, *ldb);
}
void slacpy(const char* uplo, const qvr_int* m, const qvr_int* n, const float* a, const qvr_int* lda, float* b,
            const qvr_int* ldb, qvr_len) {
    lacpy<float>(uplo, *m, *n, a, *lda, b, *ldb);
}
void claset(const char* uplo, const qvr_int* m, const qvr_int* n, const float* alpha, const float* beta, float* a,
            const qvr_int* lda, qvr_len) {
    laset<c8>(uplo, *m, *n, c8{alpha[0], alpha[1]}, c8{beta[0], beta[1]}, reinterpret_cast<c8*>(a), *lda);
}
void dlaset(const char* uplo, const qvr_int* m, const qvr_int* n, const double* alpha, const double* beta, double* a,
            const qvr_int* lda, qvr_len) {
    laset<double>(uplo, *m, *n, *alpha, *beta, a, *lda);
}
void slaset(const char* uplo, const qvr_int* m, const qvr_int* n, const float* alpha, const float* beta, float* a,
            const qvr_int* lda, qvr_len) {
    laset<float>(uplo, *m, *n, *alpha, *beta, a, *lda);
}

}  // namespace qvr
