// cblas_cgemm and cblas_zgemm, which reach the baseline or reproducible
// complex GEMM entries through the dispatcher, against a long-double reference
// in both storage orders; and, in a child with QVR_CBWR set, the reproducible
// entries giving the same bits with every operand shifted by 8 bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "qvr_cblas.h"

namespace {

using namespace qvr_test;
using lcx = std::complex<long double>;

template <class T>
void reference_check(CBLAS_ORDER order, CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, int m, int n, int k) {
    const bool row = order == CblasRowMajor;
    // Stored shapes in the given order: op(A) is m x k, op(B) k x n.
    const int ar = ta == CblasNoTrans ? m : k, ac = ta == CblasNoTrans ? k : m;
    const int br = tb == CblasNoTrans ? k : n, bc = tb == CblasNoTrans ? n : k;
    const int lda = (row ? ac : ar) + 1, ldb = (row ? bc : br) + 2, ldc = (row ? n : m) + 1;
    const int a_lines = row ? ar : ac, b_lines = row ? br : bc, c_lines = row ? m : n;
    std::mt19937_64 gen(static_cast<uint64_t>(m * 131 + n * 7 + k));
    std::uniform_real_distribution<T> dist(T(-1), T(1));
    std::vector<T> a(2 * static_cast<std::size_t>(lda) * a_lines), b(2 * static_cast<std::size_t>(ldb) * b_lines),
        c(2 * static_cast<std::size_t>(ldc) * c_lines);
    for (auto *v : {&a, &b, &c})
        for (T &x : *v) x = dist(gen);
    const std::vector<T> c0 = c;
    const T alpha[2] = {T(0.75), T(-1.25)}, beta[2] = {T(0.5), T(0.25)};
    // Element (r, s) of a stored matrix in the given order.
    auto at = [&](const std::vector<T> &v, int ld, int r, int s) {
        const std::size_t q = 2 * static_cast<std::size_t>(row ? s + r * ld : r + s * ld);
        return lcx(v[q], v[q + 1]);
    };
    auto op = [](CBLAS_TRANSPOSE t, lcx x) { return t == CblasConjTrans ? std::conj(x) : x; };
    if constexpr (sizeof(T) == 4)
        cblas_cgemm(order, ta, tb, m, n, k, alpha, a.data(), lda, b.data(), ldb, beta, c.data(), ldc);
    else
        cblas_zgemm(order, ta, tb, m, n, k, alpha, a.data(), lda, b.data(), ldb, beta, c.data(), ldc);
    const lcx al(alpha[0], alpha[1]), be(beta[0], beta[1]);
    const long double eps = std::numeric_limits<T>::epsilon();
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            lcx s = 0;
            long double bound = 0;
            for (int l = 0; l < k; ++l) {
                const lcx x = op(ta, ta == CblasNoTrans ? at(a, lda, i, l) : at(a, lda, l, i));
                const lcx y = op(tb, tb == CblasNoTrans ? at(b, ldb, l, j) : at(b, ldb, j, l));
                s += x * y;
                bound += std::abs(x) * std::abs(y);
            }
            const lcx want = al * s + be * at(c0, ldc, i, j);
            bound = std::abs(al) * bound + std::abs(be) * std::abs(at(c0, ldc, i, j));
            const lcx got = at(c, ldc, i, j);
            ASSERT_LE(std::abs(got - want), 8 * eps * (k + 2) * bound)
                << (row ? "row" : "col") << " major, element " << i << "," << j;
        }
    // Nothing beyond the block changed.
    for (int line = 0; line < c_lines; ++line)
        for (int q = 2 * (row ? n : m); q < 2 * ldc; ++q)
            ASSERT_EQ(c[2 * static_cast<std::size_t>(line) * ldc + q], c0[2 * static_cast<std::size_t>(line) * ldc + q]);
}

TEST(ComplexGemmCblas, BothOrdersMatchTheLongDoubleReference) {
    const CBLAS_TRANSPOSE ts[] = {CblasNoTrans, CblasTrans, CblasConjTrans};
    const int dims[][3] = {{5, 9, 70}, {12, 10, 64}, {3, 4, 5}};
    for (CBLAS_ORDER order : {CblasColMajor, CblasRowMajor})
        for (CBLAS_TRANSPOSE ta : ts)
            for (CBLAS_TRANSPOSE tb : ts)
                for (const auto &d : dims) {
                    SCOPED_TRACE(::testing::Message() << "ta=" << ta << " tb=" << tb << " " << d[0] << "x" << d[1]
                                                      << "x" << d[2]);
                    reference_check<float>(order, ta, tb, d[0], d[1], d[2]);
                    reference_check<double>(order, ta, tb, d[0], d[1], d[2]);
                }
}

// With a reproducibility branch named, the exports run the reproducible
// entries, whose bits do not move with the operands' addresses.
TEST(ComplexGemmCblas, ReproducibleBranchIgnoresAddresses) {
    for (const char *branch : {"COMPATIBLE", "SSE2"}) {
        SCOPED_TRACE(branch);
        const probe_result r = run_probe("complex_gemm_cbwr", {}, {{"QVR_CBWR", std::string(branch)}});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::istringstream lines(r.out);
        std::string line;
        int cases = 0;
        while (std::getline(lines, line)) {
            ++cases;
            EXPECT_NE(line.find("shifted=same"), std::string::npos) << line;
            EXPECT_NE(line.find("member=same"), std::string::npos) << line;
        }
        EXPECT_EQ(cases, 18) << r.out;
    }
}

}  // namespace
