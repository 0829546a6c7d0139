// Real rank-one updates (dger, sger), every member against the element model:
// A(i,j) := A(i,j) + t(j) * x(i), t(j) = alpha * y(j), separate or fused per
// member, and columns with y(j) = 0 (or an underflowed t(j)) skipped by the
// column-pair forms only. Reached directly and through the dispatchers.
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
#include "common/guard_page.h"
#include "common/members.h"
#include "common/update_model.h"

namespace {

using qvr_test::nan_rule;
using qvr_test::same_bits;

template <class T>
using ger_fn = void (*)(const qvr_int*, const qvr_int*, const T*, const T*, const qvr_int*, const T*, const qvr_int*,
                        T*, const qvr_int*);

template <class T>
struct member {
    const char* name;
    const char* tag;
    ger_fn<T> fn;
    bool fused;       // t(j) * x(i) fused into the sum
    bool skips_zero;  // column-pair form: zero y(j) or zero t(j) leaves the column alone
};

const member<double> dger_members[] = {
    {"dger_avx512", "avx512", qvr::dger_avx512, true, false},
    {"dger_avx512m", "avx512m", qvr::dger_avx512m, true, false},
    {"dger_avx2", "avx2", qvr::dger_avx2, true, false},
    {"dger_avx", "avx", qvr::dger_avx, false, false},
    {"dger_sse42", "sse42", qvr::dger_sse42, false, false},
    {"dger_ssse3", "ssse3", qvr::dger_ssse3, false, false},
    {"dger_sse2", "sse2", qvr::dger_sse2, false, true},
    {"dger_cnr", "cnr", qvr::dger_cnr, false, true},
};
const member<float> sger_members[] = {
    {"sger_avx512", "avx512", qvr::sger_avx512, true, true}, {"sger_avx512m", "avx512m", qvr::sger_avx512m, true, true},
    {"sger_avx2", "avx2", qvr::sger_avx2, true, true},       {"sger_avx", "avx", qvr::sger_avx, false, true},
    {"sger_sse42", "sse42", qvr::sger_sse42, false, true},   {"sger_ssse3", "ssse3", qvr::sger_ssse3, false, true},
    {"sger_sse2", "sse2", qvr::sger_sse2, false, true},      {"sger_cnr", "cnr", qvr::sger_cnr, false, true},
};

template <class T>
const auto& members_of();
template <>
const auto& members_of<double>() {
    return dger_members;
}
template <>
const auto& members_of<float>() {
    return sger_members;
}

qvr_int start_of(qvr_int n, qvr_int inc) { return inc < 0 ? (1 - n) * inc : 0; }

// The family's call on the element model.
template <class T>
void ger_model(const member<T>& mb, qvr_int m, qvr_int n, T alpha, const T* x, qvr_int incx, const T* y, qvr_int incy,
               T* a, qvr_int lda) {
    namespace u = qvr_test::update;
    if (m <= 0 || n <= 0 || alpha == T(0)) return;
    const u::real_form form = mb.fused ? u::real_form::fused_update : u::real_form::separate;
    for (qvr_int j = 0; j < n; ++j) {
        const T yj = y[start_of(n, incy) + j * incy];
        const T t = alpha * yj;
        if (mb.skips_zero && (yj == T(0) || t == T(0))) continue;
        for (qvr_int i = 0; i < m; ++i) {
            T& e = a[i + j * lda];
            e = u::real_element(u::update_case::beta_one, form, e, T(1), t, x[start_of(m, incx) + i * incx]);
        }
    }
}

// Values with full mantissas in [-1, 1) (never zero) from a fixed sequence.
template <class T>
struct rng {
    uint64_t s;
    explicit rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    T next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        const T v = T(double(int64_t(s >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52));
        return v == T(0) ? T(0.5) : v;
    }
};

// A 64-byte aligned store with the data `off` elements in.
template <class T>
struct store {
    std::vector<T> raw;
    T* p;
    store(std::size_t count, std::size_t off, T fill) : raw(count + off + 64 / sizeof(T), fill) {
        const auto addr = reinterpret_cast<std::uintptr_t>(raw.data());
        p = raw.data() + ((64 - addr % 64) % 64) / sizeof(T) + off;
    }
};

template <class T>
std::size_t span(qvr_int len, qvr_int inc) {
    return len <= 0 ? 1 : std::size_t(1 + (len - 1) * (inc < 0 ? -inc : inc));
}

struct incs {
    qvr_int x, y;
};
constexpr incs increment_pairs[] = {{1, 1}, {3, 1}, {-1, 1}, {0, 1}, {1, 3}, {1, -1}, {1, 0}, {3, -1}, {-1, 3}};
constexpr qvr_int row_counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 25, 31, 33, 64, 65};
constexpr qvr_int column_counts[] = {1, 2, 3, 4, 5, 7, 9};

