// The small complex LU solves of the SSE2 and SSSE3 paths against their
// scalar model, bit for bit: n and nrhs in 1..8, "N", "T", "C" in either
// case, every rounding mode, the right-hand sides against a guard page with
// padding rows watched and the factors unchanged; reached directly and
// through the dispatcher; argument errors; residuals of real factorisations.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/cgetrs_small_model.h"
#include "common/guard_page.h"
#include "common/lapack_kit.h"
#include "common/members.h"
#include "lapack/lapack_dispatch.h"

namespace {

using namespace qvr_test::lapack;
using cf = std::complex<float>;
using solve_fn = void (*)(const char *, const qvr_int *, const qvr_int *,
                          const float *, const qvr_int *, const qvr_int *,
                          float *, const qvr_int *, qvr_int *, qvr_len);

struct solve_member {
  const char *tag;
  int index; // the path's dispatch index
  solve_fn fn;
  bool flip; // the SSE2 form of the complex product
};
const solve_member members[] = {{"ssse3", 2, &qvr::cgetrs_small_ssse3, false},
                                {"sse2", 0, &qvr::cgetrs_small_sse2, true}};

bool same(float x, float y) {
  if (std::isnan(x) && std::isnan(y))
    return true;
  uint32_t a, b;
  std::memcpy(&a, &x, 4);
  std::memcpy(&b, &y, 4);
  return a == b;
}

// Factors and pivots of a solve case; the factor values are free (any
// matrix is a valid pair of factors) and the pivots any p >= i.
struct solve_case {
  qvr_int n, nrhs, lda, ldb;
  matrix<cf> a, b;
  std::vector<qvr_int> ipiv;
};
enum kind { random_factors, zero_divisor, wide_range, kinds };
solve_case make_case(int k, qvr_int n, qvr_int nrhs, uint64_t seed) {
  solve_case c{n,
               nrhs,
               n + 1,
               n + 2,
               random_matrix<cf>(n, n, n + 1, seed),
               random_matrix<cf>(n, nrhs, n + 2, seed + 1),
               std::vector<qvr_int>(static_cast<size_t>(n))};
  for (qvr_int i = 0; i < n; ++i)
    c.ipiv[i] = i + 1 + static_cast<qvr_int>((seed * 31 + 7 * i) % (n - i));
  if (k == zero_divisor)
    c.a(n / 2, n / 2) = cf(0, 0); // NaN from there on
  if (k == wide_range)
    for (qvr_int i = 0; i < n; ++i)
      c.a(i, i) *= (i % 2 ? 1.0e20f : 1.0e-30f); // squares leave single range
  return c;
}

// Runs the member on the case with b ending against a guard page; checks
// the result against the model, the padding rows and the factors.
void expect_model(const solve_member &mb, solve_fn fn, char trans,
                  const solve_case &c) {
  guarded_matrix<cf> gb(c.b);
  const matrix<cf> a0 = c.a;
  qvr_int info = -99;
  fn(&trans, &c.n, &c.nrhs, raw(c.a.ptr()), &c.lda, c.ipiv.data(),
     raw(gb.ptr()), &c.ldb, &info, 1);
  matrix<cf> want = c.b;
  cgetrs_model::solve(trans, c.n, c.nrhs, raw(c.a.ptr()), c.lda, c.ipiv.data(),
                      raw(want.ptr()), c.ldb, mb.flip);
  const matrix<cf> got = gb.copy();
  ASSERT_EQ(info, 0);
  for (qvr_int j = 0; j < c.nrhs; ++j)
    for (qvr_int i = 0; i < c.ldb; ++i) {
      const bool ok = same(got(i, j).real(), want(i, j).real()) &&
                      same(got(i, j).imag(), want(i, j).imag());
      ASSERT_TRUE(ok) << mb.tag << " trans " << trans << " n " << c.n
                      << " nrhs " << c.nrhs << " entry (" << i << ", " << j
                      << "): got " << got(i, j) << " want " << want(i, j);
    }
  ASSERT_EQ(0, std::memcmp(a0.ptr(), c.a.ptr(), a0.data.size() * sizeof(cf)));
}

TEST(SmallComplexSolveSse, MembersMatchTheirModelInEveryRoundingMode) {
  qvr_test::for_each_runnable(members, [](const solve_member &mb) {
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO})
      for (int k = 0; k < kinds; ++k)
        for (qvr_int n = 1; n <= 8; ++n)
          for (qvr_int nrhs = 1; nrhs <= 8; ++nrhs)
            for (const char trans : {'N', 'T', 'C', 'n', 't', 'c'}) {
              SCOPED_TRACE(::testing::Message()
                           << "mode " << mode << " kind " << k);
              const solve_case c =
                  make_case(k, n, nrhs, 100 * n + nrhs + 1000 * k);
              std::fesetround(mode);
              expect_model(mb, mb.fn, trans, c);
              std::fesetround(FE_TONEAREST);
              if (::testing::Test::HasFatalFailure())
                return;
            }
  });
}

