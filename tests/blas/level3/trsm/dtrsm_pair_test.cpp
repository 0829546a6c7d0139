// The pair-packed triangle, the pair solve kernels and the leaves of the sse42
// and ssse3 double-precision triangular solves: the packed bytes against the
// layout's worked examples and its symmetries, the kernels against a
// substitution written from their stated order of operations (bit for bit,
// panels included, B shifted and ldb odd), and the leaves' splits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "blas/level3/older_kernels.h"
#include "blas/level3/trsm/dtrsm_pair.h"
#include "common/cpu_paths.h"

namespace {

constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_d = std::numeric_limits<double>::infinity();

// Equal bits, or both NaN (a NaN's sign and payload depend on operand order
// inside one multiply, which no model fixes).
bool same(double x, double y) {
    if (std::isnan(x) && std::isnan(y)) return true;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

struct path_members {
    const char* tag;
    qvr::dtrsm_pair_pack_fn pack;
    qvr::dtrsm_pair_kernel_fn rf, rb, lf, lb;
    qvr::dtrsm_rec_fn leaf_left, leaf_right;
    void (*unblocked)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                      const double*, const double*, const qvr_int*, double*, const qvr_int*);
    void (*gemm)(QVR_OLDER_GEMM_ARGS_(double));
};

std::vector<path_members> runnable_paths() {
    const path_members all[] = {
        {"sse42", qvr::dtrsm_pair_pack_sse42, qvr::dtrsm_right_kernel_fwd_sse42, qvr::dtrsm_right_kernel_bwd_sse42,
         qvr::dtrsm_left_kernel_fwd_sse42, qvr::dtrsm_left_kernel_bwd_sse42, qvr::dtrsm_leaf_left_sse42,
         qvr::dtrsm_leaf_right_sse42, qvr::dtrsm_unblocked_sse42, qvr::dgemm_unpacked_sse42},
        {"ssse3", qvr::dtrsm_pair_pack_ssse3, qvr::dtrsm_right_kernel_fwd_ssse3, qvr::dtrsm_right_kernel_bwd_ssse3,
         qvr::dtrsm_left_kernel_fwd_ssse3, qvr::dtrsm_left_kernel_bwd_ssse3, qvr::dtrsm_leaf_left_ssse3,
         qvr::dtrsm_leaf_right_ssse3, qvr::dtrsm_unblocked_ssse3, qvr::dgemm_unpacked_ssse3},
    };
    std::vector<path_members> r;
    for (const auto& p : all)
        if (qvr_test::path_supported(p.tag)) r.push_back(p);
    return r;
}

// A 16-byte aligned array of doubles with `shift` doubles of offset and a
// sentinel before and after.
class aligned_doubles {
public:
    aligned_doubles(size_t count, int shift = 0, double fill = -777.0)
        : store_(count + 2 * guard + 4, fill), count_(count) {
        auto addr = reinterpret_cast<std::uintptr_t>(store_.data() + guard);
        addr = (addr + 15) & ~std::uintptr_t(15);
        data_ = reinterpret_cast<double*>(addr) + shift;
        fill_ = fill;
    }
    double* data() const { return data_; }
    // Nothing written in the guard zones.
    bool guards_intact() const {
        for (double* p = const_cast<double*>(store_.data()); p < data_; ++p)
            if (!same(*p, fill_)) return false;
        for (double* p = data_ + count_; p < store_.data() + store_.size(); ++p)
            if (!same(*p, fill_)) return false;
        return true;
    }

private:
    static constexpr size_t guard = 16;
    mutable std::vector<double> store_;
    size_t count_;
    double* data_;
    double fill_;
};

// A triangle of order k: diagonal in [1, 2) of random sign, off-diagonal
// values in [-1, 1) / k; NaN in the other triangle and, when unit, on the
// diagonal, so that reading them spoils the result.
std::vector<double> triangle(int64_t k, int64_t lda, bool upper, bool unit, uint32_t seed) {
    std::vector<double> a(static_cast<size_t>(lda * k + 1), nan_d);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0), d(1.0, 2.0);
    for (int64_t j = 0; j < k; ++j)
        for (int64_t i = 0; i < k; ++i) {
            if (i == j) a[i + j * lda] = unit ? nan_d : (gen() & 1 ? -d(gen) : d(gen));
            else if ((i < j) == upper) a[i + j * lda] = u(gen) / double(k);
        }
    return a;
}

void random_fill(double* b, int64_t m, int64_t n, int64_t ldb, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) b[i + j * ldb] = u(gen);
}

// ------------------------------------------------------------ pair packing

// The expected pairs from a list of tokens: "1/aij" (one over A(i, j)),
// "aij" (A(i, j)), "0" and "1".
std::vector<double> pairs_of(const std::string& tokens, const double* a, int64_t lda) {
    std::vector<double> r;
    std::istringstream in(tokens);
    std::string t;
    while (in >> t) {
        if (t == "0") r.push_back(0.0);
        else if (t == "1") r.push_back(1.0);
        else if (t.rfind("1/a", 0) == 0) r.push_back(1.0 / a[(t[3] - '0') + (t[4] - '0') * lda]);
        else r.push_back(a[(t[1] - '0') + (t[2] - '0') * lda]);
    }
    return r;
}

