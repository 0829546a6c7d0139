// Matrix inversion: the block-size rule of the inversions, the triangular
// inverses (blocked and unblocked) and the inverse from the LU factors, over
// single, double and complex single data.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cpu_paths.h"
#include "common/lapack_kit.h"
#include "dispatch/test_seams.h"
#include "lapack/lapack_internal.h"

namespace {

using namespace qvr_test::lapack;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using C = std::complex<float>;

// The routines of one element type, in the library's raw pointer types.
template <class T> struct api;
template <> struct api<float> {
    static constexpr auto getri = qvr::SGETRI;
    static constexpr auto trtri = qvr::STRTRI;
    static constexpr auto trti2 = qvr::STRTI2;
    static constexpr const char* letter = "S";
};
template <> struct api<double> {
    static constexpr auto getri = qvr::DGETRI;
    static constexpr auto trtri = qvr::DTRTRI;
    static constexpr auto trti2 = qvr::DTRTI2;
    static constexpr const char* letter = "D";
};
template <> struct api<C> {
    static constexpr auto getri = qvr::CGETRI;
    static constexpr auto trtri = qvr::CTRTRI;
    static constexpr auto trti2 = qvr::CTRTI2;
    static constexpr const char* letter = "C";
};

// Runs with the code-path index forced to `type` (the processor runs every
// path this is used with: the tests that force avx2 require it).
class forced_path {
public:
    explicit forced_path(const char* type) {
        setenv("QVR_DEBUG_CPU_TYPE", type, 1);
        qvr::test_seams::reset_cpu_type_state();
    }
    ~forced_path() {
        unsetenv("QVR_DEBUG_CPU_TYPE");
        qvr::test_seams::reset_cpu_type_state();
    }
};

template <class T> bool same_bits(const matrix<T>& a, const matrix<T>& b) {
    return a.data.size() == b.data.size() && std::memcmp(a.ptr(), b.ptr(), a.data.size() * sizeof(T)) == 0;
}

// LU with partial pivoting (first largest |Re| + |Im|), in T, for the inputs of
// the inverse.
template <class T> std::vector<qvr_int> factor(matrix<T>& a) {
    const qvr_int n = a.rows;
    std::vector<qvr_int> ipiv(static_cast<size_t>(n));
    auto size = [](T v) { return std::abs(std::real(v)) + std::abs(std::imag(v)); };
    for (qvr_int j = 0; j < n; ++j) {
        qvr_int p = j;
        for (qvr_int i = j + 1; i < n; ++i)
            if (size(a(i, j)) > size(a(p, j))) p = i;
        ipiv[j] = p + 1;
        for (qvr_int c = 0; c < n; ++c) std::swap(a(j, c), a(p, c));
        for (qvr_int i = j + 1; i < n; ++i) a(i, j) /= a(j, j);
        for (qvr_int c = j + 1; c < n; ++c)
            for (qvr_int i = j + 1; i < n; ++i) a(i, c) -= a(i, j) * a(j, c);
    }
    return ipiv;
}

// The report that the default parameter-error handler prints for `name`.
std::string report(int position, const char* name) {
    return "\nVorpa QVR ERROR: Parameter " + std::to_string(position) + " was incorrect on entry to " + name + ".\n";
}

// ---------------------------------------------------------------------------
// Block-size rule.

TEST(InversionBlockRule, AnswersByOrderPathAndThreads) {
    QVR_REQUIRE_PATH("avx2");
    struct row {
        qvr_int ispec;
        const char* name;
        qvr_int n, threads;
        const char* path;
        qvr_int want;
    };
    const row rows[] = {
        // Block size: 64 below order 1000 and on the baseline path, then the table by order and threads.
        {1, "ZTRTRI", 999, 1, "5", 64},   {1, "ztrtri", 1000, 1, "0", 64},   {1, "CTRTRI", 1000, 1, "5", 224},
        {1, "DGETRI", 2000, 1, "5", 224}, {1, "sgetri", 2001, 1, "5", 384},  {1, "S", 3500, 1, "5", 384},
        {1, "S", 3501, 1, "5", 576},      {1, "S", 7500, 1, "5", 576},       {1, "S", 7501, 1, "5", 672},
        {1, "S", 100000, 1, "7", 672},    {1, "D", 1000, 0, "5", 224},       {1, "D", 1000, 15, "5", 224},
        {1, "D", 2500, 16, "5", 64},      {1, "D", 2501, 16, "5", 384},      {1, "D", 7501, 16, "5", 672},
        {1, "D", 1500, 17, "5", 384},     {1, "D", 1501, 24, "5", 512},      {1, "D", 3501, 24, "5", 896},
        {1, "D", 5000, 25, "5", 320},     {1, "D", 5001, 25, "5", 480},      {1, "D", 8000, 25, "5", 480},
        {1, "D", 8001, 99, "5", 640},     {1, "XTRTRI", 2000, 1, "5", 1},
        // Only the low 32 bits of ispec are read.
        {(qvr_int(1) << 32) + 1, "D", 2000, 1, "5", 224},
        // Smallest useful block size, and the other questions.
        {2, "C", 2000, 1, "5", 2},        {2, "z", 10, 1, "0", 2},           {2, "d", 10, 1, "5", 2},
        {2, "S", 10, 1, "5", 2},          {2, "Q", 10, 1, "5", 1},           {3, "D", 10, 1, "5", 1},
        {4, "D", 10, 1, "5", 1},          {5, "D", 10, 1, "5", 1},           {6, "D", 10, 1, "5", 5},
        {6, "D", 10, 1, "0", 0},          {0, "D", 10, 1, "5", -1},          {7, "D", 10, 1, "5", -1},
    };
    for (const row& r : rows) {
        forced_path path(r.path);
        const qvr_int none = -1;
        const qvr_int a = qvr::trtri_block_size(&r.ispec, r.name, "UN", &r.n, &r.threads, &none, &none, 6, 2);
        const qvr_int b = qvr::getri_block_size(&r.ispec, r.name, " ", &r.n, &r.threads, &none, &none, 6, 1);
        EXPECT_EQ(a, r.want) << r.ispec << " " << r.name << " n=" << r.n << " t=" << r.threads << " path " << r.path;
        EXPECT_EQ(b, r.want) << r.ispec << " " << r.name << " n=" << r.n << " t=" << r.threads << " path " << r.path;
    }
}

// ---------------------------------------------------------------------------
// Triangular inverse.

// A triangle with a dominant diagonal (well conditioned); the other triangle
// holds the pad value, which the inverse must not touch.
template <class T> matrix<T> triangle(qvr_int n, qvr_int ld, bool upper, uint64_t seed) {
    matrix<T> a = random_matrix<T>(n, n, ld, seed);
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < n; ++i) {
            if (i == j) a(i, j) = a(i, j) + T(real_t<T>(2.5));
            else if (upper ? i > j : i < j) a(i, j) = pad_value<T>();
            else a(i, j) = a(i, j) * T(real_t<T>(2.0 / double(n)));
        }
    return a;
}

