// The operands of one GEMV call, placed where a member's faults show:
//
//   gemv_layout{trans, m, n, lda, incx, incy}   the call's shape (lenx, leny,
//                                               plain())
//   gemv_places{a, x, y}                        where A, x and y lie: at a
//                                               byte offset modulo 64 with
//                                               margins, or against a guard
//                                               page (vector_place)
//   gemv_operands<T>(layout, places, seed)      A (m by n in lda, the rows
//                                               below m and the margins NaN,
//                                               so that a stray read shows),
//                                               x (the gaps and margins NaN),
//                                               y (the gaps and margins a
//                                               sentinel, so that a stray
//                                               write shows); values with
//                                               full mantissas in [-1, 1)
//     .a_ptr() .x_ptr() .y_ptr()                the pointers to pass (as the
//                                               caller passes them: the first
//                                               stored element)
//     .xv() .yv()                               logical views (vec_ref)
//     .y_copy()                                 y's values, for a model to
//                                               work on; .model_y(copy)
//                                               views such a copy
//     .check(want_values)                       y equals the model's values
//                                               bit for bit (NaN any) and
//                                               no margin of A, x or y
//                                               changed
//
// A with n < 1 or m < 1 holds no element; lda is at least max(1, m).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/bits.h"
#include "common/gemv_model.h"
#include "common/placed_vector.h"
#include "common/strided.h"

namespace qvr_test::gemv {

struct gemv_layout {
    char trans = 'N';
    qvr_int m = 0, n = 0, lda = 1, incx = 1, incy = 1;
    bool plain() const { return plain_trans(trans); }
    qvr_int lenx() const { return plain() ? n : m; }
    qvr_int leny() const { return plain() ? m : n; }
    // Values A spans: lda (n - 1) + m, none when m or n < 1.
    qvr_int a_values() const { return (m < 1 || n < 1) ? 0 : lda * (n - 1) + m; }
    std::string text() const { return call_text(trans, m, n, lda, incx, incy); }
};

struct gemv_places {
    vector_place a = vector_place::at_offset(0), x = vector_place::at_offset(0), y = vector_place::at_offset(0);
    // A, x and y at byte offsets modulo 64.
    static gemv_places offsets(std::size_t a, std::size_t x, std::size_t y) {
        return {vector_place::at_offset(a), vector_place::at_offset(x), vector_place::at_offset(y)};
    }
    // All three against guard pages on side s.
    static gemv_places guarded(guarded_buffer::side s) {
        return {vector_place::guarded(s), vector_place::guarded(s), vector_place::guarded(s)};
    }
    std::string text() const { return "A " + describe(a) + " x " + describe(x) + " y " + describe(y); }
};

// Values with full mantissas in [-1, 1), from a seed.
class value_source {
public:
    explicit value_source(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return double(int64_t(s_ >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
    }

private:
    uint64_t s_;
};

template <class T> class gemv_operands {
public:
    static constexpr T sentinel = T(-7777.25);

    gemv_operands(const gemv_layout& l, const gemv_places& p, uint64_t seed)
        : l_(l), p_(p),
          a_(l.a_values(), 1, 1, p.a, std::numeric_limits<T>::quiet_NaN()),
          x_(l.lenx(), l.incx, 1, p.x, std::numeric_limits<T>::quiet_NaN()),
          y_(l.leny(), l.incy, 1, p.y, sentinel) {
        value_source v(seed);
        for (qvr_int j = 0; j < l.n; ++j)
            for (qvr_int i = 0; i < l.m; ++i) a_.set(static_cast<std::size_t>(i + j * l.lda), T(v.next()));
        for (qvr_int k = 0; k < l.lenx(); ++k) x_.set(x_.index(k), T(v.next()));
        for (qvr_int k = 0; k < l.leny(); ++k) y_.set(y_.index(k), T(v.next()));
        a_snap_ = a_.snapshot();
        x_snap_ = x_.snapshot();
    }

    const gemv_layout& layout() const { return l_; }
    const gemv_places& places() const { return p_; }
    T* a_ptr() const { return a_.data(); }
    T* x_ptr() const { return x_.data(); }
    T* y_ptr() const { return y_.data(); }
    placed_vector<T>& a() { return a_; }
    placed_vector<T>& x() { return x_; }
    placed_vector<T>& y() { return y_; }

    vec_ref<const T> xv() const { return {x_.data(), l_.lenx(), l_.incx}; }
    vec_ref<T> yv() const { return {y_.data(), l_.leny(), l_.incy}; }
    std::vector<T> y_copy() const { return y_.copy(); }
    vec_ref<T> model_y(std::vector<T>& copy) const { return {copy.data(), l_.leny(), l_.incy}; }

    // y now holds `want` (values of y's span) bit for bit, NaNs by `rule`;
    // A and x are unchanged and no margin of any of them was written.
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

}  // namespace qvr_test::gemv
