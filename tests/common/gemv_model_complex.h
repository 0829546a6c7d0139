// Complex pieces of the GEMV models: complex values read from and written to
// interleaved (re, im) storage, the complex product in its two forms, and the
// beta pass of the complex GEMV fronts. Every operation rounds as stated;
// build with -ffp-contract=off (the project's flags) so nothing else fuses.
//
// The two product forms, u * v:
// - separate: re = fl(fl(u.re v.re) - fl(u.im v.im)),
//             im = fl(fl(u.re v.im) + fl(u.im v.re));
//   (addition and multiplication commute bit for bit, so the order of the
//   operands inside a part does not matter);
// - fused with a named split factor: the split factor s is the one whose
//   imaginary part multiplies the other factor o first, rounded on its own;
//   its real part then enters one fused multiply-add per part:
//       re = fma(s.re, o.re, -fl(s.im o.im)),  im = fma(s.re, o.im, fl(s.im o.re)).
//   Which of u and v is split changes the last bit of some products.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/gemv_operands.h"
#include "common/strided.h"
#include "service/qvr_types.h"

namespace qvr_test {

template <class T>
struct cx {
    T re, im;
};

template <class T>
inline cx<T> add(cx<T> u, cx<T> v) {
    return {u.re + v.re, u.im + v.im};
}
template <class T>
inline cx<T> sub(cx<T> u, cx<T> v) {
    return {u.re - v.re, u.im - v.im};
}
// Conjugate by flipping the sign bit of the imaginary part (+0 becomes -0).
template <class T>
inline cx<T> conj(cx<T> u) {
    return {u.re, -u.im};
}
template <class T>
inline cx<T> mul_separate(cx<T> u, cx<T> v) {
    const T rr = u.re * v.re, ii = u.im * v.im, ri = u.re * v.im, ir = u.im * v.re;
    return {rr - ii, ri + ir};
}

// Which factor of a fused product is split (see above).
enum class split_factor { first, second };

template <class T>
inline cx<T> mul_fused_split(cx<T> s, cx<T> o) {
    const T s1 = s.im * o.im, s2 = s.im * o.re;
    return {std::fma(s.re, o.re, -s1), std::fma(s.re, o.im, s2)};
}
template <class T>
inline cx<T> mul_fused(cx<T> u, cx<T> v, split_factor which) {
    return which == split_factor::first ? mul_fused_split(u, v) : mul_fused_split(v, u);
}

// A product rule: the form, and for the fused form the split factor.
struct complex_product {
    bool fused = false;
    split_factor split = split_factor::first;
    template <class T>
    cx<T> operator()(cx<T> u, cx<T> v) const {
        return fused ? mul_fused(u, v, split) : mul_separate(u, v);
    }
    std::string text() const;
};
inline constexpr complex_product separate_product{};
inline constexpr complex_product fused_product(split_factor s) { return {true, s}; }

template <class T>
inline bool is_zero(cx<T> u) {
    return u.re == T(0) && u.im == T(0);
}
template <class T>
inline bool is_one(cx<T> u) {
    return u.re == T(1) && u.im == T(0);
}

// Complex element k of interleaved storage p (counted in complex elements).
template <class T>
inline cx<T> load_cx(const T* p, qvr_int k = 0) {
    return {p[2 * k], p[2 * k + 1]};
}
template <class T>
inline void store_cx(T* p, qvr_int k, cx<T> v) {
    p[2 * k] = v.re;
    p[2 * k + 1] = v.im;
}

// Logical element k of the complex vector (len, inc) whose storage starts
// at p (the lowest address the walk touches, as the caller passes it).
template <class T>
inline cx<T> get_cx(const T* p, qvr_int len, qvr_int inc, qvr_int k) {
    return load_cx(p, at(len, inc, k));
}
template <class T>
inline void set_cx(T* p, qvr_int len, qvr_int inc, qvr_int k, cx<T> v) {
    store_cx(p, at(len, inc, k), v);
}

// The operands of one complex GEMV call, placed as gemv_operands places real
// ones (layout and places from gemv_operands.h): elements of two values of T,
// A m by n in lda (rows below m and margins NaN), x (gaps and margins NaN),
// y (gaps and margins a sentinel); real and imaginary parts with full
// mantissas in [-1, 1). The pointers are the first stored value of each.
namespace gemv {
template <class T>
class complex_operands {
public:
    static constexpr T sentinel = T(-7777.25);

