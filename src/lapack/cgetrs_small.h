// Small complex single LU solve (order and right-hand sides up to 8) from the
// factors P·L·U: op(A)·X = B in place, op the identity, the transpose or the
// conjugate transpose. One family over the member's operation order:
//
// - the complex term a·b (a from the factors, b a solution component) is
//   formed with four rounded products, or with one rounded product per part
//   fused into the other (on A's real part or on the solution's real part);
// - the no-transpose solve updates each element one term at a time;
// - the transposed solves sum each row's terms into a start value with the
//   member's grouping (sequential, two lanes, an eight-lane tree), chosen by
//   the order and the number of terms;
// - every division by a diagonal entry of U is a true division in double
//   precision, rounded once to single.
//
// The arguments are tested here in the order of the solve's front and
// reported under "CGETRS"; pivot entries are the factorisation's and are
// taken as they are.
#pragma once

#include <cmath>
#include <cstdint>

#include "lapack/lapack_dispatch.h"
#include "service/errors.h"

namespace QVR_PATH_NS {
namespace {
namespace cgs {

enum class term_form { separate, fused_a, fused_b };
enum class grouping {
    sequential,       // ((s - t1) - t2) - ...
    start_plus_lanes, // s + (E + O), two lanes from zero over every term
    pairs_start,      // E from s, O from zero over the complete pairs; a lone term after
    pairs4_then_seq,  // pairs_start over t1..t4, then the rest one at a time
    lanes4_start,     // ((E + O) + s) - t5 - t6, lanes from zero over t1..t4
    lanes4_tail,      // (E + O) + ((s - t5) - t6), lanes from zero over t1..t4
    start_plus_tree,  // s + tree8(-t1, ..., -tm)
    tree_plus_start,  // tree8(-t1, ..., -tm) + s
};
struct plan {
    grouping sum;
    term_form term;
};

struct cf {
    float re, im;
};

// Separate roundings: four rounded products, then their difference and sum.
inline cf term_separate(cf a, cf b) {
    const float rr = a.re * b.re, ii = a.im * b.im, ri = a.re * b.im, ir = a.im * b.re;
    return {rr - ii, ri + ir};
}

inline cf term(term_form f, cf a, cf b) {
    switch (f) {
    case term_form::fused_a:
        return {std::fmaf(a.re, b.re, -(a.im * b.im)), std::fmaf(a.re, b.im, a.im * b.re)};
    case term_form::fused_b:
        return {std::fmaf(b.re, a.re, -(b.im * a.im)), std::fmaf(b.re, a.im, b.im * a.re)};
    default:
        return term_separate(a, b);
    }
}

inline cf sub(cf x, cf y) { return {x.re - y.re, x.im - y.im}; }
inline cf add(cf x, cf y) { return {x.re + y.re, x.im + y.im}; }

// b / d in double precision, one rounding per part.
inline cf divide(cf b, cf d) {
    const double br = b.re, bi = b.im, dr = d.re, di = d.im;
    const double den = dr * dr + di * di;
    return {static_cast<float>((br * dr + bi * di) / den), static_cast<float>((bi * dr - br * di) / den)};
}

// Two lanes from zero over the first q terms: E over the odd-numbered terms, O over the
// even-numbered ones; returns E + O.
template <class F> cf lanes(F t, qvr_int q) {
    cf e{0.0f, 0.0f}, o{0.0f, 0.0f};
    for (qvr_int k = 0; k < q; ++k) (k % 2 == 0 ? e : o) = sub(k % 2 == 0 ? e : o, t(k));
    return add(e, o);
}

// E from the start value, O from zero over the complete pairs of t(0..q),
// then a lone term alone.
template <class F> cf pairs(cf s, F t, qvr_int q) {
    if (q < 2) return q == 1 ? sub(s, t(0)) : s;
    cf e = s, o{0.0f, 0.0f};
    qvr_int k = 0;
    for (; k + 1 < q; k += 2) {
        e = sub(e, t(k));
        o = sub(o, t(k + 1));
    }
    cf v = add(e, o);
    if (k < q) v = sub(v, t(k));
    return v;
}

// Eight lanes from zero, term j in lane (j mod 8), combined as a tree.
template <class F> cf tree8(F t, qvr_int m) {
    cf l[8];
    for (cf& x : l) x = {0.0f, 0.0f};
    for (qvr_int k = 0; k < m; ++k) l[k % 8] = sub(l[k % 8], t(k));
    return add(add(add(l[0], l[4]), add(l[2], l[6])), add(add(l[1], l[5]), add(l[3], l[7])));
}

// t(k) gives term k + 1 of the sum.
template <class F> cf sum(grouping g, cf s, F t, qvr_int m) {
    switch (g) {
    case grouping::start_plus_lanes:
        return add(s, lanes(t, m));
    case grouping::pairs_start:
        return pairs(s, t, m);
    case grouping::pairs4_then_seq: {
        cf v = pairs(s, t, m < 4 ? m : 4);
        for (qvr_int k = 4; k < m; ++k) v = sub(v, t(k));
        return v;
    }
    case grouping::lanes4_start: {
        cf v = add(lanes(t, m < 4 ? m : 4), s);
        for (qvr_int k = 4; k < m; ++k) v = sub(v, t(k));
        return v;
    }
    case grouping::lanes4_tail: {
        cf v = s;
        for (qvr_int k = 4; k < m; ++k) v = sub(v, t(k));
        return add(lanes(t, m < 4 ? m : 4), v);
    }
    case grouping::start_plus_tree:
        return add(s, tree8(t, m));
    case grouping::tree_plus_start:
        return add(tree8(t, m), s);
    default: {
        cf v = s;
        for (qvr_int k = 0; k < m; ++k) v = sub(v, t(k));
        return v;
    }
    }
}

// The operation orders of the members. n_term: the term of the no-transpose
// solve; transposed(conj, n, m): the grouping and term of a sum of m terms at
// order n.
struct order_separate_pairs {  // two lanes at orders 5 to 7, pairs at order 8
    static constexpr bool fused = false;
    static constexpr term_form n_term = term_form::separate;
    static constexpr plan transposed(bool, qvr_int n, qvr_int m) {
        if (n <= 4 || m <= 3) return {grouping::sequential, term_form::separate};
        if (n <= 7) return {m == 5 ? grouping::pairs_start : grouping::start_plus_lanes, term_form::separate};
        return {grouping::pairs_start, term_form::separate};
    }
};
struct order_separate_seq8 {  // as above, sequential at order 8
    static constexpr bool fused = false;
    static constexpr term_form n_term = term_form::separate;
    static constexpr plan transposed(bool conj, qvr_int n, qvr_int m) {
        if (n >= 8) return {grouping::sequential, term_form::separate};
        return order_separate_pairs::transposed(conj, n, m);
    }
};
struct order_fused_conj_lanes {  // fused; lanes only for the conjugate sums at orders 5 to 7
    static constexpr bool fused = true;
    static constexpr term_form n_term = term_form::fused_a;
    static constexpr plan transposed(bool conj, qvr_int n, qvr_int m) {
        if (n >= 8) return {grouping::sequential, term_form::fused_b};
        if (!conj || n <= 4 || m <= 3) return {grouping::sequential, term_form::fused_a};
        if (m == 4) return {grouping::start_plus_lanes, term_form::fused_a};
        return {m == 5 ? grouping::pairs_start : grouping::pairs4_then_seq, term_form::fused_a};
    }
};
template <grouping Six> struct order_fused_tree {  // fused; eight-lane tree at order 8
    static constexpr bool fused = true;
    static constexpr term_form n_term = term_form::fused_a;
    static constexpr plan transposed(bool conj, qvr_int n, qvr_int m) {
        if (n >= 8) return {grouping::tree_plus_start, term_form::fused_b};
        if (n <= 4 || m <= 3) return {grouping::sequential, term_form::fused_a};
        if (!conj) return {m == 6 ? Six : grouping::sequential, term_form::fused_a};
        if (m == 4) return {grouping::start_plus_lanes, term_form::fused_a};
        return {grouping::start_plus_tree, term_form::fused_b};
    }
};
using order_fused_tree_start = order_fused_tree<grouping::lanes4_start>;
using order_fused_tree_tail = order_fused_tree<grouping::lanes4_tail>;

inline void swap_rows(cf* b, qvr_int ldb, qvr_int nrhs, qvr_int i, qvr_int p) {
    for (qvr_int j = 0; j < nrhs; ++j) {
        const cf t = b[i + j * ldb];
        b[i + j * ldb] = b[p + j * ldb];
        b[p + j * ldb] = t;
    }
}

// The solve after the tests: order N when N > 0, else order `order`.
template <class Order, qvr_int N>
void body(char t, qvr_int order, qvr_int nrhs, const float* af, qvr_int lda, const qvr_int* ipiv, float* bf,
          qvr_int ldb) {
    const qvr_int n = N > 0 ? N : order;
    const cf* a = reinterpret_cast<const cf*>(af);
    cf* b = reinterpret_cast<cf*>(bf);
    auto at = [&](qvr_int i, qvr_int k) { return a[i + k * lda]; };
    // The members with separate roundings never form a fused product.
    auto term = [](term_form f, cf u, cf v) {
        if constexpr (Order::fused) return cgs::term(f, u, v);
        else return (void)f, term_separate(u, v);
    };
    if (t == 'N') {
        for (qvr_int i = 0; i < n; ++i)
            if (ipiv[i] - 1 != i) swap_rows(b, ldb, nrhs, i, ipiv[i] - 1);
        // Step by step over all columns; each element takes its terms in
        // ascending (L), then descending (U) order all the same.
        for (qvr_int k = 0; k + 1 < n; ++k)
            for (qvr_int j = 0; j < nrhs; ++j) {
                cf* x = b + j * ldb;
                for (qvr_int i = k + 1; i < n; ++i) x[i] = sub(x[i], term(Order::n_term, at(i, k), x[k]));
            }
        for (qvr_int k = n - 1; k >= 0; --k) {
            const cf d = at(k, k);
            for (qvr_int j = 0; j < nrhs; ++j) {
                cf* x = b + j * ldb;
                x[k] = divide(x[k], d);
                for (qvr_int i = 0; i < k; ++i) x[i] = sub(x[i], term(Order::n_term, at(i, k), x[k]));
            }
        }
        return;
    }
    const bool conj = t == 'C';
    auto get = [&](qvr_int i, qvr_int k) {
        cf v = at(i, k);
        if (conj) v.im = -v.im;
        return v;
    };
    // Row by row over all columns (the columns are independent, and each
    // element still takes its terms in its own order): the row's grouping
    // and divisor once per row.
    for (qvr_int i = 0; i < n; ++i) {
        const plan p = Order::transposed(conj, n, i);
        const cf d = get(i, i);
        for (qvr_int j = 0; j < nrhs; ++j) {
            cf* x = b + j * ldb;
            const cf v = sum(p.sum, x[i], [&](qvr_int k) { return term(p.term, get(k, i), x[k]); }, i);
            x[i] = divide(v, d);
        }
    }
    for (qvr_int i = n - 2; i >= 0; --i) {
        const qvr_int m = n - 1 - i;
        const plan p = Order::transposed(conj, n, m);
        for (qvr_int j = 0; j < nrhs; ++j) {
            cf* x = b + j * ldb;
            x[i] = sum(p.sum, x[i], [&](qvr_int k) { return term(p.term, get(i + 1 + k, i), x[i + 1 + k]); }, m);
        }
    }
    for (qvr_int i = n - 1; i >= 0; --i)
        if (ipiv[i] - 1 != i) swap_rows(b, ldb, nrhs, i, ipiv[i] - 1);
}

template <class Order>
void solve(const char* trans, const qvr_int* n_, const qvr_int* nrhs_, const float* af, const qvr_int* lda_,
           const qvr_int* ipiv, float* bf, const qvr_int* ldb_, qvr_int* info) {
    const char t = static_cast<char>(*trans & ~0x20);
    const qvr_int n = *n_, nrhs = *nrhs_, lda = *lda_, ldb = *ldb_;
    const qvr_int least = n > 1 ? n : 1;
    qvr_int code = 0;
    if (t != 'N' && t != 'T' && t != 'C')
        code = -1;
    else if (n < 0)
        code = -2;
    else if (nrhs < 0)
        code = -3;
    else if (lda < least)
        code = -5;
    else if (ldb < least)
        code = -8;
    if (code != 0) {
        *info = code;
        const int32_t position = static_cast<int32_t>(-code);
        qvr::qvr_xerbla("CGETRS", &position, 6);
        return;
    }
    *info = 0;
    if (n == 0 || nrhs == 0) return;
    // Orders 1 to 7 have their own bodies (the order a constant); order 8
    // and beyond share the general one.
    switch (n) {
    case 1: return body<Order, 1>(t, n, nrhs, af, lda, ipiv, bf, ldb);
    case 2: return body<Order, 2>(t, n, nrhs, af, lda, ipiv, bf, ldb);
    case 3: return body<Order, 3>(t, n, nrhs, af, lda, ipiv, bf, ldb);
    case 4: return body<Order, 4>(t, n, nrhs, af, lda, ipiv, bf, ldb);
    case 5: return body<Order, 5>(t, n, nrhs, af, lda, ipiv, bf, ldb);
    case 6: return body<Order, 6>(t, n, nrhs, af, lda, ipiv, bf, ldb);
    case 7: return body<Order, 7>(t, n, nrhs, af, lda, ipiv, bf, ldb);
    default: return body<Order, 0>(t, n, nrhs, af, lda, ipiv, bf, ldb);
    }
}

}  // namespace cgs
}  // namespace
}  // namespace QVR_PATH_NS
