// The double-precision GEMV members of the AVX-512, many-core AVX-512 and
// AVX2 paths and their inner kernels, against a model of their stated order,
// bit for bit:
//
// - trans N (every kernel and driver): per row the fused chain
//   y = fma(a(i, j), fl(alpha x_j), y) over the columns in ascending order;
//   neither grouping, row tails nor the drivers' blocks change a bit;
// - transposed, per column and per kernel call:
//   avx512   lane k takes rows k mod 8, fused; a pair and a single keep the
//            upper halves of the 16-row steps in a second accumulator;
//            s_k = a_k + a_{k+4}, t = (s0 + s1) + (s2 + s3), y = fma(alpha, t, y);
//   avx512m  the same lanes in one accumulator; groups of eight columns apply
//            alpha lane by lane, y = fma(alpha, lane k, y) for k = 0 ... 7;
//            the other columns reduce t = (s1 + s2) + (s0 + s3);
//   avx2     four lanes; 8 rows per step as acc + fma(x_lo, a_lo, fl(x_hi a_hi));
//            a 4-row vector fused in groups of four columns, product rounded
//            first in the pair and the single; the last m mod 4 rows fused on
//            all lanes with zeros in the lanes past m; t = (a0 + a1) + (a2 + a3);
// - drivers: with a non-unit stride the AVX-512 members call the kernel per
//   block of 1000 rows (alpha applied per block) and the AVX2 member, in the
//   transposed form with incx != 1, per block of 512 rows; without a work
//   buffer the AVX2 member uses its own fused loops.
//
// A's rows below m, the gaps of x and the margins hold NaN and the gaps of y
// a sentinel; a round against guard pages shows reads and writes outside the
// block and the used elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "blas/level2/dgemv_kernels.h"
#include "blas/level2/level2_dispatch.h"
#include "common/bits.h"
#include "common/gemv_model.h"
#include "common/gemv_operands.h"
#include "common/members.h"
#include "service/test_seams.h"