// Packs into a guarded buffer and checks the pairs (both halves) and that
// nothing past the layout's size is written.
::testing::AssertionResult packs_to(const path_members& p, const char* opts, int64_t k, const double* a,
                                    int64_t lda, const std::vector<double>& want) {
    const int64_t bytes = qvr::dtrsm_pair_packed_triangle_bytes(k);
    if (bytes != int64_t(want.size()) * 16)
        return ::testing::AssertionFailure() << "layout of " << bytes << " bytes, example of " << want.size() * 16;
    aligned_doubles out(static_cast<size_t>(bytes / 8));
    const char s[2] = {opts[0], 0}, u[2] = {opts[1], 0}, t[2] = {opts[2], 0}, d[2] = {opts[3], 0};
    p.pack(s, u, t, d, &k, a, &lda, out.data());
    for (size_t i = 0; i < want.size(); ++i)
        for (int h = 0; h < 2; ++h)
            if (!same(out.data()[2 * i + h], want[i]) || std::isnan(out.data()[2 * i + h]))
                return ::testing::AssertionFailure()
                       << p.tag << " " << opts << " k=" << k << ": pair " << i << " half " << h << " holds "
                       << out.data()[2 * i + h] << ", want " << want[i];
    if (!out.guards_intact()) return ::testing::AssertionFailure() << p.tag << " " << opts << ": wrote outside";
    return ::testing::AssertionSuccess();
}

// An 8 x 8 matrix with both triangles filled (distinct values).
std::vector<double> full_matrix(int64_t k, int64_t lda, uint32_t seed) {
    std::vector<double> a(static_cast<size_t>(lda * k), nan_d);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(1.0, 3.0);
    for (int64_t j = 0; j < k; ++j)
        for (int64_t i = 0; i < k; ++i) a[i + j * lda] = u(gen);
    return a;
}

TEST(DtrsmPairPack, WorkedExamplesOfTheLayout) {
    const int64_t lda = 10;
    const auto a = full_matrix(8, lda, 3);
    struct example {
        const char* opts;
        int64_t k;
        const char* tokens;
    };
    const example examples[] = {
        {"RUNN", 8,
         "1/a00 a01 a02 a03 1/a11 a12 a13 1/a22 a23 1/a33 "
         "a04 a05 a06 a07 a14 a15 a16 a17 a24 a25 a26 a27 a34 a35 a36 a37 "
         "1/a44 a45 a46 a47 1/a55 a56 a57 1/a66 a67 1/a77"},
        {"RUNN", 6,
         "1/a00 a01 a02 a03 1/a11 a12 a13 1/a22 a23 1/a33 "
         "a04 a05 0 0 a14 a15 0 0 a24 a25 0 0 a34 a35 0 0 1/a44 a45 0 0 1/a55 0 0 0 0 0"},
        {"RUNN", 5,
         "1/a00 a01 a02 a03 1/a11 a12 a13 1/a22 a23 1/a33 "
         "a04 0 0 0 a14 0 0 0 a24 0 0 0 a34 0 0 0 1/a44 0 0 0 0 0 0 0 0 0"},
        {"RUNN", 3, "1/a00 a01 a02 0 1/a11 a12 0 1/a22 0 0"},
        {"RUNN", 1, "1/a00 0 0 0 0 0 0 0 0 0"},
        {"RUNU", 3, "1 a01 a02 0 1 a12 0 1 0 0"},
        {"RUNN", 4, "1/a00 a01 a02 a03 1/a11 a12 a13 1/a22 a23 1/a33"},
        {"LLNN", 8,
         "1/a00 a10 a20 a30 1/a11 a21 a31 1/a22 a32 1/a33 "
         "a40 a50 a60 a70 a41 a51 a61 a71 a42 a52 a62 a72 a43 a53 a63 a73 "
         "1/a44 a54 a64 a74 1/a55 a65 a75 1/a66 a76 1/a77"},
        {"LUNN", 8,
         "1/a77 a67 a57 a47 1/a66 a56 a46 1/a55 a45 1/a44 "
         "a37 a27 a17 a07 a36 a26 a16 a06 a35 a25 a15 a05 a34 a24 a14 a04 "
         "1/a33 a23 a13 a03 1/a22 a12 a02 1/a11 a01 1/a00"},
    };
    for (const auto& p : runnable_paths())
        for (const auto& e : examples)
            EXPECT_TRUE(packs_to(p, e.opts, e.k, a.data(), lda, pairs_of(e.tokens, a.data(), lda)));
}

