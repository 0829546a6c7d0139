// Complex double GEMV members of the avx2, avx512 and avx512m paths against a
// scalar model of their order of operations, bit for bit: fused complex
// products with their split factors, the lanes of the transposed sums and
// their reduction, alpha once per row block of the blocked scheme, and the
// grouping of the beta factors when incy is 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "common/bits.h"
#include "common/child_process.h"
#include "common/dispatch_rows.h"
#include "common/gemv_model_complex.h"
#include "common/guard_page.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "common/strided.h"

namespace {

using qvr_test::cx;
using qvr_test::vector_place;
using z = cx<double>;

const double nan_d = std::numeric_limits<double>::quiet_NaN();

using zgemv_fn = void (*)(const char*, const qvr_int*, const qvr_int*, const double*, const double*,
                          const qvr_int*, const double*, const qvr_int*, const double*, double*, const qvr_int*,
                          qvr_len);

enum class kind { avx2, avx512, avx512m };

struct member {
    const char* name;
    const char* tag;
    zgemv_fn f;
    kind k;
};
const member members[] = {{"zgemv_avx2", "avx2", qvr::zgemv_avx2, kind::avx2},
                          {"zgemv_avx512", "avx512", qvr::zgemv_avx512, kind::avx512},
                          {"zgemv_avx512m", "avx512m", qvr::zgemv_avx512m, kind::avx512m}};

// u * v with u split (see gemv_model_complex.h).
z mul1(z u, z v) { return qvr_test::mul_fused_split(u, v); }
z add(z u, z v) { return qvr_test::add(u, v); }
const z zero{0.0, 0.0};

// (lane 0 + lane 2) + (lane 1 + lane 3).
z h(const z* l) { return add(add(l[0], l[2]), add(l[1], l[3])); }

// The sum of one column over the rows of one block (products p[0 .. r-1],
// each x_i * a(i, j) with x_i split) in the member's order. `odd`: the lone
// last column of a column block; `blocked`: the blocked scheme.
z column_sum(kind k, bool blocked, bool odd, const std::vector<z>& p) {
    const qvr_int r = static_cast<qvr_int>(p.size());
    if (k == kind::avx2) {
        if (!odd) {
            // Two lanes, even and odd rows, over steps of four; the rest after.
            z lane[2] = {zero, zero};
            const qvr_int body = r / 4 * 4;
            for (qvr_int i = 0; i < body; ++i) lane[i % 2] = add(lane[i % 2], p[i]);
            z d = add(lane[0], lane[1]);
            for (qvr_int i = body; i < r; ++i) d = add(d, p[i]);
            return d;
        }
        z lane[4] = {zero, zero, zero, zero};
        const qvr_int body = blocked ? r / 8 * 8 : r / 4 * 4;
        for (qvr_int i = 0; i < body; ++i) lane[i % 4] = add(lane[i % 4], p[i]);
        z d = h(lane);
        for (qvr_int i = body; i < r; ++i) d = add(d, p[i]);
        return d;
    }
    if (k == kind::avx512) {
        // Lane = row mod 4 over every row, except the lone column of the
        // direct call: steps of eight, then the rest after the reduction.
        const qvr_int body = (odd && !blocked) ? r / 8 * 8 : r;
        z lane[4] = {zero, zero, zero, zero};
        for (qvr_int i = 0; i < body; ++i) lane[i % 4] = add(lane[i % 4], p[i]);
        z d = h(lane);
        for (qvr_int i = body; i < r; ++i) d = add(d, p[i]);
        return d;
    }
    // avx512m: two accumulators of four lanes, the first taking rows 0-3 of
    // every eight, the second rows 4-7.
    const qvr_int step = (odd && blocked) ? 16 : 8;
    const qvr_int body = r / step * step;
    z acc[2][4] = {{zero, zero, zero, zero}, {zero, zero, zero, zero}};
    for (qvr_int i = 0; i < body; ++i) {
        z& s = acc[(i % 8) / 4][i % 4];
        s = add(s, p[i]);
    }
    if (blocked) {
        for (qvr_int i = body; i < r; ++i) acc[0][i % 4] = add(acc[0][i % 4], p[i]);
        const z v[4] = {add(acc[0][0], acc[1][0]), add(acc[0][1], acc[1][1]), add(acc[0][2], acc[1][2]),
                        add(acc[0][3], acc[1][3])};
        return h(v);
    }
    z tail = zero;
    for (qvr_int i = body; i < r; ++i) tail = add(tail, p[i]);
    const z v[4] = {add(acc[0][0], acc[1][0]), add(acc[0][1], acc[1][1]), add(acc[0][2], acc[1][2]),
                    add(acc[0][3], acc[1][3])};
    return add(h(v), tail);
}

// beta^(8 g) as the AVX-512 members form it: four equal lanes from 1 + 0i,
// each multiplied by beta twice per group, then (l0 l2)(l1 l3).
z beta_groups(qvr_int groups, z beta) {
    z lane{1.0, 0.0};
    for (qvr_int g = 0; g < groups; ++g) lane = mul1(mul1(lane, beta), beta);
    const z q = mul1(lane, lane);
    return mul1(q, q);
}

// The whole call on the model, y being the storage the member gets.
void model(kind k, char trans, qvr_int m, qvr_int n, z alpha, const double* a, qvr_int lda, const double* x,
           qvr_int incx, z beta, double* y, qvr_int incy) {
    using qvr_test::get_cx;
    using qvr_test::set_cx;
    const bool tn = trans == 'N' || trans == 'n', tt = trans == 'T' || trans == 't';
    if (m < 1 || n < 1) return;
    if (qvr_test::is_zero(alpha) && qvr_test::is_one(beta)) return;
    const qvr_int lenx = tn ? n : m, leny = tn ? m : n;
    if (!qvr_test::is_one(beta)) {
        if (incy == 0 && k != kind::avx2 && !qvr_test::is_zero(beta)) {
            z v = qvr_test::load_cx(y);
            const qvr_int groups = leny / 8, rest = leny % 8;
            if (k == kind::avx512) {
                if (groups > 0) v = mul1(v, beta_groups(groups, beta));
                for (qvr_int q = 0; q < rest; ++q) v = mul1(v, beta);
            } else {
                for (qvr_int q = 0; q < rest; ++q) v = mul1(beta, v);
                if (groups > 0) v = mul1(beta_groups(groups, beta), v);
            }
            qvr_test::store_cx(y, 0, v);
        } else {
            qvr_test::beta_pass(leny, beta, y, incy, qvr_test::fused_product(qvr_test::split_factor::first));
        }
    }
    if (qvr_test::is_zero(alpha)) return;
    const bool direct = incx == 1 && incy == 1;
    if (tn) {
        // Column order for every row, whatever the blocking.
        qvr_test::n_chain(m, n, alpha, a, lda, x, incx, y, incy, nullptr,
                          qvr_test::fused_product(qvr_test::split_factor::first),
                          qvr_test::fused_product(k == kind::avx2 ? qvr_test::split_factor::second
                                                                  : qvr_test::split_factor::first));
        return;
    }
    const qvr_int rows_per_block = direct ? m : 1000;
    for (qvr_int j = 0; j < n; ++j) {
        const qvr_int jb = direct ? 0 : j / 128 * 128;
        const qvr_int cb = direct ? n : std::min<qvr_int>(128, n - jb);
        const bool odd = (cb % 2 == 1) && j == jb + cb - 1;
        z yj = get_cx(y, leny, incy, j);
        for (qvr_int ib = 0; ib < m; ib += rows_per_block) {
            const qvr_int rb = std::min(rows_per_block, m - ib);
            std::vector<z> p(rb);
            for (qvr_int i = 0; i < rb; ++i) {
                z aij = qvr_test::load_cx(a, ib + i + j * lda);
                if (!tn && !tt) aij = qvr_test::conj(aij);
                p[i] = mul1(get_cx(x, lenx, incx, ib + i), aij);
            }
            const z s = column_sum(k, !direct, odd, p);
            // alpha split on avx2 and on the AVX-512 direct calls, the sum
            // split in their blocked scheme.
            yj = add(yj, (k == kind::avx2 || direct) ? mul1(alpha, s) : mul1(s, alpha));
        }
        set_cx(y, leny, incy, j, yj);
    }
}

// One call's operands, placed, with NaN around A's block and x's elements
// and a sentinel around y's, so that a stray read or write shows.
struct operands {
    char trans;
    qvr_int m, n, lda, incx, incy;
    qvr_test::placed_vector<double> a, x, y;

