// Scalar models of the small LU members; see lu_small_model.h.
#include "common/lu_small_model.h"

#include <cmath>
#include <cstring>
#include <string>

#include "lapack/rcp28.h"

namespace qvr_test::lapack {

lu_rule lu_rule_of(const char* tag, bool is_double) {
    const std::string t = tag;
    if (t == "sse2") return {false, false, lu_rule::ieee};
    if (t == "ssse3" || t == "sse42" || t == "avx") return {false, true, lu_rule::ieee};
    if (t == "avx512m") return {true, true, is_double ? lu_rule::estimate_refined : lu_rule::estimate};
    return {true, true, lu_rule::ieee};  // avx2, avx512
}

clu_rule clu_rule_of(const char* tag) {
    const std::string t = tag;
    if (t == "avx512") return {true, clu_rule::scaled};
    if (t == "avx512m") return {true, clu_rule::scaled_estimate};
    if (t == "avx2") return {true, clu_rule::wide};
    return {false, clu_rule::wide};
}

namespace {

// a / b on the many-core paths, step by step: signed significands in [1, 2)
// and unbiased exponents (subnormals normalised), the estimate y of 1 / m_b,
// q0 = m_a y, t = m_a - q0 m_b (fused), q1 = q0 + y t (fused), q1 2^(e_a - e_b).
// Zeros, infinities and NaNs get the IEEE quotient.
template <class T> T estimate_divide(T a, T b) {
    if (a == 0 || b == 0 || std::isinf(a) || std::isinf(b) || std::isnan(a) || std::isnan(b)) return a / b;
    const int ea = std::ilogb(a), eb = std::ilogb(b);
    const T ma = std::scalbn(a, -ea), mb = std::scalbn(b, -eb);
    const T y = qvr::rcp28::reciprocal_estimate(mb);
    const T q0 = ma * y;
    const T t = std::fma(-q0, mb, ma);
    const T q1 = std::fma(y, t, q0);
    return std::scalbn(q1, ea - eb);
}

template <class T> T divide(const lu_rule& r, T a, T b) { return r.q == lu_rule::ieee ? a / b : estimate_divide(a, b); }

template <class T> T& el(T* a, qvr_int lda, qvr_int i, qvr_int j) { return a[i + j * lda]; }

}  // namespace

template <class T>
void lu_small_model(const lu_rule& rule, qvr_int m, qvr_int n, T* a, qvr_int lda, qvr_int* ipiv, qvr_int* info) {
    if (m == 1 && n == 1) {
        ipiv[0] = 1;
        *info = a[0] == 0 ? 1 : 0;
        return;
    }
    const T sfmin = sizeof(T) == 4 ? T(0x1p-126) : T(0x1p-1022);
    const bool square = m == n;
    *info = 0;
    const qvr_int kmin = std::min(m, n);
    for (qvr_int j = 0; j < kmin; ++j) {
        qvr_int p = j;
        T best = std::fabs(el(a, lda, j, j));
        for (qvr_int i = j + 1; i < m; ++i)
            if (std::fabs(el(a, lda, i, j)) > best) best = std::fabs(el(a, lda, i, j)), p = i;
        ipiv[j] = p + 1;
        if (el(a, lda, p, j) == 0) {
            if (*info == 0) *info = j + 1;
        } else {
            if (p != j)
                for (qvr_int c = 0; c < n; ++c) std::swap(el(a, lda, j, c), el(a, lda, p, c));
            const T d = el(a, lda, j, j);
            if (rule.one_division && square && n >= 2 && n <= 4 && j == n - 2) {
                el(a, lda, j + 1, j) = divide(rule, el(a, lda, j + 1, j), d);
            } else if (std::fabs(d) > sfmin) {
                const T r = divide(rule, T(1), d);
                for (qvr_int i = j + 1; i < m; ++i) el(a, lda, i, j) = el(a, lda, i, j) * r;
            } else {
                // The division branch: exact quotients, except the vector code of
                // the many-core members (their general loop; for double order 7
                // too), which multiplies by an estimate of 1/d where it is usable.
                const bool general = !(square && n <= 7);
                const bool vector_estimate = rule.q == lu_rule::estimate
                                                 ? general
                                                 : rule.q == lu_rule::estimate_refined && (general || n == 7);
                T e = qvr::rcp28::reciprocal_estimate(d);
                if (rule.q == lu_rule::estimate_refined) e = std::fma(e, std::fma(-d, e, T(1)), e);
                const bool usable = e != 0 && std::isfinite(e);
                for (qvr_int i = j + 1; i < m; ++i) {
                    T& x = el(a, lda, i, j);
                    if (!vector_estimate) x = divide(rule, x, d);
                    else x = usable ? x * e : x / d;
                }
            }
        }
        for (qvr_int c = j + 1; c < n; ++c) {
            const T u = el(a, lda, j, c);
            for (qvr_int i = j + 1; i < m; ++i) {
                T& y = el(a, lda, i, c);
                y = rule.fused ? std::fma(-el(a, lda, i, j), u, y) : y - el(a, lda, i, j) * u;
            }
        }
    }
}
template void lu_small_model<float>(const lu_rule&, qvr_int, qvr_int, float*, qvr_int, qvr_int*, qvr_int*);
template void lu_small_model<double>(const lu_rule&, qvr_int, qvr_int, double*, qvr_int, qvr_int*, qvr_int*);

namespace {

using cf = std::complex<float>;

float measure(cf z) { return std::fabs(z.real()) + std::fabs(z.imag()); }

cf product(bool fused, cf x, cf y) {
    const float xr = x.real(), xi = x.imag(), yr = y.real(), yi = y.imag();
    if (!fused) return {xr * yr - xi * yi, xi * yr + xr * yi};
    const float re_second = xi * yi, im_second = xr * yi;
    return {std::fma(xr, yr, -re_second), std::fma(xi, yr, im_second)};
}

// x / p in double precision, rounded part by part to single.
cf wide_divide(cf x, cf p) {
    const double pr = p.real(), pi = p.imag(), xr = x.real(), xi = x.imag();
    const double d = pr * pr + pi * pi;
    return {float((xr * pr + xi * pi) / d), float((xi * pr - xr * pi) / d)};
}

// The scaled single-precision quotient of the AVX-512 members.
cf scaled_divide(bool estimate, cf x, cf p) {
    const float pr = p.real(), pi = p.imag(), xr = x.real(), xi = x.imag();
    const bool finite = std::isfinite(pr) && std::isfinite(pi);
    // The larger binary exponent of the parts; a zero part has none.
    const bool has_e = finite && !(pr == 0 && pi == 0);
    int e = 0;
    if (has_e) {
        if (pr == 0) e = std::ilogb(pi);
        else if (pi == 0) e = std::ilogb(pr);
        else e = std::max(std::ilogb(pr), std::ilogb(pi));
    }
    const float sr = has_e ? std::scalbn(pr, -e) : pr, si = has_e ? std::scalbn(pi, -e) : pi;
    const float dn = sr * sr + si * si;
    const float b1 = xi * si;
    const float nr = std::fma(xr, sr, b1) + std::fma(xi, si, -b1);
    const float b2 = xr * si;
    const float ni = std::fma(xi, sr, -b2) - std::fma(xr, si, -b2);
    float qr = estimate ? estimate_divide(nr, dn) : nr / dn;
    float qi = estimate ? estimate_divide(ni, dn) : ni / dn;
    if (has_e) qr = std::scalbn(qr, -e), qi = std::scalbn(qi, -e);
    if (std::isnan(qr) && std::isnan(qi) && (std::isinf(xr) || std::isinf(xi)) && finite) {
        const float ur = std::copysign(1.0f, xr), ui = std::copysign(1.0f, xi);
        qr = INFINITY * (ur * pr + ui * pi);
        qi = INFINITY * (ui * pr - ur * pi);
    }
    return {qr, qi};
}

}  // namespace

void clu_small_model(const clu_rule& rule, qvr_int m, qvr_int n, cf* a, qvr_int lda, qvr_int* ipiv, qvr_int* info) {
    if (m == 1 && n == 1) {
        ipiv[0] = 1;
        *info = a[0].real() == 0 && a[0].imag() == 0 ? 1 : 0;
        return;
    }
    const float sfmin = 0x1p-126f;
    const bool small_order = m == n && n <= 7;
    *info = 0;
    const qvr_int kmin = std::min(m, n);
    for (qvr_int j = 0; j < kmin; ++j) {
        qvr_int p = j;
        float best = measure(el(a, lda, j, j));
        for (qvr_int i = j + 1; i < m; ++i)
            if (measure(el(a, lda, i, j)) > best) best = measure(el(a, lda, i, j)), p = i;
        ipiv[j] = p + 1;
        const cf piv = el(a, lda, p, j);
        if (piv.real() == 0 && piv.imag() == 0) {
            if (*info == 0) *info = j + 1;
        } else {
            if (p != j)
                for (qvr_int c = 0; c < n; ++c) std::swap(el(a, lda, j, c), el(a, lda, p, c));
            const cf d = el(a, lda, j, j);
            if (measure(d) > sfmin) {
                const double dr = d.real(), di = d.imag(), q = dr * dr + di * di;
                const cf r{float((1.0 * dr + 0.0 * di) / q), float((0.0 * dr - 1.0 * di) / q)};
                for (qvr_int i = j + 1; i < m; ++i) el(a, lda, i, j) = product(rule.fused, el(a, lda, i, j), r);
            } else {
                for (qvr_int i = j + 1; i < m; ++i) {
                    cf& x = el(a, lda, i, j);
                    if (small_order || rule.div == clu_rule::wide) x = wide_divide(x, d);
                    else x = scaled_divide(rule.div == clu_rule::scaled_estimate, x, d);
                }
            }
        }
        for (qvr_int c = j + 1; c < n; ++c) {
            const cf u = el(a, lda, j, c);
            for (qvr_int i = j + 1; i < m; ++i) {
                const cf t = product(rule.fused, el(a, lda, i, j), u);
                cf& y = el(a, lda, i, c);
                y = {y.real() - t.real(), y.imag() - t.imag()};
            }
        }
    }
}

}  // namespace qvr_test::lapack