// The pack of every case as the packed triangle of the equivalent case on a
// transposed or reversed matrix, a unit diagonal never read, the other
// triangle never read, k < 1 writing nothing, and equal bytes on both paths.
TEST(DtrsmPairPack, CasesAgreeAcrossSymmetriesAndPaths) {
    const auto paths = runnable_paths();
    if (paths.empty()) GTEST_SKIP() << "no sse42 or ssse3 path here";
    const char* sides = "RL";
    const char* uplos = "UL";
    const char* transes = "NT";
    for (int64_t k : {1, 2, 3, 4, 5, 7, 8, 12, 13, 31, 32}) {
        const int64_t lda = k + 2;
        const size_t doubles = static_cast<size_t>(qvr::dtrsm_pair_packed_triangle_bytes(k) / 8);
        for (int si = 0; si < 2; ++si)
            for (int ui = 0; ui < 2; ++ui)
                for (int ti = 0; ti < 2; ++ti)
                    for (char dg : {'N', 'U'}) {
                        const bool upper = uplos[ui] == 'U';
                        const auto a = triangle(k, lda, upper, dg == 'U', uint32_t(100 + k));
                        // A^T in the other triangle, with lda.
                        std::vector<double> at(a.size(), nan_d);
                        for (int64_t j = 0; j < k; ++j)
                            for (int64_t i = 0; i < k; ++i)
                                at[j + i * lda] = a[i + j * lda];
                        const char s[2] = {sides[si], 0}, u[2] = {uplos[ui], 0}, t[2] = {transes[ti], 0},
                                   d[2] = {dg, 0};
                        const char uo[2] = {upper ? 'L' : 'U', 0}, to[2] = {ti ? 'N' : 'T', 0};
                        const char so[2] = {si ? 'R' : 'L', 0};
                        std::vector<std::vector<double>> outs;
                        for (const auto& p : paths) {
                            aligned_doubles o1(doubles), o2(doubles), o3(doubles), o4(doubles);
                            p.pack(s, u, t, d, &k, a.data(), &lda, o1.data());
                            // The same case on A^T with the other uplo and
                            // transa letters.
                            p.pack(s, uo, to, d, &k, at.data(), &lda, o2.data());
                            // The other side with the other transa letter.
                            p.pack(so, u, to, d, &k, a.data(), &lda, o3.data());
                            // Lower case letters.
                            const char sl[2] = {char(s[0] | 0x20), 0}, ul[2] = {char(u[0] | 0x20), 0},
                                       tl[2] = {char(t[0] | 0x20), 0}, dl[2] = {char(d[0] | 0x20), 0};
                            p.pack(sl, ul, tl, dl, &k, a.data(), &lda, o4.data());
                            const std::string what = std::string(p.tag) + " " + s + u + t + d + " k=" +
                                                     std::to_string(k);
                            ASSERT_EQ(0, std::memcmp(o1.data(), o2.data(), doubles * 8)) << what << " vs transposed";
                            ASSERT_EQ(0, std::memcmp(o1.data(), o3.data(), doubles * 8)) << what << " vs other side";
                            ASSERT_EQ(0, std::memcmp(o1.data(), o4.data(), doubles * 8)) << what << " lower case";
                            for (size_t i = 0; i < doubles; ++i) ASSERT_FALSE(std::isnan(o1.data()[i])) << what;
                            ASSERT_TRUE(o1.guards_intact() && o2.guards_intact()) << what;
                            outs.emplace_back(o1.data(), o1.data() + doubles);
                        }
                        for (size_t i = 1; i < outs.size(); ++i)
                            ASSERT_EQ(0, std::memcmp(outs[0].data(), outs[i].data(), doubles * 8))
                                << "paths differ, " << s << u << t << d << " k=" << k;
                    }
    }
    for (const auto& p : paths) {
        aligned_doubles o(4);
        const double a[1] = {2.0};
        const int64_t lda = 1;
        for (int64_t k : {0, -3}) p.pack("R", "U", "N", "N", &k, a, &lda, o.data());
        EXPECT_TRUE(o.guards_intact()) << p.tag << ": an empty triangle wrote";
        for (int i = 0; i < 4; ++i) EXPECT_EQ(-777.0, o.data()[i]) << p.tag;
    }
}

// Backward cases are forward cases of the reversed matrix: RUT(A) packs as
// RLN(A^T), and RLN(A) as the forward RLT of the reversed A.
TEST(DtrsmPairPack, BackwardCasesAreReversedForwardCases) {
    for (const auto& p : runnable_paths())
        for (int64_t k : {4, 6, 8, 11}) {
            const int64_t lda = k + 1;
            const size_t doubles = static_cast<size_t>(qvr::dtrsm_pair_packed_triangle_bytes(k) / 8);
            for (bool upper : {true, false}) {
                const auto a = triangle(k, lda, upper, false, uint32_t(7 * k));
                std::vector<double> ar(a.size(), nan_d);
                for (int64_t j = 0; j < k; ++j)
                    for (int64_t i = 0; i < k; ++i) ar[(k - 1 - i) + (k - 1 - j) * lda] = a[i + j * lda];
                // Backward right case of A: upper with T, or lower with N;
                // the reversed matrix has the other uplo and solves forward
                // with the same transa.
                const char* u = upper ? "U" : "L";
                const char* t = upper ? "T" : "N";
                const char* ur = upper ? "L" : "U";
                aligned_doubles o1(doubles), o2(doubles);
                p.pack("R", u, t, "N", &k, a.data(), &lda, o1.data());
                p.pack("R", ur, t, "N", &k, ar.data(), &lda, o2.data());
                EXPECT_EQ(0, std::memcmp(o1.data(), o2.data(), doubles * 8)) << p.tag << " " << u << t << " k=" << k;
            }
        }
}

// ------------------------------------------------------------ kernel model

// The stated order: sigma from +0.0 over rounded products in solve order,
// x = b - sigma, times the rounded reciprocal when non-unit. `coef(s, k)` is
// T(s, k) in terms of A and `diag(s)` the diagonal entry of equation s.
template <class Coef, class Diag, class At>
void substitute(int64_t order, bool non_unit, Coef coef, Diag diag, At x) {
    for (int64_t s = 0; s < order; ++s) {
        double sigma = 0.0;
        for (int64_t k = 0; k < s; ++k) {
            const double prod = coef(s, k) * x(k);
            sigma = sigma + prod;
        }
        double v = x(s) - sigma;
        if (non_unit) {
            const double r = 1.0 / diag(s);
            v = v * r;
        }
        x(s) = v;
    }
}