    static qvr_int lenx_of(char t, qvr_int m, qvr_int n) { return (t == 'N' || t == 'n') ? n : m; }
    static qvr_int leny_of(char t, qvr_int m, qvr_int n) { return (t == 'N' || t == 'n') ? m : n; }

    operands(char t, qvr_int m_, qvr_int n_, qvr_int lda_, qvr_int ix, qvr_int iy, vector_place pa,
             vector_place px, vector_place py, uint64_t seed)
        : trans(t), m(m_), n(n_), lda(lda_), incx(ix), incy(iy),
          a(m_ < 1 || n_ < 1 ? 0 : lda_ * (n_ - 1) + m_, 1, 2, pa, nan_d),
          x(lenx_of(t, m_, n_), ix, 2, px, nan_d), y(leny_of(t, m_, n_), iy, 2, py, -7777.25) {
        uint64_t s = seed * 0x9E3779B97F4A7C15ull + 12345;
        auto next = [&] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return double(int64_t(s >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
        };
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i)
                for (int w = 0; w < 2; ++w) a.set(static_cast<std::size_t>(2 * (i + j * lda) + w), next());
        for (qvr_int k = 0; k < x.n(); ++k)
            for (int w = 0; w < 2; ++w) x.set(x.index(k, w), next());
        for (qvr_int k = 0; k < y.n(); ++k)
            for (int w = 0; w < 2; ++w) y.set(y.index(k, w), next());
    }

