#include "common/trsm_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>

#include "service/test_seams.h"

namespace qvr_test {

bool trsm_case::forward() const {
    // RUN, RLT, LUT, LLN
    if (left()) return upper() != no_transpose();
    return upper() == no_transpose();
}

std::string trsm_case::name() const { return std::string{side, uplo, transa, diag}; }

std::vector<trsm_case> trsm_cases(bool with_c) {
    std::vector<trsm_case> out;
    const std::string trans = with_c ? "NTC" : "NT";
    for (char side : {'L', 'R'})
        for (char uplo : {'U', 'L'})
            for (char transa : trans)
                for (char diag : {'N', 'U'}) out.push_back({side, uplo, transa, diag});
    return out;
}

std::string trsm_shape_name(const trsm_shape& s) {
    std::string out = s.c.name() + "_m" + std::to_string(s.m) + "_n" + std::to_string(s.n) + "_lda+" +
                      std::to_string(s.pad_a) + "_ldb+" + std::to_string(s.pad_b);
    if (s.place_b.kind == placement::shifted) out += "_bshift" + std::to_string(s.place_b.shift);
    if (s.place_a.kind == placement::shifted) out += "_ashift" + std::to_string(s.place_a.shift);
    return out;
}

namespace {

int64_t order_of(const trsm_shape& s) { return s.c.left() ? s.m : s.n; }

// At least one element, so that a zero-sized array still has an address.
int64_t count_a(const trsm_shape& s) { return std::max<int64_t>(1, (order_of(s) + s.pad_a) * order_of(s)); }
int64_t count_b(const trsm_shape& s) { return std::max<int64_t>(1, (s.m + s.pad_b) * s.n); }

bool in_triangle(bool upper, int64_t i, int64_t j) { return upper ? i <= j : i >= j; }

}  // namespace

trsm_operands::trsm_operands(const trsm_shape& s, uint32_t seed)
    : s_(s),
      lda_(std::max<int64_t>(1, order_of(s) + s.pad_a)),
      ldb_(std::max<int64_t>(1, s.m + s.pad_b)),
      a_(count_a(s), s.place_a),
      b_(count_b(s), s.place_b) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const int64_t p = order();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float scale = 1.0f / static_cast<float>(std::max<int64_t>(1, p));
    for (int64_t i = 0; i < a_.size(); ++i) a_.data()[i] = nan;
    for (int64_t j = 0; j < p; ++j) {
        for (int64_t i = 0; i < p; ++i) {
            float& e = a_.data()[i + j * lda_];
            if (i == j) {
                const float d = 1.0f + std::abs(u(gen)) * 0.999f;
                e = s.c.unit() ? nan : (u(gen) < 0 ? -d : d);
            } else if (in_triangle(s.c.upper(), i, j)) {
                e = u(gen) * scale;
            }
        }
    }
    const float sentinel = gemm_sentinel<float>();
    for (int64_t i = 0; i < b_.size(); ++i) b_.data()[i] = sentinel;
    initial_b_.assign(static_cast<size_t>(b_.size()), sentinel);
    for (int64_t j = 0; j < s.n; ++j)
        for (int64_t i = 0; i < s.m; ++i) initial_b_[i + j * ldb_] = u(gen);
    reset_b();
}

void trsm_operands::reset_b() {
    for (int64_t j = 0; j < s_.n; ++j)
        for (int64_t i = 0; i < s_.m; ++i) b_.data()[i + j * ldb_] = initial_b_[i + j * ldb_];
}

