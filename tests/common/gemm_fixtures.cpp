#include "common/gemm_fixtures.h"
#include "common/bits.h"
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

namespace qvr_test {

namespace {

template <class T> std::string show(T x) { return bits_text(x); }

}  // namespace

template <class T> T gemm_sentinel() {
    // A quiet NaN with a payload no arithmetic produces.
    if constexpr (sizeof(T) == 4) {
        const uint32_t u = 0x7fd5a5a5u;
        T x;
        std::memcpy(&x, &u, 4);
        return x;
    } else {
        const uint64_t u = 0x7ffa5a5a5a5a5a5aull;
        T x;
        std::memcpy(&x, &u, 8);
        return x;
    }
}

template <class T>
gemm_array<T>::gemm_array(int64_t count, placement p) : count_(count) {
    const size_t bytes = static_cast<size_t>(count > 0 ? count : 1) * sizeof(T);
    if (p.kind == placement::shifted) {
        plain_.resize(bytes + 64 + static_cast<size_t>(p.shift) * sizeof(T) + 64);
        uintptr_t base = reinterpret_cast<uintptr_t>(plain_.data());
        base = (base + 63) & ~uintptr_t(63);
        data_ = reinterpret_cast<T*>(base + static_cast<size_t>(p.shift) * sizeof(T));
    } else {
        guard_ = std::make_unique<guarded_buffer>(
            bytes, p.kind == placement::guard_after ? guarded_buffer::guard_after : guarded_buffer::guard_before);
        data_ = guard_->as<T>();
    }
}

static int64_t stored_rows_a(const gemm_shape& s) {
    return (s.transa == 'N' || s.transa == 'n') ? s.m : s.k;
}
static int64_t stored_cols_a(const gemm_shape& s) {
    return (s.transa == 'N' || s.transa == 'n') ? s.k : s.m;
}
static int64_t stored_rows_b(const gemm_shape& s) {
    return (s.transb == 'N' || s.transb == 'n') ? s.k : s.n;
}
static int64_t stored_cols_b(const gemm_shape& s) {
    return (s.transb == 'N' || s.transb == 'n') ? s.n : s.k;
}
static int64_t footprint(int64_t rows, int64_t cols, int64_t ld) {
    return (rows <= 0 || cols <= 0) ? 1 : (cols - 1) * ld + rows;
}
static int64_t ld_of(int64_t rows, int64_t pad) { return (rows > 1 ? rows : 1) + pad; }

template <class T>
gemm_operands<T>::gemm_operands(const gemm_shape& s, uint32_t seed)
    : s_(s),
      lda_(ld_of(stored_rows_a(s), s.pad_a)),
      ldb_(ld_of(stored_rows_b(s), s.pad_b)),
      ldc_(ld_of(s.m, s.pad_c)),
      a_(footprint(stored_rows_a(s), stored_cols_a(s), lda_), s.place_a),
      b_(footprint(stored_rows_b(s), stored_cols_b(s), ldb_), s.place_b),
      c_(footprint(s.m, s.n, ldc_), s.place_c) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    const T nan = std::numeric_limits<T>::quiet_NaN();
    auto fill = [&](T* p, int64_t rows, int64_t cols, int64_t ld, T pad) {
        for (int64_t j = 0; j < cols; ++j)
            for (int64_t i = 0; i < ld && j * ld + i < footprint(rows, cols, ld); ++i)
                p[i + j * ld] = i < rows ? static_cast<T>(dist(gen)) : pad;
    };
    fill(a(), stored_rows_a(s), stored_cols_a(s), lda_, nan);
    fill(b(), stored_rows_b(s), stored_cols_b(s), ldb_, nan);
    fill(c(), s.m, s.n, ldc_, gemm_sentinel<T>());
    const int64_t fc = footprint(s.m, s.n, ldc_);
    initial_c_.assign(c(), c() + fc);
    model_c_ = initial_c_;
}

template <class T> gemm_args<T> gemm_operands<T>::args(T alpha, T beta) const {
    gemm_args<T> g;
    g.transa = s_.transa;
    g.transb = s_.transb;
    g.m = s_.m;
    g.n = s_.n;
    g.k = s_.k;
    g.alpha = alpha;
    g.a = a();
    g.lda = lda_;
    g.b = b();
    g.ldb = ldb_;
    g.beta = beta;
    g.c = c();
    g.ldc = ldc_;
    return g;
}

template <class T> gemm_args<T> gemm_operands<T>::model_args(T alpha, T beta) {
    gemm_args<T> g = args(alpha, beta);
    g.c = model_c_.data();
    return g;
}

template <class T> void gemm_operands<T>::reset_c() {
    std::memcpy(c(), initial_c_.data(), initial_c_.size() * sizeof(T));
    model_c_ = initial_c_;
}

template <class T> void gemm_operands<T>::poison_c() {
    const T vals[3] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                       -std::numeric_limits<T>::infinity()};
    for (int64_t j = 0; j < s_.n; ++j)
        for (int64_t i = 0; i < s_.m; ++i)
            if ((i + j) % 3 == 0) initial_c_[static_cast<size_t>(i + j * ldc_)] = vals[(i / 3 + j) % 3];
    reset_c();
}

template <class T> ::testing::AssertionResult gemm_operands<T>::matches_model() const {
    return same_bits(c(), model_c_.data(), s_.m, s_.n, ldc_, ldc_);
}