TEST(SmallComplexSolveSse, DispatcherReachesThePathsMember) {
  qvr_test::for_each_runnable(members, [](const solve_member &mb) {
    forced_path path(mb.index);
    // Under rounding upward the two members differ in the last place:
    // the model of the other member would fail.
    std::fesetround(FE_UPWARD);
    for (const qvr_int n : {2, 5, 7, 8})
      for (const char trans : {'N', 'T', 'C'})
        expect_model(mb, &qvr::cgetrs_small_dispatch, trans,
                     make_case(0, n, 3, 7 * n));
    std::fesetround(FE_TONEAREST);
  });
}

// The cases the description of the solve singles out, with their values.
TEST(SmallComplexSolveSse, DocumentedValues) {
  qvr_test::for_each_runnable(members, [](const solve_member &mb) {
    auto one = [&](char trans, cf a, cf b) {
      const qvr_int n = 1, ld = 1, ipiv = 1;
      qvr_int info = -1;
      mb.fn(&trans, &n, &n, raw(&a), &ld, &ipiv, raw(&b), &ld, &info, 1);
      EXPECT_EQ(info, 0);
      return b;
    };
    for (const char t : {'N', 'T'}) {
      EXPECT_EQ(one(t, {0, 2}, {1, 0}), cf(0, -0.5f)) << mb.tag << t;
      EXPECT_EQ(one(t, {1e20f, 1e20f}, {1e20f, 0}), cf(0.5f, -0.5f))
          << mb.tag << t;
      EXPECT_EQ(one(t, {1e-30f, 1e-30f}, {1e-30f, 0}), cf(0.5f, -0.5f))
          << mb.tag << t;
    }
    EXPECT_EQ(one('C', {0, 2}, {1, 0}), cf(0, 0.5f)) << mb.tag;
    EXPECT_EQ(one('C', {1e20f, 1e20f}, {1e20f, 0}), cf(0.5f, 0.5f)) << mb.tag;
    EXPECT_EQ(one('c', {1e-30f, 1e-30f}, {1e-30f, 0}), cf(0.5f, 0.5f))
        << mb.tag;
    const cf z = one('N', {0, 0}, {1, 0});
    EXPECT_TRUE(std::isnan(z.real()) && std::isnan(z.imag())) << mb.tag;

    // The straight-line orders sum four products among themselves before
    // b_5 joins; the general loops subtract the first from b_5 and lose it.
    for (const qvr_int n : {5, 8}) {
      matrix<cf> a(n, n, n);
      for (qvr_int i = 0; i < n; ++i)
        a(i, i) = 1;
      a(0, 4) = 0x1p24f;
      a(2, 4) = -0x1p24f;
      std::vector<cf> b(static_cast<size_t>(n), cf(0));
      b[0] = 1, b[2] = 1, b[4] = 0.5f;
      std::vector<qvr_int> ipiv(static_cast<size_t>(n));
      for (qvr_int i = 0; i < n; ++i)
        ipiv[i] = i + 1;
      const qvr_int nrhs = 1;
      qvr_int info = -1;
      mb.fn("T", &n, &nrhs, raw(a.ptr()), &n, ipiv.data(), raw(b.data()), &n,
            &info, 1);
      EXPECT_EQ(b[4], cf(n == 5 ? 0.5f : 0.0f)) << mb.tag << " n " << n;
    }

    // ipiv (2, 2): rows exchanged before the "N" solve, after the "T" one.
    for (const char t : {'N', 'T', 'C'}) {
      const qvr_int n = 2, nrhs = 1, ipiv[2] = {2, 2};
      cf a[4] = {1, 0, 0, 2}, b[2] = {1, 4};
      qvr_int info = -1;
      mb.fn(&t, &n, &nrhs, raw(a), &n, ipiv, raw(b), &n, &info, 1);
      EXPECT_EQ(b[0], t == 'N' ? cf(4) : cf(2)) << mb.tag << t;
      EXPECT_EQ(b[1], t == 'N' ? cf(0.5f) : cf(1)) << mb.tag << t;
    }
  });
}