// Right kernels: the whole blocks of four of the m4 rows of B, in place.
void right_model(bool upper, bool notrans, bool non_unit, int64_t m4, int64_t n, const double* a, int64_t lda,
                 double* b, int64_t ldb) {
    const bool fwd = upper == notrans;
    auto col = [&](int64_t s) { return fwd ? s : n - 1 - s; };
    auto coef = [&](int64_t s, int64_t k) {
        if (upper && notrans) return a[k + s * lda];                              // A(k, s)
        if (!upper && !notrans) return a[s + k * lda];                            // A(s, k)
        if (upper) return a[(n - 1 - s) + (n - 1 - k) * lda];                     // A(n-1-s, n-1-k)
        return a[(n - 1 - k) + (n - 1 - s) * lda];                                // A(n-1-k, n-1-s)
    };
    auto diag = [&](int64_t s) { return a[col(s) + col(s) * lda]; };
    // Whole blocks of four rows from the top (forward) or from row m4 - 1 up.
    const int64_t first = fwd ? 0 : m4 - 4 * (m4 / 4);
    for (int64_t i = first; i < first + 4 * (m4 / 4); ++i)
        substitute(n, non_unit, coef, diag, [&](int64_t s) -> double& { return b[i + col(s) * ldb]; });
}

// Left kernels: the m4 rows of columns 0 .. 4 floor(n / 4) - 1.
void left_model(bool upper, bool notrans, bool non_unit, int64_t m4, int64_t n, const double* a, int64_t lda,
                double* b, int64_t ldb) {
    const bool fwd = upper != notrans;
    auto row = [&](int64_t s) { return fwd ? s : m4 - 1 - s; };
    auto coef = [&](int64_t s, int64_t k) {
        if (upper && notrans) return a[(m4 - 1 - s) + (m4 - 1 - k) * lda];  // A(m4-1-s, m4-1-k)
        if (upper) return a[k + s * lda];                                      // A(k, s)
        if (notrans) return a[s + k * lda];                                    // A(s, k)
        return a[(m4 - 1 - k) + (m4 - 1 - s) * lda];                           // A(m4-1-k, m4-1-s)
    };
    auto diag = [&](int64_t s) { return a[row(s) + row(s) * lda]; };
    for (int64_t j = 0; j < 4 * (n / 4); ++j)
        substitute(m4, non_unit, coef, diag, [&](int64_t s) -> double& { return b[row(s) + j * ldb]; });
}

// The non-unit flag that the diagonal kind gives (1 non-unit, 0 unit).
constexpr int64_t by_diag = std::numeric_limits<int64_t>::min();

struct kernel_run {
    bool left, upper, notrans, unit;
    int64_t m4, n, ldb;
    int shift;         // doubles past a 16-byte boundary for B(0, 0)
    int64_t stride;    // panel stride
    int64_t flag = by_diag;  // non-unit flag passed
};

std::string name_of(const kernel_run& r) {
    std::ostringstream o;
    o << (r.left ? 'L' : 'R') << (r.upper ? 'U' : 'L') << (r.notrans ? 'N' : 'T') << (r.unit ? 'U' : 'N')
      << " m4=" << r.m4 << " n=" << r.n << " ldb=" << r.ldb << " shift=" << r.shift << " stride=" << r.stride
      << " flag=" << (r.flag == by_diag ? std::string("by diag") : std::to_string(r.flag));
    return o.str();
}

// Packs the triangle, runs the case's kernel on B and returns B (with its
// padding) and the panel; checks nothing is written outside the solved block.
struct kernel_result {
    std::vector<double> b;  // ldb x cols
    std::vector<double> panel;
};

kernel_result run_kernel(const path_members& p, const kernel_run& r, const std::vector<double>& a, int64_t lda,
                         const std::vector<double>& b0, int64_t /*rows*/, int64_t cols, bool* outside) {
    const int64_t order = r.left ? r.m4 : r.n;
    aligned_doubles packed(static_cast<size_t>(qvr::dtrsm_pair_packed_triangle_bytes(order) / 8 + 2));
    const char* u = r.upper ? "U" : "L";
    const char* t = r.notrans ? "N" : "T";
    const char* d = r.unit ? "U" : "N";
    p.pack(r.left ? "L" : "R", u, t, d, &order, a.data(), &lda, packed.data());
    const int64_t groups = r.left ? r.n / 4 : r.m4 / 4;
    const int64_t region = r.left ? 4 * r.m4 : 4 * r.n;
    const size_t panel_doubles = static_cast<size_t>(groups > 0 ? (groups - 1) * r.stride + region : 0) + 2;
    aligned_doubles panel(panel_doubles, 0, 0.0);
    const size_t b_doubles = static_cast<size_t>(r.ldb * cols);
    aligned_doubles bb(b_doubles, r.shift);
    std::memcpy(bb.data(), b0.data(), b_doubles * 8);
    const int64_t flag = r.flag != by_diag ? r.flag : (r.unit ? 0 : 1);
    const bool fwd = r.left ? r.upper != r.notrans : r.upper == r.notrans;
    double* bp = bb.data();
    if (!fwd) bp = r.left ? bb.data() + (r.m4 - 1) : bb.data() + (r.m4 - 2) + (r.n - 1) * r.ldb;
    auto kernel = r.left ? (fwd ? p.lf : p.lb) : (fwd ? p.rf : p.rb);
    kernel(&r.m4, &r.n, packed.data(), panel.data(), &r.stride, bp, &r.ldb, &flag);
    *outside = !bb.guards_intact() || !packed.guards_intact() || !panel.guards_intact();
    return {std::vector<double>(bb.data(), bb.data() + b_doubles),
            std::vector<double>(panel.data(), panel.data() + panel_doubles - 2)};
}