// The full matrix that a triangle stands for (zeros outside it, ones on a unit diagonal).
template <class T> matrix<T> full_of(const matrix<T>& t, bool upper, bool unit) {
    matrix<T> f(t.rows, t.cols, t.rows);
    for (qvr_int j = 0; j < t.cols; ++j)
        for (qvr_int i = 0; i < t.rows; ++i)
            f(i, j) = i == j ? (unit ? T(1) : t(i, j)) : (upper ? i < j : i > j) ? t(i, j) : T(0);
    return f;
}

template <class T> void check_triangular_inverses() {
    for (const qvr_int n : {1, 2, 17, 64, 65, 130})
        for (const char* uplo : {"U", "l"})
            for (const char* diag : {"N", "u"}) {
                const bool upper = *uplo == 'U', unit = *diag == 'u';
                const std::string what = std::string(api<T>::letter) + "TRTRI " + uplo + diag + " n=" + std::to_string(n);
                const matrix<T> a = triangle<T>(n, n + 3, upper, 11 + n);
                matrix<T> blocked = a, plain = a;
                qvr_int info = -9, info2 = -9;
                api<T>::trtri(uplo, diag, &n, raw(blocked.ptr()), &blocked.ld, &info, 1, 1);
                api<T>::trti2(uplo, diag, &n, raw(plain.ptr()), &plain.ld, &info2, 1, 1);
                ASSERT_EQ(info, 0) << what;
                ASSERT_EQ(info2, 0) << what;
                const matrix<T> fa = full_of(a, upper, unit), fi = full_of(blocked, upper, unit);
                EXPECT_LE(inverse_residual(fa, fi.ptr(), fi.ld), 30.0) << what;
                double worst = 0, scale = 0;
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < a.ld; ++i) {
                        const bool inside = i < n && (upper ? i <= j : i >= j) && !(unit && i == j);
                        if (!inside) {
                            ASSERT_EQ(blocked(i, j), a(i, j)) << what << " touched " << i << "," << j;
                            ASSERT_EQ(plain(i, j), a(i, j)) << what << " touched " << i << "," << j;
                            continue;
                        }
                        worst = std::max(worst, double(std::abs(blocked(i, j) - plain(i, j))));
                        scale = std::max(scale, double(std::abs(plain(i, j))));
                    }
                // The blocked inverse equals the unblocked one up to rounding.
                EXPECT_LE(worst, scale * 4.0 * n * unit_roundoff<T>()) << what;
            }
}

