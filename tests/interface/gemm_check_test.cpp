// A CBLAS matrix product checks its arguments once, in the C interface's
// order, and then goes on where the Fortran-convention wrapper goes after its
// own check. That is sound only while every call the export accepts hands the
// wrapper arguments that the wrapper's check accepts as well. Over both
// storage orders, every transposition and every size and leading dimension
// around the max(1, .) bounds, the export either reports a fault or the
// wrapper's check passes the arguments the export hands on (operands
// exchanged for row-major storage).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interface/blas_wrappers.h"
#include "qvr_cblas.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const char* letter(CBLAS_TRANSPOSE t) { return t == CblasNoTrans ? "N" : t == CblasTrans ? "T" : "C"; }

TEST(GemmChecks, EveryCallTheExportAcceptsPassesTheWrapperCheck) {
    const CBLAS_TRANSPOSE transes[] = {CblasNoTrans, CblasTrans, CblasConjTrans};
    const int small[] = {0, 1, 2};
    std::vector<double> a(16, 0.5), b(16, 0.25), c(16, 1.0);
    int accepted = 0, rejected = 0;
    for (const CBLAS_ORDER order : {CblasRowMajor, CblasColMajor})
        for (const auto ta : transes)
            for (const auto tb : transes)
                for (const int m : small)
                    for (const int n : small)
                        for (const int k : small)
                            for (const int lda : small)
                                for (const int ldb : small)
                                    for (const int ldc : small) {
                                        CaptureStdout();
                                        cblas_dgemm(order, ta, tb, m, n, k, 1.0, a.data(), lda, b.data(), ldb, 0.5,
                                                    c.data(), ldc);
                                        const std::string report = GetCapturedStdout();
                                        if (!report.empty()) {
                                            ++rejected;
                                            continue;
                                        }
                                        ++accepted;
                                        const bool row = order == CblasRowMajor;
                                        const int32_t wm = row ? n : m, wn = row ? m : n, wk = k;
                                        const int32_t wlda = row ? ldb : lda, wldb = row ? lda : ldb, wldc = ldc;
                                        const char* wta = letter(row ? tb : ta);
                                        const char* wtb = letter(row ? ta : tb);
                                        const double one = 1.0;
                                        CaptureStdout();
                                        const int32_t verdict =
                                            qvr::dgemm_check(wta, wtb, &wm, &wn, &wk, &one, a.data(), &wlda,
                                                             b.data(), &wldb, &one, c.data(), &wldc, 1, 1);
                                        const std::string wrapper_report = GetCapturedStdout();
                                        ASSERT_EQ(verdict, 0)
                                            << (row ? "row" : "col") << " ta=" << ta << " tb=" << tb << " m=" << m
                                            << " n=" << n << " k=" << k << " lda=" << lda << " ldb=" << ldb
                                            << " ldc=" << ldc << ": " << wrapper_report;
                                        ASSERT_EQ(wrapper_report, "");
                                    }
    // The grid reaches both verdicts of the export.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(rejected, 0);
}

// One named check: its verdict and what it printed.
template <class Run>
void expect_check(const char* label, Run run, int32_t verdict, const std::string& printed) {
    SCOPED_TRACE(label);
    CaptureStdout();
    const int32_t got = run();
    EXPECT_EQ(GetCapturedStdout(), printed);
    EXPECT_EQ(got, verdict);
}

std::string report(int position, const char* name) {
    return "\nVorpa QVR ERROR: Parameter " + std::to_string(position) + " was incorrect on entry to " + name + ".\n";
}

// The named checks answer 1 after reporting the first fault under the padded
// name, and 0 without a word for acceptable arguments; lower-case letters
// count as upper-case ones.
TEST(GemmChecks, NamedChecksReportUnderTheirOwnName) {
    const float fs[4] = {};
    const double ds[4] = {};
    const int32_t two = 2, one = 1, minus = -1;
    expect_check(
        "sgemm_bad_transa",
        [&] { return qvr::sgemm_check("x", "N", &two, &two, &two, fs, fs, &two, fs, &two, fs, fs, &two, 1, 1); }, 1,
        report(1, "SGEMM "));
    expect_check(
        "dgemm_small_ldb",
        [&] { return qvr::dgemm_check("n", "t", &two, &two, &two, ds, ds, &two, ds, &one, ds, ds, &two, 1, 1); }, 1,
        report(10, "DGEMM "));
    expect_check(
        "cgemm_negative_k",
        [&] { return qvr::cgemm_check("C", "c", &two, &two, &minus, fs, fs, &two, fs, &two, fs, fs, &two, 1, 1); },
        1, report(5, "CGEMM "));
    expect_check(
        "zgemm_accepted",
        [&] { return qvr::zgemm_check("T", "C", &two, &one, &two, ds, ds, &two, ds, &one, ds, ds, &two, 1, 1); }, 0,
        "");
}

}  // namespace