namespace {

using namespace qvr_test::gemv;
using qvr_test::vector_place;

const double nan_d = std::numeric_limits<double>::quiet_NaN();

const qvr_int ms[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 511, 512, 513, 1000, 1001, 2001};
const qvr_int ns[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 127, 128, 129, 257};
// Byte offsets modulo 64 (16 and 32 for the wide paths).
const std::size_t offsets[] = {0, 4, 8, 12, 16, 32};

enum class kind { avx512, avx512m, avx2 };

// ---------------------------------------------------------------------------
// The model of one transposed kernel call: column j of an n-column call over
// `rows` rows (col: the column's first row in the block, xp: the block's x).
double reduce_s(const std::vector<double> &a, bool cross) {
    const double s0 = a[0] + a[4], s1 = a[1] + a[5], s2 = a[2] + a[6], s3 = a[3] + a[7];
    return cross ? (s1 + s2) + (s0 + s3) : (s0 + s1) + (s2 + s3);
}

void t_kernel_column(kind k, qvr_int j, qvr_int n, qvr_int rows, const double *col, const double *xp, double alpha,
                     double &y) {
    const vec_ref<const double> x{xp, rows, 1};
    if (k == kind::avx2) {
        const bool four = j < n / 4 * 4;
        double acc[4] = {0, 0, 0, 0};
        qvr_int i = 0;
        for (; i + 8 <= rows; i += 8)
            for (int l = 0; l < 4; ++l) {
                double p = xp[i + 4 + l] * col[i + 4 + l];
                p = std::fma(xp[i + l], col[i + l], p);
                acc[l] = acc[l] + p;
            }
        if (i + 4 <= rows) {
            for (int l = 0; l < 4; ++l)
                acc[l] = four ? std::fma(xp[i + l], col[i + l], acc[l]) : acc[l] + xp[i + l] * col[i + l];
            i += 4;
        }
        if (i < rows)
            for (int l = 0; l < 4; ++l)
                acc[l] = i + l < rows ? std::fma(xp[i + l], col[i + l], acc[l]) : std::fma(0.0, 0.0, acc[l]);
        y = std::fma(alpha, (acc[0] + acc[1]) + (acc[2] + acc[3]), y);
        return;
    }
    const qvr_int eights = n / 8 * 8, one_acc = eights + (n - eights >= 4 ? 4 : 0);
    if (k == kind::avx512m) {
        const auto lanes = dot_lanes(modular_lanes<double>(8, fold_halves<double>), rows, col, x);
        if (j < eights) {
            for (int l = 0; l < 8; ++l) y = std::fma(alpha, lanes[l], y);
        } else {
            y = std::fma(alpha, reduce_s(lanes, true), y);
        }
        return;
    }
    if (j < one_acc) {
        y = std::fma(alpha, reduce_s(dot_lanes(modular_lanes<double>(8, fold_halves<double>), rows, col, x), false),
                     y);
        return;
    }
    // A pair or a single: rows of the upper halves of the 16-row steps in
    // lanes 8 ... 15, added lane by lane to lanes 0 ... 7.
    dot_order<double> o;
    o.lanes = 16;
    o.lane_of = [](qvr_int i, qvr_int m) { return i < m / 16 * 16 ? int(i % 16) : int(i % 8); };
    std::vector<double> l16 = dot_lanes(o, rows, col, x);
    std::vector<double> l8(8);
    for (int l = 0; l < 8; ++l) l8[l] = l16[l] + l16[l + 8];
    y = std::fma(alpha, reduce_s(l8, false), y);
}

// The product of a driver (or of one kernel call when block_rows covers m):
// trans N the fused chain, transposed one kernel call per block of
// block_rows rows.
void model_product(kind k, bool plain, qvr_int m, qvr_int n, double alpha, const double *a, qvr_int lda,
                   vec_ref<const double> x, vec_ref<double> y, qvr_int block_rows) {
    if (m < 1 || n < 1) return;
    if (plain) {
        n_chain(form::fused, m, n, alpha, a, lda, x, y);
        return;
    }
    for (qvr_int r0 = 0; r0 < m; r0 += block_rows) {
        const qvr_int rows = m - r0 < block_rows ? m - r0 : block_rows;
        std::vector<double> xs(rows);
        for (qvr_int i = 0; i < rows; ++i) xs[i] = x(r0 + i);
        for (qvr_int j = 0; j < n; ++j) t_kernel_column(k, j, n, rows, a + r0 + j * lda, xs.data(), alpha, y(j));
    }
}

// The AVX2 member's loops without a work buffer (transposed form): four
// two-lane sums over blocks of eight rows, fused; (p0 + p1) + (p2 + p3),
// lane 0 + lane 1, the rows left over fused one at a time.
void model_avx2_fallback_t(qvr_int m, qvr_int n, double alpha, const double *a, qvr_int lda,
                           vec_ref<const double> x, vec_ref<double> y) {
    for (qvr_int j = 0; j < n; ++j) {
        const double *col = a + j * lda;
        double p[4][2] = {};
        qvr_int i = 0;
        for (; i + 8 <= m; i += 8)
            for (int q = 0; q < 4; ++q)
                for (int l = 0; l < 2; ++l) p[q][l] = std::fma(col[i + 2 * q + l], x(i + 2 * q + l), p[q][l]);
        double lane[2];
        for (int l = 0; l < 2; ++l) lane[l] = (p[0][l] + p[1][l]) + (p[2][l] + p[3][l]);
        double d = lane[0] + lane[1];
        for (; i < m; ++i) d = std::fma(col[i], x(i), d);
        y(j) = std::fma(alpha, d, y(j));
    }
}

// ---------------------------------------------------------------------------
using dgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const double *, const double *,
                          const qvr_int *, const double *, const qvr_int *, const double *, double *, const qvr_int *,
                          qvr_len);
using kernel7 = void (*)(const qvr_int *, const qvr_int *, const double *, const double *, const qvr_int *,
                         const double *, double *);
using kernel8 = void (*)(const qvr_int *, const qvr_int *, const double *, const double *, const qvr_int *,
                         const double *, const qvr_int *, double *);

struct driver {
    const char *name, *tag;
    kind k;
    dgemv_fn fn;
};
const driver drivers[] = {{"dgemv_avx512", "avx512", kind::avx512, qvr::dgemv_avx512},
                          {"dgemv_avx512m", "avx512m", kind::avx512m, qvr::dgemv_avx512m},
                          {"dgemv_avx2", "avx2", kind::avx2, qvr::dgemv_avx2}};

