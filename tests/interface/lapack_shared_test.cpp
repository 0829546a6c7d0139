// The twelve LAPACK exports as an application sees them: the shared library
// is opened by path and every function is resolved by name with the public
// header's prototype. Factorisations, solves and inverses are checked by
// residual ratio (at most 30) and, for LU, the pivots against a long-double
// factorisation wherever its candidates are well apart; matrices sit against
// guard pages with odd leading dimensions, and the rows beyond each column
// stay untouched.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "common/lapack_kit.h"
#include "qvr_lapack.h"

namespace {

namespace kit = qvr_test::lapack;
using cfloat = std::complex<float>;

struct lapack_library {
    void* handle = nullptr;
    decltype(&sgetrf_) sgetrf = nullptr;
    decltype(&dgetrf_) dgetrf = nullptr;
    decltype(&cgetrf_) cgetrf = nullptr;
    decltype(&spotrf_) spotrf = nullptr;
    decltype(&cpotrf_) cpotrf = nullptr;
    decltype(&sgesv_) sgesv = nullptr;
    decltype(&cgesv_) cgesv = nullptr;
    decltype(&sposv_) sposv = nullptr;
    decltype(&cposv_) cposv = nullptr;
    decltype(&sgetri_) sgetri = nullptr;
    decltype(&dgetri_) dgetri = nullptr;
    decltype(&cgetri_) cgetri = nullptr;

    template <class F> void bind(F& f, const char* name) { f = reinterpret_cast<F>(dlsym(handle, name)); }
    lapack_library() {
        handle = dlopen(QVR_SHARED_LIB, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        bind(sgetrf, "sgetrf_");
        bind(dgetrf, "dgetrf_");
        bind(cgetrf, "cgetrf_");
        bind(spotrf, "spotrf_");
        bind(cpotrf, "cpotrf_");
        bind(sgesv, "sgesv_");
        bind(cgesv, "cgesv_");
        bind(sposv, "sposv_");
        bind(cposv, "cposv_");
        bind(sgetri, "sgetri_");
        bind(dgetri, "dgetri_");
        bind(cgetri, "cgetri_");
    }
    bool complete() const {
        return sgetrf && dgetrf && cgetrf && spotrf && cpotrf && sgesv && cgesv && sposv && cposv && sgetri &&
               dgetri && cgetri;
    }
};

const lapack_library& lib() {
    static const lapack_library l;
    return l;
}

class LapackShared : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lib().handle, nullptr) << dlerror();
        ASSERT_TRUE(lib().complete());
    }
};

const int k_sizes[] = {1, 8, 16, 17, 100, 1000};

// An odd leading dimension of at least `rows`.
int odd_ld(int rows) { return rows % 2 == 0 ? rows + 1 : rows + 2; }

template <class T> void getrf(int m, int n, T* a, int lda, int* ipiv, int* info) {
    if constexpr (std::is_same_v<T, float>) lib().sgetrf(&m, &n, a, &lda, ipiv, info);
    if constexpr (std::is_same_v<T, double>) lib().dgetrf(&m, &n, a, &lda, ipiv, info);
    if constexpr (std::is_same_v<T, cfloat>) lib().cgetrf(&m, &n, a, &lda, ipiv, info);
}
template <class T> void potrf(const char* uplo, int n, T* a, int lda, int* info) {
    if constexpr (std::is_same_v<T, float>) lib().spotrf(uplo, &n, a, &lda, info);
    if constexpr (std::is_same_v<T, cfloat>) lib().cpotrf(uplo, &n, a, &lda, info);
}
template <class T> void gesv(int n, int nrhs, T* a, int lda, int* ipiv, T* b, int ldb, int* info) {
    if constexpr (std::is_same_v<T, float>) lib().sgesv(&n, &nrhs, a, &lda, ipiv, b, &ldb, info);
    if constexpr (std::is_same_v<T, cfloat>) lib().cgesv(&n, &nrhs, a, &lda, ipiv, b, &ldb, info);
}
template <class T> void posv(const char* uplo, int n, int nrhs, T* a, int lda, T* b, int ldb, int* info) {
    if constexpr (std::is_same_v<T, float>) lib().sposv(uplo, &n, &nrhs, a, &lda, b, &ldb, info);
    if constexpr (std::is_same_v<T, cfloat>) lib().cposv(uplo, &n, &nrhs, a, &lda, b, &ldb, info);
}
template <class T> void getri(int n, T* a, int lda, const int* ipiv, T* work, int lwork, int* info) {
    if constexpr (std::is_same_v<T, float>) lib().sgetri(&n, a, &lda, ipiv, work, &lwork, info);
    if constexpr (std::is_same_v<T, double>) lib().dgetri(&n, a, &lda, ipiv, work, &lwork, info);
    if constexpr (std::is_same_v<T, cfloat>) lib().cgetri(&n, a, &lda, ipiv, work, &lwork, info);
}