// Under rounding upward the SSE2 product rounds -(f_i x_i) upward where the
// SSSE3 one rounds f_i x_i upward and subtracts: one unit in the last place.
TEST(SmallComplexSolveSse, DirectedRoundingSeparatesTheMembers) {
  qvr_test::for_each_runnable(members, [](const solve_member &mb) {
    const float c = 1.1f;
    const qvr_int n = 2, nrhs = 1, ipiv[2] = {1, 2};
    const double exact = static_cast<double>(c) * c; // exact in double
    const float near = static_cast<float>(exact);
    const float down = near < exact ? near : std::nextafter(near, 0.0f);
    const float up = near > exact ? near : std::nextafter(near, 2.0f);
    ASSERT_NE(down, up);
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TONEAREST}) {
      cf a[4] = {{1, 0}, {0, c}, {0, 0}, {1, 0}}, b[2] = {{0, c}, {0, 0}};
      qvr_int info = -1;
      std::fesetround(mode);
      mb.fn("N", &n, &nrhs, raw(a), &n, ipiv, raw(b), &n, &info, 1);
      std::fesetround(FE_TONEAREST);
      EXPECT_EQ(b[0], cf(0, c)) << mb.tag;
      const float want = mode == FE_TONEAREST             ? near
                         : (mode == FE_UPWARD) == mb.flip ? down
                                                          : up;
      EXPECT_EQ(b[1].real(), want) << mb.tag << " mode " << mode;
      EXPECT_EQ(b[1].imag(), 0.0f) << mb.tag << " mode " << mode;
    }
  });
}

// Argument errors: info, the position reported under "CGETRS", b untouched;
// trans is checked first, then n, nrhs, lda, ldb. Quick returns touch nothing.
TEST(SmallComplexSolveSse, ArgumentErrorsAndQuickReturns) {
  struct row {
    char trans;
    qvr_int n, nrhs, lda, ldb, info;
  };
  const row rows[] = {
      {'X', -1, 3, 1, 1, -1}, {'\xce', 1, 1, 1, 1, -1}, {'N', -1, 3, 1, 1, -2},
      {'T', -1, 9, 1, 1, -2}, {'c', -1, -1, 1, 1, -2},  {'N', 2, -1, 2, 2, -3},
      {'N', 0, 1, 0, 1, -5},  {'T', 3, 1, 2, 3, -5},    {'C', 3, 2, 3, 2, -8},
      {'N', 0, 1, 1, 1, 0},   {'T', 3, 0, 3, 3, 0},
  };
  qvr_test::for_each_runnable(members, [&](const solve_member &mb) {
    forced_path path(mb.index);
    for (const solve_fn fn : {mb.fn, &qvr::cgetrs_small_dispatch})
      for (const row &r : rows) {
        std::vector<cf> a(16, cf(1, 1)), b(16, cf(3, 4));
        const std::vector<cf> b0 = b;
        std::vector<qvr_int> ipiv(8, 1);
        qvr_int info = 7;
        xerbla_recorder errors;
        fn(&r.trans, &r.n, &r.nrhs, raw(a.data()), &r.lda, ipiv.data(),
           raw(b.data()), &r.ldb, &info, 1);
        EXPECT_EQ(info, r.info)
            << mb.tag << " row trans " << r.trans << " n " << r.n;
        const auto reports = errors.reports();
        if (r.info == 0) {
          EXPECT_TRUE(reports.empty());
        } else {
          ASSERT_EQ(reports.size(), 1u);
          EXPECT_EQ(reports[0].name, "CGETRS");
          EXPECT_EQ(reports[0].code, -r.info);
          EXPECT_EQ(reports[0].length, 6);
        }
        EXPECT_EQ(0, std::memcmp(b.data(), b0.data(), b.size() * sizeof(cf)));
      }
  });
}

// Solutions of factorised random systems: small residuals against the
// long-double product.
TEST(SmallComplexSolveSse, ResidualsOfFactorisedSystems) {
  qvr_test::for_each_runnable(members, [](const solve_member &mb) {
    for (qvr_int n = 1; n <= 8; ++n)
      for (const char trans : {'N', 'T', 'C'}) {
        const matrix<cf> a = random_matrix<cf>(n, n, n, 500 + n);
        matrix<cf> lu = a;
        std::vector<qvr_int> ipiv(static_cast<size_t>(n));
        qvr_int info = -1;
        qvr::cgetrf_small_dispatch(&n, &n, raw(lu.ptr()), &n, ipiv.data(),
                                   &info);
        ASSERT_EQ(info, 0);
        const qvr_int nrhs = 4;
        const matrix<cf> b = random_matrix<cf>(n, nrhs, n, 900 + n);
        matrix<cf> x = b;
        mb.fn(&trans, &n, &nrhs, raw(lu.ptr()), &n, ipiv.data(), raw(x.ptr()),
              &n, &info, 1);
        ASSERT_EQ(info, 0);
        EXPECT_LT(solve_residual(trans, a, x.ptr(), n, b.ptr(), n, nrhs), 10.0)
            << mb.tag << " n " << n << trans;
      }
  });
}

} // namespace