struct kernel {
    const char *name, *tag;
    kind k;
    bool plain;
    kernel7 f7;
    kernel8 f8;
};
const kernel kernels[] = {
    {"dgemv_kernel_n_avx512", "avx512", kind::avx512, true, qvr::dgemv_kernel_n_avx512, nullptr},
    {"dgemv_kernel_t_avx512", "avx512", kind::avx512, false, qvr::dgemv_kernel_t_avx512, nullptr},
    {"dgemv_kernel_n_avx512m", "avx512m", kind::avx512m, true, qvr::dgemv_kernel_n_avx512m, nullptr},
    {"dgemv_kernel_t_avx512m", "avx512m", kind::avx512m, false, qvr::dgemv_kernel_t_avx512m, nullptr},
    {"dgemv_kernel_n_avx2", "avx2", kind::avx2, true, nullptr, qvr::dgemv_kernel_n_avx2},
    {"dgemv_kernel_t_avx2", "avx2", kind::avx2, false, nullptr, qvr::dgemv_kernel_t_avx2}};

// Rows per kernel call of a driver in the transposed form.
qvr_int t_block(kind k, qvr_int m, qvr_int incx, qvr_int incy) {
    if (k == kind::avx2) return incx == 1 ? m : 512;
    return (incx == 1 && incy == 1) ? m : 1000;
}

// One kernel call on placed operands against the model. The AVX2 kernels
// take the strided vector's stride from the layout (incx for N, incy for T);
// the other vector is contiguous.
void run_kernel(const kernel &kn, const gemv_layout &l, const gemv_places &p, double alpha, uint64_t seed) {
    gemv_operands<double> op(l, p, seed);
    std::vector<double> want = op.y_copy();
    model_product(kn.k, kn.plain, l.m, l.n, alpha, op.a_ptr(), l.lda, op.xv(), op.model_y(want), l.m);
    if (kn.f7) {
        kn.f7(&l.m, &l.n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), op.y_ptr());
    } else {
        const qvr_int inc = kn.plain ? l.incx : l.incy;
        kn.f8(&l.m, &l.n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), &inc, op.y_ptr());
    }
    ASSERT_TRUE(op.check(want)) << kn.name << " " << op.text();
}

TEST(DgemvWideKernels, MatchModelOverShapesLdaAndPlacements) {
    qvr_test::for_each_runnable(kernels, [](const kernel &kn) {
        int idx = 0;
        for (qvr_int m : ms)
            for (qvr_int n : ns) {
                ++idx;
                for (qvr_int pad : {0, 1, 4}) {
                    gemv_layout l;
                    l.trans = kn.plain ? 'N' : 'T';
                    l.m = m;
                    l.n = n;
                    l.lda = m + pad;
                    // The AVX2 kernels' strided vector: every stride in turn.
                    if (kn.k == kind::avx2) {
                        const qvr_int incs[] = {1, 2, -1, -3};
                        (kn.plain ? l.incx : l.incy) = incs[(idx + pad) % 4];
                    }
                    const auto p = gemv_places::offsets(offsets[idx % 6], offsets[(idx + 2 + pad) % 6],
                                                        offsets[(idx + 4 + pad) % 6]);
                    run_kernel(kn, l, p, 0.75 - double(idx % 3), uint64_t(idx * 7 + pad));
                    if (::testing::Test::HasFatalFailure()) return;
                }
            }
    });
}

// Every kernel against guard pages on both sides: nothing outside A's block,
// x or y is touched (row tails, masked vectors, the strided vectors' ends).
TEST(DgemvWideKernels, StayInsideTheirOperands) {
    qvr_test::for_each_runnable(kernels, [](const kernel &kn) {
        for (auto side : qvr_test::both_guard_sides)
            for (qvr_int m : {1, 3, 7, 9, 15, 17, 31, 33, 65})
                for (qvr_int n : {1, 2, 3, 5, 7, 9}) {
                    gemv_layout l;
                    l.trans = kn.plain ? 'N' : 'T';
                    l.m = m;
                    l.n = n;
                    l.lda = m;
                    if (kn.k == kind::avx2) (kn.plain ? l.incx : l.incy) = (m % 2) ? -2 : 3;
                    run_kernel(kn, l, gemv_places::guarded(side), 1.25, uint64_t(m * 16 + n));
                    if (::testing::Test::HasFatalFailure()) return;
                }
    });
}