TEST(TriangularInverse, InvertsEveryShapeAsTheUnblockedInverseDoes) {
    check_triangular_inverses<float>();
    check_triangular_inverses<double>();
    check_triangular_inverses<C>();
}

template <class T> void check_zero_diagonal() {
    const qvr_int n = 100;
    matrix<T> a = triangle<T>(n, n, true, 5);
    a(36, 36) = T(0);
    matrix<T> work = a;
    qvr_int info = -9;
    api<T>::trtri("U", "N", &n, raw(work.ptr()), &work.ld, &info, 1, 1);
    EXPECT_EQ(info, 37);
    EXPECT_TRUE(same_bits(work, a)) << "a singular triangle is left untouched";
    // With a unit diagonal the zero is never read.
    api<T>::trtri("U", "U", &n, raw(work.ptr()), &work.ld, &info, 1, 1);
    EXPECT_EQ(info, 0);
    const matrix<T> fa = full_of(a, true, true), fi = full_of(work, true, true);
    EXPECT_LE(inverse_residual(fa, fi.ptr(), fi.ld), 30.0);
}

TEST(TriangularInverse, ExactZeroOnTheDiagonalIsReportedBeforeAnythingChanges) {
    check_zero_diagonal<float>();
    check_zero_diagonal<double>();
    check_zero_diagonal<C>();
    // Complex: both parts equal to zero, -0 included; a NaN part is no zero.
    const qvr_int n = 3;
    struct row {
        C d;
        qvr_int want;
    };
    for (const row& r : {row{C(0.0f, -0.0f), 2}, row{C(-0.0f, 0.0f), 2}, row{C(NAN, 0.0f), 0}, row{C(0.0f, 1e-30f), 0}}) {
        matrix<C> a = triangle<C>(n, n, false, 3);
        a(1, 1) = r.d;
        const matrix<C> before = a;
        qvr_int info = -9;
        qvr::CTRTRI("L", "N", &n, raw(a.ptr()), &a.ld, &info, 1, 1);
        EXPECT_EQ(info, r.want) << r.d;
        if (r.want != 0) EXPECT_TRUE(same_bits(a, before));
    }
}

TEST(TriangularInverse, ArgumentErrorsNameRoutineAndPosition) {
    struct row {
        const char *uplo, *diag;
        qvr_int n, lda, want;
    };
    const row rows[] = {{"X", "N", 3, 3, -1}, {"X", "X", -1, 0, -1}, {"U", "X", 3, 3, -2}, {"L", "Z", -1, 3, -2},
                        {"U", "N", -1, 1, -3}, {"u", "n", 0, 0, -5},  {"l", "u", 5, 4, -5}};
    for (const row& r : rows) {
        for (const bool blocked : {true, false}) {
            const char* name = blocked ? "STRTRI" : "STRTI2";
            std::vector<float> a(25, 7.0f);
            qvr_int info = 0;
            CaptureStdout();
            (blocked ? qvr::STRTRI : qvr::STRTI2)(r.uplo, r.diag, &r.n, a.data(), &r.lda, &info, 1, 1);
            EXPECT_EQ(GetCapturedStdout(), report(int(-r.want), name)) << r.uplo << r.diag << r.n;
            EXPECT_EQ(info, r.want) << name << " " << r.uplo << r.diag << " n=" << r.n << " lda=" << r.lda;
            EXPECT_EQ(a, std::vector<float>(25, 7.0f));
        }
    }
    // The complex and double members report under their own names.
    const qvr_int n = 2, lda = 1;
    qvr_int info = 0;
    for (const auto& [fn, name] : {std::pair{&qvr::CTRTRI, "CTRTRI"}, std::pair{&qvr::CTRTI2, "CTRTI2"}}) {
        CaptureStdout();
        fn("U", "N", &n, nullptr, &lda, &info, 1, 1);
        EXPECT_EQ(GetCapturedStdout(), report(5, name));
    }
    for (const auto& [fn, name] : {std::pair{&qvr::DTRTRI, "DTRTRI"}, std::pair{&qvr::DTRTI2, "DTRTI2"}}) {
        CaptureStdout();
        fn("U", "N", &n, nullptr, &lda, &info, 1, 1);
        EXPECT_EQ(GetCapturedStdout(), report(5, name));
    }
    // Order 0 with a leading dimension of 1 reads nothing.
    const qvr_int zero = 0, one = 1;
    info = -9;
    qvr::DTRTRI("L", "N", &zero, nullptr, &one, &info, 1, 1);
    EXPECT_EQ(info, 0);
    info = -9;
    qvr::CTRTI2("L", "N", &zero, nullptr, &one, &info, 1, 1);
    EXPECT_EQ(info, 0);
}

