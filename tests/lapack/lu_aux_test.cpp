// The unblocked LU panels and the row interchanges behind the blocked LU:
// the pivot is the first entry of largest measure (|Re| + |Im| for complex
// data), the interchange covers every column, a zero pivot is reported and
// passed; the interchanges run forward or backward, and a pivot outside
// 1 .. LDA is reported before any row moves.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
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

}  // namespace
