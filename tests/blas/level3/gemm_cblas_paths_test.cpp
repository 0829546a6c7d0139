// cblas_sgemm and cblas_dgemm with the code path forced to each of the paths
// that run GEMM through the strategy layer (avx512, avx512m, avx2) or the
// older kernel-set framework (avx, sse42, ssse3): every transposition, both
// storage orders and shapes that reach every road agree with a long-double
// reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/level3_dispatch.h"
#include "common/cpu_paths.h"
#include "dispatch/test_seams.h"
#include "qvr_cblas.h"

namespace {

// Forces the processor type for its lifetime; every dispatcher chooses afresh.
class forced_path {
public:
    explicit forced_path(const char *type) {
        setenv("QVR_DEBUG_CPU_TYPE", type, 1);
        qvr::test_seams::reset_dispatch_state();
    }
    ~forced_path() {
        unsetenv("QVR_DEBUG_CPU_TYPE");
        qvr::test_seams::reset_dispatch_state();
    }
};

struct shape {
    int m, n, k;
};

// Small (direct), narrow (two-column, narrow transposed), the 6 x 6 kernels,
// thin, one row or column (matrix-vector), depth one, and blocked sizes.
const shape shapes[] = {{1, 1, 1},  {7, 5, 3},     {40, 2, 30},   {30, 7, 20},  {6, 13, 6},
                        {9, 20, 9}, {1, 37, 50},   {45, 1, 33},   {70, 60, 1},  {300, 260, 200},
                        {200, 3, 500}, {150, 150, 150}, {500, 30, 40}, {100, 80, 5}};

template <class T>
void cblas_gemm(CBLAS_ORDER o, CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, int m, int n, int k, T alpha, const T *a,
                int lda, const T *b, int ldb, T beta, T *c, int ldc);
template <>
void cblas_gemm<double>(CBLAS_ORDER o, CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, int m, int n, int k, double alpha,
                        const double *a, int lda, const double *b, int ldb, double beta, double *c, int ldc) {
    cblas_dgemm(o, ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
template <>
void cblas_gemm<float>(CBLAS_ORDER o, CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, int m, int n, int k, float alpha,
                       const float *a, int lda, const float *b, int ldb, float beta, float *c, int ldc) {
    cblas_sgemm(o, ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

// Element (i, j) of a matrix of the given storage order.
inline int64_t idx(bool row_major, int64_t i, int64_t j, int64_t ld) { return row_major ? i * ld + j : i + j * ld; }

template <class T>
void check_path(const char *label) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    const CBLAS_TRANSPOSE trans[3] = {CblasNoTrans, CblasTrans, CblasConjTrans};
    const double eps = std::numeric_limits<T>::epsilon();
    for (CBLAS_ORDER order : {CblasColMajor, CblasRowMajor})
        for (CBLAS_TRANSPOSE ta : trans)
            for (CBLAS_TRANSPOSE tb : trans)
                for (const shape &s : shapes) {
                    const bool rm = order == CblasRowMajor;
                    const bool at = ta != CblasNoTrans, bt = tb != CblasNoTrans;
                    // Stored shapes of A and B, and leading dimensions with one spare.
                    const int ar = at ? s.k : s.m, ac = at ? s.m : s.k;
                    const int br = bt ? s.n : s.k, bc = bt ? s.k : s.n;
                    const int lda = (rm ? ac : ar) + 1, ldb = (rm ? bc : br) + 1, ldc = (rm ? s.n : s.m) + 1;
                    std::vector<T> a(size_t(lda) * (rm ? ar : ac)), b(size_t(ldb) * (rm ? br : bc)),
                        c(size_t(ldc) * (rm ? s.m : s.n));
                    for (T &x : a) x = T(dist(rng));
                    for (T &x : b) x = T(dist(rng));
                    for (T &x : c) x = T(dist(rng));
                    const std::vector<T> c0 = c;
                    const T alpha = T(0.75), beta = T(-0.5);
                    cblas_gemm<T>(order, ta, tb, s.m, s.n, s.k, alpha, a.data(), lda, b.data(), ldb, beta, c.data(),
                                  ldc);
                    for (int j = 0; j < s.n; ++j)
                        for (int i = 0; i < s.m; ++i) {
                            long double sum = 0, mag = 0;
                            for (int l = 0; l < s.k; ++l) {
                                const long double x = at ? a[idx(rm, l, i, lda)] : a[idx(rm, i, l, lda)];
                                const long double y = bt ? b[idx(rm, j, l, ldb)] : b[idx(rm, l, j, ldb)];
                                sum += x * y;
                                mag += std::fabs(x * y);
                            }
                            const long double cij = c0[idx(rm, i, j, ldc)];
                            const long double want = alpha * sum + beta * cij;
                            const long double bound =
                                4.0L * eps * (s.k + 2) * (std::fabs(alpha) * mag + std::fabs(beta * cij));
                            const long double got = c[idx(rm, i, j, ldc)];
                            ASSERT_LE(std::fabs(got - want), bound)
                                << label << (rm ? " row-major " : " col-major ") << int(ta) << "/" << int(tb) << " "
                                << s.m << "x" << s.n << "x" << s.k << " at " << i << "," << j;
                        }
                    // The spare column of the leading dimension is untouched.
                    for (int t = 0; t < (rm ? s.m : s.n); ++t)
                        ASSERT_EQ(c[size_t(t) * ldc + ldc - 1], c0[size_t(t) * ldc + ldc - 1]) << label;
                }
}

struct forced_case {
    const char *type, *tag;
    qvr::any_fn dgemm, sgemm;
};

TEST(GemmCblasPaths, EveryTranspositionAndOrderAgreeWithReference) {
    const forced_case cases[] = {
        {"7", "avx512", reinterpret_cast<qvr::any_fn>(qvr::dgemm_avx512), reinterpret_cast<qvr::any_fn>(qvr::sgemm_avx512)},
        {"8", "avx512m", reinterpret_cast<qvr::any_fn>(qvr::dgemm_avx512m),
         reinterpret_cast<qvr::any_fn>(qvr::sgemm_avx512m)},
        {"5", "avx2", reinterpret_cast<qvr::any_fn>(qvr::dgemm_avx2), reinterpret_cast<qvr::any_fn>(qvr::sgemm_avx2)},
        {"4", "avx", reinterpret_cast<qvr::any_fn>(qvr::dgemm_avx), reinterpret_cast<qvr::any_fn>(qvr::sgemm_avx)},
        {"3", "sse42", reinterpret_cast<qvr::any_fn>(qvr::dgemm_sse42), reinterpret_cast<qvr::any_fn>(qvr::sgemm_sse42)},
        {"2", "ssse3", reinterpret_cast<qvr::any_fn>(qvr::dgemm_ssse3), reinterpret_cast<qvr::any_fn>(qvr::sgemm_ssse3)},
    };
    int ran = 0;
    for (const forced_case &fc : cases) {
        if (!qvr_test::path_supported(fc.tag)) {
            std::printf("processor lacks %s: not run\n", fc.tag);
            continue;
        }
        forced_path force(fc.type);
        check_path<double>(fc.tag);
        check_path<float>(fc.tag);
        // The dispatchers ran the forced path's members.
        EXPECT_EQ(qvr::test_seams::dispatch_slot_value("dgemm"), fc.dgemm) << fc.tag;
        EXPECT_EQ(qvr::test_seams::dispatch_slot_value("sgemm"), fc.sgemm) << fc.tag;
        ++ran;
    }
    if (ran == 0) GTEST_SKIP() << "none of these paths runs here";
}

}  // namespace