TEST(TriangularInverse, ComplexReciprocalIsFormedInDouble) {
    struct row {
        float re, im;
    };
    for (const row& r : {row{3.0f, 4.0f}, row{1e-30f, 0.0f}, row{0.0f, -1e-30f}, row{3e38f, 3e38f}, row{-0.5f, 2.0f}}) {
        const double a = r.re, b = r.im, d = a * a + b * b;
        const float want_re = float(a / d), want_im = float(-b / d);
        const qvr_int n = 1, lda = 1;
        qvr_int info = -9;
        float z[2] = {r.re, r.im};
        qvr::CTRTI2("U", "N", &n, z, &lda, &info, 1, 1);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(z[0], want_re) << r.re << "," << r.im;
        EXPECT_EQ(z[1], want_im) << r.re << "," << r.im;
        float u[2] = {r.re, r.im};
        qvr::CTRTI2("L", "U", &n, u, &lda, &info, 1, 1);
        EXPECT_EQ(u[0], r.re);
        EXPECT_EQ(u[1], r.im);
    }
    // (3, 4) gives (0.12, -0.16) rounded to single.
    float z[2] = {3.0f, 4.0f};
    const qvr_int n = 1;
    qvr_int info;
    qvr::CTRTI2("U", "N", &n, z, &n, &info, 1, 1);
    EXPECT_EQ(z[0], 0.12f);
    EXPECT_EQ(z[1], -0.16f);
}

// ---------------------------------------------------------------------------
// Inverse from the LU factors.

// Column j of A inv(A) - I for a few columns, relative to n eps ||A|| ||inv(A)||
// (max-norm estimates): cheap enough for order 1000.
template <class T> double sampled_inverse_residual(const matrix<T>& a, const matrix<T>& inv) {
    using W = std::complex<long double>;
    const qvr_int n = a.rows;
    long double worst = 0, na = 0, ni = 0;
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < n; ++i) {
            na = std::max<long double>(na, std::abs(a(i, j)));
            ni = std::max<long double>(ni, std::abs(inv(i, j)));
        }
    for (const qvr_int j : {qvr_int(0), n / 3, n / 2, n - 1}) {
        for (qvr_int i = 0; i < n; ++i) {
            W s = i == j ? W(-1) : W(0);
            for (qvr_int k = 0; k < n; ++k)
                s += W(std::real(a(i, k)), std::imag(a(i, k))) * W(std::real(inv(k, j)), std::imag(inv(k, j)));
            worst = std::max(worst, std::abs(s));
        }
    }
    return double(worst / (n * n * unit_roundoff<T>() * na * ni));
}

template <class T> void check_inverses() {
    for (const qvr_int n : {1, 2, 5, 8, 15, 16, 17, 64, 65, 100, 130}) {
        // LWORK: enough for the full block, ten columns, two, one (the unblocked road), and N.
        for (const qvr_int lwork : {n * 64, n * 10, n * 2, n + 1, n}) {
            const std::string what = std::string(api<T>::letter) + "GETRI n=" + std::to_string(n) +
                                     " lwork=" + std::to_string(lwork);
            const qvr_int ld = n + (n % 2 ? 2 : 1);
            const matrix<T> a = random_matrix<T>(n, n, ld, 100 + n);
            matrix<T> lu = a;
            const std::vector<qvr_int> ipiv = factor(lu);
            guarded_matrix<T> g(lu);
            std::vector<T> work(static_cast<size_t>(lwork), T(-5));
            qvr_int info = -9;
            api<T>::getri(&n, raw(g.ptr()), &ld, ipiv.data(), raw(work.data()), &lwork, &info);
            ASSERT_EQ(info, 0) << what;
            const matrix<T> inv = g.copy();
            EXPECT_LE(inverse_residual(a, inv.ptr(), inv.ld), 30.0) << what;
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = n; i < ld; ++i) ASSERT_EQ(inv(i, j), pad_value<T>()) << what;
            // WORK(1): the size the chosen block wants (N when the block covers the order).
            const qvr_int want = n <= 64 ? n : n * 64;
            EXPECT_EQ(work[0], T(real_t<T>(want))) << what;
        }
    }
}