// One call on a member and on the model, compared over the whole store of A
// (rows below m and the margins included), any NaN matching any NaN.
template <class T>
void check_case(const member<T>& mb, qvr_int m, qvr_int n, T alpha, qvr_int incx, qvr_int incy, int zeros,
                std::size_t a_off, uint64_t seed) {
    rng<T> r(seed);
    const qvr_int lda = (m % 2 == 0) ? m + 1 : m + 2;  // odd
    store<T> x(span<T>(m, incx), 0, std::numeric_limits<T>::quiet_NaN());
    store<T> y(span<T>(n, incy), 0, std::numeric_limits<T>::quiet_NaN());
    for (std::size_t k = 0; k < span<T>(m, incx); ++k) x.p[k] = r.next();
    for (std::size_t k = 0; k < span<T>(n, incy); ++k) y.p[k] = r.next();
    if (zeros) {
        // A zero inside the first group of four and one after the groups,
        // meeting an infinity in x.
        if (n >= 2) y.p[start_of(n, incy) + 1 * incy] = T(0);
        if (n >= 5) y.p[start_of(n, incy) + (n - 1) * incy] = -T(0);
        x.p[start_of(m, incx)] = std::numeric_limits<T>::infinity();
    }
    const std::size_t a_count = std::size_t(lda * n);
    store<T> a(a_count, a_off, T(-77));
    for (std::size_t k = 0; k < a_count; ++k) a.p[k] = (qvr_int(k) % lda) < m ? r.next() : T(-55);
    std::vector<T> want(a.raw);
    T* want_p = want.data() + (a.p - a.raw.data());
    ger_model(mb, m, n, alpha, x.p, incx, y.p, incy, want_p, lda);
    mb.fn(&m, &n, &alpha, x.p, &incx, y.p, &incy, a.p, &lda);
    for (std::size_t k = 0; k < want.size(); ++k)
        if (!same_bits(a.raw[k], want[k], nan_rule::any)) {
            ADD_FAILURE() << mb.name << " m=" << m << " n=" << n << " alpha=" << alpha << " incx=" << incx
                          << " incy=" << incy << " zeros=" << zeros << " offset=" << a_off << ": value "
                          << (qvr_int(k) - (a.p - a.raw.data())) << " is " << a.raw[k] << ", want " << want[k];
            return;
        }
}

template <class T>
class GerReal : public ::testing::Test {};
using real_types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GerReal, real_types);

// Every member against the model over the tables of sizes, increments, alpha
// classes and zeros in y, A at every 16-byte offset class and odd lda.
TYPED_TEST(GerReal, MatchesModel) {
    using T = TypeParam;
    const T alphas[] = {T(1), T(0.75), -T(1.5), std::numeric_limits<T>::quiet_NaN()};
    constexpr std::size_t offsets = 16 / sizeof(T);
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T>& mb) {
        uint64_t seed = 1;
        for (qvr_int m : row_counts)
            for (qvr_int n : column_counts)
                for (const incs& inc : increment_pairs)
                    for (T alpha : alphas)
                        for (int zeros : {0, 1}) {
                            check_case(mb, m, n, alpha, inc.x, inc.y, zeros, std::size_t(seed % offsets), seed);
                            ++seed;
                            if (::testing::Test::HasFailure()) return;
                        }
    });
}

// A strided x goes through a 512-row buffer on some members: every row of
// every block is updated once from its own x.
TYPED_TEST(GerReal, BlocksOfStridedRows) {
    using T = TypeParam;
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T>& mb) {
        uint64_t seed = 7;
        for (qvr_int m : {511, 512, 513, 1025})
            for (qvr_int incx : {2, -2}) check_case(mb, m, qvr_int(5), T(0.625), incx, qvr_int(1), 1, 1, seed++);
    });
}