    std::string text() const {
        return std::string("trans ") + trans + " m=" + std::to_string(m) + " n=" + std::to_string(n) +
               " lda=" + std::to_string(lda) + " incx=" + std::to_string(incx) + " incy=" + std::to_string(incy) +
               " A" + qvr_test::describe(a.place()) + " x" + qvr_test::describe(x.place()) + " y" +
               qvr_test::describe(y.place());
    }
};

// Runs the member and the model on the same operands; y must match bit for
// bit, nothing outside y's elements may change.
void check_call(const member& mb, const char* trans_text, operands& o, z alpha, z beta) {
    std::vector<double> want = o.y.copy();
    const std::vector<double> a0 = o.a.copy(), x0 = o.x.copy();
    model(mb.k, trans_text[0], o.m, o.n, alpha, a0.data(), o.lda, x0.data(), o.incx, beta, want.data(), o.incy);
    const double al[2] = {alpha.re, alpha.im}, be[2] = {beta.re, beta.im};
    mb.f(trans_text, &o.m, &o.n, al, o.a.data(), &o.lda, o.x.data(), &o.incx, be, o.y.data(), &o.incy, 1);
    ASSERT_TRUE(qvr_test::same_values<double>(o.y.data(), want.data(), want.size(), qvr_test::nan_rule::any))
        << mb.name << " " << trans_text << " " << o.text();
    ASSERT_TRUE(o.y.margins_untouched()) << mb.name << " " << o.text();
    ASSERT_TRUE(qvr_test::same_values<double>(o.a.data(), a0.data(), a0.size())) << mb.name << " A changed";
    ASSERT_TRUE(qvr_test::same_values<double>(o.x.data(), x0.data(), x0.size())) << mb.name << " x changed";
}

const qvr_int ms[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 511, 512, 513, 1000, 1001, 2001};
const qvr_int ns[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 127, 128, 129, 257};
const char* const trans_n[] = {"N", "n"};
const char* const trans_t[] = {"T", "t"};
const char* const trans_c[] = {"C", "c", "Conjugate transpose", "X"};
const qvr_int incs_x[] = {2, -1, -3, 0, 1};
const qvr_int incs_y[] = {1, 2, -1, -3};
const std::size_t offsets[] = {0, 4, 8, 12, 16, 32};

// Every m and n of the table in each trans case, once on the direct call
// (unit increments) and once with increments that take the blocked scheme;
// lda, the other increments, the trans spellings and the placements of A,
// x and y cycle through their values.
TEST(ZgemvWide, MatchesModelOverTable) {
    qvr_test::for_each_runnable(members, [](const member& mb) {
        const z alpha{0.75, -1.25}, beta{-0.5, 0.375};
        uint64_t k = 0;
        for (qvr_int m : ms)
            for (qvr_int n : ns)
                for (int op = 0; op < 3; ++op) {
                    for (int blocked = 0; blocked < 2; ++blocked, ++k) {
                        const char* t = op == 0 ? trans_n[k % 2] : op == 1 ? trans_t[k % 2] : trans_c[k % 4];
                        qvr_int ix = 1, iy = 1;
                        if (blocked) {
                            ix = incs_x[k % 5];
                            iy = incs_y[(k / 5) % 4];
                            if (ix == 1 && iy == 1) iy = -3;
                        }
                        const qvr_int lda = m + qvr_int(k % 3);
                        operands o(t[0], m, n, lda, ix, iy, vector_place::at_offset(offsets[k % 6]),
                                   vector_place::at_offset(offsets[(k / 6) % 6]),
                                   vector_place::at_offset(offsets[(k / 36) % 6]), k);
                        check_call(mb, t, o, alpha, beta);
                        if (::testing::Test::HasFatalFailure()) return;
                    }
                }
    });
}

// Against guard pages on both sides, at the sizes where steps, masked steps
// and row tails end: no member reads or writes a byte outside A's block
// and the used elements of x and y.
TEST(ZgemvWide, StaysWithinOperandsAgainstGuardPages) {
    qvr_test::for_each_runnable(members, [](const member& mb) {
        const qvr_int sizes[] = {1, 3, 5, 9, 17, 33};
        const qvr_int incs[][2] = {{1, 1}, {2, 1}, {1, -1}, {-3, 2}};
        uint64_t k = 0;
        for (auto side : qvr_test::both_guard_sides)
            for (const char* t : {"N", "T", "C"})
                for (qvr_int m : sizes)
                    for (qvr_int n : {qvr_int(1), qvr_int(2), qvr_int(3), qvr_int(5)})
                        for (const auto& inc : incs) {
                            const auto p = vector_place::guarded(side);
                            ++k;
                            operands o(t[0], m, n, m + qvr_int(k % 2), inc[0], inc[1], p, p, p, k);
                            check_call(mb, t, o, z{0.5, 1.5}, z{1.25, -0.5});
                            if (::testing::Test::HasFatalFailure()) return;
                        }
    });
}

// The front of every member: special scalars against the model (beta zero
// clears NaN in y, a NaN part makes a scalar neither zero nor one, -0 is
// zero, 1 - 0i is one), sizes of zero leaving y alone.
TEST(ZgemvWide, FrontTable) {
    struct row {
        z alpha, beta;
        qvr_int m, n;
        bool nan_y;
    };
    const row rows[] = {
        {{1.5, 0.5}, {0.0, 0.0}, 9, 5, true},         // beta zero clears NaN
        {{-0.0, 0.0}, {0.0, -0.0}, 9, 5, true},       // alpha and beta (-)0: y cleared only
        {{0.0, 0.0}, {1.0, -0.0}, 9, 5, true},        // alpha 0 with beta one: nothing
        {{1.5, 0.5}, {1.0, -0.0}, 9, 5, false},       // beta one: no beta pass
        {{0.0, nan_d}, {0.5, 0.0}, 9, 5, false},      // NaN part: alpha not zero
        {{nan_d, 0.0}, {1.0, 0.0}, 9, 5, false},      // NaN alpha with beta one
        {{1.5, 0.5}, {0.0, nan_d}, 9, 5, false},      // NaN part: beta not zero
        {{1.5, 0.5}, {nan_d, 1.0}, 9, 5, false},      // NaN beta
        {{1.5, 0.5}, {0.0, 0.0}, 0, 5, true},         // m 0: y untouched, beta 0 too
        {{1.5, 0.5}, {0.0, 0.0}, 9, 0, true},         // n 0
    };
    qvr_test::for_each_runnable(members, [&](const member& mb) {
        for (const row& r : rows)
            for (const char* t : {"N", "T", "C"})
                for (qvr_int ix : {qvr_int(1), qvr_int(2)}) {
                    operands o(t[0], r.m, r.n, std::max<qvr_int>(r.m, 1), ix, 1, vector_place::at_offset(8),
                               vector_place::at_offset(4), vector_place::at_offset(12), 7);
                    if (r.nan_y)
                        for (qvr_int q = 0; q < o.y.n(); ++q) o.y.set(o.y.index(q, 0), nan_d);
                    check_call(mb, t, o, r.alpha, r.beta);
                    if (::testing::Test::HasFatalFailure()) return;
                }
    });
}

// alpha zero with beta one returns before reading anything: A, x and y lie
// on inaccessible pages and lda, incx and incy are not even passed. With
// beta zero only y is touched: A and x stay unreadable.
TEST(ZgemvWide, AlphaZeroReadsNothing) {
    qvr_test::guarded_buffer ga(16), gx(16);
    const double* a_bad = ga.as<double>() + 2;  // first byte of the guard page
    const double* x_bad = gx.as<double>() + 2;
    const double zero_s[2] = {0.0, -0.0}, one_s[2] = {1.0, 0.0}, zero_b[2] = {-0.0, 0.0};
    qvr_test::for_each_runnable(members, [&](const member& mb) {
        qvr_test::guarded_buffer gy(16);
        double* y_bad = gy.as<double>() + 2;
        const qvr_int m = 7, n = 3;
        for (const char* t : {"N", "T", "C"}) mb.f(t, &m, &n, zero_s, a_bad, nullptr, x_bad, nullptr, one_s, y_bad, nullptr, 1);
        for (const char* t : {"N", "T", "C"})
            for (qvr_int incy : {qvr_int(1), qvr_int(-2), qvr_int(0)}) {
                const qvr_int leny = t[0] == 'N' ? m : n, lda = m, incx = 1;
                std::vector<double> y(2 * qvr_test::span(leny, incy), nan_d);
                mb.f(t, &m, &n, zero_s, a_bad, &lda, x_bad, &incx, zero_b, y.data(), &incy, 1);
                for (qvr_int k = 0; k < leny; ++k)
                    for (int w = 0; w < 2; ++w)
                        ASSERT_TRUE(qvr_test::same_bits(y[2 * qvr_test::at(leny, incy, k) + w], 0.0))
                            << mb.name << " " << t << " incy=" << incy;
            }
    });
}

// incy = 0: the one element is multiplied by beta leny times, grouped as
// each member states. Real beta 0.5 and leny 3 give y / 8 exactly on every
// member; with a complex beta and leny 10 the avx512 member forms
// ((y P) beta) beta and the avx512m member P ((beta (beta y))), P being
// beta^8 as (l0 l2)(l1 l3) with every lane beta^2; the avx2 member
// multiplies ten times in a row.
TEST(ZgemvWide, BetaPowersForZeroIncy) {
    qvr_test::for_each_runnable(members, [](const member& mb) {
        const qvr_int m = 3, n = 10, lda = 10, incx = 1, incy = 0;
        const double alpha0[2] = {0.0, 0.0};
        std::vector<double> a(2 * lda * n, nan_d), x(2 * lda, nan_d);
        {
            double y[2] = {2.0, -4.0};
            const double half[2] = {0.5, 0.0};
            mb.f("N", &m, &n, alpha0, a.data(), &lda, x.data(), &incx, half, y, &incy, 1);
            EXPECT_TRUE(qvr_test::same_bits(y[0], 0.25) && qvr_test::same_bits(y[1], -0.5)) << mb.name;
        }
        const z beta{0.8125 + 1.0 / 1024, -0.3125 - 1.0 / 4096}, y0{0.6 + 1e-9, -1.7};
        z want;
        if (mb.k == kind::avx2) {
            want = y0;
            for (int q = 0; q < 10; ++q) want = mul1(want, beta);
        } else {
            const z l = mul1(mul1(z{1.0, 0.0}, beta), beta);
            const z p = mul1(mul1(l, l), mul1(l, l));
            want = mb.k == kind::avx512 ? mul1(mul1(mul1(y0, p), beta), beta) : mul1(p, mul1(beta, mul1(beta, y0)));
        }
        double y[2] = {y0.re, y0.im};
        const double b[2] = {beta.re, beta.im};
        mb.f("T", &m, &n, alpha0, a.data(), &lda, x.data(), &incx, b, y, &incy, 1);  // leny = n = 10
        EXPECT_TRUE(qvr_test::same_bits(y[0], want.re) && qvr_test::same_bits(y[1], want.im))
            << mb.name << " got " << y[0] << " " << y[1] << " want " << want.re << " " << want.im;
    });
}

// With op(A) = A the direct call and the blocked scheme add the columns to
// every y_i in the same order: the same data with x at stride 1 and at
// stride 2 give the same bits, across the block seams.
TEST(ZgemvWide, TransNDirectEqualsBlocked) {
    qvr_test::for_each_runnable(members, [](const member& mb) {
        for (qvr_int m : {qvr_int(7), qvr_int(1001), qvr_int(2001)})
            for (qvr_int n : {qvr_int(5), qvr_int(129), qvr_int(257)}) {
                operands o('N', m, n, m + 1, 1, 1, vector_place::at_offset(4), vector_place::at_offset(8),
                           vector_place::at_offset(0), uint64_t(m * 1000 + n));
                std::vector<double> x2(4 * n, nan_d);
                for (qvr_int j = 0; j < n; ++j) {
                    x2[4 * j] = o.x.get(o.x.index(j, 0));
                    x2[4 * j + 1] = o.x.get(o.x.index(j, 1));
                }
                std::vector<double> y1 = o.y.copy(), y2 = y1;
                const double al[2] = {-0.625, 1.375}, be[2] = {1.25, 0.5};
                const qvr_int one = 1, two = 2;
                mb.f("N", &o.m, &o.n, al, o.a.data(), &o.lda, o.x.data(), &one, be, y1.data(), &one, 1);
                mb.f("N", &o.m, &o.n, al, o.a.data(), &o.lda, x2.data(), &two, be, y2.data(), &one, 1);
                ASSERT_TRUE(qvr_test::same_values<double>(y1.data(), y2.data(), y1.size())) << mb.name << " m=" << m << " n=" << n;
            }
    });
}

// Conjugate transpose of a purely imaginary A is the negative of the
// transpose.
TEST(ZgemvWide, ConjugateOfImaginaryMatrixNegatesTranspose) {
    qvr_test::for_each_runnable(members, [](const member& mb) {
        for (qvr_int inc : {qvr_int(1), qvr_int(2)}) {
            const qvr_int m = 37, n = 5;
            operands o('T', m, n, m, inc, inc, vector_place::at_offset(0), vector_place::at_offset(0),
                       vector_place::at_offset(0), 3);
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = 0; i < m; ++i) o.a.set(static_cast<std::size_t>(2 * (i + j * m)), 0.0);
            std::vector<double> yt = o.y.copy(), yc = yt;
            for (std::size_t q = 0; q < yt.size(); ++q) yt[q] = yc[q] = 0.0;
            const double al[2] = {1.0, 0.0}, be[2] = {0.0, 0.0};
            mb.f("T", &o.m, &o.n, al, o.a.data(), &o.lda, o.x.data(), &o.incx, be, yt.data(), &o.incy, 1);
            mb.f("C", &o.m, &o.n, al, o.a.data(), &o.lda, o.x.data(), &o.incx, be, yc.data(), &o.incy, 1);
            for (qvr_int j = 0; j < n; ++j)
                for (int w = 0; w < 2; ++w) {
                    const std::size_t q = static_cast<std::size_t>(2 * qvr_test::at(n, inc, j) + w);
                    ASSERT_TRUE(qvr_test::same_bits(yc[q], -yt[q])) << mb.name << " j=" << j;
                }
        }
    });
}

// Through zgemv_dispatch in child processes: each selection of
// QVR_DEBUG_CPU_TYPE whose member is one of these gives that member's bits,
// and the probe's calls tell the three members apart.
TEST(ZgemvWideDispatch, SelectionsReachTheirMembers) {
    const auto run = [](const std::vector<std::string>& args, const std::vector<qvr_test::env_var>& env) {
        const auto r = qvr_test::run_probe("level2_zgemv", args, env);
        EXPECT_EQ(0, r.exit_code) << r.err;
        return r.out;
    };
    int compared = 0;
    for (const qvr_test::dispatch_row& row : qvr_test::runnable_dispatch_rows()) {
        const std::string tag = row.member;
        if (tag != "avx2" && tag != "avx512m" && tag != "avx512") continue;
        const std::string want = run({"member", tag}, {});
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(want, run({"dispatch"}, qvr_test::dispatch_env(row))) << qvr_test::describe(row);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no selection of these paths runs here";
    if (qvr_test::path_supported("avx512")) {
        EXPECT_NE(run({"member", "avx2"}, {}), run({"member", "avx512"}, {}));
        EXPECT_NE(run({"member", "avx512m"}, {}), run({"member", "avx512"}, {}));
    }
}

}  // namespace
