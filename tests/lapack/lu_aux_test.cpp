// The unblocked LU panels and the row interchanges behind the blocked LU:
// the pivot is the first entry of largest measure (|Re| + |Im| for complex
// data), the interchange covers every column, a zero pivot is reported and
// passed; the interchanges run forward or backward, and a pivot outside
// 1 .. LDA is reported, the interchanges made before its check staying made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "common/lapack_kit.h"
#include "lapack/lapack_internal.h"

namespace {

namespace lk = qvr_test::lapack;
using cfloat = std::complex<float>;

TEST(LuPanel, FirstLargestCandidateIsThePivot) {
    // Column 1 holds two candidates of equal magnitude (rows 2 and 4): the
    // first wins. In the complex panel |Re| + |Im| decides: 3 + 3i (6) beats
    // 5 (5) although |5| > |3 + 3i|.
    const qvr_int m = 4, n = 2, lda = 5;
    std::vector<double> d = {1, -4, 2, 4, 99, /*col 2*/ 1, 2, 3, 4, 99};
    std::vector<qvr_int> ipiv(2, 0);
    qvr_int info = -1;
    qvr::dgetrf_panel(&m, &n, d.data(), &lda, ipiv.data(), &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ipiv[0], 2);
    EXPECT_EQ(d[0], -4.0);  // the interchange covers both columns
    EXPECT_EQ(d[5], 2.0);
    EXPECT_EQ(d[4], 99.0);  // the padding row is not touched
    EXPECT_EQ(d[9], 99.0);

    std::vector<cfloat> c = {{1, 0}, {5, 0}, {3, 3}, {0, 1}};
    const qvr_int cm = 4, cn = 1, cld = 4;
    qvr::cgetrf_panel(&cm, &cn, lk::raw(c.data()), &cld, ipiv.data(), &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ipiv[0], 3);
    EXPECT_EQ(c[0], cfloat(3, 3));
}

TEST(LuPanel, ZeroPivotIsReportedAndPassed) {
    // Column 2 is zero below the first row after elimination; the panel
    // reports 2 and factors column 3.
    const qvr_int m = 3, n = 3, lda = 3;
    std::vector<float> a = {2, 4, 6, /*col 2*/ 1, 2, 3, /*col 3*/ 1, 5, 2};
    const lk::matrix<float> a0 = [&] {
        lk::matrix<float> t(3, 3, 3);
        t.data = a;
        return t;
    }();
    std::vector<qvr_int> ipiv(3, 0);
    qvr_int info = -1;
    qvr::sgetrf_panel(&m, &n, a.data(), &lda, ipiv.data(), &info);
    EXPECT_EQ(info, 2);
    EXPECT_EQ(a[4], 0.0f);
    EXPECT_NE(a[8], 0.0f);
    EXPECT_LE(lk::lu_residual(a0, a.data(), lda, ipiv.data()), 30.0);
}

// Row i exchanged with row ipiv(i), k1 to k2, in either order; on every column.
TEST(RowInterchanges, ForwardAndBackward) {
    const qvr_int n = 3, lda = 6, k1 = 2, k2 = 4;
    const std::vector<qvr_int> ipiv = {1, 5, 4, 2};  // entries 2..4 used: 5, 4, 2
    std::vector<double> a(static_cast<size_t>(lda * n));
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<double>(i);
    const std::vector<double> a0 = a;
    // Forward: swap(2,5), swap(3,4), swap(4,2); backward: swap(4,2), swap(3,4), swap(2,5).
    auto apply = [&](std::vector<double> v, bool forward) {
        const int order[3] = {2, 3, 4};
        for (int s = 0; s < 3; ++s) {
            const int i = forward ? order[s] : order[2 - s];
            for (qvr_int j = 0; j < n; ++j) std::swap(v[i - 1 + j * lda], v[ipiv[i - 1] - 1 + j * lda]);
        }
        return v;
    };
    const qvr_int fwd = 1, bwd = -1;
    qvr::dlaswp_entry(&n, a.data(), &lda, &k1, &k2, ipiv.data(), &fwd);
    EXPECT_EQ(a, apply(a0, true));
    a = a0;
    qvr::dlaswp_entry(&n, a.data(), &lda, &k1, &k2, ipiv.data(), &bwd);
    EXPECT_EQ(a, apply(a0, false));
    // Backward undoes forward.
    qvr::dlaswp_entry(&n, a.data(), &lda, &k1, &k2, ipiv.data(), &fwd);
    EXPECT_EQ(a, a0);
    // Nothing for n < 1 or incx 0.
    const qvr_int zero = 0;
    qvr::dlaswp_entry(&zero, a.data(), &lda, &k1, &k2, ipiv.data(), &fwd);
    qvr::dlaswp_entry(&n, a.data(), &lda, &k1, &k2, ipiv.data(), &zero);
    EXPECT_EQ(a, a0);
}

TEST(RowInterchanges, PivotOutsideTheLeadingDimensionIsReported) {
    for (qvr_int bad : {qvr_int(0), qvr_int(-3), qvr_int(7)}) {
        SCOPED_TRACE(bad);
        const qvr_int n = 2, lda = 6, k1 = 1, k2 = 3, inc = 1;
        const std::vector<qvr_int> ipiv = {2, 6, bad};
        std::vector<float> s(12, 1.5f), c(24, 2.5f);
        std::vector<double> d(12, 3.5);
        lk::xerbla_recorder errors;
        qvr::slaswp_entry(&n, s.data(), &lda, &k1, &k2, ipiv.data(), &inc);
        qvr::claswp_entry(&n, c.data(), &lda, &k1, &k2, ipiv.data(), &inc);
        qvr::dlaswp_entry(&n, d.data(), &lda, &k1, &k2, ipiv.data(), &inc);
        const auto reports = errors.reports();
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(reports[0].name, "SLASWP");
        EXPECT_EQ(reports[1].name, "CLASWP");
        EXPECT_EQ(reports[2].name, "DLASWP");
        for (const auto& r : reports) EXPECT_EQ(r.code, 6);
        EXPECT_EQ(s, std::vector<float>(12, 1.5f));
        EXPECT_EQ(c, std::vector<float>(24, 2.5f));
        EXPECT_EQ(d, std::vector<double>(12, 3.5));
    }
}

// The panels on every shape class: factors by residual, pivots against the
// long-double reference, info for zero pivots at columns 3 and 5 with the
// factorisation completed past them, and nothing written for empty shapes.
template <class T, class F> void check_panel(F panel) {
    struct shape {
        qvr_int m, n;
    };
    for (const shape s : {shape{1, 1}, shape{7, 7}, shape{40, 9}, shape{9, 40}, shape{64, 64}, shape{130, 33}}) {
        SCOPED_TRACE(::testing::Message() << s.m << "x" << s.n);
        const qvr_int ld = s.m + 3;
        const lk::matrix<T> a = lk::random_matrix<T>(s.m, s.n, ld, 5 + s.m + s.n);
        lk::guarded_matrix<T> f(a);
        std::vector<qvr_int> ipiv(static_cast<size_t>(std::min(s.m, s.n)), -1);
        qvr_int info = -1;
        panel(&s.m, &s.n, lk::raw(f.ptr()), &ld, ipiv.data(), &info);
        EXPECT_EQ(info, 0);
        const lk::matrix<T> got = f.copy();
        EXPECT_LE(lk::lu_residual(a, got.ptr(), ld, ipiv.data()), 30.0);
        EXPECT_EQ(lk::compare_pivots(lk::reference_lu(a, lk::pivot_margin<T>(s.m, s.n)), ipiv.data()), "");
        for (qvr_int j = 0; j < s.n; ++j)
            for (qvr_int i = s.m; i < ld; ++i) ASSERT_EQ(got(i, j), a(i, j));
    }
    // Zero columns 3 and 5: info 3, every column factored.
    {
        const qvr_int m = 12, n = 8, ld = 12;
        lk::matrix<T> a = lk::singular_at<T>(m, n, ld, 3, 11);
        for (qvr_int i = 0; i < m; ++i) a(i, 4) = T(0);
        lk::matrix<T> f = a;
        std::vector<qvr_int> ipiv(8);
        qvr_int info = -1;
        panel(&m, &n, lk::raw(f.ptr()), &ld, ipiv.data(), &info);
        EXPECT_EQ(info, 3);
        EXPECT_LE(lk::lu_residual(a, f.ptr(), ld, ipiv.data()), 30.0);
    }
    // Empty shapes: info 0, nothing written; one zero element: info 1.
    for (const shape s : {shape{0, 3}, shape{3, 0}}) {
        lk::matrix<T> a(std::max<qvr_int>(s.m, 1), std::max<qvr_int>(s.n, 1), 3, T(7));
        qvr_int ipiv = -9, info = -1;
        const qvr_int ld = 3;
        panel(&s.m, &s.n, lk::raw(a.ptr()), &ld, &ipiv, &info);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(ipiv, -9);
        EXPECT_EQ(a(0, 0), T(7));
    }
    T z(0);
    qvr_int one = 1, ipiv = -1, info = -1;
    panel(&one, &one, lk::raw(&z), &one, &ipiv, &info);
    EXPECT_EQ(ipiv, 1);
    EXPECT_EQ(info, 1);
}

TEST(LuPanel, FactorsPivotsAndZeroColumns) {
    check_panel<double>(&qvr::dgetrf_panel);
    check_panel<float>(&qvr::sgetrf_panel);
    check_panel<cfloat>(&qvr::cgetrf_panel);
}

// A pivot below the safe minimum divides the entries below it (its
// reciprocal would overflow); a complex pivot 0 + 1e-30i is not zero.
TEST(LuPanel, TinyPivotsDivide) {
    const qvr_int m = 3, n = 1;
    std::vector<double> d = {0x1p-1040, 0x1p-1045, -0x1p-1042};
    std::vector<float> s = {0x1p-140f, 0x1p-145f, -0x1p-142f};
    qvr_int ipiv[1], info = -1;
    qvr::dgetrf_panel(&m, &n, d.data(), &m, ipiv, &info);
    EXPECT_EQ(d[1], 0x1p-5);
    EXPECT_EQ(d[2], -0x1p-2);
    qvr::sgetrf_panel(&m, &n, s.data(), &m, ipiv, &info);
    EXPECT_EQ(s[1], 0x1p-5f);
    EXPECT_EQ(s[2], -0x1p-2f);
    std::vector<cfloat> c = {{0, 1e-30f}, {0, 0}, {0, 0}};
    qvr::cgetrf_panel(&m, &n, lk::raw(c.data()), &m, ipiv, &info);
    EXPECT_EQ(info, 0);
    std::vector<cfloat> sub = {{0x1p-140f, 0}, {0, 0x1p-145f}, {0x1p-141f, 0}};
    qvr::cgetrf_panel(&m, &n, lk::raw(sub.data()), &m, ipiv, &info);
    EXPECT_EQ(sub[1], cfloat(0, 0x1p-5f));
    EXPECT_EQ(sub[2], cfloat(0.5f, 0));
}

// The published interchanges, one column at a time: rows k1..k2 (incx > 0)
// or k2..k1 (incx < 0), row i with its entry of ipiv.
template <class T>
void reference_laswp(qvr_int n, T* a, qvr_int lda, qvr_int k1, qvr_int k2, const qvr_int* ipiv, qvr_int incx) {
    if (incx == 0 || n < 1) return;
    for (qvr_int t = 0; t <= k2 - k1; ++t) {
        const qvr_int i = incx > 0 ? k1 + t : k2 - t;
        const qvr_int ix = incx > 0 ? k1 + t * incx : k1 + (k1 - k2) * incx + t * incx;
        for (qvr_int c = 0; c < n; ++c) std::swap(a[i - 1 + c * lda], a[ipiv[ix - 1] - 1 + c * lda]);
    }
}

using dlaswp_fn = void (*)(const qvr_int*, double*, const qvr_int*, const qvr_int*, const qvr_int*, const qvr_int*,
                           const qvr_int*);
using flaswp_fn = void (*)(const qvr_int*, float*, const qvr_int*, const qvr_int*, const qvr_int*, const qvr_int*,
                           const qvr_int*);

// Every routine against the published order: sequences of 1, 3, 4, 5 and 8
// steps (groups of four and single steps), increments 1, 2, -1, -2, and 40
// columns (three blocks of CLASWP), on a guarded matrix.
TEST(RowInterchanges, AgreeWithThePublishedOrder) {
    const qvr_int lda = 13, n = 40;
    for (const qvr_int steps : {1, 3, 4, 5, 8})
        for (const qvr_int incx : {1, 2, -1, -2}) {
            SCOPED_TRACE(::testing::Message() << steps << " steps, incx " << incx);
            const qvr_int k1 = 3, k2 = k1 + steps - 1;
            std::vector<qvr_int> ipiv(40);
            for (size_t i = 0; i < ipiv.size(); ++i) ipiv[i] = 1 + static_cast<qvr_int>((i * 7 + 3) % lda);
            lk::matrix<double> d0(lda, n, lda);
            for (size_t i = 0; i < d0.data.size(); ++i) d0.data[i] = static_cast<double>(i);
            lk::matrix<double> want = d0;
            reference_laswp(n, want.ptr(), lda, k1, k2, ipiv.data(), incx);
            lk::guarded_matrix<double> d(d0);
            qvr::dlaswp_entry(&n, d.ptr(), &lda, &k1, &k2, ipiv.data(), &incx);
            EXPECT_EQ(d.copy().data, want.data);
            lk::matrix<float> s0(lda, n, lda);
            for (size_t i = 0; i < s0.data.size(); ++i) s0.data[i] = static_cast<float>(i);
            lk::matrix<float> swant = s0;
            reference_laswp(n, swant.ptr(), lda, k1, k2, ipiv.data(), incx);
            lk::guarded_matrix<float> s(s0);
            qvr::slaswp_entry(&n, s.ptr(), &lda, &k1, &k2, ipiv.data(), &incx);
            EXPECT_EQ(s.copy().data, swant.data);
            lk::matrix<cfloat> c0(lda, n, lda);
            for (size_t i = 0; i < c0.data.size(); ++i) c0.data[i] = cfloat(float(i), -float(i));
            lk::matrix<cfloat> cwant = c0;
            reference_laswp(n, cwant.ptr(), lda, k1, k2, ipiv.data(), incx);
            lk::guarded_matrix<cfloat> c(c0);
            qvr::claswp_entry(&n, lk::raw(c.ptr()), &lda, &k1, &k2, ipiv.data(), &incx);
            EXPECT_EQ(c.copy().data, cwant.data);
        }
}

// A bad pivot: reported as parameter 6, and what was interchanged before its
// check stays interchanged. DLASWP and SLASWP check a group of four before
// its exchanges (first column only, as every column reads the same
// entries); CLASWP checks each pivot just before its exchange, within the
// first block of 16 columns. k1 > k2 reads no pivot.
TEST(RowInterchanges, BadPivotStopsWherePublished) {
    const qvr_int lda = 8, n = 20, one = 1;
    struct cs {
        std::vector<qvr_int> ipiv;
        qvr_int k2;
        qvr_int steps_done;  // steps applied in the first column by DLASWP and SLASWP
    };
    const cs cases[] = {
        {{2, 3, 9, 4, 5}, 5, 0},  // bad entry in the first group of four: nothing moves
        {{2, 3, 4, 5, 0}, 5, 4},  // bad single step after a whole group
        {{2, 0}, 2, 1},           // fewer than four steps: the first stays done
        {{-1, 2}, 2, 0},
    };
    for (const cs& k : cases) {
        SCOPED_TRACE(::testing::Message() << "k2 " << k.k2 << " steps done " << k.steps_done);
        qvr_int bad_at = 0;
        while (k.ipiv[bad_at] >= 1 && k.ipiv[bad_at] <= lda) ++bad_at;
        lk::matrix<double> d0(lda, n, lda);
        for (size_t i = 0; i < d0.data.size(); ++i) d0.data[i] = static_cast<double>(i);
        // DLASWP, SLASWP: the steps before the failing group, column 1 only.
        lk::matrix<double> want = d0;
        reference_laswp(1, want.ptr(), lda, 1, k.steps_done, k.ipiv.data(), 1);
        lk::xerbla_recorder errors;
        lk::matrix<double> d = d0;
        qvr::dlaswp_entry(&n, d.ptr(), &lda, &one, &k.k2, k.ipiv.data(), &one);
        EXPECT_EQ(d.data, want.data);
        lk::matrix<float> s(lda, n, lda);
        for (size_t i = 0; i < s.data.size(); ++i) s.data[i] = static_cast<float>(d0.data[i]);
        qvr::slaswp_entry(&n, s.ptr(), &lda, &one, &k.k2, k.ipiv.data(), &one);
        for (size_t i = 0; i < s.data.size(); ++i) ASSERT_EQ(s.data[i], static_cast<float>(want.data[i])) << i;
        // CLASWP: the steps before the bad one, on the first 16 columns.
        lk::matrix<cfloat> c(lda, n, lda), cwant(lda, n, lda);
        for (size_t i = 0; i < c.data.size(); ++i) c.data[i] = cfloat(float(i), 1);
        cwant = c;
        reference_laswp(16, cwant.ptr(), lda, 1, bad_at, k.ipiv.data(), 1);
        qvr::claswp_entry(&n, lk::raw(c.ptr()), &lda, &one, &k.k2, k.ipiv.data(), &one);
        EXPECT_EQ(c.data, cwant.data);
        const auto reports = errors.reports();
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(reports[0].name, "DLASWP");
        EXPECT_EQ(reports[1].name, "SLASWP");
        EXPECT_EQ(reports[2].name, "CLASWP");
        for (const auto& r : reports) {
            EXPECT_EQ(r.code, 6);
            EXPECT_EQ(r.length, 6);
        }
        // k1 > k2, for either sign of incx: no pivot is read.
        const qvr_int k1 = 3, k2 = 2, back = -1;
        for (const qvr_int inc : {one, back}) {
            qvr::dlaswp_entry(&n, d.ptr(), &lda, &k1, &k2, k.ipiv.data(), &inc);
            qvr::claswp_entry(&n, lk::raw(c.ptr()), &lda, &k1, &k2, k.ipiv.data(), &inc);
        }
        EXPECT_EQ(errors.reports().size(), 3u);
    }
}

}  // namespace