void trsm_operands::poison_b() {
    const float specials[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
    int64_t t = 0;
    for (int64_t j = 0; j < s_.n; ++j)
        for (int64_t i = 0; i < s_.m; ++i, ++t)
            if (t % 7 == 3) initial_b_[i + j * ldb_] = specials[(t / 7) % 3];
    reset_b();
}

void trsm_operands::set_diag(int64_t i, float v) { a_.data()[i + i * lda_] = v; }

void trsm_operands::plant_subnormal_pivot(int64_t k) {
    const trsm_case& c = s_.c;
    const float d = std::ldexp(1.0f, -140);
    const int64_t p = order();
    set_diag(k, d);
    for (int64_t t = 0; t < p; ++t) {
        if (t == k) continue;
        // op(A)(k, t) on the left, op(A)(t, k) on the right, where A stores it.
        int64_t i = c.left() ? k : t, j = c.left() ? t : k;
        if (!c.no_transpose()) std::swap(i, j);
        if (in_triangle(c.upper(), i, j)) a_.data()[i + j * lda_] = 0.0f;
    }
    const int64_t other = c.left() ? s_.n : s_.m;
    for (int64_t v = 0; v < other; ++v) {
        const int64_t at = c.left() ? k + v * ldb_ : v + k * ldb_;
        initial_b_[at] = d;
        b_.data()[at] = d;
    }
}

::testing::AssertionResult trsm_operands::padding_untouched() const {
    const float sentinel = gemm_sentinel<float>();
    uint32_t want;
    std::memcpy(&want, &sentinel, 4);
    for (int64_t j = 0; j < s_.n; ++j)
        for (int64_t i = s_.m; i < ldb_ && i + j * ldb_ < b_.size(); ++i) {
            uint32_t got;
            std::memcpy(&got, &b_.data()[i + j * ldb_], 4);
            if (got != want)
                return ::testing::AssertionFailure() << "padding of B written at (" << i << ", " << j << ")";
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult trsm_operands::matches(const float* want) const {
    return same_bits<float>(b_.data(), want, s_.m, s_.n, ldb_, ldb_);
}

::testing::AssertionResult trsm_operands::solves(float alpha, double factor) const {
    const long double r = trsm_residual(s_.c, s_.m, s_.n, alpha, a_.data(), lda_, b_.data(), ldb_,
                                        initial_b_.data(), ldb_);
    const long double bound = trsm_bound(order(), factor);
    if (r <= bound) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "residual " << static_cast<double>(r) << " above "
                                         << static_cast<double>(bound);
}

namespace {

// op(A)(i, j) in long double, ones on a unit diagonal, zeros off the triangle.
struct op_view {
    const trsm_case& c;
    const float* a;
    int64_t lda;
    long double operator()(int64_t i, int64_t j) const {
        const int64_t r = c.no_transpose() ? i : j, k = c.no_transpose() ? j : i;
        if (!in_triangle(c.upper(), r, k)) return 0.0L;
        if (r == k && c.unit()) return 1.0L;
        return a[r + k * lda];
    }
};

// The residual of right-hand side v (a column of a left-side X, a row of a
// right-side X).
long double rhs_residual(const trsm_case& c, const op_view& op, long double anorm, int64_t p, int64_t v,
                         float alpha, const float* x, int64_t ldx, const float* b, int64_t ldb,
                         std::vector<long double>& xv) {
    long double xnorm = 0;
    for (int64_t t = 0; t < p; ++t) {
        xv[t] = c.left() ? x[t + v * ldx] : x[v + t * ldx];
        xnorm = std::max(xnorm, std::fabs(xv[t]));
    }
    long double rnorm = 0;
    for (int64_t r = 0; r < p; ++r) {
        long double s = 0;
        // Only the triangle's part of the row (left) or column (right) of op(A).
        const bool lower_op = c.upper() != c.no_transpose();
        const int64_t t0 = c.left() ? (lower_op ? 0 : r) : (lower_op ? r : 0);
        const int64_t t1 = c.left() ? (lower_op ? r + 1 : p) : (lower_op ? p : r + 1);
        for (int64_t t = t0; t < t1; ++t) s += c.left() ? op(r, t) * xv[t] : xv[t] * op(t, r);
        const long double rhs = c.left() ? b[r + v * ldb] : b[v + r * ldb];
        const long double d = std::fabs(s - static_cast<long double>(alpha) * rhs);
        if (std::isnan(d)) return std::numeric_limits<long double>::quiet_NaN();
        rnorm = std::max(rnorm, d);
    }
    if (rnorm == 0) return 0;
    const long double den = anorm * xnorm;
    if (den == 0) return std::numeric_limits<long double>::infinity();
    return rnorm / den;
}

long double op_norm(const trsm_case& c, const op_view& op, int64_t p) {
    long double anorm = 0;  // infinity norm (left) or 1-norm (right) of op(A)
    for (int64_t r = 0; r < p; ++r) {
        long double s = 0;
        for (int64_t t = 0; t < p; ++t) s += std::fabs(c.left() ? op(r, t) : op(t, r));
        anorm = std::max(anorm, s);
    }
    return anorm;
}

}  // namespace

long double trsm_residual(const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda,
                          const float* x, int64_t ldx, const float* b, int64_t ldb) {
    if (m < 1 || n < 1) return 0;
    const int64_t p = c.left() ? m : n;
    const op_view op{c, a, lda};
    const long double anorm = op_norm(c, op, p);
    const int64_t vectors = c.left() ? n : m;
    const int64_t budget = 300'000'000 / std::max<int64_t>(1, p * p);
    const int64_t step = std::max<int64_t>(1, vectors / std::max<int64_t>(1, budget));
    std::vector<long double> xv(static_cast<size_t>(p));
    long double worst = 0;
    for (int64_t v = 0; v < vectors; v += step) {
        const long double r = rhs_residual(c, op, anorm, p, v, alpha, x, ldx, b, ldb, xv);
        if (std::isnan(r)) return r;
        worst = std::max(worst, r);
    }
    return worst;
}

std::vector<long double> trsm_rhs_residuals(const trsm_case& c, int64_t m, int64_t n, float alpha,
                                            const float* a, int64_t lda, const float* x, int64_t ldx,
                                            const float* b, int64_t ldb) {
    const int64_t p = c.left() ? m : n;
    const op_view op{c, a, lda};
    const long double anorm = op_norm(c, op, p);
    std::vector<long double> xv(static_cast<size_t>(p)), out;
    for (int64_t v = 0; v < (c.left() ? n : m); ++v)
        out.push_back(rhs_residual(c, op, anorm, p, v, alpha, x, ldx, b, ldb, xv));
    return out;
}

long double trsm_bound(int64_t order, double factor) {
    return static_cast<long double>(factor) * static_cast<long double>(std::max<int64_t>(1, order)) *
           std::numeric_limits<float>::epsilon();
}

namespace {

struct solver {
    const trsm_case& c;
    const float* a;
    int64_t lda;
    const trsm_model_options& o;

    float at(int64_t i, int64_t j) const { return a[i + j * lda]; }
    // x - a * y, rounded as the options say.
    float sub(float x, float av, float y) const {
        return o.fused ? std::fma(-av, y, x) : x - static_cast<float>(av * y);
    }
    float sub_one(float x, float av, float y) const {
        return o.fused_tail ? std::fma(-av, y, x) : x - static_cast<float>(av * y);
    }
    float diag_apply(float x, int64_t k) const {
        if (c.unit()) return x;
        const float d = at(k, k);
        if (o.reciprocal) return x * (1.0f / d);
        return x / d;
    }
    // t minus the sum of A(ks[t], i) * b[ks[t]] over the terms, grouped as
    // the options say; ks runs in increasing order.
    float dot_sub(float t, const float* col, int64_t i, int64_t k0, int64_t q) const {
        // Terms: A(k, i) * col[k] for k = k0 .. k0 + q - 1.
        int64_t done = 0;
        int64_t peel = o.peel != nullptr && q > 0 ? std::min<int64_t>(q, o.peel(col + k0, q)) : 0;
        const int64_t lanes = o.lanes;
        const int64_t rest = q - peel;
        if (lanes == 0 || rest < std::max<int64_t>(2 * lanes, o.min_grouped)) peel = q;
        for (; done < peel; ++done) t = sub_one(t, at(k0 + done, i), col[k0 + done]);
        if (done < q) {
            std::vector<float> s1(static_cast<size_t>(lanes), 0.0f), s2(static_cast<size_t>(lanes), 0.0f);
            s1[0] = t;
            const int64_t groups = (q - done) / (2 * lanes);
            for (int64_t g = 0; g < groups; ++g, done += 2 * lanes)
                for (int64_t l = 0; l < lanes; ++l) {
                    s1[l] = sub(s1[l], at(k0 + done + l, i), col[k0 + done + l]);
                    s2[l] = sub(s2[l], at(k0 + done + lanes + l, i), col[k0 + done + lanes + l]);
                }
            for (int64_t l = 0; l < lanes; ++l) s1[l] = s1[l] + s2[l];
            for (int64_t w = lanes / 2; w >= 1; w /= 2)
                for (int64_t l = 0; l < w; ++l) s1[l] = s1[l] + s1[l + w];
            t = s1[0];
            for (; done < q; ++done) t = sub_one(t, at(k0 + done, i), col[k0 + done]);
        }
        return t;
    }
};

void scale_column(float* col, int64_t m, float alpha) {
    if (alpha == 1.0f) return;
    for (int64_t i = 0; i < m; ++i) col[i] = alpha * col[i];
}

}  // namespace

void trsm_model(const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda, float* b,
                int64_t ldb, const trsm_model_options& o) {
    if (m < 1 || n < 1) return;
    if (alpha == 0.0f) {
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < m; ++i) b[i + j * ldb] = 0.0f;
        return;
    }
    const solver s{c, a, lda, o};
    auto col = [&](int64_t j) { return b + j * ldb; };
    if (c.left()) {
        for (int64_t j = 0; j < n; ++j) {
            float* x = col(j);
            if (c.no_transpose()) {
                scale_column(x, m, alpha);
                if (c.upper()) {
                    for (int64_t k = m - 1; k >= 0; --k) {
                        x[k] = s.diag_apply(x[k], k);
                        for (int64_t i = 0; i < k; ++i) x[i] = s.sub(x[i], s.at(i, k), x[k]);
                    }
                } else {
                    for (int64_t k = 0; k < m; ++k) {
                        x[k] = s.diag_apply(x[k], k);
                        for (int64_t i = k + 1; i < m; ++i) x[i] = s.sub(x[i], s.at(i, k), x[k]);
                    }
                }
            } else if (c.upper()) {
                for (int64_t i = 0; i < m; ++i) {
                    float t = alpha * x[i];
                    t = s.dot_sub(t, x, i, 0, i);
                    x[i] = s.diag_apply(t, i);
                }
            } else {
                for (int64_t i = m - 1; i >= 0; --i) {
                    float t = alpha * x[i];
                    t = s.dot_sub(t, x, i, i + 1, m - 1 - i);
                    x[i] = s.diag_apply(t, i);
                }
            }
        }
        return;
    }
    auto axpy = [&](float* dst, float av, const float* src) {
        for (int64_t i = 0; i < m; ++i) dst[i] = s.sub(dst[i], av, src[i]);
    };
    auto divide = [&](float* x, int64_t k) {
        for (int64_t i = 0; i < m; ++i) x[i] = s.diag_apply(x[i], k);
    };
    if (c.no_transpose()) {
        if (c.upper()) {
            for (int64_t j = 0; j < n; ++j) {
                scale_column(col(j), m, alpha);
                for (int64_t k = 0; k < j; ++k) axpy(col(j), s.at(k, j), col(k));
                divide(col(j), j);
            }
        } else {
            for (int64_t j = n - 1; j >= 0; --j) {
                scale_column(col(j), m, alpha);
                for (int64_t k = j + 1; k < n; ++k) axpy(col(j), s.at(k, j), col(k));
                divide(col(j), j);
            }
        }
    } else if (c.upper()) {
        for (int64_t k = n - 1; k >= 0; --k) {
            divide(col(k), k);
            for (int64_t j = 0; j < k; ++j) axpy(col(j), s.at(j, k), col(k));
            scale_column(col(k), m, alpha);
        }
    } else {
        for (int64_t k = 0; k < n; ++k) {
            divide(col(k), k);
            for (int64_t j = k + 1; j < n; ++j) axpy(col(j), s.at(j, k), col(k));
            scale_column(col(k), m, alpha);
        }
    }
}

namespace {

std::mutex g_log_lock;
std::vector<trsm_road_log::entry> g_roads;
std::vector<trsm_road_log::request> g_requests;

void record_road(const qvr::trsm_road_note& note) {
    std::lock_guard<std::mutex> hold(g_log_lock);
    trsm_road_log::entry e{note.road, note.start_level, {}};
    if (note.rows != nullptr)
        for (int64_t i = 0; i <= note.last; ++i) e.rows.push_back(note.rows[i]);
    g_roads.push_back(std::move(e));
}

void record_request(uint64_t bytes, int32_t alignment, bool served) {
    std::lock_guard<std::mutex> hold(g_log_lock);
    g_requests.push_back({bytes, alignment, served});
}

}  // namespace

trsm_road_log::trsm_road_log() {
    clear();
    __atomic_store_n(&qvr::trsm_road_seam, &record_road, __ATOMIC_RELAXED);
    qvr::test_seams::set_work_buffer_observer(&record_request);
}

trsm_road_log::~trsm_road_log() {
    __atomic_store_n(&qvr::trsm_road_seam, nullptr, __ATOMIC_RELAXED);
    qvr::test_seams::set_work_buffer_observer(nullptr);
}

const std::vector<trsm_road_log::entry>& trsm_road_log::roads() const { return g_roads; }
const std::vector<trsm_road_log::request>& trsm_road_log::requests() const { return g_requests; }

void trsm_road_log::clear() {
    std::lock_guard<std::mutex> hold(g_log_lock);
    g_roads.clear();
    g_requests.clear();
}

work_buffer_fail_at::work_buffer_fail_at(int64_t k) { qvr::test_seams::fail_work_buffer_request(k); }
work_buffer_fail_at::~work_buffer_fail_at() { qvr::test_seams::fail_work_buffer_request(0); }

}  // namespace qvr_test