::testing::AssertionResult kernel_matches_model(const path_members& p, const kernel_run& r, uint32_t seed,
                                                double plant_diag = 1.0, int64_t plant_at = -1) {
    const int64_t order = r.left ? r.m4 : r.n;
    const int64_t lda = order + 3;
    auto a = triangle(order, lda, r.upper, r.unit, seed);
    if (plant_at >= 0) a[plant_at + plant_at * lda] = plant_diag;
    const int64_t rows = r.m4 + 2, cols = r.n + 1;  // B with rows and a column the kernel must not touch
    const int64_t ldb = r.ldb;
    std::vector<double> b0(static_cast<size_t>(ldb * cols), -5.0);
    random_fill(b0.data(), rows, cols, ldb, seed + 1);
    std::vector<double> want = b0;
    const bool non_unit = r.flag == by_diag ? !r.unit : r.flag == 1;
    if (r.left) left_model(r.upper, r.notrans, non_unit, r.m4, r.n, a.data(), lda, want.data(), ldb);
    else right_model(r.upper, r.notrans, non_unit, r.m4, r.n, a.data(), lda, want.data(), ldb);
    bool outside = false;
    const auto got = run_kernel(p, r, a, lda, b0, rows, cols, &outside);
    if (outside) return ::testing::AssertionFailure() << p.tag << " " << name_of(r) << ": wrote outside";
    for (size_t i = 0; i < want.size(); ++i)
        if (!same(got.b[i], want[i]))
            return ::testing::AssertionFailure() << p.tag << " " << name_of(r) << ": B(" << int64_t(i) % ldb << ", "
                                                 << int64_t(i) / ldb << ") = " << got.b[i] << ", model " << want[i];
    return ::testing::AssertionSuccess();
}

TEST(DtrsmPairKernels, RightKernelsMatchTheSubstitution) {
    for (const auto& p : runnable_paths())
        for (bool upper : {true, false})
            for (bool notrans : {true, false})
                for (bool unit : {false, true})
                    for (int64_t n : {1, 2, 3, 4, 5, 6, 7, 8, 13, 32, 36})
                        for (int64_t m4 : {4, 8, 13})
                            for (int64_t ldb : {m4 + 2, m4 + 3})
                                for (int shift : {0, 1}) {
                                    const kernel_run r{false, upper, notrans, unit, m4, n, ldb, shift,
                                                       n % 2 ? 4 * n + 2 : 4 * n};
                                    EXPECT_TRUE(kernel_matches_model(p, r, uint32_t(n * 31 + m4)));
                                }
}

TEST(DtrsmPairKernels, LeftKernelsMatchTheSubstitution) {
    for (const auto& p : runnable_paths())
        for (bool upper : {true, false})
            for (bool notrans : {true, false})
                for (bool unit : {false, true})
                    for (int64_t m4 : {4, 8, 12, 32, 68})
                        for (int64_t n : {0, 3, 4, 7, 8, 13})
                            for (int64_t ldb : {m4 + 2, m4 + 3})
                                for (int64_t stride : {int64_t(0), 4 * m4}) {
                                    const kernel_run r{true, upper, notrans, unit, m4, n, ldb, int(ldb % 2), stride};
                                    EXPECT_TRUE(kernel_matches_model(p, r, uint32_t(m4 * 17 + n)));
                                }
}

// Only a flag of exactly 1 selects the non-unit solve; a zero diagonal entry
// spreads infinities and NaNs into everything solved after it, nothing skipped.
TEST(DtrsmPairKernels, NonUnitFlagAndZeroDiagonal) {
    for (const auto& p : runnable_paths())
        for (bool left : {false, true})
            for (bool upper : {true, false})
                for (bool notrans : {true, false}) {
                    for (int64_t flag : {0, 2, -1, 1}) {
                        kernel_run r{left, upper, notrans, false, 8, 8, 11, 1, 32, flag};
                        EXPECT_TRUE(kernel_matches_model(p, r, 5));
                    }
                    // A zero pivot in the first block: infinity (or NaN)
                    // reaches the later unknowns also through zero
                    // coefficients, as in the model.
                    kernel_run r{left, upper, notrans, false, 8, 8, 10, 0, 32};
                    EXPECT_TRUE(kernel_matches_model(p, r, 9, 0.0, 2));
                    EXPECT_TRUE(kernel_matches_model(p, r, 9, inf_d, 5));
                }
}

