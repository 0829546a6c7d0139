// The unblocked LU panels and the row interchanges behind the blocked LU
// factorisations and the LU solves, for double, single and complex single
// data.
//
// The panels factor P A = L U in the left-looking Crout order: column j is
// brought up to date by one matrix-vector product before its pivot is
// chosen, and row j of U by another after its interchange, so every update
// runs through the per-path GEMV kernels and the panel allocates nothing.
//
// The interchange routines check every pivot index against lda (the
// published routine trusts them): a bad entry is reported as parameter 6 and
// ends the call, leaving the interchanges made before it in place. How far
// each one has got then differs: CLASWP works in blocks of 16 columns and
// checks each pivot just before its exchange; SLASWP and DLASWP work column by
// column, four pivots at a time, and check a group of four before any of its
// exchanges.
#include <cmath>
#include <type_traits>

#include "blas/level1/level1_dispatch.h"
#include "blas/level2/level2_dispatch.h"
#include "lapack/lapack_internal.h"
#include "service/errors.h"

namespace qvr {
namespace {

// The routing stubs of the level-1 and level-2 families the panels call:
// the quick returns of the published stubs (no index for an empty vector,
// the first for one element, nothing to scale for n < 1) before the
// dispatcher is asked.
qvr_int iamax(const qvr_int* n, const double* x, const qvr_int* inc) {
    if (*n < 1 || *inc < 1) return 0;
    if (*n == 1) return 1;
    return idamax_dispatch(n, x, inc);
}
qvr_int iamax(const qvr_int* n, const float* x, const qvr_int* inc, bool complex) {
    if (*n < 1 || *inc < 1) return 0;
    if (*n == 1) return 1;
    return complex ? icamax_dispatch(n, x, inc) : isamax_dispatch(n, x, inc);
}
void scal(const qvr_int* n, const double* alpha, double* x, const qvr_int* inc) {
    if (*n < 1) return;
    dscal_dispatch(n, alpha, x, inc);
}
void scal(const qvr_int* n, const float* alpha, float* x, const qvr_int* inc, bool complex) {
    if (*n < 1) return;
    if (complex) cscal_dispatch(n, alpha, x, inc);
    else sscal_dispatch(n, alpha, x, inc);
}

// One precision of the panel: element access, and the operations of the
// member's row of the family table.
struct panel_d {
    using elem = double;
    static constexpr int parts = 1;
    static qvr_int pivot(qvr_int n, const double* x) {
        const qvr_int one = 1;
        return iamax(&n, x, &one);
    }
    static bool is_zero(const double* x) { return x[0] == 0.0; }
    static void swap(qvr_int n, double* x, double* y, qvr_int ld) { dswap_dispatch(&n, x, &ld, y, &ld); }
    static void scale_below(double* x, qvr_int cnt, const double* d, double sfmin) {
        if (std::fabs(*d) >= sfmin) {
            const double r = 1.0 / *d;
            const qvr_int one = 1;
            scal(&cnt, &r, x, &one);
        } else {
            for (qvr_int i = 0; i < cnt; ++i) x[i] = x[i] / *d;
        }
    }
    static void gemv(const char* trans, qvr_int m, qvr_int n, const double* a, qvr_int lda, const double* x,
                     qvr_int incx, double* y, qvr_int incy) {
        const double minus_one = -1.0, one = 1.0;
        dgemv_dispatch(trans, &m, &n, &minus_one, a, &lda, x, &incx, &one, y, &incy, 1);
    }
    static double safe_minimum() { return dlamch("S", 1); }
};

struct panel_s {
    using elem = float;
    static constexpr int parts = 1;
    static qvr_int pivot(qvr_int n, const float* x) {
        const qvr_int one = 1;
        return iamax(&n, x, &one, false);
    }
    static bool is_zero(const float* x) { return x[0] == 0.0f; }
    static void swap(qvr_int n, float* x, float* y, qvr_int ld) { sswap_dispatch(&n, x, &ld, y, &ld); }
    static void scale_below(float* x, qvr_int cnt, const float* d, float sfmin) {
        if (std::fabs(*d) >= sfmin) {
            const float r = 1.0f / *d;
            const qvr_int one = 1;
            scal(&cnt, &r, x, &one, false);
        } else {
            for (qvr_int i = 0; i < cnt; ++i) x[i] = x[i] / *d;
        }
    }
    static void gemv(const char* trans, qvr_int m, qvr_int n, const float* a, qvr_int lda, const float* x,
                     qvr_int incx, float* y, qvr_int incy) {
        const float minus_one = -1.0f, one = 1.0f;
        sgemv_dispatch(trans, &m, &n, &minus_one, a, &lda, x, &incx, &one, y, &incy, 1);
    }
    static float safe_minimum() { return slamch("S", 1); }
};

// Complex single: interleaved pairs; the modulus, the reciprocal and the
// quotients are formed in double precision from the single parts (whose
// products are exact there) and rounded to single once.
struct panel_c {
    using elem = float;
    static constexpr int parts = 2;
    static qvr_int pivot(qvr_int n, const float* x) {
        const qvr_int one = 1;
        return iamax(&n, x, &one, true);
    }
    static bool is_zero(const float* x) { return x[0] == 0.0f && x[1] == 0.0f; }
    static void swap(qvr_int n, float* x, float* y, qvr_int ld) { cswap_dispatch(&n, x, &ld, y, &ld); }
    static void quotient(float* x, double pr, double pi, double d) {
        const double xr = x[0], xi = x[1];
        x[0] = static_cast<float>((xr * pr + xi * pi) / d);
        x[1] = static_cast<float>((xi * pr - xr * pi) / d);
    }
    static void scale_below(float* x, qvr_int cnt, const float* p, float sfmin) {
        const double pr = p[0], pi = p[1];
        const double d = pr * pr + pi * pi;
        if (std::sqrt(d) >= static_cast<double>(sfmin)) {
            float r[2] = {1.0f, 0.0f};
            quotient(r, pr, pi, d);
            const qvr_int one = 1;
            scal(&cnt, r, x, &one, true);
        } else {
            for (qvr_int i = 0; i < cnt; ++i) quotient(x + 2 * i, pr, pi, d);
        }
    }
    static void gemv(const char* trans, qvr_int m, qvr_int n, const float* a, qvr_int lda, const float* x,
                     qvr_int incx, float* y, qvr_int incy) {
        const float minus_one[2] = {-1.0f, 0.0f}, one[2] = {1.0f, 0.0f};
        cgemv_dispatch(trans, &m, &n, minus_one, a, &lda, x, &incx, one, y, &incy, 1);
    }
    static float safe_minimum() { return slamch("S", 1); }
};

// Left-looking LU of the m x n panel (indices 1-based in the comments, as
// the pivots are).
template <class P>
void getrf_panel(qvr_int m, qvr_int n, typename P::elem* a, qvr_int lda, qvr_int* ipiv, qvr_int* info) {
    using E = typename P::elem;
    constexpr int w = P::parts;
    auto at = [&](qvr_int i, qvr_int j) -> E* { return a + w * (i + j * lda); };  // 0-based
    *info = 0;
    const auto sfmin = P::safe_minimum();
    const qvr_int mn = m < n ? m : n;
    for (qvr_int j = 0; j < mn; ++j) {
        // Column j is up to date from row j down: choose its pivot.
        const qvr_int p = j + P::pivot(m - j, at(j, j)) - 1;
        ipiv[j] = p + 1;
        if (!P::is_zero(at(p, j))) {
            if (p != j) P::swap(n, at(j, 0), at(p, 0), lda);
            if (j + 1 < m) P::scale_below(at(j + 1, j), m - j - 1, at(j, j), sfmin);
        } else if (*info == 0) {
            *info = j + 1;
        }
        // Row j of U: A(j, j+1:n) -= A(0:j-1, j+1:n)^T A(j, 0:j-1), not conjugated.
        if (j > 0 && n - j - 1 > 0) P::gemv("T", j, n - j - 1, at(0, j + 1), lda, at(j, 0), lda, at(j, j + 1), lda);
        if (j + 1 == mn) break;
        // Column j+1 below the diagonal: A(j+1:m, j+1) -= A(j+1:m, 0:j) A(0:j, j+1).
        P::gemv("N", m - j - 1, j + 1, at(j + 1, 0), lda, at(0, j + 1), 1, at(j + 1, j + 1), 1);
    }
}

void report_pivot(const char* name) {
    const int32_t position = 6;
    qvr_xerbla(name, &position, 6);
}

template <class T> inline void exchange(T* col, qvr_int r, qvr_int q) {
    const T t = col[r];
    col[r] = col[q];
    col[q] = t;
}

// The interchanges of SLASWP and DLASWP: column by column, within a column
// the steps in their order, four at a time with the group's four pivots
// checked first, then one at a time. step(s) gives the row (1-based) of step
// s and entry(s) the index of its pivot entry; the three loops differ only
// in these. Returns false after a bad pivot (reported).
template <class T, class Row, class Entry>
bool laswp_columns(const char* name, qvr_int n, T* a, qvr_int lda, qvr_int steps, const qvr_int* ipiv, Row row,
                   Entry entry) {
    auto bad = [&](qvr_int p) { return p < 1 || p > lda; };
    for (qvr_int c = 0; c < n; ++c) {
        T* col = a + c * lda;
        qvr_int s = 0;
        for (; s + 4 <= steps; s += 4) {
            const qvr_int p0 = ipiv[entry(s)], p1 = ipiv[entry(s + 1)], p2 = ipiv[entry(s + 2)],
                          p3 = ipiv[entry(s + 3)];
            if (bad(p0) || bad(p1) || bad(p2) || bad(p3)) {
                report_pivot(name);
                return false;
            }
            exchange(col, row(s) - 1, p0 - 1);
            exchange(col, row(s + 1) - 1, p1 - 1);
            exchange(col, row(s + 2) - 1, p2 - 1);
            exchange(col, row(s + 3) - 1, p3 - 1);
        }
        for (; s < steps; ++s) {
            const qvr_int p = ipiv[entry(s)];
            if (bad(p)) {
                report_pivot(name);
                return false;
            }
            exchange(col, row(s) - 1, p - 1);
        }
    }
    return true;
}

// SLASWP and DLASWP. Entries: with incx > 0 row k1 + t uses ipiv(k1 + t incx);
// with incx < 0 row k2 - t uses ipiv(k1 + (k1 - k2) incx + t incx).
template <class T>
void laswp_by_column(const char* name, qvr_int n, T* a, qvr_int lda, qvr_int k1, qvr_int k2, const qvr_int* ipiv,
                     qvr_int incx) {
    if (incx == 0 || n < 1 || k1 > k2) return;
    const qvr_int steps = k2 - k1 + 1;
    if (incx == 1) {
        laswp_columns(name, n, a, lda, steps, ipiv, [=](qvr_int s) { return k1 + s; },
                      [=](qvr_int s) { return k1 - 1 + s; });
    } else if (incx > 1) {
        laswp_columns(name, n, a, lda, steps, ipiv, [=](qvr_int s) { return k1 + s; },
                      [=](qvr_int s) { return k1 - 1 + s * incx; });
    } else {
        const qvr_int first = k1 - 1 + (k1 - k2) * incx;
        laswp_columns(name, n, a, lda, steps, ipiv, [=](qvr_int s) { return k2 - s; },
                      [=](qvr_int s) { return first + s * incx; });
    }
}

// CLASWP: blocks of 16 columns, every interchange of a block before the next
// block, each by the swap kernel over the block's width; a pivot is checked
// just before its own exchange.
void claswp(qvr_int n, float* a, qvr_int lda, qvr_int k1, qvr_int k2, const qvr_int* ipiv, qvr_int incx) {
    if (incx == 0 || n < 1) return;
    for (qvr_int j0 = 0; j0 < n; j0 += 16) {
        const qvr_int jb = n - j0 < 16 ? n - j0 : 16;
        float* block = a + 2 * j0 * lda;
        const qvr_int steps = k2 - k1 + 1;
        qvr_int ix = incx > 0 ? k1 : k1 + (k1 - k2) * incx;
        for (qvr_int t = 0; t < steps; ++t, ix += incx) {
            const qvr_int i = incx > 0 ? k1 + t : k2 - t;
            const qvr_int ip = ipiv[ix - 1];
            if (ip < 1 || ip > lda) {
                report_pivot("CLASWP");
                return;
            }
            if (ip != i) cswap_dispatch(&jb, block + 2 * (i - 1), &lda, block + 2 * (ip - 1), &lda);
        }
    }
}

}  // namespace

void dgetrf_panel(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
    getrf_panel<panel_d>(*m, *n, a, *lda, ipiv, info);
}
void sgetrf_panel(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
    getrf_panel<panel_s>(*m, *n, a, *lda, ipiv, info);
}
void cgetrf_panel(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
    getrf_panel<panel_c>(*m, *n, a, *lda, ipiv, info);
}

void DLASWP(const qvr_int* n, double* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
            const qvr_int* ipiv, const qvr_int* incx) {
    laswp_by_column<double>("DLASWP", *n, a, *lda, *k1, *k2, ipiv, *incx);
}
void SLASWP(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
            const qvr_int* ipiv, const qvr_int* incx) {
    laswp_by_column<float>("SLASWP", *n, a, *lda, *k1, *k2, ipiv, *incx);
}
void CLASWP(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
            const qvr_int* ipiv, const qvr_int* incx) {
    claswp(*n, a, *lda, *k1, *k2, ipiv, *incx);
}

void dlaswp_entry(const qvr_int* n, double* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
                  const qvr_int* ipiv, const qvr_int* incx) {
    DLASWP(n, a, lda, k1, k2, ipiv, incx);
}
void slaswp_entry(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
                  const qvr_int* ipiv, const qvr_int* incx) {
    SLASWP(n, a, lda, k1, k2, ipiv, incx);
}
void claswp_entry(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
                  const qvr_int* ipiv, const qvr_int* incx) {
    CLASWP(n, a, lda, k1, k2, ipiv, incx);
}

}  // namespace qvr