    complex_operands(const gemv_layout& l, const gemv_places& p, uint64_t seed)
        : l_(l), p_(p), a_(l.a_values(), 1, 2, p.a, std::numeric_limits<T>::quiet_NaN()),
          x_(l.lenx(), l.incx, 2, p.x, std::numeric_limits<T>::quiet_NaN()), y_(l.leny(), l.incy, 2, p.y, sentinel) {
        value_source v(seed);
        for (qvr_int j = 0; j < l.n; ++j)
            for (qvr_int i = 0; i < l.m; ++i)
                for (int w = 0; w < 2; ++w) a_.set(static_cast<std::size_t>(2 * (i + j * l.lda) + w), T(v.next()));
        for (qvr_int k = 0; k < l.lenx(); ++k)
            for (int w = 0; w < 2; ++w) x_.set(x_.index(k, w), T(v.next()));
        for (qvr_int k = 0; k < l.leny(); ++k)
            for (int w = 0; w < 2; ++w) y_.set(y_.index(k, w), T(v.next()));
        a_snap_ = a_.snapshot();
        x_snap_ = x_.snapshot();
    }

    const gemv_layout& layout() const { return l_; }
    T* a_ptr() const { return a_.data(); }
    T* x_ptr() const { return x_.data(); }
    T* y_ptr() const { return y_.data(); }
    placed_vector<T>& a() { return a_; }
    placed_vector<T>& x() { return x_; }
    placed_vector<T>& y() { return y_; }
    // y's values (its span, two values an element), for a model to work on.
    std::vector<T> y_copy() const { return y_.copy(); }

    // y holds `want` bit for bit (NaNs by `rule`); A and x unchanged; no
    // margin written.
    ::testing::AssertionResult check(const std::vector<T>& want, nan_rule rule = nan_rule::any) const {
        auto r = same_values<T>(y_.data(), want.data(), want.size(), rule);
        if (!r) return r << " in y";
        if (!y_.margins_untouched()) return y_.margins_untouched() << " (y)";
        if (!a_.template matches<T>(a_snap_, nan_rule::exact)) return ::testing::AssertionFailure() << "A changed";
        if (!x_.template matches<T>(x_snap_, nan_rule::exact)) return ::testing::AssertionFailure() << "x changed";
        return ::testing::AssertionSuccess();
    }
    std::string text() const { return l_.text() + " " + p_.text(); }

private:
    gemv_layout l_;
    gemv_places p_;
    placed_vector<T> a_, x_, y_;
    std::vector<unsigned char> a_snap_, x_snap_;
};
}  // namespace gemv

// Beta pass of the complex GEMV fronts over the leny elements of y (nothing
// when leny < 1): beta 1 leaves y alone, beta 0 stores (+0, +0), any other
// beta multiplies every element, element * beta, by `prod`. With incy = 0
// y[0] stands for all leny elements: one zero for beta 0, otherwise it is
// multiplied by beta leny times in sequence (the drivers that group the
// factors otherwise model their grouping themselves).
template <class T>
void beta_pass(qvr_int leny, cx<T> beta, T* y, qvr_int incy, complex_product prod = separate_product);

// Column-order chain of the N form: for every row i < m, in the given column
// order, y_i := y_i + prod(A(i, j), t_j), with t_j = prod(x_j, alpha) formed
// by `scale` (x and y as logical vectors (n, incx) and (m, incy), incy != 0).
template <class T>
void n_chain(qvr_int m, qvr_int n, cx<T> alpha, const T* a, qvr_int lda, const T* x, qvr_int incx, T* y,
             qvr_int incy, const qvr_int* column_order, complex_product scale = separate_product,
             complex_product prod = separate_product);

extern template void beta_pass<float>(qvr_int, cx<float>, float*, qvr_int, complex_product);
extern template void beta_pass<double>(qvr_int, cx<double>, double*, qvr_int, complex_product);
extern template void n_chain<float>(qvr_int, qvr_int, cx<float>, const float*, qvr_int, const float*, qvr_int,
                                    float*, qvr_int, const qvr_int*, complex_product, complex_product);
extern template void n_chain<double>(qvr_int, qvr_int, cx<double>, const double*, qvr_int, const double*, qvr_int,
                                     double*, qvr_int, const qvr_int*, complex_product, complex_product);

}  // namespace qvr_test