// The panels: forward right kernel, m4 = 8, n = 6, stride 100: region 0 holds
// rows 0 .. 3 of every column in column order, region 100 rows 4 .. 7; the
// backward kernel's region 0 rows 6, 7, 4, 5 of columns 5 down to 0. Left
// kernel with stride 4 m4 and three groups: each region its group's
// solution, row by row in solve order.
TEST(DtrsmPairKernels, SolutionPanels) {
    for (const auto& p : runnable_paths()) {
        for (bool fwd : {true, false}) {
            const kernel_run r{false, true, fwd, false, 8, 6, 9, 0, 100};
            const int64_t lda = 9;
            const auto a = triangle(6, lda, true, false, 21);
            std::vector<double> b0(static_cast<size_t>(9 * 7), -5.0);
            random_fill(b0.data(), 9, 7, 9, 22);
            bool outside = false;
            const auto got = run_kernel(p, r, a, lda, b0, 9, 7, &outside);
            ASSERT_FALSE(outside);
            auto B = [&](int64_t i, int64_t j) { return got.b[static_cast<size_t>(i + j * 9)]; };
            for (int64_t s = 0; s < 6; ++s) {
                const int64_t col = fwd ? s : 5 - s;
                const int64_t rows0[4] = {0, 1, 2, 3}, rows1[4] = {4, 5, 6, 7};
                const int64_t back0[4] = {6, 7, 4, 5}, back1[4] = {2, 3, 0, 1};
                for (int h = 0; h < 4; ++h) {
                    EXPECT_TRUE(same(got.panel[static_cast<size_t>(4 * s + h)], B(fwd ? rows0[h] : back0[h], col)))
                        << p.tag << " fwd=" << fwd << " s=" << s;
                    EXPECT_TRUE(
                        same(got.panel[static_cast<size_t>(100 + 4 * s + h)], B(fwd ? rows1[h] : back1[h], col)))
                        << p.tag << " fwd=" << fwd << " s=" << s;
                }
            }
        }
        for (bool fwd : {true, false}) {
            // LLN forward, LUN backward.
            const kernel_run r{true, !fwd, true, false, 8, 12, 10, 0, 32};
            const int64_t lda = 11;
            const auto a = triangle(8, lda, !fwd, false, 23);
            std::vector<double> b0(static_cast<size_t>(10 * 13), -5.0);
            random_fill(b0.data(), 10, 13, 10, 24);
            bool outside = false;
            const auto got = run_kernel(p, r, a, lda, b0, 10, 13, &outside);
            ASSERT_FALSE(outside);
            for (int64_t g = 0; g < 3; ++g)
                for (int64_t s = 0; s < 8; ++s)
                    for (int64_t c = 0; c < 4; ++c) {
                        const int64_t row = fwd ? s : 7 - s;
                        EXPECT_TRUE(same(got.panel[static_cast<size_t>(32 * g + 4 * s + c)],
                                         got.b[static_cast<size_t>(row + (4 * g + c) * 10)]))
                            << p.tag << " fwd=" << fwd << " g=" << g << " s=" << s << " c=" << c;
                    }
        }
    }
}

// A backward solve of an upper triangle with T gives, in reversed column
// order, the bits of a forward solve of the reversed triangle handed over as
// lower with T; likewise on the left with reversed rows.
TEST(DtrsmPairKernels, BackwardIsForwardReversed) {
    for (const auto& p : runnable_paths())
        for (bool left : {false, true}) {
            const int64_t k = 12, lda = 13, m = left ? k : 8, n = left ? 8 : k, ldb = m + 1;
            const auto a = triangle(k, lda, true, false, 31);
            std::vector<double> ar(a.size(), nan_d);
            for (int64_t j = 0; j < k; ++j)
                for (int64_t i = 0; i <= j; ++i) ar[(k - 1 - i) + (k - 1 - j) * lda] = a[i + j * lda];
            std::vector<double> b(static_cast<size_t>(ldb * n)), br(b.size());
            random_fill(b.data(), m, n, ldb, 32);
            for (int64_t j = 0; j < n; ++j)
                for (int64_t i = 0; i < m; ++i)
                    br[static_cast<size_t>((left ? m - 1 - i : i) + (left ? j : n - 1 - j) * ldb)] =
                        b[static_cast<size_t>(i + j * ldb)];
            // Right: (U, T) backward and (L, T) forward; left: (U, N)
            // backward and (L, N) forward.
            const kernel_run back{left, true, left, false, m, n, ldb, 0, left ? 0 : 4 * n};
            const kernel_run fore{left, false, left, false, m, n, ldb, 0, left ? 4 * m : 4 * n};
            bool o1 = false, o2 = false;
            const auto x = run_kernel(p, back, a, lda, b, m, n, &o1);
            const auto xr = run_kernel(p, fore, ar, lda, br, m, n, &o2);
            ASSERT_FALSE(o1 || o2);
            for (int64_t j = 0; j < n; ++j)
                for (int64_t i = 0; i < m; ++i)
                    ASSERT_TRUE(same(x.b[static_cast<size_t>(i + j * ldb)],
                                     xr.b[static_cast<size_t>((left ? m - 1 - i : i) + (left ? j : n - 1 - j) * ldb)]))
                        << p.tag << " left=" << left << " (" << i << ", " << j << ")";
        }
}

// Nothing read or written for too few rows or columns.
TEST(DtrsmPairKernels, EmptyBlocksTouchNothing) {
    for (const auto& p : runnable_paths()) {
        aligned_doubles packed(20, 0, nan_d), panel(64, 0, nan_d), b(64, 0, 3.0);
        const int64_t ldb = 8, stride = 16, one = 1;
        struct c {
            qvr::dtrsm_pair_kernel_fn k;
            int64_t m4, n;
        };
        for (const c& x : {c{p.rf, 3, 8}, c{p.rf, 8, 0}, c{p.rb, 0, 8}, c{p.lf, 8, 3}, c{p.lb, 8, 0},
                           c{p.lf, 0, 8}})
            x.k(&x.m4, &x.n, packed.data(), panel.data(), &stride, b.data() + 20, &ldb, &one);
        for (int i = 0; i < 64; ++i) EXPECT_EQ(3.0, b.data()[i]) << p.tag;
        EXPECT_TRUE(b.guards_intact() && panel.guards_intact());
    }
}

// ------------------------------------------------------------------ leaves

