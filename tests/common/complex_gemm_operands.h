// Operands of one complex GEMM call for the tests: A, B and C stored as
// interleaved (re, im) pairs with padded leading dimensions, placed against a
// guard page or shifted from an aligned start; random values with full
// mantissas in [-1, 1); NaN in the padding of A and B (a routine that reads
// it spoils its result) and a sentinel in the padding of C; a second copy of
// C for a model.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/complex_gemm_model.h"
#include "common/gemm_fixtures.h"

namespace qvr_test {

struct cx_shape {
    char transa = 'N', transb = 'N';
    int64_t m = 0, n = 0, k = 0;
    int64_t pad_a = 0, pad_b = 0, pad_c = 0;
    placement place{};  // of all three arrays (shift in values of T)
};

inline std::string cx_shape_name(const cx_shape& s) {
    return std::string(1, s.transa) + s.transb + " m=" + std::to_string(s.m) + " n=" + std::to_string(s.n) +
           " k=" + std::to_string(s.k) + " pads=" + std::to_string(s.pad_a) + "," + std::to_string(s.pad_b) + "," +
           std::to_string(s.pad_c) +
           (s.place.kind == placement::shifted ? " shift=" + std::to_string(s.place.shift) : std::string(" guarded"));
}

template <class T>
class cx_operands {
public:
    static T sentinel() { return T(-7777.25); }

    explicit cx_operands(const cx_shape& s, uint64_t seed = 1) : s_(s) {
        const bool an = cop_of(s.transa) == cop::none, bn = cop_of(s.transb) == cop::none;
        const int64_t ra = an ? s.m : s.k, ca = an ? s.k : s.m;
        const int64_t rb = bn ? s.k : s.n, cb = bn ? s.n : s.k;
        lda_ = std::max<int64_t>(ra, 1) + s.pad_a;
        ldb_ = std::max<int64_t>(rb, 1) + s.pad_b;
        ldc_ = std::max<int64_t>(s.m, 1) + s.pad_c;
        const int64_t na = 2 * lda_ * std::max<int64_t>(ca, 1), nb = 2 * ldb_ * std::max<int64_t>(cb, 1);
        const int64_t nc = 2 * ldc_ * std::max<int64_t>(s.n, 1);
        a_ = std::make_unique<gemm_array<T>>(na, s.place);
        b_ = std::make_unique<gemm_array<T>>(nb, s.place);
        c_ = std::make_unique<gemm_array<T>>(nc, s.place);
        std::mt19937_64 gen(seed);
        std::uniform_real_distribution<T> dist(T(-1), T(1));
        const T nan = std::numeric_limits<T>::quiet_NaN();
        fill(a_->data(), lda_, ca, ra, nan, gen, dist);
        fill(b_->data(), ldb_, cb, rb, nan, gen, dist);
        fill(c_->data(), ldc_, s.n, s.m, sentinel(), gen, dist);
        initial_c_.assign(c_->data(), c_->data() + nc);
        model_c_ = initial_c_;
    }

    const cx_shape& shape() const { return s_; }
    int64_t lda() const { return lda_; }
    int64_t ldb() const { return ldb_; }
    int64_t ldc() const { return ldc_; }
    T* a() const { return a_->data(); }
    T* b() const { return b_->data(); }
    T* c() const { return c_->data(); }
    T* model_c() { return model_c_.data(); }

    cgemm_args<T> args(cx<T> alpha, cx<T> beta) const { return make(alpha, beta, c_->data()); }
    cgemm_args<T> model_args(cx<T> alpha, cx<T> beta) { return make(alpha, beta, model_c_.data()); }

    // NaN, +Inf and -Inf in turn in the parts of the m by n block of C (both
    // copies).
    void poison_c() {
        const T v[3] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                        -std::numeric_limits<T>::infinity()};
        int q = 0;
        for (int64_t j = 0; j < s_.n; ++j)
            for (int64_t i = 0; i < 2 * s_.m; ++i) {
                if ((i + j) % 2 == 0) initial_c_[i + 2 * j * ldc_] = v[q++ % 3];
            }
        reset_c();
    }
    void reset_c() {
        std::memcpy(c_->data(), initial_c_.data(), initial_c_.size() * sizeof(T));
        model_c_ = initial_c_;
    }

    // The C block equals the model's bit for bit (a NaN equals any NaN) and
    // nothing outside the block changed.
    ::testing::AssertionResult matches_model() const {
        auto r = same_bits<T>(c_->data(), model_c_.data(), 2 * s_.m, s_.n, 2 * ldc_, 2 * ldc_);
        if (!r) return r;
        return padding_untouched();
    }
    ::testing::AssertionResult padding_untouched() const {
        for (int64_t j = 0; j < std::max<int64_t>(s_.n, 1); ++j)
            for (int64_t i = 0; i < 2 * ldc_; ++i) {
                if (j < s_.n && i < 2 * s_.m) continue;
                const int64_t at = i + 2 * j * ldc_;
                if (std::memcmp(&c_->data()[at], &initial_c_[at], sizeof(T)) != 0)
                    return ::testing::AssertionFailure() << "C written outside the block at value " << at;
            }
        return ::testing::AssertionSuccess();
    }

private:
    template <class G, class D>
    static void fill(T* p, int64_t ld, int64_t cols, int64_t rows, T pad, G& gen, D& dist) {
        for (int64_t j = 0; j < std::max<int64_t>(cols, 1); ++j)
            for (int64_t i = 0; i < 2 * ld; ++i) p[i + 2 * j * ld] = (i < 2 * rows && j < cols) ? dist(gen) : pad;
    }
    cgemm_args<T> make(cx<T> alpha, cx<T> beta, T* c) const {
        cgemm_args<T> g;
        g.transa = s_.transa;
        g.transb = s_.transb;
        g.m = s_.m;
        g.n = s_.n;
        g.k = s_.k;
        g.alpha = alpha;
        g.beta = beta;
        g.a = a_->data();
        g.lda = lda_;
        g.b = b_->data();
        g.ldb = ldb_;
        g.c = c;
        g.ldc = ldc_;
        return g;
    }

    cx_shape s_;
    int64_t lda_ = 1, ldb_ = 1, ldc_ = 1;
    std::unique_ptr<gemm_array<T>> a_, b_, c_;
    std::vector<T> initial_c_, model_c_;
};

}  // namespace qvr_test