// An underflowed t(j) is a zero multiplier: the column-pair forms leave the
// column (and its infinities) alone, the others add 0 * x(i).
TYPED_TEST(GerReal, UnderflowedMultiplier) {
    using T = TypeParam;
    const T tiny = std::numeric_limits<T>::min();
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T>& mb) {
        const qvr_int m = 9, n = 5, inc = 1, lda = 9;
        std::vector<T> x(9, T(1)), y(5, tiny), a(45, T(2));
        x[4] = std::numeric_limits<T>::infinity();
        const T alpha = tiny;
        std::vector<T> want(a);
        ger_model(mb, m, n, alpha, x.data(), inc, y.data(), inc, want.data(), lda);
        mb.fn(&m, &n, &alpha, x.data(), &inc, y.data(), &inc, a.data(), &lda);
        for (std::size_t k = 0; k < a.size(); ++k)
            ASSERT_TRUE(same_bits(a[k], want[k], nan_rule::any)) << mb.name << " value " << k;
        EXPECT_EQ(mb.skips_zero, !std::isnan(a[4])) << mb.name;
    });
}

// Calls that read nothing, or write nothing, against inaccessible pages: an
// operand that must not be read lies on the first byte of a guard page.
TYPED_TEST(GerReal, QuickReturnsTouchNothing) {
    using T = TypeParam;
    struct quick {
        qvr_int m, n;
        T alpha;
        bool reads_y;  // y (and alpha) may be read, A must not be touched
    };
    const quick cases[] = {{0, 3, T(1), false}, {3, 0, T(1), false}, {3, 3, T(0), false}, {3, 3, -T(0), false},
                           {0, 0, T(1), false}, {-3, 2, T(1), true}, {2, -1, T(1), true}, {-3, -5, T(1), true}};
    qvr_test::guarded_buffer none(0);
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T>& mb) {
        for (const quick& q : cases) {
            std::vector<T> y(8, T(1)), x(8, T(1));
            const qvr_int inc = 1, lda = 4;
            const T* xp = q.reads_y ? x.data() : none.as<T>();
            const T* yp = q.reads_y ? y.data() : none.as<T>();
            const T* alpha = q.reads_y || (q.m != 0 && q.n != 0) ? &q.alpha : none.as<T>();
            mb.fn(&q.m, &q.n, alpha, xp, &inc, yp, &inc, none.as<T>(), &lda);
        }
    });
}

// A, x and y tight against guard pages on either side: nothing beyond the m
// rows of the last column, nor beyond the vectors, is touched.
TYPED_TEST(GerReal, GuardPages) {
    using T = TypeParam;
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T>& mb) {
        for (auto side : qvr_test::both_guard_sides)
            for (qvr_int m : {1, 7, 8, 9, 15, 16, 17, 31, 33, 513})
                for (qvr_int n : {1, 3, 4, 5})
                    for (qvr_int incx : {1, 2, -1}) {
                        const qvr_int lda = m + 1, incy = 2;
                        const std::size_t a_count = std::size_t(lda * (n - 1) + m);
                        qvr_test::guarded_buffer ab(a_count * sizeof(T), side);
                        qvr_test::guarded_buffer xb(span<T>(m, incx) * sizeof(T), side);
                        qvr_test::guarded_buffer yb(span<T>(n, incy) * sizeof(T), side);
                        rng<T> r(uint64_t(m * 31 + n));
                        for (std::size_t k = 0; k < a_count; ++k) ab.as<T>()[k] = r.next();
                        for (std::size_t k = 0; k < span<T>(m, incx); ++k) xb.as<T>()[k] = r.next();
                        for (std::size_t k = 0; k < span<T>(n, incy); ++k) yb.as<T>()[k] = r.next();
                        std::vector<T> want(ab.as<T>(), ab.as<T>() + a_count);
                        const T alpha = T(-0.875);
                        ger_model(mb, m, n, alpha, xb.as<T>(), incx, yb.as<T>(), incy, want.data(), lda);
                        mb.fn(&m, &n, &alpha, xb.as<T>(), &incx, yb.as<T>(), &incy, ab.as<T>(), &lda);
                        for (std::size_t k = 0; k < a_count; ++k)
                            ASSERT_TRUE(same_bits(ab.as<T>()[k], want[k])) << mb.name << " m=" << m << " n=" << n;
                    }
    });
}