// Rows ld ... beyond each column of `after` hold what they held in `before`.
template <class T> bool padding_untouched(const kit::matrix<T>& before, const kit::matrix<T>& after) {
    for (qvr_int j = 0; j < before.cols; ++j)
        for (qvr_int i = before.rows; i < before.ld; ++i)
            if (std::memcmp(&before(i, j), &after(i, j), sizeof(T)) != 0) return false;
    return true;
}

template <class T> void check_lu(int m, int n) {
    SCOPED_TRACE(std::to_string(m) + " x " + std::to_string(n));
    const int lda = odd_ld(m);
    const auto a = kit::random_matrix<T>(m, n, lda, static_cast<uint64_t>(m * 7919 + n));
    kit::guarded_matrix<T> g(a);
    const int k = m < n ? m : n;
    std::vector<int> ipiv(static_cast<size_t>(k), -1);
    int info = -77;
    getrf<T>(m, n, g.ptr(), lda, ipiv.data(), &info);
    ASSERT_EQ(info, 0);
    const auto lu = g.copy();
    EXPECT_TRUE(padding_untouched(a, lu));
    const auto piv = kit::widen(ipiv.data(), k);
    EXPECT_LE(kit::lu_residual(a, lu.ptr(), lda, piv.data()), 30.0);
    const auto ref = kit::reference_lu(a, kit::pivot_margin<T>(m, n));
    EXPECT_EQ(kit::compare_pivots(ref, piv.data()), "");
}

template <class T> class LuShared : public LapackShared {};
using lu_types = ::testing::Types<float, double, cfloat>;
TYPED_TEST_SUITE(LuShared, lu_types);

TYPED_TEST(LuShared, SquareTallAndWideMatchResidualAndReferencePivots) {
    for (int m : k_sizes)
        for (int n : k_sizes) check_lu<TypeParam>(m, n);
}

TYPED_TEST(LuShared, InverseFromTheFactorsAfterAWorkspaceQuery) {
    using T = TypeParam;
    for (int n : k_sizes) {
        SCOPED_TRACE(n);
        const int lda = odd_ld(n);
        const auto a = kit::random_matrix<T>(n, n, lda, static_cast<uint64_t>(n) + 99);
        kit::guarded_matrix<T> g(a);
        std::vector<int> ipiv(static_cast<size_t>(n));
        int info = -77;
        getrf<T>(n, n, g.ptr(), lda, ipiv.data(), &info);
        ASSERT_EQ(info, 0);
        T best{};
        getri<T>(n, g.ptr(), lda, nullptr, &best, -1, &info);  // a query reads no pivots
        ASSERT_EQ(info, 0);
        const int lwork = static_cast<int>(std::real(best));
        ASSERT_GE(lwork, n);
        std::vector<T> work(static_cast<size_t>(lwork));
        getri<T>(n, g.ptr(), lda, ipiv.data(), work.data(), lwork, &info);
        ASSERT_EQ(info, 0);
        const auto inv = g.copy();
        EXPECT_TRUE(padding_untouched(a, inv));
        EXPECT_LE(kit::inverse_residual(a, inv.ptr(), lda), 30.0);
    }
}

template <class T> class SpdShared : public LapackShared {};
using spd_types = ::testing::Types<float, cfloat>;
TYPED_TEST_SUITE(SpdShared, spd_types);