TEST(Inverse, ResidualOverOrdersAndWorkspaces) {
    check_inverses<float>();
    check_inverses<double>();
    check_inverses<C>();
}

template <class T> void query(qvr_int n, T* a, double want) {
    std::vector<T> work(1, T(-5));
    const qvr_int ld = std::max<qvr_int>(1, n), lwork = -1;
    qvr_int info = -9;
    api<T>::getri(&n, raw(a), &ld, nullptr, raw(work.data()), &lwork, &info);
    EXPECT_EQ(info, 0) << api<T>::letter << " n=" << n;
    EXPECT_EQ(std::imag(work[0]), 0.0f);
    // The size is rounded upward: converting WORK(1) back never gives less.
    const double got = double(std::real(work[0]));
    EXPECT_GE(got, want) << api<T>::letter << " n=" << n;
    EXPECT_LE(got, want * (1 + 2 * unit_roundoff<T>())) << api<T>::letter << " n=" << n;
}

template <class T> void check_queries() {
    // Small orders and the general road on the baseline path; no pivot is read.
    for (const qvr_int n : {0, 1, 15, 16, 64, 65, 1000}) {
        matrix<T> a = random_matrix<T>(std::min<qvr_int>(n, 70), std::min<qvr_int>(n, 70), 70, 3);
        const matrix<T> before = a;
        query<T>(n, n <= 70 ? a.ptr() : nullptr, n == 0 ? 1.0 : n <= 15 ? double(n) : n * 64.0);
        EXPECT_TRUE(same_bits(a, before));
    }
    // 2^24 + 1 columns of 64: 2^30 + 64, halfway between two single values.
    const qvr_int big = (qvr_int(1) << 24) + 1;
    query<T>(big, nullptr, double(big) * 64);
    if (qvr_test::path_supported("avx2")) {
        forced_path path("5");
        query<T>(1000, nullptr, 224000.0);
        query<T>(2001, nullptr, 2001.0 * 384);
    }
}

TEST(Inverse, WorkspaceQueriesAnswerTheBlockedSizeRoundedUp) {
    check_queries<float>();
    check_queries<double>();
    check_queries<C>();
}

// On the avx2 path order 1000 takes blocks of 224 columns; a shorter
// workspace shrinks the block to LWORK / N columns (below two: unblocked),
// while WORK(1) still reports the size the full block wants.
TEST(Inverse, ShortWorkspaceShrinksTheBlockOnTheAvx2Path) {
    QVR_REQUIRE_PATH("avx2");
    forced_path path("5");
    const qvr_int n = 1000, ld = 1001;
    const matrix<double> a = random_matrix<double>(n, n, ld, 77);
    matrix<double> lu = a;
    const std::vector<qvr_int> ipiv = factor(lu);
    for (const qvr_int lwork : {qvr_int(1000), qvr_int(100000), qvr_int(224000)}) {
        matrix<double> inv = lu;
        std::vector<double> work(static_cast<size_t>(lwork));
        qvr_int info = -9;
        qvr::DGETRI(&n, inv.ptr(), &ld, ipiv.data(), work.data(), &lwork, &info);
        ASSERT_EQ(info, 0);
        EXPECT_EQ(work[0], 224000.0) << lwork;
        EXPECT_LE(sampled_inverse_residual(a, inv), 30.0) << lwork;
    }
}

