// The small LU members (max(m, n) up to 16) against their scalar models, bit
// for bit: every shape from 0x0 to 16x16 over a table of matrices that reach
// each rule (ties, NaN on and below the diagonal, zero pivots, pivots at and
// below the safe minimum, infinities meeting zero multipliers), each member
// called directly and through its dispatcher on every path this processor
// runs, with the matrix against a guard page and its padding rows watched.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "common/lapack_kit.h"
#include "common/lu_small_model.h"
#include "common/members.h"
#include "lapack/lapack_dispatch.h"
#include "qvr_lapack.h"

namespace {

using namespace qvr_test::lapack;
using cf = std::complex<float>;
using sfn = void (*)(const qvr_int*, const qvr_int*, float*, const qvr_int*, qvr_int*, qvr_int*);
using dfn = void (*)(const qvr_int*, const qvr_int*, double*, const qvr_int*, qvr_int*, qvr_int*);

struct lu_member {
    const char* tag;
    int kind;  // the processor type (QVR_DEBUG_CPU_TYPE) whose dispatch index is the path's
    sfn c, s;
    dfn d;
};
#define QVR_LU_MEMBER_(tag, index) \
    { #tag, index, &qvr::cgetrf_small_##tag, &qvr::sgetrf_small_##tag, &qvr::dgetrf_small_##tag }
const lu_member members[] = {QVR_LU_MEMBER_(avx512, 7), QVR_LU_MEMBER_(avx512m, 8), QVR_LU_MEMBER_(avx2, 5),
                             QVR_LU_MEMBER_(avx, 4),    QVR_LU_MEMBER_(sse42, 3),   QVR_LU_MEMBER_(ssse3, 2),
                             QVR_LU_MEMBER_(sse2, 0)};

template <class T> T scalar(double re, double im = 0) {
    if constexpr (is_complex_v<T>) return T(static_cast<float>(re), static_cast<float>(im));
    else return static_cast<T>(re);
}

// The matrices of the table. Each kind plants its special values where the
// shape has room for them.
enum kind { random_entries, small_integers, nan_entries, tiny_pivots, infinite_row, kinds };
const char* kind_name(int k) {
    static const char* names[] = {"random", "small integers", "NaN", "tiny pivots", "infinite row"};
    return names[k];
}

template <class T> matrix<T> table_matrix(int k, qvr_int m, qvr_int n, qvr_int ld) {
    using R = real_t<T>;
    matrix<T> a = random_matrix<T>(m, n, ld, 1000 + 17 * m + n + 289 * k);
    auto has = [&](qvr_int i, qvr_int j) { return i < m && j < n; };
    const R nan = std::numeric_limits<R>::quiet_NaN();
    const R inf = std::numeric_limits<R>::infinity();
    // sfmin, and a pair of subnormals 2^5 apart (the pivot's reciprocal overflows).
    const R sfmin = std::numeric_limits<R>::min();
    const R sub_pivot = sizeof(R) == 4 ? R(0x1p-140) : R(0x1p-1060);
    const R sub_below = std::ldexp(sub_pivot, -5);
    switch (k) {
    case small_integers:
        // Entries in -2..2: equal magnitudes on and below the diagonal, zero
        // columns, exact cancellation to zero pivots.
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) {
                const double v = std::round(2.4 * std::real(a(i, j)));
                a(i, j) = (i * 7 + j * 3) % 5 == 0 ? scalar<T>(v, -v) : scalar<T>(v);
            }
        break;
    case nan_entries:
        if (has(0, 0)) a(0, 0) = scalar<T>(nan);                      // stays the pivot
        if (has(m - 1, 1) && m > 2) a(m - 1, 1) = scalar<T>(nan, 0);  // below the diagonal, never chosen
        if (has(2, 3)) a(2, 3) = scalar<T>(0, nan);
        break;
    case tiny_pivots:
        // Column 0: the pivot's measure is sfmin exactly (the division branch).
        if (is_complex_v<T>) {
            if (has(0, 0)) a(0, 0) = scalar<T>(sfmin / 2, sfmin / 2);
            // Measure above sfmin, modulus below it: the reciprocal branch.
            if (has(1, 1)) a(1, 1) = scalar<T>(sfmin / 2 + sfmin / 8, sfmin / 2 + sfmin / 8);
        } else {
            if (has(0, 0)) a(0, 0) = scalar<T>(sfmin);
        }
        for (qvr_int i = 1; i < m; ++i)
            if (has(i, 0)) a(i, 0) = scalar<T>(std::real(a(i, 0)) * sfmin / 2);
        for (qvr_int i = 2; i < m; ++i)
            if (has(i, 1)) a(i, 1) = scalar<T>(std::real(a(i, 1)) * sfmin / 4);
        // Column 2: a subnormal pivot over entries 2^-5 of it.
        if (has(2, 2)) a(2, 2) = scalar<T>(sub_pivot);
        for (qvr_int i = 3; i < m; ++i)
            if (has(i, 2)) a(i, 2) = scalar<T>((i % 2 ? -1 : 1) * sub_below);
        break;
    case infinite_row:
        // Zeros below the first pivot (zero multipliers) meet an infinite
        // pivot-row entry; a later column is zero from its diagonal down.
        for (qvr_int i = 1; i < m; ++i) a(i, 0) = scalar<T>(0);
        if (has(0, 0)) a(0, 0) = scalar<T>(2);
        if (has(0, 2)) a(0, 2) = scalar<T>(inf, 1);
        if (has(0, 3)) a(0, 3) = scalar<T>(0);
        break;
    default: break;
    }
    return a;
}

template <class T, class F> void call(F fn, qvr_int m, qvr_int n, T* a, qvr_int ld, qvr_int* ipiv, qvr_int* info) {
    fn(&m, &n, raw(a), &ld, ipiv, info);
}

template <class T> void model(const char* tag, qvr_int m, qvr_int n, T* a, qvr_int ld, qvr_int* ipiv, qvr_int* info) {
    if constexpr (is_complex_v<T>) clu_small_model(clu_rule_of(tag), m, n, a, ld, ipiv, info);
    else lu_small_model(lu_rule_of(tag, sizeof(T) == 8), m, n, a, ld, ipiv, info);
}

// Runs `fn` and the model on one matrix; bits of every element of the
// ld x n block (padding included), the pivots and info must agree.
template <class T, class F> void expect_model(const char* tag, F fn, const matrix<T>& a) {
    const qvr_int m = a.rows, n = a.cols, ld = a.ld;
    guarded_matrix<T> got(a);
    matrix<T> want = a;
    std::vector<qvr_int> ipiv(17, -7), want_ipiv(17, -7);
    qvr_int info = -5, want_info = -5;
    call<T>(fn, m, n, got.ptr(), ld, ipiv.data(), &info);
    model<T>(tag, m, n, want.ptr(), ld, want_ipiv.data(), &want_info);
    const matrix<T> g = got.copy();
    EXPECT_EQ(info, m == 0 || n == 0 ? 0 : want_info);
    EXPECT_EQ(ipiv, want_ipiv);
    // Bit for bit, except that any NaN matches any NaN: which operand's
    // payload a NaN carries depends on the order the compiler gives the
    // operands of a commutative operation.
    const auto* gp = raw(g.ptr());
    const auto* wp = raw(want.ptr());
    const qvr_int parts = (is_complex_v<T> ? 2 : 1) * ld * std::max<qvr_int>(n, 1);
    for (qvr_int k = 0; k < parts; ++k)
        if (std::memcmp(gp + k, wp + k, sizeof(*gp)) != 0 && !(std::isnan(gp[k]) && std::isnan(wp[k]))) {
            const qvr_int e = is_complex_v<T> ? k / 2 : k;
            ADD_FAILURE() << "element (" << e % ld << ", " << e / ld << ") is " << g(e % ld, e / ld)
                          << ", the model gives " << want(e % ld, e / ld);
            return;
        }
}

template <class T, class F> void sweep(const char* tag, F fn) {
    for (int k = 0; k < kinds; ++k)
        for (qvr_int m = 0; m <= 16; ++m)
            for (qvr_int n = 0; n <= 16; ++n) {
                SCOPED_TRACE(::testing::Message() << tag << " " << kind_name(k) << " " << m << "x" << n);
                expect_model<T>(tag, fn, table_matrix<T>(k, m, n, m + 1));
                if (::testing::Test::HasFailure()) return;
            }
}

TEST(SmallLu, MembersMatchTheirModels) {
    qvr_test::for_each_runnable(members, [](const lu_member& mb) {
        sweep<cf>(mb.tag, mb.c);
        sweep<double>(mb.tag, mb.d);
        sweep<float>(mb.tag, mb.s);
    });
}

// The dispatchers reach the member of the forced path (the shapes cover
// the order-specific code and the general loop).
TEST(SmallLu, DispatchersReachThePathsMember) {
    qvr_test::for_each_runnable(members, [](const lu_member& mb) {
        forced_path path(mb.kind);
        for (const qvr_int order : {1, 2, 4, 7, 8, 16})
            for (int k : {int(random_entries), int(tiny_pivots)}) {
                SCOPED_TRACE(::testing::Message() << mb.tag << " order " << order << " " << kind_name(k));
                expect_model<cf>(mb.tag, &qvr::cgetrf_small_dispatch, table_matrix<cf>(k, order, order, order));
                expect_model<double>(mb.tag, &qvr::dgetrf_small_dispatch,
                                     table_matrix<double>(k, order, order, order));
                expect_model<float>(mb.tag, &qvr::sgetrf_small_dispatch, table_matrix<float>(k, order, order, order));
            }
    });
}

// The rule of the single multiplier of order 2 shows in the last bit: one
// quotient 3/7 (one unit below 3 (1/7)) in single, 3/10 (one unit below 3
// (1/10)) in double, except on sse2, which multiplies by the reciprocal.
TEST(SmallLu, OrderTwoMultiplier) {
    qvr_test::for_each_runnable(members, [](const lu_member& mb) {
        const bool one_division = std::string(mb.tag) != "sse2";
        float s[4] = {7, 3, 1, 1};
        double d[4] = {10, 3, 1, 1};
        qvr_int ipiv[2], info = -1;
        call<float>(mb.s, 2, 2, s, 2, ipiv, &info);
        const float s_div = 3.0f / 7.0f, s_rcp = 3.0f * (1.0f / 7.0f);
        ASSERT_NE(s_div, s_rcp);
        EXPECT_EQ(s[1], one_division ? s_div : s_rcp) << mb.tag;
        call<double>(mb.d, 2, 2, d, 2, ipiv, &info);
        const double d_div = 3.0 / 10.0, d_rcp = 3.0 * (1.0 / 10.0);
        ASSERT_NE(d_div, d_rcp);
        EXPECT_EQ(d[1], one_division ? d_div : d_rcp) << mb.tag;
        EXPECT_EQ(info, 0);
    });
}

// Complex pivots: the measure |Re| + |Im| chooses, the diagonal wins ties,
// and a subnormal pivot 2^-140 over entries 2^-145 gives multipliers of
// exactly 2^-5 on every path, in the order-specific code and the general loop.
TEST(SmallLu, ComplexPivotMeasureAndSubnormalPivot) {
    qvr_test::for_each_runnable(members, [](const lu_member& mb) {
        SCOPED_TRACE(mb.tag);
        qvr_int ipiv[16], info = -1;
        cf col[2] = {{1.5f, 0}, {1, 1}};
        call<cf>(mb.c, 2, 1, col, 2, ipiv, &info);
        EXPECT_EQ(ipiv[0], 2);
        cf tie[2] = {{1, 1}, {2, 0}};
        call<cf>(mb.c, 2, 1, tie, 2, ipiv, &info);
        EXPECT_EQ(ipiv[0], 1);
        for (const qvr_int m : {qvr_int{5}, qvr_int{16}}) {
            std::vector<cf> a(static_cast<size_t>(m * m), cf(0, 0));
            for (qvr_int j = 1; j < m; ++j) a[static_cast<size_t>(j + j * m)] = cf(1, 0);
            a[0] = cf(0x1p-140f, 0);
            for (qvr_int i = 1; i < m; ++i) a[static_cast<size_t>(i)] = cf(i % 2 ? 0x1p-145f : -0x1p-145f, 0);
            call<cf>(mb.c, m, m, a.data(), m, ipiv, &info);
            for (qvr_int i = 1; i < m; ++i)
                EXPECT_EQ(a[static_cast<size_t>(i)], cf(i % 2 ? 0x1p-5f : -0x1p-5f, 0)) << "order " << m << " row " << i;
        }
    });
}

// The exports at orders up to 16 factor with the member of the path they run
// on: the bits, pivots and info of sgetrf_, dgetrf_ and cgetrf_ are those of
// that member's model (pivots through the 32-bit array).
TEST(SmallLu, ExportsFactorWithThePathsMember) {
    qvr_test::for_each_runnable(members, [](const lu_member& mb) {
        forced_path path(mb.kind);
        for (const qvr_int order : {2, 5, 16}) {
            SCOPED_TRACE(::testing::Message() << mb.tag << " order " << order);
            auto run = [&](auto zero, auto fn) {
                using T = decltype(zero);
                const matrix<T> a = table_matrix<T>(tiny_pivots, order, order, order);
                matrix<T> got = a, want = a;
                const int n32 = static_cast<int>(order);
                int ipiv32[16], info32 = -1;
                fn(&n32, &n32, got.ptr(), &n32, ipiv32, &info32);
                qvr_int ipiv[16], info = -1;
                model<T>(mb.tag, order, order, want.ptr(), order, ipiv, &info);
                EXPECT_EQ(info32, info);
                for (qvr_int i = 0; i < order; ++i) EXPECT_EQ(ipiv32[i], ipiv[i]);
                EXPECT_EQ(std::memcmp(got.ptr(), want.ptr(), sizeof(T) * static_cast<size_t>(order * order)), 0);
            };
            run(float{}, [](const int* m, const int* n, float* a, const int* ld, int* p, int* i) { sgetrf_(m, n, a, ld, p, i); });
            run(double{}, [](const int* m, const int* n, double* a, const int* ld, int* p, int* i) { dgetrf_(m, n, a, ld, p, i); });
            run(cf{}, [](const int* m, const int* n, cf* a, const int* ld, int* p, int* i) { cgetrf_(m, n, a, ld, p, i); });
        }
    });
}

}  // namespace