// A off its element alignment (4 bytes for double; 2 bytes for float), and
// 8 bytes off a 16-byte boundary, with lda odd and even: every element is
// still updated once, as the model says.
TYPED_TEST(GerReal, ElementsOffTheirAlignment) {
    using T = TypeParam;
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T>& mb) {
        for (std::size_t byte_off : {sizeof(T) / 2, std::size_t(8), std::size_t(12)})
            for (qvr_int m : {1, 2, 3, 8, 9, 10, 33})
                for (qvr_int lda : {m, m + 1})
                    for (qvr_int incx : {1, 2}) {
                        const qvr_int n = 7, incy = 1;
                        const std::size_t count = std::size_t(lda * n);
                        rng<T> r(uint64_t(m * 3 + lda));
                        std::vector<T> x(static_cast<std::size_t>(m * incx)), y(static_cast<std::size_t>(n)),
                            want(count);
                        for (auto* v : {&x, &y, &want})
                            for (T& e : *v) e = r.next();
                        std::vector<unsigned char> bytes(count * sizeof(T) + 128);
                        const auto addr = reinterpret_cast<std::uintptr_t>(bytes.data());
                        unsigned char* a = bytes.data() + (64 - addr % 64) % 64 + byte_off;
                        std::memcpy(a, want.data(), count * sizeof(T));
                        const T alpha = T(0.375);
                        ger_model(mb, m, n, alpha, x.data(), incx, y.data(), incy, want.data(), lda);
                        mb.fn(&m, &n, &alpha, x.data(), &incx, y.data(), &incy, reinterpret_cast<T*>(a), &lda);
                        ASSERT_TRUE(qvr_test::same_values<T>(a, want.data(), count))
                            << mb.name << " byte offset " << byte_off << " m=" << m << " lda=" << lda
                            << " incx=" << incx;
                    }
    });
}

// The unfused members give one result on finite data without zero y(j),
// and so do the fused ones.
TYPED_TEST(GerReal, UnfusedMembersAgree) {
    using T = TypeParam;
    for (bool fused : {false, true}) {
        std::vector<T> first;
        std::string first_name;
        qvr_test::for_each_runnable(members_of<T>(), [&](const member<T>& mb) {
            if (mb.fused != fused) return;
            const qvr_int m = 37, n = 7, incx = 1, incy = 1, lda = 41;
            rng<T> r(99);
            std::vector<T> x(37), y(7), a(41 * 7);
            for (auto* v : {&x, &y, &a})
                for (T& e : *v) e = r.next();
            const T alpha = T(1.25);
            mb.fn(&m, &n, &alpha, x.data(), &incx, y.data(), &incy, a.data(), &lda);
            if (first.empty()) {
                first = a;
                first_name = mb.name;
                return;
            }
            EXPECT_TRUE(qvr_test::same_values<T>(a.data(), first.data(), a.size()))
                << mb.name << " against " << first_name;
        });
    }
}

// Through dger_dispatch, sger_dispatch and cgerc_dispatch in child
// processes: every selection of QVR_DEBUG_CPU_TYPE and QVR_CBWR gives the
// bits of its member.
TEST(GerDispatch, SelectionsReachTheirMembers) {
    const auto run = [](const std::vector<std::string>& args, const std::vector<qvr_test::env_var>& env) {
        const auto r = qvr_test::run_probe("level2_ger", args, env);
        EXPECT_EQ(0, r.exit_code) << r.err;
        return r.out;
    };
    const auto rows = qvr_test::runnable_dispatch_rows();
    if (rows.empty()) GTEST_SKIP() << "no selection runs here";
    for (const char* family : {"dger", "sger", "cgerc"}) {
        for (const qvr_test::dispatch_row& row : rows) {
            const std::string want = run({"member", family, row.member}, {});
            ASSERT_FALSE(want.empty()) << family << " " << row.member;
            EXPECT_EQ(want, run({"dispatch", family}, qvr_test::dispatch_env(row)))
                << family << " " << qvr_test::describe(row);
        }
        // The probe's data tells the forms apart.
        if (qvr_test::path_supported("avx2")) {
            EXPECT_NE(run({"member", family, "sse2"}, {}), run({"member", family, "avx2"}, {})) << family;
        }
        if (std::string(family) == "dger" && qvr_test::path_supported("ssse3")) {
            EXPECT_NE(run({"member", family, "sse2"}, {}), run({"member", family, "ssse3"}, {}));
        }
    }
}

}  // namespace