// Kernel edge: the many-core transposed kernel's groups of eight apply alpha
// lane by lane, the columns after them reduce first -- adjacent columns of
// the same data round differently. A column whose lanes cancel exactly in
// the sum but not lane by lane tells the two apart.
TEST(DgemvWideKernels, ManycoreTransposedAppliesAlphaPerLaneInGroupsOfEight) {
    QVR_REQUIRE_PATH("avx512m");
    const qvr_int m = 8, n = 9, lda = 8;
    std::vector<double> a(m * n), x(m, 1.0), y(n, 0.0);
    const double lane[8] = {1e16, 1.0, -1e16, 1.0, 0.0, 0.0, 0.0, 0.0};
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i) a[i + j * lda] = lane[i];
    const double alpha = 1.0;
    qvr::dgemv_kernel_t_avx512m(&m, &n, &alpha, a.data(), &lda, x.data(), y.data());
    // Group of eight: ((((0 + 1e16) + 1) - 1e16) + 1) = 1 (the first +1 is lost).
    for (qvr_int j = 0; j < 8; ++j) EXPECT_EQ(y[j], 1.0) << j;
    // Single: s = lanes 0..3 = {1e16, 1, -1e16, 1}; (s1 + s2) + (s0 + s3) = (1 - 1e16) + (1e16 + 1) = 0.
    EXPECT_EQ(y[8], 0.0);
}

// ---------------------------------------------------------------------------
// Drivers.
void run_driver(const driver &d, const gemv_layout &l, const char *trans, const gemv_places &p, double alpha,
                double beta, uint64_t seed) {
    gemv_operands<double> op(l, p, seed);
    std::vector<double> want = op.y_copy();
    const vec_ref<double> wy = op.model_y(want);
    if (front(l.plain(), l.m, l.n, alpha, beta, wy))
        model_product(d.k, l.plain(), l.m, l.n, alpha, op.a_ptr(), l.lda, op.xv(), wy,
                      l.plain() ? l.m : t_block(d.k, l.m, l.incx, l.incy));
    d.fn(trans, &l.m, &l.n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), &l.incx, &beta, op.y_ptr(), &l.incy,
         std::char_traits<char>::length(trans));
    ASSERT_TRUE(op.check(want)) << d.name << " trans \"" << trans << "\" alpha " << alpha << " beta " << beta << " "
                                << op.text();
}

const char *const letters[] = {"N", "n", "T", "t", "C", "c", "Conjugate transpose", "X"};
const qvr_int incxs[] = {1, 2, -1, -3, 0};
const qvr_int incys[] = {1, 2, -1, -3};
const double betas[] = {1.0, 0.0, -1.25, 0.5};

// Every m and n of the table, each once with a rotating trans letter,
// strides, lda, scalars and placement.
TEST(DgemvWideDrivers, MatchModelOverShapes) {
    qvr_test::for_each_runnable(drivers, [](const driver &d) {
        int idx = 0;
        for (qvr_int m : ms)
            for (qvr_int n : ns) {
                ++idx;
                const char *trans = letters[idx % 8];
                gemv_layout l;
                l.trans = trans[0];
                l.m = m;
                l.n = n;
                l.lda = m + idx % 3;
                l.incx = incxs[idx % 5];
                l.incy = incys[(idx / 5) % 4];
                const auto p = gemv_places::offsets(offsets[(idx / 2) % 6], offsets[(idx + 1) % 6],
                                                    offsets[(idx / 3 + 5) % 6]);
                run_driver(d, l, trans, p, 0.625 + double(idx % 2), betas[idx % 4], uint64_t(idx));
                if (::testing::Test::HasFatalFailure()) return;
            }
    });
}