template <class T> void check_singular_u() {
    for (const qvr_int n : {5, 40}) {
        const qvr_int k = n == 5 ? 3 : 7;
        matrix<T> lu = random_matrix<T>(n, n, n + 1, 9);
        std::vector<qvr_int> ipiv(static_cast<size_t>(n));
        for (qvr_int i = 0; i < n; ++i) ipiv[i] = i + 1;
        lu(k - 1, k - 1) = T(0);
        guarded_matrix<T> g(lu);
        const qvr_int lwork = n;
        std::vector<T> work(static_cast<size_t>(lwork), T(-5));
        qvr_int info = -9;
        api<T>::getri(&n, raw(g.ptr()), &lu.ld, ipiv.data(), raw(work.data()), &lwork, &info);
        EXPECT_EQ(info, k) << api<T>::letter << " n=" << n;
        EXPECT_TRUE(same_bits(g.copy(), lu)) << api<T>::letter << " n=" << n;
        // From order 16 up WORK(1) is not written when U is singular.
        if (n >= 16) EXPECT_EQ(work[0], T(-5));
    }
}

TEST(Inverse, SingularUReportsItsIndexWithATheSame) {
    check_singular_u<float>();
    check_singular_u<double>();
    check_singular_u<C>();
}

// A pivot outside 1..N would swap a column from outside A: reported as a bad
// fourth argument before anything is read or written, at every order.
template <class T> void check_bad_pivots() {
    for (const qvr_int n : {1, 5, 15, 16, 40})
        for (const qvr_int bad : {qvr_int(0), n + 1, qvr_int(-3), qvr_int(1) << 40})
            for (const qvr_int at : {qvr_int(0), n / 2, n - 1}) {
                const std::string what = std::string(api<T>::letter) + "GETRI n=" + std::to_string(n) +
                                         " ipiv(" + std::to_string(at + 1) + ")=" + std::to_string(bad);
                matrix<T> lu = random_matrix<T>(n, n, n, 4);
                for (qvr_int i = 0; i < n; ++i) lu(i, i) = lu(i, i) + T(2);
                std::vector<qvr_int> ipiv(static_cast<size_t>(n));
                for (qvr_int i = 0; i < n; ++i) ipiv[i] = n - i;
                ipiv[at] = bad;
                guarded_matrix<T> g(lu);
                const qvr_int lwork = n;
                std::vector<T> work(static_cast<size_t>(n), T(-5));
                qvr_int info = 0;
                CaptureStdout();
                api<T>::getri(&n, raw(g.ptr()), &n, ipiv.data(), raw(work.data()), &lwork, &info);
                EXPECT_EQ(GetCapturedStdout(), report(4, (std::string(api<T>::letter) + "GETRI").c_str())) << what;
                EXPECT_EQ(info, -4) << what;
                EXPECT_TRUE(same_bits(g.copy(), lu)) << what;
                EXPECT_EQ(work, std::vector<T>(static_cast<size_t>(n), T(-5))) << what;
                // A workspace query reads no pivot.
                const qvr_int minus_one = -1;
                api<T>::getri(&n, raw(g.ptr()), &n, ipiv.data(), raw(work.data()), &minus_one, &info);
                EXPECT_EQ(info, 0) << what;
            }
}

TEST(Inverse, PivotOutsideTheOrderIsAnArgumentError) {
    check_bad_pivots<float>();
    check_bad_pivots<double>();
    check_bad_pivots<C>();
}

TEST(Inverse, ArgumentErrorsNameRoutineAndPosition) {
    struct row {
        qvr_int n, lda, lwork, want;
    };
    const row rows[] = {
        {-1, 1, 1, -1}, {-1, 0, 0, -1}, {3, 2, 3, -3}, {0, 0, 1, -3}, {0, 1, 0, -6}, {1, 1, 0, -6}, {5, 5, 4, -6},
        {0, 0, -1, -3}, {16, 16, -2, -6},
    };
    for (const row& r : rows) {
        std::vector<double> a(400, 3.0), work(20, -5.0);
        std::vector<qvr_int> ipiv(20, 1);
        qvr_int info = 0;
        CaptureStdout();
        qvr::DGETRI(&r.n, a.data(), &r.lda, ipiv.data(), work.data(), &r.lwork, &info);
        EXPECT_EQ(GetCapturedStdout(), report(int(-r.want), "DGETRI")) << r.n << " " << r.lda << " " << r.lwork;
        EXPECT_EQ(info, r.want);
        EXPECT_EQ(a, std::vector<double>(400, 3.0));
        EXPECT_EQ(work, std::vector<double>(20, -5.0));
    }
    // Order 0 outside a query writes nothing.
    const qvr_int zero = 0, one = 1;
    float w = -5.0f;
    qvr_int info = -9;
    qvr::SGETRI(&zero, nullptr, &one, nullptr, &w, &one, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(w, -5.0f);
}

}  // namespace