template <class T> ::testing::AssertionResult gemm_operands<T>::padding_untouched() const {
    const T sentinel = gemm_sentinel<T>();
    // An empty C has no padding rows of its own (its array may hold a single
    // element).
    if (s_.m < 1 || s_.n < 1) return ::testing::AssertionSuccess();
    for (int64_t j = 0; j + 1 < s_.n; ++j)
        for (int64_t i = s_.m; i < ldc_; ++i)
            if (!same_bits(c()[i + j * ldc_], sentinel))
                return ::testing::AssertionFailure()
                       << "padding of C written at row " << i << ", column " << j << ": " << show(c()[i + j * ldc_]);
    return ::testing::AssertionSuccess();
}

template <class T>
::testing::AssertionResult same_bits(const T* got, const T* want, int64_t m, int64_t n, int64_t ldc_got,
                                     int64_t ldc_want) {
    int64_t bad = 0, fi = -1, fj = -1;
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i)
            if (!same_bits(got[i + j * ldc_got], want[i + j * ldc_want], nan_rule::any)) {
                if (bad++ == 0) fi = i, fj = j;
            }
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " of " << m * n << " elements differ; first at (" << fi << ", "
                                         << fj << "): got " << show(got[fi + fj * ldc_got]) << ", want "
                                         << show(want[fi + fj * ldc_want]);
}

template <class T>
::testing::AssertionResult near_reference(const T* got, int64_t ldc, const std::vector<long double>& ref,
                                          const std::vector<long double>& bound, int64_t m, int64_t n, int64_t k,
                                          double factor) {
    const long double eps = std::numeric_limits<T>::epsilon();
    const long double tiny = std::numeric_limits<T>::min();
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) {
            const long double g = got[i + j * ldc];
            const long double r = ref[static_cast<size_t>(i + j * m)];
            if (std::isnan(g) && std::isnan(r)) continue;
            const long double tol = factor * eps * static_cast<long double>(k + 2) * bound[static_cast<size_t>(i + j * m)] + tiny;
            if (!(std::fabs(g - r) <= tol) && !(g == r))
                return ::testing::AssertionFailure() << "element (" << i << ", " << j << "): got " << show(got[i + j * ldc])
                                                     << ", reference " << static_cast<double>(r) << ", tolerance "
                                                     << static_cast<double>(tol);
        }
    return ::testing::AssertionSuccess();
}

template <class T> std::vector<gemm_special_case<T>> gemm_special_cases() {
    const T nan = std::numeric_limits<T>::quiet_NaN();
    return {
        {"beta0_nan_inf_in_c", T(1), T(0), true},
        {"beta_minus0_nan_inf_in_c", T(0.5), -T(0), true},
        {"beta_nan", T(1), nan, false},
        {"alpha_nan", nan, T(1), false},
        {"alpha_minus0_beta1", -T(0), T(1), true},
        {"alpha_minus0_beta0", -T(0), T(0), true},
        {"alpha_minus0_beta_half", -T(0), T(0.5), false},
        {"alpha0_beta_nan", T(0), nan, false},
    };
}

template <class T>
::testing::AssertionResult special_invariant(const gemm_special_case<T>& sc, const T* before, const T* after,
                                             int64_t m, int64_t n, int64_t ldc) {
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) {
            const T x = after[i + j * ldc], c0 = before[i + j * ldc];
            auto fail = [&](const char* what) {
                return ::testing::AssertionFailure() << sc.name << ": element (" << i << ", " << j << ") = " << show(x)
                                                     << " (was " << show(c0) << "): " << what;
            };
            if (std::isnan(sc.beta) || std::isnan(sc.alpha)) {
                if (!std::isnan(x)) return fail("expected NaN");
            } else if (sc.alpha == T(0)) {
                if (sc.beta == T(1)) {
                    if (!same_bits(x, c0)) return fail("C must be left as it was");
                } else if (sc.beta == T(0)) {
                    const T z = T(0);
                    if (!same_bits(x, z)) return fail("expected +0");
                } else {
                    const T want = c0 * sc.beta;
                    if (!same_bits(x, want, nan_rule::any)) return fail("expected beta*C");
                }
            } else if (sc.beta == T(0)) {
                if (!std::isfinite(x)) return fail("beta 0 must not read C");
            }
        }
    return ::testing::AssertionSuccess();
}

std::string gemm_shape_name(const gemm_shape& s) {
    std::ostringstream o;
    o << s.transa << s.transb << "_m" << s.m << "_n" << s.n << "_k" << s.k;
    if (s.pad_a || s.pad_b || s.pad_c) o << "_pad" << s.pad_a << "_" << s.pad_b << "_" << s.pad_c;
    return o.str();
}

#define QVR_GEMM_FIXTURES_INSTANTIATE(T)                                                                          \
    template class gemm_array<T>;                                                                                 \
    template class gemm_operands<T>;                                                                              \
    template T gemm_sentinel<T>();                                                                                \
    template ::testing::AssertionResult same_bits<T>(const T*, const T*, int64_t, int64_t, int64_t, int64_t);     \
    template ::testing::AssertionResult near_reference<T>(const T*, int64_t, const std::vector<long double>&,     \
                                                          const std::vector<long double>&, int64_t, int64_t,      \
                                                          int64_t, double);                                       \
    template std::vector<gemm_special_case<T>> gemm_special_cases<T>();                                           \
    template ::testing::AssertionResult special_invariant<T>(const gemm_special_case<T>&, const T*, const T*,     \
                                                             int64_t, int64_t, int64_t);
QVR_GEMM_FIXTURES_INSTANTIATE(float)
QVR_GEMM_FIXTURES_INSTANTIATE(double)

}  // namespace qvr_test