// Every stride pair on shapes around the block edges (128 columns, 1000 and
// 512 rows) and the vector tails.
TEST(DgemvWideDrivers, MatchModelOverStridePairs) {
    struct shape {
        qvr_int m, n;
    };
    const shape shapes[] = {{1, 1}, {7, 3}, {17, 9}, {33, 129}, {513, 5}, {1001, 7}, {2001, 2}, {65, 257}};
    qvr_test::for_each_runnable(drivers, [&](const driver &d) {
        int idx = 0;
        for (const shape &s : shapes)
            for (const char *trans : {"N", "T"})
                for (qvr_int incx : incxs)
                    for (qvr_int incy : incys) {
                        ++idx;
                        gemv_layout l;
                        l.trans = trans[0];
                        l.m = s.m;
                        l.n = s.n;
                        l.lda = s.m + (idx % 2);
                        l.incx = incx;
                        l.incy = incy;
                        const auto p =
                            gemv_places::offsets(offsets[idx % 6], offsets[(idx + 3) % 6], offsets[(idx + 1) % 6]);
                        run_driver(d, l, trans, p, -1.5, betas[idx % 4], uint64_t(idx + 1000));
                        if (::testing::Test::HasFatalFailure()) return;
                    }
    });
}

TEST(DgemvWideDrivers, StayInsideTheirOperands) {
    qvr_test::for_each_runnable(drivers, [](const driver &d) {
        for (auto side : qvr_test::both_guard_sides)
            for (const char *trans : {"N", "T"})
                for (qvr_int incx : {1, -2, 0})
                    for (qvr_int incy : {1, 3, -1})
                        for (qvr_int m : {1, 5, 31, 33})
                            for (qvr_int n : {1, 6, 9}) {
                                gemv_layout l;
                                l.trans = trans[0];
                                l.m = m;
                                l.n = n;
                                l.lda = m;
                                l.incx = incx;
                                l.incy = incy;
                                run_driver(d, l, trans, gemv_places::guarded(side), 0.5, 2.0,
                                           uint64_t(m * 10 + n));
                                if (::testing::Test::HasFatalFailure()) return;
                            }
    });
}

// The front, one table for every member of the family: quick returns
// without touching anything (null arrays where nothing may be read), beta 0
// clearing NaN, NaN scalars, and the beta powers for incy 0.
struct any_member {
    const char *name, *tag;
    dgemv_fn fn;
};
const any_member family[] = {{"dgemv_avx512", "avx512", qvr::dgemv_avx512},
                             {"dgemv_avx512m", "avx512m", qvr::dgemv_avx512m},
                             {"dgemv_avx2", "avx2", qvr::dgemv_avx2},
                             {"dgemv_avx", "avx", qvr::dgemv_avx},
                             {"dgemv_sse42", "sse42", qvr::dgemv_sse42},
                             {"dgemv_ssse3", "ssse3", qvr::dgemv_ssse3},
                             {"dgemv_sse2", "sse2", qvr::dgemv_sse2},
                             {"dgemv_cnr", "cnr", qvr::dgemv_cnr}};