TYPED_TEST(SpdShared, CholeskyOfEitherTriangleLeavesTheOtherAlone) {
    using T = TypeParam;
    for (int n : k_sizes) {
        const int lda = odd_ld(n);
        const auto a = kit::hpd_matrix<T>(n, lda, static_cast<uint64_t>(n) * 3 + 1);
        for (const char* uplo : {"U", "L", "u", "l"}) {
            SCOPED_TRACE(std::to_string(n) + uplo);
            kit::guarded_matrix<T> g(a);
            int info = -77;
            potrf<T>(uplo, n, g.ptr(), lda, &info);
            ASSERT_EQ(info, 0);
            const auto f = g.copy();
            EXPECT_TRUE(padding_untouched(a, f));
            const char which = static_cast<char>(uplo[0] & ~0x20);
            EXPECT_LE(kit::cholesky_residual(which, a, f.ptr(), lda), 30.0);
            bool other_kept = true;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    if ((which == 'U' ? i > j : i < j) && std::memcmp(&a(i, j), &f(i, j), sizeof(T)) != 0)
                        other_kept = false;
            EXPECT_TRUE(other_kept);
        }
    }
}

TYPED_TEST(SpdShared, LinearSystemsSolvedThroughLuAndCholesky) {
    using T = TypeParam;
    for (int n : k_sizes) {
        const int lda = odd_ld(n), ldb = odd_ld(n) + 2;
        const auto general = kit::random_matrix<T>(n, n, lda, static_cast<uint64_t>(n) + 5);
        const auto definite = kit::hpd_matrix<T>(n, lda, static_cast<uint64_t>(n) + 6);
        for (int nrhs : {0, 1, 9}) {
            SCOPED_TRACE(std::to_string(n) + " rhs " + std::to_string(nrhs));
            const auto b = kit::random_matrix<T>(n, nrhs, ldb, static_cast<uint64_t>(n + nrhs));
            {
                const auto& a = general;
                kit::guarded_matrix<T> ga(a);
                kit::guarded_matrix<T> gb(b);
                std::vector<int> ipiv(static_cast<size_t>(n), -1);
                int info = -77;
                gesv<T>(n, nrhs, ga.ptr(), lda, ipiv.data(), gb.ptr(), ldb, &info);
                ASSERT_EQ(info, 0);
                const auto x = gb.copy();
                EXPECT_TRUE(padding_untouched(b, x));
                if (nrhs > 0) EXPECT_LE(kit::solve_residual('N', a, x.ptr(), ldb, b.ptr(), ldb, nrhs), 30.0);
                const auto piv = kit::widen(ipiv.data(), n);
                EXPECT_LE(kit::lu_residual(a, ga.copy().ptr(), lda, piv.data()), 30.0);
            }
            for (const char* uplo : {"U", "l"}) {
                const auto& a = definite;
                kit::guarded_matrix<T> ga(a);
                kit::guarded_matrix<T> gb(b);
                int info = -77;
                posv<T>(uplo, n, nrhs, ga.ptr(), lda, gb.ptr(), ldb, &info);
                ASSERT_EQ(info, 0);
                const auto x = gb.copy();
                EXPECT_TRUE(padding_untouched(b, x));
                if (nrhs > 0) EXPECT_LE(kit::solve_residual('N', a, x.ptr(), ldb, b.ptr(), ldb, nrhs), 30.0);
            }
        }
    }
}

// Singular and indefinite matrices: INFO names the step, and the systems
// leave B as it was.
TYPED_TEST(SpdShared, SingularAndIndefiniteMatricesReportTheirStep) {
    using T = TypeParam;
    for (int n : {8, 17, 100}) {
        for (int k : {1, n / 2, n}) {
            SCOPED_TRACE(std::to_string(n) + " step " + std::to_string(k));
            const auto b = kit::random_matrix<T>(n, 2, n, 3);
            auto s = kit::singular_at<T>(n, n, n, k, 4);
            auto bb = b;
            std::vector<int> ipiv(static_cast<size_t>(n));
            int info = 0;
            gesv<T>(n, 2, s.ptr(), n, ipiv.data(), bb.ptr(), n, &info);
            EXPECT_EQ(info, k);
            EXPECT_EQ(std::memcmp(bb.ptr(), b.ptr(), b.data.size() * sizeof(T)), 0);
            auto p = kit::not_definite_at<T>(n, n, k, 5);
            bb = b;
            posv<T>("L", n, 2, p.ptr(), n, bb.ptr(), n, &info);
            EXPECT_EQ(info, k);
            EXPECT_EQ(std::memcmp(bb.ptr(), b.ptr(), b.data.size() * sizeof(T)), 0);
            p = kit::not_definite_at<T>(n, n, k, 5);
            potrf<T>("U", n, p.ptr(), n, &info);
            EXPECT_EQ(info, k);
        }
    }
}

}  // namespace
