// Scalar model of the small complex LU solve members of the sse42, avx, avx2,
// avx512 and avx512m paths: op(A)·X = B from the factors P·L·U for the
// member named by its path tag, one rounded operation at a time in each
// member's order. Valid arguments only (the tests check the argument errors
// against the front's rules themselves).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qvr_test::lapack {

struct cgs_val {
    float re, im;
};

namespace cgs_model {

inline cgs_val minus(cgs_val x, cgs_val y) { return {x.re - y.re, x.im - y.im}; }
inline cgs_val plus(cgs_val x, cgs_val y) { return {x.re + y.re, x.im + y.im}; }
inline const cgs_val zero{0.0f, 0.0f};

// Terms: four rounded products ('s'), fused on A's real part ('a') or on the
// solution's real part ('b').
inline cgs_val product(char form, cgs_val a, cgs_val x) {
    if (form == 'a') return {std::fmaf(a.re, x.re, -(a.im * x.im)), std::fmaf(a.re, x.im, a.im * x.re)};
    if (form == 'b') return {std::fmaf(x.re, a.re, -(x.im * a.im)), std::fmaf(x.re, a.im, x.im * a.re)};
    const float p1 = a.re * x.re, p2 = a.im * x.im, p3 = a.re * x.im, p4 = a.im * x.re;
    return {p1 - p2, p3 + p4};
}

inline cgs_val quotient(cgs_val x, cgs_val d) {
    const double den = double(d.re) * d.re + double(d.im) * d.im;
    return {float((double(x.re) * d.re + double(x.im) * d.im) / den),
            float((double(x.im) * d.re - double(x.re) * d.im) / den)};
}

inline cgs_val sequential(cgs_val s, const std::vector<cgs_val>& t, size_t from = 0, size_t to = SIZE_MAX) {
    for (size_t k = from; k < t.size() && k < to; ++k) s = minus(s, t[k]);
    return s;
}
// E + O, E over t1, t3, ... and O over t2, t4, ..., both from zero, over the first q terms.
inline cgs_val two_lanes(const std::vector<cgs_val>& t, size_t q) {
    cgs_val e = zero, o = zero;
    for (size_t k = 0; k < q && k < t.size(); k += 2) e = minus(e, t[k]);
    for (size_t k = 1; k < q && k < t.size(); k += 2) o = minus(o, t[k]);
    return plus(e, o);
}
// Start value in the first lane over the complete pairs of the first q terms; a lone term after.
inline cgs_val start_first(cgs_val s, const std::vector<cgs_val>& t, size_t q) {
    const size_t pairs = q / 2;
    if (pairs == 0) return q == 1 ? minus(s, t[0]) : s;
    cgs_val e = s, o = zero;
    for (size_t p = 0; p < pairs; ++p) e = minus(e, t[2 * p]);
    for (size_t p = 0; p < pairs; ++p) o = minus(o, t[2 * p + 1]);
    cgs_val v = plus(e, o);
    if (q % 2 == 1) v = minus(v, t[q - 1]);
    return v;
}
inline cgs_val tree8(const std::vector<cgs_val>& t) {
    cgs_val l[8] = {zero, zero, zero, zero, zero, zero, zero, zero};
    for (size_t k = 0; k < t.size(); ++k) l[k % 8] = minus(l[k % 8], t[k]);
    return plus(plus(plus(l[0], l[4]), plus(l[2], l[6])), plus(plus(l[1], l[5]), plus(l[3], l[7])));
}

// One sum of a transposed solve at order n with start value s; terms are
// built here from the (already conjugated) factor entries and the solution.
inline cgs_val transposed_sum(const std::string& tag, bool conj, int64_t n, cgs_val s, const std::vector<cgs_val>& f,
                              const std::vector<cgs_val>& x) {
    const size_t m = f.size();
    const bool sep = tag == "sse42" || tag == "avx";
    char form = sep ? 's' : 'a';
    if (!sep && (n >= 8 || (conj && n >= 5 && (tag == "avx512" || tag == "avx512m") && m >= 5))) form = 'b';
    std::vector<cgs_val> t(m);
    for (size_t k = 0; k < m; ++k) t[k] = product(form, f[k], x[k]);
    if (n >= 8) {
        if (tag == "sse42") return start_first(s, t, m);
        if (tag == "avx512" || tag == "avx512m") return plus(tree8(t), s);
        return sequential(s, t);
    }
    if (n <= 4 || m <= 3) return sequential(s, t);
    auto sse42_way = [&] { return m == 5 ? start_first(s, t, 5) : plus(s, two_lanes(t, m)); };
    if (sep) return sse42_way();
    if (tag == "avx2") {
        if (!conj) return sequential(s, t);
        if (m == 6) return sequential(start_first(s, t, 4), t, 4);
        return sse42_way();
    }
    // avx512, avx512m
    if (conj) return m == 4 ? sse42_way() : plus(s, tree8(t));
    if (m != 6) return sequential(s, t);
    if (tag == "avx512") return sequential(plus(two_lanes(t, 4), s), t, 4);
    return plus(two_lanes(t, 4), sequential(s, t, 4));
}

}  // namespace cgs_model

