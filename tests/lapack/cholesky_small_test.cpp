// The small-matrix Cholesky members, real and complex single, against the
// scalar models of their operation orders: every order 0 to 16, both
// triangles and every spelling of the option, bit for bit, with the other
// triangle and the padding full of NaNs that must neither leak in nor be
// written; then the pivots that fail (zero of either sign, NaN, negative,
// the NaN off the diagonal) at the step the member reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/cholesky_model.h"
#include "common/lapack_kit.h"
#include "common/members.h"
#include "lapack/lapack_dispatch.h"
#include "lapack/lapack_internal.h"
#include "lapack/rcp28.h"

namespace {

using namespace qvr_test::lapack;

using potrf_fn = void (*)(const char*, const qvr_int*, float*, const qvr_int*, qvr_int*, qvr_len);
struct member {
    const char* tag;
    potrf_fn fn;
};
#define QVR_CHOL_MEMBERS_(fam)                                                                                       \
    {{"avx512", &qvr::fam##_avx512}, {"avx512m", &qvr::fam##_avx512m}, {"avx2", &qvr::fam##_avx2},                  \
     {"avx", &qvr::fam##_avx},       {"sse42", &qvr::fam##_sse42},     {"ssse3", &qvr::fam##_ssse3},                 \
     {"sse2", &qvr::fam##_sse2}}
const member spotrf_members[] = QVR_CHOL_MEMBERS_(spotrf_small);
const member cpotrf_members[] = QVR_CHOL_MEMBERS_(cpotrf_small);

using cf = std::complex<float>;
constexpr float qnan = std::numeric_limits<float>::quiet_NaN();

// Equal bits, or NaN on both sides (the payload of a NaN made inside a fused
// operation is the processor's, not the order's).
std::string first_difference(const std::vector<float>& got, const std::vector<float>& want) {
    for (size_t i = 0; i < got.size(); ++i) {
        uint32_t g, w;
        std::memcpy(&g, &got[i], 4);
        std::memcpy(&w, &want[i], 4);
        if (g == w || (std::isnan(got[i]) && std::isnan(want[i]))) continue;
        return "float " + std::to_string(i) + ": got " + std::to_string(got[i]) + " (0x" + std::to_string(g) +
               "), model " + std::to_string(want[i]) + " (0x" + std::to_string(w) + ")";
    }
    return "";
}

// A positive definite matrix of order n in triangle `tri` ('U' or 'L') of a
// column-major array with leading dimension ld; `width` 1 (real) or 2
// (complex). The strict other triangle and the rows below n hold NaN, and
// so do the imaginary parts of the diagonal.
std::vector<float> definite(qvr_int n, qvr_int ld, int width, char tri, uint64_t seed) {
    std::vector<float> a(static_cast<size_t>(width * ld * (n > 0 ? n : 1)), qnan);
    uint64_t s = seed * 6364136223846793005ull + 1442695040888963407ull;
    auto next = [&] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(static_cast<int64_t>(s >> 40) - (1 << 23)) * 0x1p-23f;  // [-1, 1)
    };
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < n; ++i) {
            const bool mine = tri == 'U' ? i <= j : i >= j;
            if (!mine) continue;
            float* e = &a[static_cast<size_t>(width * (i + j * ld))];
            e[0] = i == j ? static_cast<float>(n) + 1.0f + next() * 0.5f : next();
            if (width == 2 && i != j) e[1] = next();
        }
    return a;
}

float* at(std::vector<float>& a, qvr_int ld, int width, qvr_int i, qvr_int j) {
    return &a[static_cast<size_t>(width * (i + j * ld))];
}

template <class Order, class Model>
void check_against_model(const member& mb, int width, const Order& order, Model model, std::vector<float> a,
                         char uplo, qvr_int n, qvr_int ld, qvr_int want_info = -1) {
    std::vector<float> want = a;
    qvr_int info = -77, model_info = -77;
    model(order, uplo, n, want.data(), ld, &model_info);
    mb.fn(&uplo, &n, a.data(), &ld, &info, 1);
    EXPECT_EQ(info, model_info);
    if (want_info >= 0) {
        EXPECT_EQ(info, want_info);
    }
    EXPECT_EQ(first_difference(a, want), "");
    // Every diagonal element written by the complex members is real, +0 imaginary.
    if (width == 2)
        for (qvr_int j = 0; j < n && (info == 0 || j < info); ++j) {
            uint32_t bits;
            std::memcpy(&bits, at(a, ld, 2, j, j) + 1, 4);
            EXPECT_EQ(bits, 0u) << "imaginary part of diagonal " << j;
        }
}

template <class Order, class Model>
void every_order(const member* members, size_t count, int width, Order (*order_of)(const std::string&), Model model) {
    qvr_test::for_each_runnable(std::vector<member>(members, members + count), [&](const member& mb) {
        const auto order = order_of(mb.tag);
        for (const char uplo : {'U', 'u', 'L', 'l', 'X'}) {
            const char tri = (uplo & 0xDF) == 'U' ? 'U' : 'L';
            for (qvr_int n = -1; n <= 16; ++n) {
                SCOPED_TRACE(::testing::Message() << mb.tag << " uplo " << uplo << " n " << n);
                const qvr_int ld = n > 0 ? n + 3 : 1;
                check_against_model(mb, width, order, model, definite(n, ld, width, tri, 100 + n), uplo, n, ld,
                                    0);
            }
        }
    });
}

TEST(SmallCholesky, RealMembersFollowTheirOrderAtEveryOrder) {
    every_order(spotrf_members, std::size(spotrf_members), 1, spotrf_small_order_of, spotrf_small_model);
}

TEST(SmallCholesky, ComplexMembersFollowTheirOrderAtEveryOrder) {
    every_order(cpotrf_members, std::size(cpotrf_members), 2, cpotrf_small_order_of, cpotrf_small_model);
}

// Failing pivots: the step reported, the failing value stored as it was
// computed, the finished steps final and the rest of the triangle as input.
template <class Order, class Model>
void failures(const member* members, size_t count, int width, Order (*order_of)(const std::string&), Model model) {
    struct fault {
        const char* what;
        qvr_int step;  // 1-based step that fails
        float value;   // written at the place below
        bool off_diagonal;
    };
    const fault faults[] = {
        {"+0 pivot", 1, 0.0f, false},     {"-0 pivot", 1, -0.0f, false},    {"NaN pivot", 1, qnan, false},
        {"negative", 3, -1.0f, false},    {"NaN late", 5, qnan, false},     {"-inf", 2, -INFINITY, false},
        {"NaN off the diagonal", 4, qnan, true},
    };
    qvr_test::for_each_runnable(std::vector<member>(members, members + count), [&](const member& mb) {
        const auto order = order_of(mb.tag);
        for (const char tri : {'U', 'L'})
            for (const qvr_int n : {qvr_int{1}, qvr_int{2}, qvr_int{3}, qvr_int{4}, qvr_int{5}, qvr_int{6},
                                    qvr_int{9}, qvr_int{16}})
                for (const fault& f : faults) {
                    if (f.step > n) continue;
                    SCOPED_TRACE(::testing::Message() << mb.tag << " " << tri << " n " << n << " " << f.what);
                    const qvr_int ld = n + 1, k = f.step - 1;
                    std::vector<float> a = definite(n, ld, width, tri, 7 * n + f.step);
                    if (f.off_diagonal) {
                        if (k == 0) continue;
                        // Row k of L (column k of U), left of the diagonal.
                        *(tri == 'U' ? at(a, ld, width, 0, k) : at(a, ld, width, k, 0)) = f.value;
                    } else {
                        *at(a, ld, width, k, k) = f.value;
                    }
                    check_against_model(mb, width, order, model, a, tri, n, ld, f.step);
                }
        // An exactly zero pivot at step 2 from the update: [[1, 1], [1, 1]]
        // leaves 1 - 1 * 1 = +0 on every path.
        for (const char tri : {'U', 'L'})
            for (const qvr_int n : {qvr_int{2}, qvr_int{7}}) {
                SCOPED_TRACE(::testing::Message() << mb.tag << " " << tri << " n " << n << " zero update");
                const qvr_int ld = n;
                std::vector<float> a = definite(n, ld, width, tri, 3);
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < n; ++i)
                        if (tri == 'U' ? i <= j : i >= j) {
                            float* e = at(a, ld, width, i, j);
                            e[0] = i == j ? 1.0f : (i + j == 1 ? 1.0f : 0.0f);
                            if (width == 2 && i != j) e[1] = 0.0f;
                        }
                qvr_int info = -1;
                const char uplo = tri;
                mb.fn(&uplo, &n, a.data(), &ld, &info, 1);
                EXPECT_EQ(info, 2);
                uint32_t bits;
                std::memcpy(&bits, at(a, ld, width, 1, 1), 4);
                EXPECT_EQ(bits, 0u) << "the zero pivot is stored as +0";
            }
    });
}

TEST(SmallCholesky, RealMembersStopAtTheFailingPivot) {
    failures(spotrf_members, std::size(spotrf_members), 1, spotrf_small_order_of, spotrf_small_model);
}

TEST(SmallCholesky, ComplexMembersStopAtTheFailingPivot) {
    failures(cpotrf_members, std::size(cpotrf_members), 2, cpotrf_small_order_of, cpotrf_small_model);
}

// An infinite target: after the scaling by (1/s, -0) that part is infinite
// and the other NaN; the next pivot is NaN and fails there.
TEST(SmallCholesky, ComplexInfiniteTargetPoisonsTheNextPivot) {
    qvr_test::for_each_runnable(std::vector<member>(std::begin(cpotrf_members), std::end(cpotrf_members)),
                                [&](const member& mb) {
        for (const qvr_int n : {qvr_int{3}, qvr_int{8}}) {
            SCOPED_TRACE(::testing::Message() << mb.tag << " n " << n);
            const qvr_int ld = n;
            std::vector<float> a = definite(n, ld, 2, 'L', 21);
            at(a, ld, 2, 1, 0)[0] = INFINITY;
            check_against_model(mb, 2, cpotrf_small_order_of(mb.tag), cpotrf_small_model, a, 'L', n, ld, 2);
            qvr_int info = 0;
            const char uplo = 'L';
            mb.fn(&uplo, &n, a.data(), &ld, &info, 1);
            EXPECT_TRUE(std::isinf(at(a, ld, 2, 1, 0)[0]));
            EXPECT_TRUE(std::isnan(at(a, ld, 2, 1, 0)[1]));
            EXPECT_TRUE(std::isnan(at(a, ld, 2, 1, 1)[0]));
        }
    });
}

// The real members' orders differ where the tables say: the lone element of
// order 2 is a quotient by the root on some paths and a product with the
// reciprocal on others. With a11 = 9 and a21 = 5 the two round apart
// (5 / 3 and 5 * (1 / 3) differ in the last bit), so this shows each member
// taking its own road, independently of the model.
TEST(SmallCholesky, LoneElementOfOrderTwoFollowsThePath) {
    volatile float three = 3.0f, five = 5.0f;
    const float quotient = five / three, product = five * (1.0f / three);
    ASSERT_NE(quotient, product) << "the fixture no longer tells the two apart";
    qvr_test::for_each_runnable(std::vector<member>(std::begin(spotrf_members), std::end(spotrf_members)),
                                [&](const member& mb) {
        const std::string tag = mb.tag;
        if (tag == "avx512m") return;  // estimated reciprocal: the model test covers it
        for (const char uplo : {'L', 'U'}) {
            float a[4] = {9.0f, 5.0f, 5.0f, 5.0f};
            a[uplo == 'L' ? 2 : 1] = qnan;
            const qvr_int n = 2, ld = 2;
            qvr_int info = -1;
            mb.fn(&uplo, &n, a, &ld, &info, 1);
            ASSERT_EQ(info, 0);
            const bool divides = tag != "sse2";
            EXPECT_EQ(a[uplo == 'L' ? 1 : 2], divides ? quotient : product) << tag << " " << uplo;
        }
    });
}

// ---------------------------------------------------------------------------
// The unblocked real members, one per triangle. Those that update before
// the test follow their model bit for bit, across the thresholds of their
// regimes and with a failure in the middle (row or column j then holds its
// update, unscaled); those that compose the dot, GEMV and scaling services
// give a sound factor and leave the failing row or column as it came in.

const member spotf2_upper_members[] = QVR_CHOL_MEMBERS_(spotf2_upper);
const member spotf2_lower_members[] = QVR_CHOL_MEMBERS_(spotf2_lower);

bool updates_before_test(const std::string& tag) { return tag == "avx2" || tag == "avx" || tag == "sse42" || tag == "ssse3"; }

TEST(UnblockedCholesky, RealMembersByTriangle) {
    for (const char tri : {'U', 'L'}) {
        const member* members = tri == 'U' ? spotf2_upper_members : spotf2_lower_members;
        qvr_test::for_each_runnable(std::vector<member>(members, members + 7), [&](const member& mb) {
            const std::string tag = mb.tag;
            for (const qvr_int n : {qvr_int{1}, qvr_int{2}, qvr_int{5}, qvr_int{17}, qvr_int{19}, qvr_int{20},
                                    qvr_int{33}, qvr_int{49}, qvr_int{50}, qvr_int{61}})
                for (const qvr_int fail_at : {qvr_int{0}, n / 2 + 1}) {
                    if (fail_at == 1 && n > 1) continue;
                    SCOPED_TRACE(::testing::Message() << tag << " " << tri << " n " << n << " fail at " << fail_at);
                    const qvr_int ld = n + 2;
                    std::vector<float> a = definite(n, ld, 1, tri, 40 + n);
                    if (fail_at > 0) *at(a, ld, 1, fail_at - 1, fail_at - 1) = -1.0f;
                    const std::vector<float> input = a;
                    const char other = tri == 'U' ? 'L' : 'U';  // the member ignores the option
                    qvr_int info = -77;
                    mb.fn(&other, &n, a.data(), &ld, &info, 1);
                    EXPECT_EQ(info, fail_at > 0 ? fail_at : -77);
                    if (updates_before_test(tag)) {
                        std::vector<float> want = input;
                        qvr_int model_info = -77;
                        spotf2_inline_model(tag == "avx2", tri, n, want.data(), ld, &model_info);
                        EXPECT_EQ(model_info, info);
                        EXPECT_EQ(first_difference(a, want), "");
                        continue;
                    }
                    // Padding and the other triangle (NaN) untouched.
                    for (qvr_int j = 0; j < n; ++j)
                        for (qvr_int i = 0; i < ld; ++i)
                            if (i >= n || (tri == 'U' ? i > j : i < j)) {
                                EXPECT_TRUE(std::isnan(a[i + j * ld]));
                            }
                    if (fail_at == 0) {
                        matrix<float> am(n, n, ld), f(n, n, ld);
                        for (qvr_int j = 0; j < n; ++j)
                            for (qvr_int i = 0; i < n; ++i) {
                                am(i, j) = input[i + j * ld];
                                f(i, j) = a[i + j * ld];
                            }
                        EXPECT_LE(cholesky_residual(tri, am, f.ptr(), ld), 30.0);
                    } else {
                        // The failing row (column) beyond the diagonal, and all after it, as input.
                        const qvr_int j = fail_at - 1;
                        for (qvr_int c = j + 1; c < n; ++c)
                            for (qvr_int r = j; r <= c; ++r) {
                                const qvr_int i = tri == 'U' ? r : c, k = tri == 'U' ? c : r;
                                EXPECT_EQ(a[i + k * ld], input[i + k * ld]) << i << "," << k;
                            }
                    }
                }
            // n <= 0: nothing read or written, info kept.
            for (const qvr_int n : {qvr_int{0}, qvr_int{-3}}) {
                float cell = qnan;
                qvr_int info = 5, ld = 1;
                mb.fn(&tri, &n, &cell, &ld, &info, 1);
                EXPECT_EQ(info, 5);
                EXPECT_TRUE(std::isnan(cell));
            }
        });
    }
}

const member cpotf2_upper_members[] = QVR_CHOL_MEMBERS_(cpotf2_upper);
const member cpotf2_lower_members[] = QVR_CHOL_MEMBERS_(cpotf2_lower);

// The complex unblocked members across the switches of formulation (19/20,
// 49/50): a sound factor with real diagonal (+0 imaginary) whatever the
// input diagonal's imaginary parts hold, the other triangle untouched; at a
// failure in the middle the finished lines are final, the failing row
// (column) holds its unscaled update on the tuned members and its input on
// the reference ones, and everything after it is as input.
TEST(UnblockedCholesky, ComplexMembersByTriangle) {
    for (const char tri : {'U', 'L'}) {
        const member* members = tri == 'U' ? cpotf2_upper_members : cpotf2_lower_members;
        qvr_test::for_each_runnable(std::vector<member>(members, members + 7), [&](const member& mb) {
            const std::string tag = mb.tag;
            for (const qvr_int n : {qvr_int{1}, qvr_int{2}, qvr_int{19}, qvr_int{20}, qvr_int{49}, qvr_int{50},
                                    qvr_int{60}})
                for (const qvr_int fail_at : {qvr_int{0}, n / 2 + 1}) {
                    if (fail_at == 1 && n > 1) continue;
                    SCOPED_TRACE(::testing::Message() << tag << " " << tri << " n " << n << " fail at " << fail_at);
                    const qvr_int ld = n + 1;
                    std::vector<float> a = definite(n, ld, 2, tri, 70 + n);
                    if (fail_at > 0) *at(a, ld, 2, fail_at - 1, fail_at - 1) = -1.0f;
                    const std::vector<float> input = a;
                    qvr_int info = -77;
                    mb.fn(&tri, &n, a.data(), &ld, &info, 1);
                    EXPECT_EQ(info, fail_at > 0 ? fail_at : -77);
                    auto elem = [&](const std::vector<float>& v, qvr_int i, qvr_int j) {
                        return cf(v[2 * (i + j * ld)], v[2 * (i + j * ld) + 1]);
                    };
                    for (qvr_int j = 0; j < n; ++j)
                        for (qvr_int i = 0; i < ld; ++i)
                            if (i >= n || (tri == 'U' ? i > j : i < j)) {
                                EXPECT_TRUE(std::isnan(a[2 * (i + j * ld)]) && std::isnan(a[2 * (i + j * ld) + 1]));
                            }
                    const qvr_int stop = fail_at > 0 ? fail_at - 1 : n;
                    for (qvr_int j = 0; j <= stop && j < n; ++j) {
                        uint32_t bits;
                        std::memcpy(&bits, &a[2 * (j + j * ld) + 1], 4);
                        EXPECT_EQ(bits, 0u) << "imaginary part of diagonal " << j;
                    }
                    if (fail_at == 0) {
                        matrix<cf> am(n, n, ld), f(n, n, ld);
                        for (qvr_int j = 0; j < n; ++j)
                            for (qvr_int i = 0; i < n; ++i) {
                                am(i, j) = i == j ? cf(input[2 * (i + j * ld)], 0.0f) : elem(input, i, j);
                                f(i, j) = elem(a, i, j);
                            }
                        EXPECT_LE(cholesky_residual(tri, am, f.ptr(), ld), 30.0);
                        continue;
                    }
                    const qvr_int j = fail_at - 1;
                    const bool tuned = updates_before_test(tag);
                    for (qvr_int c = j + 1; c < n; ++c) {
                        // The failing line: input, or input minus its update from the finished lines.
                        const qvr_int i0 = tri == 'U' ? j : c, k0 = tri == 'U' ? c : j;
                        std::complex<double> want = elem(input, i0, k0);
                        if (tuned)
                            for (qvr_int l = 0; l < j; ++l) {
                                const cf x = tri == 'U' ? elem(a, l, j) : elem(a, j, l);
                                const cf y = tri == 'U' ? elem(a, l, c) : elem(a, c, l);
                                want -= std::complex<double>(std::conj(x)) * std::complex<double>(y);
                            }
                        const cf got = elem(a, i0, k0);
                        if (!tuned)
                            EXPECT_EQ(got, elem(input, i0, k0)) << c;
                        else
                            EXPECT_LE(std::abs(std::complex<double>(got) - want), 1e-5 * (1 + std::abs(want))) << c;
                        // Everything after the failing line is as input.
                        for (qvr_int r = j + 1; r <= c; ++r) {
                            const qvr_int i = tri == 'U' ? r : c, k = tri == 'U' ? c : r;
                            EXPECT_EQ(first_difference({a[2 * (i + k * ld)], a[2 * (i + k * ld) + 1]},
                                                       {input[2 * (i + k * ld)], input[2 * (i + k * ld) + 1]}),
                                      "")
                                << i << "," << k;
                        }
                    }
                }
        });
    }
}

// CPOTF2 and SPOTF2 send orders up to 16 to the small-matrix kernel and
// orders from 17 on to the unblocked kernel of the triangle: the front's
// result is bit for bit the one of the dispatcher it names.
TEST(UnblockedCholesky, FrontsChooseTheirKernelByOrder) {
    using fn = void (*)(const char*, const qvr_int*, float*, const qvr_int*, qvr_int*, qvr_len);
    struct road {
        int width;
        fn front;
        fn small, upper, lower;
    };
    const road roads[] = {
        {1, [](const char* u, const qvr_int* n, float* a, const qvr_int* l, qvr_int* i, qvr_len) { qvr::SPOTF2(u, n, a, l, i, 1); },
         qvr::spotrf_small_dispatch, qvr::spotf2_upper_dispatch, qvr::spotf2_lower_dispatch},
        {2, [](const char* u, const qvr_int* n, float* a, const qvr_int* l, qvr_int* i, qvr_len) { qvr::CPOTF2(u, n, a, l, i, 1); },
         qvr::cpotrf_small_dispatch, qvr::cpotf2_upper_dispatch, qvr::cpotf2_lower_dispatch},
    };
    for (const road& r : roads)
        for (const char* uplo : {"u", "L"})
            for (const qvr_int n : {qvr_int{16}, qvr_int{17}}) {
                SCOPED_TRACE(::testing::Message() << "width " << r.width << " " << uplo << " n " << n);
                const char tri = (uplo[0] & 0xDF) == 'U' ? 'U' : 'L';
                const qvr_int ld = n;
                std::vector<float> a = definite(n, ld, r.width, tri, 5 + n), b = a;
                qvr_int info = -1, info_b = 0;
                r.front(uplo, &n, a.data(), &ld, &info, 1);
                const fn kernel = n <= 16 ? r.small : (tri == 'U' ? r.upper : r.lower);
                kernel(uplo, &n, b.data(), &ld, &info_b, 1);
                EXPECT_EQ(info, 0);
                EXPECT_EQ(info_b, 0);
                EXPECT_EQ(first_difference(a, b), "");
            }
}

// The unblocked triangular inverses on integer data, whose inverse is exact
// in any order of operations: unit diagonal (the stored diagonal, NaN here,
// is neither read nor changed) and non-unit, both triangles; the other
// triangle is not touched.
template <class R, class F> void check_trti2(F trti2) {
    for (const char uplo : {'U', 'L'})
        for (const char diag : {'U', 'N'})
            for (const qvr_int n : {qvr_int{1}, qvr_int{4}, qvr_int{7}}) {
                SCOPED_TRACE(::testing::Message() << uplo << diag << " n " << n);
                const qvr_int ld = n + 1;
                std::vector<R> a(static_cast<size_t>(ld * n), std::numeric_limits<R>::quiet_NaN());
                // T = D (I + N), N strictly triangular with small integers, D = 2^k.
                std::vector<double> t(static_cast<size_t>(n * n), 0.0);
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < n; ++i) {
                        const bool mine = uplo == 'U' ? i < j : i > j;
                        if (mine) t[i + j * n] = static_cast<double>((i * 3 + j * 5) % 5) - 2.0;
                        if (i == j) t[i + j * n] = diag == 'U' ? 1.0 : std::ldexp(1.0, static_cast<int>(j % 3) - 1);
                    }
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < n; ++i)
                        if ((uplo == 'U' ? i < j : i > j) || (i == j && diag == 'N')) a[i + j * ld] = static_cast<R>(t[i + j * n]);
                // inv(T) by columns in double (exact for these entries).
                std::vector<double> inv(static_cast<size_t>(n * n), 0.0);
                for (qvr_int c = 0; c < n; ++c) {
                    if (uplo == 'U') {
                        for (qvr_int i = c; i >= 0; --i) {
                            double v = i == c ? 1.0 : 0.0;
                            for (qvr_int k = i + 1; k <= c; ++k) v -= t[i + k * n] * inv[k + c * n];
                            inv[i + c * n] = v / t[i + i * n];
                        }
                    } else {
                        for (qvr_int i = c; i < n; ++i) {
                            double v = i == c ? 1.0 : 0.0;
                            for (qvr_int k = c; k < i; ++k) v -= t[i + k * n] * inv[k + c * n];
                            inv[i + c * n] = v / t[i + i * n];
                        }
                    }
                }
                qvr_int info = -3;
                trti2(&uplo, &diag, &n, a.data(), &ld, &info, 1, 1);
                EXPECT_EQ(info, 0);
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < ld; ++i) {
                        const bool mine = i < n && ((uplo == 'U' ? i < j : i > j) || (i == j && diag == 'N'));
                        if (mine)
                            EXPECT_EQ(a[i + j * ld], static_cast<R>(inv[i + j * n])) << i << "," << j;
                        else
                            EXPECT_TRUE(std::isnan(a[i + j * ld])) << i << "," << j;
                    }
            }
}

