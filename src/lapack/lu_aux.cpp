// The unblocked LU panel and the row interchanges behind the blocked LU
// factorisations, for double, single and complex single data. They serve
// until the tuned auxiliaries replace them; they aim at being right and at
// walking memory column by column.
#include <cmath>
#include <type_traits>

#include "lapack/lapack_internal.h"
#include "lapack/lapack_scalars.h"
#include "service/errors.h"

namespace qvr {
namespace {

using lapack_scalar::cfloat;

// Pivot measure: |x| for real data, |Re| + |Im| for complex data.
inline float measure(float x) { return std::fabs(x); }
inline double measure(double x) { return std::fabs(x); }
inline float measure(cfloat x) { return std::fabs(x.re) + std::fabs(x.im); }

// The smallest value whose reciprocal is finite: below it the panel divides
// by the pivot instead of multiplying by its reciprocal.
template <class T> inline auto safe_min() {
    if constexpr (sizeof(T) == 8 && !std::is_same_v<T, cfloat>) return 0x1p-1022;
    else return 0x1p-126f;
}

// x := x * r over n elements (r the reciprocal of the pivot).
inline void scale_by(float* x, qvr_int n, float r) {
    for (qvr_int i = 0; i < n; ++i) x[i] = x[i] * r;
}
inline void scale_by(double* x, qvr_int n, double r) {
    for (qvr_int i = 0; i < n; ++i) x[i] = x[i] * r;
}
inline void divide_by(float* x, qvr_int n, float p) {
    for (qvr_int i = 0; i < n; ++i) x[i] = x[i] / p;
}
inline void divide_by(double* x, qvr_int n, double p) {
    for (qvr_int i = 0; i < n; ++i) x[i] = x[i] / p;
}
// Complex: the reciprocal by Smith's scaled division, then products rounded
// part by part.
inline cfloat complex_divide(cfloat a, cfloat b) {
    if (std::fabs(b.re) >= std::fabs(b.im)) {
        const float r = b.im / b.re, d = b.re + r * b.im;
        return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
    }
    const float r = b.re / b.im, d = b.im + r * b.re;
    return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}
inline cfloat mul(cfloat a, cfloat b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline void scale_by(cfloat* x, qvr_int n, cfloat r) {
    for (qvr_int i = 0; i < n; ++i) x[i] = mul(x[i], r);
}
inline void divide_by(cfloat* x, qvr_int n, cfloat p) {
    for (qvr_int i = 0; i < n; ++i) x[i] = complex_divide(x[i], p);
}

// y := y - x * s over n elements.
inline void axpy_minus(float* y, const float* x, float s, qvr_int n) {
    for (qvr_int i = 0; i < n; ++i) y[i] = y[i] - x[i] * s;
}
inline void axpy_minus(double* y, const double* x, double s, qvr_int n) {
    for (qvr_int i = 0; i < n; ++i) y[i] = y[i] - x[i] * s;
}
inline void axpy_minus(cfloat* y, const cfloat* x, cfloat s, qvr_int n) {
    for (qvr_int i = 0; i < n; ++i) {
        const cfloat p = mul(x[i], s);
        y[i] = {y[i].re - p.re, y[i].im - p.im};
    }
}

inline void axpy2_minus(float* y, const float* x1, float s1, const float* x2, float s2, qvr_int n) {
    for (qvr_int i = 0; i < n; ++i) y[i] = (y[i] - x1[i] * s1) - x2[i] * s2;
}
inline void axpy2_minus(double* y, const double* x1, double s1, const double* x2, double s2, qvr_int n) {
    for (qvr_int i = 0; i < n; ++i) y[i] = (y[i] - x1[i] * s1) - x2[i] * s2;
}
inline void axpy2_minus(cfloat* y, const cfloat* x1, cfloat s1, const cfloat* x2, cfloat s2, qvr_int n) {
    for (qvr_int i = 0; i < n; ++i) {
        const cfloat p1 = mul(x1[i], s1);
        const cfloat t = {y[i].re - p1.re, y[i].im - p1.im};
        const cfloat p2 = mul(x2[i], s2);
        y[i] = {t.re - p2.re, t.im - p2.im};
    }
}

// One pivot step on column k, whose entries from row k on are up to date:
// choose the pivot (the first entry of largest measure), exchange its row
// with row k over all n columns, divide the column below the diagonal by the
// pivot (by its reciprocal where that is finite), or note a zero pivot.
template <class T> void pivot_step(qvr_int m, qvr_int n, T* a, qvr_int lda, qvr_int k, qvr_int* ipiv, qvr_int* info) {
    T* col = a + k * lda;
    qvr_int p = k;
    auto best = measure(col[k]);
    for (qvr_int i = k + 1; i < m; ++i)
        if (measure(col[i]) > best) best = measure(col[i]), p = i;
    ipiv[k] = p + 1;
    if (!lapack_scalar::is_zero(col[p])) {
        if (p != k)
            for (qvr_int j = 0; j < n; ++j) {
                T t = a[k + j * lda];
                a[k + j * lda] = a[p + j * lda];
                a[p + j * lda] = t;
            }
        const T pivot = col[k];
        if (measure(pivot) >= safe_min<T>()) {
            if constexpr (std::is_same_v<T, cfloat>) scale_by(col + k + 1, m - k - 1, complex_divide({1.0f, 0.0f}, pivot));
            else scale_by(col + k + 1, m - k - 1, T(1) / pivot);
        } else {
            divide_by(col + k + 1, m - k - 1, pivot);
        }
    } else if (*info == 0) {
        *info = k + 1;
    }
}

// Right-looking unblocked LU with partial pivoting of the m x n matrix: at
// step k the pivot of column k is chosen and its row exchanged with row k
// over all n columns, column k is divided by the pivot and the trailing
// matrix gets the rank-one update. A zero pivot is noted and passed.
//
// The steps are taken two at a time so that the trailing columns are read
// and written once per pair: column k + 1 alone is updated by step k before
// its own pivot is chosen, and every later column then receives both
// updates in one sweep, in the order of the single steps (row k + 1 from
// step k first, then each entry below minus the product of step k, minus
// the product of step k + 1), so every entry is rounded exactly as step by
// step. Row exchanges of step k + 1 may come before the update of step k of
// the later columns because that update treats each row on its own, with
// the multiplier that moved with the row.
template <class T> void getrf_panel(qvr_int m, qvr_int n, T* a, qvr_int lda, qvr_int* ipiv, qvr_int* info) {
    *info = 0;
    const qvr_int mn = m < n ? m : n;
    qvr_int k = 0;
    for (; k + 1 < mn; k += 2) {
        T* c0 = a + k * lda;
        T* c1 = c0 + lda;
        pivot_step(m, n, a, lda, k, ipiv, info);
        axpy_minus(c1 + k + 1, c0 + k + 1, c1[k], m - k - 1);
        pivot_step(m, n, a, lda, k + 1, ipiv, info);
        for (qvr_int j = k + 2; j < n; ++j) {
            T* cj = a + j * lda;
            const T u0 = cj[k];
            axpy_minus(cj + k + 1, c0 + k + 1, u0, 1);
            axpy2_minus(cj + k + 2, c0 + k + 2, u0, c1 + k + 2, cj[k + 1], m - k - 2);
        }
    }
    if (k < mn) {
        T* col = a + k * lda;
        pivot_step(m, n, a, lda, k, ipiv, info);
        for (qvr_int j = k + 1; j < n; ++j) axpy_minus(a + k + 1 + j * lda, col + k + 1, a[k + j * lda], m - k - 1);
    }
}

template <class T> inline void swap_rows(T* col, qvr_int r, qvr_int q) {
    const T t = col[r];
    col[r] = col[q];
    col[q] = t;
}

// Row i exchanged with row ipiv(i) for i = k1 .. k2 (1-based), in increasing
// order (incx 1) or decreasing order (incx -1), on each of n columns. Every
// pivot is checked before any row moves, so a bad one leaves A untouched.
template <class T>
void laswp(const char* name, qvr_int n, T* a, qvr_int lda, qvr_int k1, qvr_int k2, const qvr_int* ipiv, qvr_int incx) {
    if (n < 1 || incx == 0 || k2 < k1) return;
    for (qvr_int i = k1; i <= k2; ++i)
        if (ipiv[i - 1] < 1 || ipiv[i - 1] > lda) {
            const int32_t position = 6;
            qvr_xerbla(name, &position, 6);
            return;
        }
    for (qvr_int j = 0; j < n; ++j) {
        T* col = a + j * lda;
        for (qvr_int s = 0; s <= k2 - k1; ++s) {
            const qvr_int i = incx > 0 ? k1 + s : k2 - s;
            const qvr_int p = ipiv[i - 1];
            if (p != i) swap_rows(col, i - 1, p - 1);
        }
    }
}

}  // namespace

void dgetrf_panel(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
    getrf_panel<double>(*m, *n, a, *lda, ipiv, info);
}
void sgetrf_panel(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
    getrf_panel<float>(*m, *n, a, *lda, ipiv, info);
}
void cgetrf_panel(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
    getrf_panel<cfloat>(*m, *n, reinterpret_cast<cfloat*>(a), *lda, ipiv, info);
}

void dlaswp_entry(const qvr_int* n, double* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
                  const qvr_int* ipiv, const qvr_int* incx) {
    laswp<double>("DLASWP", *n, a, *lda, *k1, *k2, ipiv, *incx);
}
void slaswp_entry(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
                  const qvr_int* ipiv, const qvr_int* incx) {
    laswp<float>("SLASWP", *n, a, *lda, *k1, *k2, ipiv, *incx);
}
void claswp_entry(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
                  const qvr_int* ipiv, const qvr_int* incx) {
    laswp<cfloat>("CLASWP", *n, reinterpret_cast<cfloat*>(a), *lda, *k1, *k2, ipiv, *incx);
}

}  // namespace qvr