struct leaf_buffers {
    aligned_doubles packed{8448 / 8};
    aligned_doubles scratch{static_cast<size_t>(40000)};
    qvr::l3_trsm_level_row rows[2]{};
    leaf_buffers() {
        for (auto& r : rows) {
            r.packed = packed.data();
            r.scratch = scratch.data();
            r.scratch_stride = 1024;
            r.rows = r.cols = -99;
        }
    }
};

void call_leaf(const path_members& p, leaf_buffers& lb, bool left, bool upper, bool notrans, bool unit, int64_t m,
               int64_t n, const double* a, int64_t lda, double* b, int64_t ldb) {
    const uint8_t up = upper, nt = notrans, tf = !notrans;
    const char d[2] = {unit ? 'U' : 'N', 0};
    const double alpha = nan_d;  // never read
    const int64_t last = 1;
    (left ? p.leaf_left : p.leaf_right)(&up, &nt, &tf, d, &m, &n, &alpha, a, &lda, b, &ldb, 1, &last, lb.rows,
                                        nullptr);
}

// Componentwise residual of op(A) X = B (left) or X op(A) = B (right) in
// long double, against 8 * order * eps of |op(A)| |X|.
::testing::AssertionResult leaf_solves(bool left, bool upper, bool notrans, bool unit, int64_t m, int64_t n,
                                       const double* a, int64_t lda, const double* x, const double* b0,
                                       int64_t ldb) {
    const int64_t k = left ? m : n;
    auto op = [&](int64_t i, int64_t j) -> long double {
        if (i == j) return unit ? 1.0L : a[i + i * lda];
        const int64_t r = notrans ? i : j, c = notrans ? j : i;
        if ((r < c) != upper) return 0.0L;
        return a[r + c * lda];
    };
    const long double eps = std::numeric_limits<double>::epsilon();
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) {
            long double s = 0, mag = 0;
            for (int64_t t = 0; t < k; ++t) {
                const long double term = left ? op(i, t) * x[t + j * ldb] : x[i + t * ldb] * op(t, j);
                s += term;
                mag += std::fabs(term);
            }
            const long double r = std::fabs(s - b0[i + j * ldb]);
            if (!(r <= 8 * k * eps * (mag + std::fabs((long double)b0[i + j * ldb]))))
                return ::testing::AssertionFailure() << "residual " << double(r) << " at (" << i << ", " << j << ")";
        }
    return ::testing::AssertionSuccess();
}

// Every case over shapes around the groups of four: the residual bound,
// nothing written outside B's block, and where the groups cover the block
// (side R with m a multiple of 4, side L with m and n multiples of 4) the
// kernel's bits.
TEST(DtrsmPairLeaves, EveryCaseSolvesAndWholeGroupsAreTheKernelsBits) {
    for (const auto& p : runnable_paths()) {
        leaf_buffers lb;
        for (bool left : {false, true})
            for (bool upper : {true, false})
                for (bool notrans : {true, false})
                    for (bool unit : {false, true})
                        for (int64_t m : {1, 3, 4, 7, 8, 13, 32})
                            for (int64_t n : {1, 3, 4, 5, 9, 16, 32}) {
                                const int64_t k = left ? m : n, lda = k + 2, ldb = m + 3;
                                const auto a = triangle(k, lda, upper, unit, uint32_t(m * 37 + n));
                                std::vector<double> b0(static_cast<size_t>(ldb * (n + 1)), -5.0);
                                random_fill(b0.data(), m, n, ldb, uint32_t(m + 5 * n));
                                auto b = b0;
                                call_leaf(p, lb, left, upper, notrans, unit, m, n, a.data(), lda, b.data(), ldb);
                                const std::string what = std::string(p.tag) + (left ? " L" : " R") +
                                                         (upper ? "U" : "L") + (notrans ? "N" : "T") +
                                                         (unit ? "U" : "N") + " " + std::to_string(m) + "x" +
                                                         std::to_string(n);
                                EXPECT_TRUE(leaf_solves(left, upper, notrans, unit, m, n, a.data(), lda, b.data(),
                                                        b0.data(), ldb))
                                    << what;
                                for (int64_t j = 0; j <= n; ++j)
                                    for (int64_t i = 0; i < ldb; ++i) {
                                        if (i >= m || j >= n) {
                                            ASSERT_EQ(b0[i + j * ldb], b[i + j * ldb]) << what << " outside B";
                                        }
                                    }
                                if (m % 4 == 0 && (!left || n % 4 == 0)) {
                                    auto want = b0;
                                    if (left) left_model(upper, notrans, !unit, m, n, a.data(), lda, want.data(), ldb);
                                    else right_model(upper, notrans, !unit, m, n, a.data(), lda, want.data(), ldb);
                                    for (size_t i = 0; i < want.size(); ++i)
                                        ASSERT_TRUE(same(want[i], b[i])) << what << " kernel bits at " << i;
                                }
                            }
    }
}