TEST(UnblockedFronts, TriangularInversesInPlace) {
    check_trti2<double>(qvr::DTRTI2);
    check_trti2<float>(qvr::STRTI2);
}

// The estimate-and-correction square root and quotient of the avx512m
// members: within one unit in the last place of the IEEE results over the
// whole range of positive normal values (sampled), the IEEE results at the
// fixed-up operands, and the scaling of small operands exact.
TEST(ManyCoreEstimates, RootAndQuotientStayWithinOneUlp) {
    auto ulps = [](float x, float y) {
        uint32_t a, b;
        std::memcpy(&a, &x, 4);
        std::memcpy(&b, &y, 4);
        return a > b ? a - b : b - a;
    };
    uint32_t worst_root = 0, worst_quotient = 0;
    for (uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 4099) {
        float d;
        std::memcpy(&d, &bits, 4);
        worst_root = std::max(worst_root, ulps(qvr::rcp28::sqrt(d), std::sqrt(d)));
        worst_quotient = std::max(worst_quotient, ulps(qvr::rcp28::reciprocal(d), 1.0f / d));
        worst_quotient = std::max(worst_quotient, ulps(qvr::rcp28::divide(3.0f, d), 3.0f / d));
    }
    EXPECT_LE(worst_root, 1u);
    EXPECT_LE(worst_quotient, 1u);
    EXPECT_EQ(qvr::rcp28::sqrt(1.0f), 1.0f);
    EXPECT_EQ(qvr::rcp28::sqrt(INFINITY), INFINITY);
    EXPECT_EQ(qvr::rcp28::sqrt(0x1p-140f), 0x1p-70f);
    EXPECT_EQ(qvr::rcp28::sqrt(0.25f), 0.5f);
    EXPECT_TRUE(std::isnan(qvr::rcp28::sqrt(-1.0f)));
    EXPECT_EQ(qvr::rcp28::reciprocal(INFINITY), 0.0f);
    EXPECT_EQ(qvr::rcp28::reciprocal(4.0f), 0.25f);
}

}  // namespace