TEST(DgemvFamily, FrontSpecialCases) {
    qvr_test::for_each_runnable(family, [](const any_member &d) {
        const qvr_int zero = 0, one = 1, three = 3, two = 2, incy0 = 0;
        double a[6] = {1, 2, 3, 4, 5, 6}, x[3] = {1, -1, 2};
        struct row {
            const char *what;
            const char *trans;
            const qvr_int *m, *n;
            double alpha, beta;
            bool null_ax;              // A and x not to be read
            std::vector<double> y, want;
            const qvr_int *incy;
        };
        const std::vector<row> rows = {
            {"m 0, beta 0", "N", &zero, &three, 1, 0, true, {nan_d, 2}, {nan_d, 2}, &one},
            {"n 0, beta 0", "T", &three, &zero, 1, 0, true, {nan_d, 2}, {nan_d, 2}, &one},
            {"alpha 0, beta 1", "N", &three, &two, 0, 1, true, {nan_d, -0.0, 3}, {nan_d, -0.0, 3}, &one},
            {"alpha 0, beta 0 clears", "N", &three, &two, 0, 0, true, {nan_d, -0.0, 3}, {0, 0, 0}, &one},
            {"alpha 0, beta 2", "T", &three, &two, 0, 2, true, {1.5, -4}, {3, -8}, &one},
            {"beta 0 with NaN y", "N", &three, &two, 1, 0, false, {nan_d, nan_d, nan_d}, {-3, -3, -3}, &one},
            {"NaN alpha, beta 1", "T", &three, &two, nan_d, 1, false, {1, 2}, {nan_d, nan_d}, &one},
            {"NaN beta", "N", &three, &two, 0, nan_d, true, {1, 2, 3}, {nan_d, nan_d, nan_d}, &one},
            {"incy 0, leny 3, beta 0.5", "N", &three, &two, 0, 0.5, true, {8}, {1}, &incy0},
            {"incy 0, leny 2, beta 0", "T", &three, &two, 0, 0, true, {nan_d}, {0}, &incy0},
        };
        for (row r : rows) {
            d.fn(r.trans, r.m, r.n, &r.alpha, r.null_ax ? nullptr : a, &three, r.null_ax ? nullptr : x, &one,
                 &r.beta, r.y.data(), r.incy, 1);
            for (std::size_t k = 0; k < r.y.size(); ++k)
                EXPECT_TRUE(qvr_test::same_bits(r.y[k], r.want[k], qvr_test::nan_rule::any))
                    << d.name << " " << r.what << " element " << k << ": " << r.y[k];
        }
    });
}

// Without a work buffer the AVX2 member computes with its own loops: the N
// form is the same fused chain, the transposed form its two-lane sums.
TEST(DgemvWideDrivers, Avx2WithoutWorkBufferUsesItsOwnLoops) {
    QVR_REQUIRE_PATH("avx2");
    struct reset {
        ~reset() { qvr::test_seams::set_work_buffer_failure(false); }
    } guard;
    qvr::test_seams::set_work_buffer_failure(true);
    int idx = 0;
    for (const char *trans : {"N", "T"})
        for (qvr_int m : {1, 7, 8, 17, 513, 1001})
            for (qvr_int n : {1, 4, 9})
                for (qvr_int incx : {2, -1, 0})
                    for (qvr_int incy : {3, -2}) {
                        ++idx;
                        gemv_layout l;
                        l.trans = trans[0];
                        l.m = m;
                        l.n = n;
                        l.lda = m + 1;
                        l.incx = incx;
                        l.incy = incy;
                        gemv_operands<double> op(l, gemv_places::offsets(8 * (idx % 4), 4, 12), uint64_t(idx));
                        std::vector<double> want = op.y_copy();
                        const double alpha = 0.875, beta = -0.75;
                        const vec_ref<double> wy = op.model_y(want);
                        front(l.plain(), m, n, alpha, beta, wy);
                        if (l.plain())
                            n_chain(form::fused, m, n, alpha, op.a_ptr(), l.lda, op.xv(), wy);
                        else
                            model_avx2_fallback_t(m, n, alpha, op.a_ptr(), l.lda, op.xv(), wy);
                        qvr::dgemv_avx2(trans, &l.m, &l.n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), &l.incx, &beta,
                                        op.y_ptr(), &l.incy, 1);
                        ASSERT_TRUE(op.check(want)) << op.text();
                    }
}

// Address-independent: the same values at every placement give the same
// bits (no member peels).
TEST(DgemvWideDrivers, ShiftedDataGivesTheSameBits) {
    qvr_test::for_each_runnable(drivers, [](const driver &d) {
        for (const char *trans : {"N", "T"})
            for (qvr_int incx : {1, 2}) {
                gemv_layout l;
                l.trans = trans[0];
                l.m = 37;
                l.n = 11;
                l.lda = 38;
                l.incx = incx;
                std::vector<double> first;
                for (std::size_t off : offsets) {
                    gemv_operands<double> op(l, gemv_places::offsets(off, (off + 8) % 64, (off + 16) % 64), 99);
                    const double alpha = 1.0 / 3.0, beta = 0.5;
                    d.fn(trans, &l.m, &l.n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), &l.incx, &beta, op.y_ptr(),
                         &l.incy, 1);
                    if (first.empty()) first = op.y_copy();
                    else
                        EXPECT_TRUE(op.check(first)) << d.name << " " << op.text();
                }
            }
    });
}

}  // namespace