// The worked splits, step by step with the path's own routines: LUN 7 x 9
// (trailing 4 x 4 packed, backward kernel on rows 3 .. 6 of columns 0 .. 7,
// GEMM into rows 0 .. 2, unblocked rows 0 .. 2, unblocked column 8 over the
// whole triangle) and RUT 7 x 5 (unblocked rows 4 .. 6, then the whole
// triangle packed and the backward kernel on rows 0 .. 3 from B(2, 4),
// stride 20).
TEST(DtrsmPairLeaves, WorkedSplits) {
    for (const auto& p : runnable_paths()) {
        leaf_buffers lb;
        const double one = 1.0, minus_one = -1.0;
        const int64_t flag = 1;
        {
            const int64_t m = 7, n = 9, lda = 8, ldb = 9;
            const auto a = triangle(m, lda, true, false, 41);
            std::vector<double> b(static_cast<size_t>(ldb * n));
            random_fill(b.data(), m, n, ldb, 42);
            auto want = b;
            aligned_doubles packed(8448 / 8), panel(4 * 4 * 2 + 2);
            const int64_t four = 4, eight = 8, three = 3, zero = 0;
            p.pack("L", "U", "N", "N", &four, a.data() + 3 + 3 * lda, &lda, packed.data());
            p.lb(&four, &eight, packed.data(), panel.data(), &zero, want.data() + 6, &ldb, &flag);
            p.gemm("N", "N", &three, &eight, &four, &minus_one, a.data() + 3 * lda, &lda, want.data() + 3, &ldb, &one,
                   want.data(), &ldb);
            p.unblocked("L", "U", "N", "N", &three, &eight, &one, a.data(), &lda, want.data(), &ldb);
            const int64_t seven = 7, onecol = 1;
            p.unblocked("L", "U", "N", "N", &seven, &onecol, &one, a.data(), &lda, want.data() + 8 * ldb, &ldb);
            call_leaf(p, lb, true, true, true, false, m, n, a.data(), lda, b.data(), ldb);
            for (size_t i = 0; i < b.size(); ++i) EXPECT_TRUE(same(want[i], b[i])) << p.tag << " LUN 7x9 at " << i;
        }
        {
            const int64_t m = 7, n = 5, lda = 6, ldb = 8;
            const auto a = triangle(n, lda, true, false, 43);
            std::vector<double> b(static_cast<size_t>(ldb * n));
            random_fill(b.data(), m, n, ldb, 44);
            auto want = b;
            const int64_t three = 3, four = 4, twenty = 20;
            p.unblocked("R", "U", "T", "N", &three, &n, &one, a.data(), &lda, want.data() + 4, &ldb);
            aligned_doubles packed(8448 / 8), panel(20 + 2);
            p.pack("R", "U", "T", "N", &n, a.data(), &lda, packed.data());
            p.rb(&four, &n, packed.data(), panel.data(), &twenty, want.data() + 2 + 4 * ldb, &ldb, &flag);
            call_leaf(p, lb, false, true, false, false, m, n, a.data(), lda, b.data(), ldb);
            for (size_t i = 0; i < b.size(); ++i) EXPECT_TRUE(same(want[i], b[i])) << p.tag << " RUT 7x5 at " << i;
        }
    }
}

// A subnormal anywhere on a non-unit diagonal, also outside the part that
// would be packed, sends the whole block to the unblocked solver (its bits);
// zero, infinite and NaN diagonal entries do not, and a unit diagonal is
// never looked at.
TEST(DtrsmPairLeaves, SubnormalDiagonalGoesToTheUnblockedSolver) {
    const double subnormal = std::numeric_limits<double>::denorm_min() * 12345.0;
    for (const auto& p : runnable_paths()) {
        leaf_buffers lb;
        for (bool left : {false, true})
            for (bool upper : {true, false})
                for (bool notrans : {true, false}) {
                    const int64_t m = left ? 7 : 8, n = left ? 8 : 7, k = left ? m : n, lda = k + 1, ldb = m + 2;
                    for (int64_t at : {int64_t(1), k - 1}) {
                        auto a = triangle(k, lda, upper, false, uint32_t(50 + at));
                        a[at + at * lda] = -subnormal;
                        std::vector<double> b(static_cast<size_t>(ldb * n));
                        random_fill(b.data(), m, n, ldb, 51);
                        auto want = b;
                        const double one = 1.0;
                        p.unblocked(left ? "L" : "R", upper ? "U" : "L", notrans ? "N" : "T", "N", &m, &n, &one,
                                    a.data(), &lda, want.data(), &ldb);
                        call_leaf(p, lb, left, upper, notrans, false, m, n, a.data(), lda, b.data(), ldb);
                        for (size_t i = 0; i < b.size(); ++i)
                            ASSERT_TRUE(same(want[i], b[i])) << p.tag << " left=" << left << " at=" << at;
                    }
                    // Zero, infinity and NaN stay on the kernel's road: with
                    // m (side R) and m, n (side L) in whole groups the
                    // kernel's bits.
                    {
                        const int64_t mm = 8, nn = 8, kk = 8, lda8 = 9, ldb8 = 9;
                        for (double v : {0.0, -0.0, inf_d, nan_d}) {
                            auto a = triangle(kk, lda8, upper, false, 60);
                            a[3 + 3 * lda8] = v;
                            std::vector<double> b(static_cast<size_t>(ldb8 * nn));
                            random_fill(b.data(), mm, nn, ldb8, 61);
                            auto want = b;
                            if (left) left_model(upper, notrans, true, mm, nn, a.data(), lda8, want.data(), ldb8);
                            else right_model(upper, notrans, true, mm, nn, a.data(), lda8, want.data(), ldb8);
                            call_leaf(p, lb, left, upper, notrans, false, mm, nn, a.data(), lda8, b.data(), ldb8);
                            for (size_t i = 0; i < b.size(); ++i)
                                ASSERT_TRUE(same(want[i], b[i])) << p.tag << " left=" << left << " diag " << v;
                        }
                    }
                }
    }
}

}  // namespace