// B (n x nrhs, ld ldb, complex as float pairs) overwritten by the solution.
inline void cgetrs_small_lanes_model(const std::string& tag, char trans, int64_t n, int64_t nrhs, const float* af,
                                     int64_t lda, const int64_t* ipiv, float* bf, int64_t ldb) {
    using namespace cgs_model;
    const char t = static_cast<char>(trans & ~0x20);
    auto A = [&](int64_t i, int64_t k) {
        cgs_val v{af[2 * (i + k * lda)], af[2 * (i + k * lda) + 1]};
        if (t == 'C') v.im = -v.im;
        return v;
    };
    auto B = [&](int64_t i, int64_t j) -> cgs_val& { return reinterpret_cast<cgs_val*>(bf)[i + j * ldb]; };
    auto exchange = [&](int64_t i) {
        const int64_t p = ipiv[i] - 1;
        if (p == i) return;
        for (int64_t j = 0; j < nrhs; ++j) std::swap(B(i, j), B(p, j));
    };
    const bool sep = tag == "sse42" || tag == "avx";
    if (t == 'N') {
        for (int64_t i = 0; i < n; ++i) exchange(i);
        const char form = sep ? 's' : 'a';
        for (int64_t j = 0; j < nrhs; ++j)
            for (int64_t k = 0; k < n; ++k)
                for (int64_t i = k + 1; i < n; ++i) B(i, j) = minus(B(i, j), product(form, A(i, k), B(k, j)));
        for (int64_t j = 0; j < nrhs; ++j)
            for (int64_t k = n - 1; k >= 0; --k) {
                B(k, j) = quotient(B(k, j), A(k, k));
                for (int64_t i = 0; i < k; ++i) B(i, j) = minus(B(i, j), product(form, A(i, k), B(k, j)));
            }
        return;
    }
    const bool conj = t == 'C';
    for (int64_t j = 0; j < nrhs; ++j)
        for (int64_t i = 0; i < n; ++i) {
            std::vector<cgs_val> f, x;
            for (int64_t k = 0; k < i; ++k) f.push_back(A(k, i)), x.push_back(B(k, j));
            B(i, j) = quotient(transposed_sum(tag, conj, n, B(i, j), f, x), A(i, i));
        }
    for (int64_t j = 0; j < nrhs; ++j)
        for (int64_t i = n - 2; i >= 0; --i) {
            std::vector<cgs_val> f, x;
            for (int64_t k = i + 1; k < n; ++k) f.push_back(A(k, i)), x.push_back(B(k, j));
            B(i, j) = transposed_sum(tag, conj, n, B(i, j), f, x);
        }
    for (int64_t i = n - 1; i >= 0; --i) exchange(i);
}

}  // namespace qvr_test::lapack
