// DTRSM on the strategy paths (avx512, avx512m, avx2): the entries, the AVX2
// small-size route with its table and workspace, the solvers without
// workspace, the stand-in block drivers and fallbacks behind the strategy
// layer, and the dispatcher of the double triangular solve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/gemm_setup.h"
#include "blas/level3/l3_block.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/level3_entry.h"
#include "blas/level3/trsm/dtrsm_rec.h"
#include "common/child_process.h"
#include "common/cpu_paths.h"
#include "common/dispatch_rows.h"
#include "common/gemm_fixtures.h"
#include "common/guard_page.h"
#include "common/trsm_model.h"

namespace {

using qvr_test::placement;

using entry_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                          const double*, const double*, const qvr_int*, double*, const qvr_int*, qvr_len, qvr_len,
                          qvr_len, qvr_len);
using solve_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                          const double*, const double*, const qvr_int*, double*, const qvr_int*);

struct dcase {
    char side, uplo, transa, diag;
    bool left() const { return side == 'L' || side == 'l'; }
    bool upper() const { return uplo == 'U' || uplo == 'u'; }
    bool no_transpose() const { return transa == 'N' || transa == 'n'; }
    bool unit() const { return !(diag == 'N' || diag == 'n'); }
    std::string name() const { return std::string{side, uplo, transa, diag}; }
};

// Every side, uplo, transa (N, T, C) and diag.
std::vector<dcase> all_cases() {
    std::vector<dcase> r;
    for (char s : {'L', 'R'})
        for (char u : {'U', 'L'})
            for (char t : {'N', 'T', 'C'})
                for (char d : {'N', 'U'}) r.push_back({s, u, t, d});
    return r;
}

constexpr double kSentinel = 1234.5;

uint64_t bits_of(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return u;
}

// A and B of one problem: A's used triangle well conditioned (diagonal of
// magnitude in [1, 2), off-diagonal elements in [-1, 1) over the order), the
// other triangle and a unit diagonal NaN so that reading them spoils the
// result; B random in [-1, 1) with its padding rows holding a sentinel; each
// array against a guard page or shifted as asked.
class doperands {
public:
    doperands(const dcase& c, int64_t m, int64_t n, placement pa = {}, placement pb = {}, uint32_t seed = 1)
        : c_(c), m_(m), n_(n), order_(c.left() ? m : n), lda_(order_ + 3), ldb_(m + 5),
          a_(lda_ * order_, pa), b_(ldb_ * n, pb) {
        uint64_t s = 0x9E3779B97F4A7C15ull * (seed + 1) + static_cast<uint64_t>(m * 131 + n);
        auto rnd = [&]() {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return static_cast<double>(static_cast<int64_t>(s >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
        };
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (int64_t j = 0; j < order_; ++j)
            for (int64_t i = 0; i < lda_; ++i) {
                double v = nan;
                if (i < order_ && i == j && !c.unit()) v = (rnd() < 0 ? -1.0 : 1.0) * (1.5 + 0.5 * rnd());
                if (i < order_ && i != j && (c.upper() ? i < j : i > j)) v = rnd() / static_cast<double>(order_);
                a_.data()[i + j * lda_] = v;
            }
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < ldb_; ++i) b_.data()[i + j * ldb_] = i < m ? rnd() : kSentinel;
        b0_.assign(b_.data(), b_.data() + ldb_ * n);
    }

    double* a() const { return a_.data(); }
    double* b() const { return b_.data(); }
    int64_t lda() const { return lda_; }
    int64_t ldb() const { return ldb_; }
    int64_t order() const { return order_; }
    const std::vector<double>& initial_b() const { return b0_; }
    void reset_b() { std::memcpy(b_.data(), b0_.data(), b0_.size() * 8); }
    // Scales the initial B (and the current one) by alpha, one rounded product
    // per element.
    void prescale(double alpha) {
        for (int64_t j = 0; j < n_; ++j)
            for (int64_t i = 0; i < m_; ++i) b0_[i + j * ldb_] = alpha * b0_[i + j * ldb_];
        reset_b();
    }

    // op(A)(i, j), or 1 on a unit diagonal.
    double op(int64_t i, int64_t j) const {
        if (i == j && c_.unit()) return 1.0;
        return c_.no_transpose() ? a_.data()[i + j * lda_] : a_.data()[j + i * lda_];
    }
    // Makes diagonal element k the subnormal 2^-1060, clears op(A)'s other
    // elements of row k (left) or column k (right) in the stored triangle and
    // sets B's row (column) k to the same value: x there is exactly 1, while a
    // reciprocal of the element overflows.
    void plant_subnormal_pivot(int64_t k) {
        const double d = std::ldexp(1.0, -1060);
        a_.data()[k + k * lda_] = d;
        for (int64_t j = 0; j < order_; ++j) {
            if (j == k) continue;
            // op(A)(k, j) on the left, op(A)(j, k) on the right.
            const bool row_of_op = c_.left();
            int64_t r = row_of_op ? k : j, q = row_of_op ? j : k;  // op indices
            if (!c_.no_transpose()) std::swap(r, q);                 // stored indices
            if (c_.upper() ? r < q : r > q) a_.data()[r + q * lda_] = 0.0;
        }
        if (c_.left())
            for (int64_t j = 0; j < n_; ++j) b0_[k + j * ldb_] = d;
        else
            for (int64_t i = 0; i < m_; ++i) b0_[i + k * ldb_] = d;
        reset_b();
    }

    ::testing::AssertionResult padding_untouched() const {
        for (int64_t j = 0; j < n_; ++j)
            for (int64_t i = m_; i < ldb_; ++i)
                if (bits_of(b_.data()[i + j * ldb_]) != bits_of(kSentinel))
                    return ::testing::AssertionFailure() << "padding (" << i << ", " << j << ") written";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult matches(const double* want) const {
        for (int64_t j = 0; j < n_; ++j)
            for (int64_t i = 0; i < m_; ++i)
                if (bits_of(b_.data()[i + j * ldb_]) != bits_of(want[i + j * ldb_]))
                    return ::testing::AssertionFailure() << "B(" << i << ", " << j << ") = " << b_.data()[i + j * ldb_]
                                                         << ", want " << want[i + j * ldb_];
        return ::testing::AssertionSuccess();
    }
    // Every residual element |op(A) X - alpha B| (left; X op(A) - alpha B on
    // the right) in long double, against c * order * eps times the sum of the
    // magnitudes of its terms.
    ::testing::AssertionResult solves(double alpha, double factor = 8.0) const {
        const double* x = b_.data();
        const long double eps = std::numeric_limits<double>::epsilon();
        const long double bound = factor * static_cast<long double>(order_) * eps;
        long double worst = 0;
        for (int64_t j = 0; j < n_; ++j)
            for (int64_t i = 0; i < m_; ++i) {
                long double r = -static_cast<long double>(alpha) * b0_[i + j * ldb_];
                long double mag = std::fabs(r);
                for (int64_t k = 0; k < order_; ++k) {
                    const bool used = c_.left() ? ((c_.upper() == c_.no_transpose()) ? k >= i : k <= i)
                                                : ((c_.upper() == c_.no_transpose()) ? k <= j : k >= j);
                    if (!used) continue;
                    const long double t = c_.left() ? static_cast<long double>(op(i, k)) * x[k + j * ldb_]
                                                    : static_cast<long double>(x[i + k * ldb_]) * op(k, j);
                    r += t;
                    mag += std::fabs(t);
                }
                const long double e = mag == 0 ? std::fabs(r) : std::fabs(r) / mag;
                if (!(e <= bound))
                    return ::testing::AssertionFailure()
                           << "element (" << i << ", " << j << ") relative residual " << static_cast<double>(e)
                           << " above " << static_cast<double>(bound);
                if (e > worst) worst = e;
            }
        return ::testing::AssertionSuccess();
    }

private:
    dcase c_;
    int64_t m_, n_, order_, lda_, ldb_;
    qvr_test::gemm_array<double> a_, b_;
    std::vector<double> b0_;
};

void call(entry_fn f, const dcase& c, int64_t m, int64_t n, double alpha, const double* a, int64_t lda, double* b,
          int64_t ldb) {
    const char side[] = {c.side, 0}, uplo[] = {c.uplo, 0}, transa[] = {c.transa, 0}, diag[] = {c.diag, 0};
    const qvr_int mm = m, nn = n, la = lda, lb = ldb;
    f(side, uplo, transa, diag, &mm, &nn, &alpha, a, &la, b, &lb, 77, -3, 0, 12345);
}

void call(solve_fn f, const dcase& c, int64_t m, int64_t n, double alpha, const double* a, int64_t lda, double* b,
          int64_t ldb) {
    const char side[] = {c.side, 0}, uplo[] = {c.uplo, 0}, transa[] = {c.transa, 0}, diag[] = {c.diag, 0};
    const qvr_int mm = m, nn = n, la = lda, lb = ldb;
    f(side, uplo, transa, diag, &mm, &nn, &alpha, a, &la, b, &lb);
}

struct entry_member {
    const char* tag;
    entry_fn entry;
    solve_fn fallback;  // the strategy's solve without workspace
    solve_fn dividing;  // where a subnormal non-unit diagonal goes
};
const entry_member kEntries[] = {
    {"avx512", qvr::dtrsm_avx512, qvr::dtrsm_fallback_avx512, qvr::dtrsm_fallback_avx512},
    {"avx512m", qvr::dtrsm_avx512m, qvr::dtrsm_fallback_avx512m, qvr::dtrsm_fallback_avx512m},
    {"avx2", qvr::dtrsm_avx2, qvr::dtrsm_fallback_avx2, qvr::dtrsm_small_avx2},
};

// The small route as an entry, so that the same tests hold it.
void small_avx2_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                      const qvr_int* n, const double* alpha, const double* a, const qvr_int* lda, double* b,
                      const qvr_int* ldb, qvr_len, qvr_len, qvr_len, qvr_len) {
    qvr::dtrsm_small_avx2(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb);
}

struct dims {
    int64_t order, other;
};
// Orders below, at and past the small route's limits and the stand-ins'
// blocks of 64 and 512.
const dims kDims[] = {{5, 7}, {13, 9}, {88, 6}, {90, 21}, {200, 17}, {600, 11}};

// Every case at every size against the long-double residual, with A and B
// against guard pages, B's padding untouched, and transa C giving the bits of T.
TEST(DtrsmStrategy, SolvesEveryCaseWithinTheResidual) {
    struct named {
        const char* tag;
        entry_fn f;
    };
    std::vector<named> members;
    for (const entry_member& em : kEntries) members.push_back({em.tag, em.entry});
    members.push_back({"avx2", small_avx2_entry});
    for (const named& nm : members) {
        if (!qvr_test::path_supported(nm.tag)) continue;
        for (const dcase& c : all_cases())
            for (const dims& d : kDims)
                for (double alpha : {1.0, -0.75}) {
                    const int64_t m = c.left() ? d.order : d.other, n = c.left() ? d.other : d.order;
                    doperands op(c, m, n, {placement::guard_before, 0}, {placement::guard_after, 0},
                                 static_cast<uint32_t>(d.order));
                    call(nm.f, c, m, n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                    const std::string where = std::string(nm.tag) + " " + c.name() + " " + std::to_string(m) + "x" +
                                              std::to_string(n) + " alpha " + std::to_string(alpha);
                    EXPECT_TRUE(op.solves(alpha)) << where;
                    EXPECT_TRUE(op.padding_untouched()) << where;
                    if (c.transa == 'T') {
                        const std::vector<double> t(op.b(), op.b() + op.ldb() * n);
                        op.reset_b();
                        call(nm.f, {c.side, c.uplo, 'C', c.diag}, m, n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                        EXPECT_TRUE(op.matches(t.data())) << where << " with transa C";
                    }
                }
    }
}

// Lower-case options are the same options.
TEST(DtrsmStrategy, LowerCaseOptions) {
    for (const entry_member& em : kEntries) {
        if (!qvr_test::path_supported(em.tag)) continue;
        for (const dcase& c : all_cases())
            for (int64_t order : {12, 90}) {
                const int64_t m = c.left() ? order : 7, n = c.left() ? 7 : order;
                doperands op(c, m, n);
                call(em.entry, c, m, n, 1.5, op.a(), op.lda(), op.b(), op.ldb());
                const std::vector<double> upper(op.b(), op.b() + op.ldb() * n);
                op.reset_b();
                const dcase lc{static_cast<char>(c.side + 32), static_cast<char>(c.uplo + 32),
                               static_cast<char>(c.transa + 32), static_cast<char>(c.diag + 32)};
                call(em.entry, lc, m, n, 1.5, op.a(), op.lda(), op.b(), op.ldb());
                EXPECT_TRUE(op.matches(upper.data())) << em.tag << " " << lc.name() << " order " << order;
            }
    }
}

// The AVX2 entry sends a triangle of order at most 12, or a multiple of 4 up
// to 88, to the small route, whatever the other dimension; side "l" is Left.
TEST(DtrsmStrategy, Avx2SmallRouteByOrder) {
    QVR_REQUIRE_PATH("avx2");
    struct row {
        int64_t order;
        bool small;
    };
    const row rows[] = {{1, true}, {12, true}, {13, false}, {16, true}, {88, true}, {90, false}, {92, false}};
    for (char side : {'L', 'l', 'R', 'r'})
        for (const row& r : rows) {
            const dcase c{side, 'U', 'N', 'N'};
            const int64_t m = c.left() ? r.order : 3, n = c.left() ? 3 : r.order;
            doperands op(c, m, n);
            qvr_test::trsm_road_log log;
            call(qvr::dtrsm_avx2, c, m, n, 1.0, op.a(), op.lda(), op.b(), op.ldb());
            ASSERT_EQ(log.roads().size(), 1u) << side << " " << r.order;
            EXPECT_EQ(log.roads()[0].road, r.small ? qvr::trsm_road_small : qvr::trsm_road_strategy)
                << side << " " << r.order;
            EXPECT_TRUE(op.solves(1.0)) << side << " " << r.order;
        }
}

// The small route's two table rows, its starting level and its one workspace
// request (bytes and alignment), by side and size; word 2 by the case.
TEST(DtrsmSmallAvx2, TableAndWorkspace) {
    QVR_REQUIRE_PATH("avx2");
    struct row {
        char side;
        int64_t m, n;
        qvr_int r0, c0, r1, c1;
        uint64_t bytes;
    };
    const row rows[] = {
        {'L', 255, 3, 256, 512, 256, 512, 4737408},   {'L', 256, 3, 128, 512, 128, 512, 4409728},
        {'L', 4095, 1, 128, 512, 128, 512, 4409728},  {'L', 4096, 1, 512, 512, 128, 512, 4409728},
        {'R', 3, 255, 512, 256, 512, 256, 4737408},   {'R', 3, 256, 512, 128, 512, 128, 4409728},
        {'R', 3, 511, 512, 128, 512, 128, 4409728},   {'R', 3, 512, 512, 128, 512, 32, 4243840},
        {'R', 3, 2047, 512, 128, 512, 32, 4243840},   {'R', 199, 3000, 512, 128, 512, 32, 4243840},
        {'R', 200, 3000, 512, 512, 512, 128, 4409728},
    };
    for (const row& r : rows)
        for (char transa : {'N', 'T'}) {
            const dcase c{r.side, 'L', transa, 'U'};
            doperands op(c, r.m, r.n);
            qvr_test::trsm_road_log log;
            call(qvr::dtrsm_small_avx2, c, r.m, r.n, 1.0, op.a(), op.lda(), op.b(), op.ldb());
            const std::string where = std::string(1, r.side) + transa + " m " + std::to_string(r.m) + " n " +
                                      std::to_string(r.n);
            ASSERT_EQ(log.roads().size(), 1u) << where;
            const auto& e = log.roads()[0];
            EXPECT_EQ(e.road, qvr::trsm_road_small) << where;
            EXPECT_EQ(e.start_level, 0) << where;
            ASSERT_EQ(e.rows.size(), 2u) << where;
            const qvr_int order = (c.left() ? transa != 'N' : transa == 'N') ? 1 : 0;
            EXPECT_EQ(e.rows[0].rows, r.r0) << where;
            EXPECT_EQ(e.rows[0].cols, r.c0) << where;
            EXPECT_EQ(e.rows[1].rows, r.r1) << where;
            EXPECT_EQ(e.rows[1].cols, r.c1) << where;
            for (const auto& tr : e.rows) {
                EXPECT_EQ(tr.order, order) << where;
                EXPECT_EQ(tr.packed, e.rows[0].packed) << where;
                EXPECT_EQ(tr.scratch, e.rows[0].scratch) << where;
                // The scratch area 768 bytes past a 4096-byte boundary, the
                // packed area 1664 bytes past a 2 MiB one.
                EXPECT_EQ(reinterpret_cast<uintptr_t>(tr.scratch) % 4096, 768u) << where;
                EXPECT_EQ(reinterpret_cast<uintptr_t>(tr.packed) % 2097152, 1664u) << where;
            }
            // The first request is the route's (the updates' DGEMM may ask for
            // its own afterwards).
            ASSERT_GE(log.requests().size(), 1u) << where;
            EXPECT_EQ(log.requests()[0].bytes, r.bytes) << where;
            EXPECT_EQ(log.requests()[0].alignment, 128) << where;
            if (r.m * r.n <= 4096 * 4) EXPECT_TRUE(op.solves(1.0)) << where;
        }
}

// alpha 0 (either sign) stores +0 over NaN and infinities without reading A
// or taking workspace; alpha 1 and 2 solve; a NaN alpha makes every element
// NaN. The entries and the small route alike.
TEST(DtrsmStrategy, AlphaSpecialValues) {
    qvr_test::guarded_buffer nowhere_page(64, qvr_test::guarded_buffer::guard_before);
    const double* nowhere = nowhere_page.as<double>() - 256;  // inside the guard page
    struct named {
        const char* tag;
        entry_fn f;
    };
    std::vector<named> members;
    for (const entry_member& em : kEntries) members.push_back({em.tag, em.entry});
    members.push_back({"avx2", small_avx2_entry});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const named& nm : members) {
        if (!qvr_test::path_supported(nm.tag)) continue;
        for (const dcase& c : {dcase{'L', 'U', 'N', 'N'}, dcase{'R', 'L', 'T', 'U'}})
            for (int64_t order : {12, 90}) {
                const int64_t m = c.left() ? order : 9, n = c.left() ? 9 : order;
                for (double zero : {0.0, -0.0}) {
                    doperands op(c, m, n);
                    op.b()[0] = nan;
                    op.b()[1] = std::numeric_limits<double>::infinity();
                    op.b()[op.ldb()] = -std::numeric_limits<double>::infinity();
                    qvr_test::trsm_road_log log;
                    call(nm.f, c, m, n, zero, nowhere, op.lda(), op.b(), op.ldb());
                    for (int64_t j = 0; j < n; ++j)
                        for (int64_t i = 0; i < m; ++i)
                            ASSERT_EQ(bits_of(op.b()[i + j * op.ldb()]), 0u) << nm.tag << " " << i << "," << j;
                    EXPECT_TRUE(op.padding_untouched()) << nm.tag;
                    EXPECT_TRUE(log.requests().empty()) << nm.tag;
                }
                for (double alpha : {1.0, 2.0}) {
                    doperands op(c, m, n);
                    call(nm.f, c, m, n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                    EXPECT_TRUE(op.solves(alpha)) << nm.tag << " " << c.name() << " alpha " << alpha;
                }
                doperands op(c, m, n);
                call(nm.f, c, m, n, nan, op.a(), op.lda(), op.b(), op.ldb());
                for (int64_t j = 0; j < n; ++j)
                    for (int64_t i = 0; i < m; ++i)
                        ASSERT_TRUE(std::isnan(op.b()[i + j * op.ldb()])) << nm.tag << " " << i << "," << j;
                EXPECT_TRUE(op.padding_untouched()) << nm.tag;
            }
    }
}

void routing_stub(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                  const qvr_int* n, const double* alpha, const double* a, const qvr_int* lda, double* b,
                  const qvr_int* ldb, qvr_len l1, qvr_len l2, qvr_len l3, qvr_len l4) {
    qvr::dtrsm_entry(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, l1, l2, l3, l4);
}

// m or n below 1: nothing is read or written, no road taken, no workspace;
// the routing stub returns before choosing a path.
TEST(DtrsmStrategy, EmptyProblemsTouchNothing) {
    qvr_test::guarded_buffer nowhere_page(64, qvr_test::guarded_buffer::guard_before);
    double* nowhere = nowhere_page.as<double>() - 256;
    std::vector<entry_fn> fs = {routing_stub};
    for (const entry_member& em : kEntries)
        if (qvr_test::path_supported(em.tag)) fs.push_back(em.entry);
    if (qvr_test::path_supported("avx2")) fs.push_back(small_avx2_entry);
    for (entry_fn f : fs)
        for (int64_t m : {0, -1, 5})
            for (int64_t n : {0, -2, 5}) {
                if (m > 0 && n > 0) continue;
                qvr_test::trsm_road_log log;
                call(f, {'L', 'U', 'N', 'N'}, m, n, 2.0, nowhere, 5, nowhere, 5);
                call(f, {'R', 'L', 'T', 'U'}, m, n, 0.0, nowhere, 5, nowhere, 5);
                EXPECT_TRUE(log.roads().empty());
                EXPECT_TRUE(log.requests().empty());
            }
}

// A subnormal element on a non-unit diagonal sends the whole problem to the
// dividing solver (avx2: the small route; AVX-512: the unblocked fallback):
// the bits are that solver's on B scaled once by alpha (the entry has applied
// it), and x is exactly alpha where the pivot was planted (a reciprocal would
// have overflowed).
TEST(DtrsmStrategy, SubnormalDiagonalGoesToTheDividingSolver) {
    for (const entry_member& em : kEntries) {
        if (!qvr_test::path_supported(em.tag)) continue;
        for (const dcase& c : all_cases()) {
            if (c.unit() || c.transa == 'C') continue;
            for (int64_t order : {90, 130}) {
                const int64_t m = c.left() ? order : 10, n = c.left() ? 10 : order;
                for (double alpha : {1.0, -0.75}) {
                    doperands op(c, m, n);
                    op.plant_subnormal_pivot(order / 2);
                    call(em.entry, c, m, n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                    const std::vector<double> got(op.b(), op.b() + op.ldb() * n);
                    for (int64_t t = 0; t < (c.left() ? n : m); ++t) {
                        const double x = c.left() ? got[order / 2 + t * op.ldb()] : got[t + (order / 2) * op.ldb()];
                        ASSERT_EQ(x, alpha) << em.tag << " " << c.name();
                    }
                    op.prescale(alpha);
                    call(em.dividing, c, m, n, 1.0, op.a(), op.lda(), op.b(), op.ldb());
                    EXPECT_TRUE(op.matches(got.data())) << em.tag << " " << c.name() << " order " << order;
                }
            }
        }
    }
}

// Without workspace the strategy's fallback solves: the entries give the
// fallback's bits on B scaled once by alpha (alpha applied by the entry), the
// small route those of dtrsm_unblocked_avx2 with the caller's alpha.
TEST(DtrsmStrategy, FailedWorkspaceGivesTheUnblockedResult) {
    for (const entry_member& em : kEntries) {
        if (!qvr_test::path_supported(em.tag)) continue;
        for (const dcase& c : all_cases())
            for (double alpha : {1.0, -0.75}) {
                const int64_t m = c.left() ? 130 : 9, n = c.left() ? 9 : 130;
                doperands op(c, m, n);
                {
                    qvr_test::work_buffer_fail_at fail(1);
                    call(em.entry, c, m, n, alpha, op.a(), op.lda(), op.b(), op.ldb());
                }
                const std::vector<double> got(op.b(), op.b() + op.ldb() * n);
                EXPECT_TRUE(op.solves(alpha)) << em.tag << " " << c.name();
                op.prescale(alpha);
                call(em.fallback, c, m, n, 1.0, op.a(), op.lda(), op.b(), op.ldb());
                EXPECT_TRUE(op.matches(got.data())) << em.tag << " " << c.name();
            }
    }
    if (!qvr_test::path_supported("avx2")) return;
    for (const dcase& c : all_cases())
        for (double alpha : {1.0, -0.75}) {
            const int64_t m = c.left() ? 40 : 9, n = c.left() ? 9 : 40;
            doperands op(c, m, n);
            qvr_test::trsm_road_log log;
            {
                qvr_test::work_buffer_fail_at fail(1);
                call(qvr::dtrsm_small_avx2, c, m, n, alpha, op.a(), op.lda(), op.b(), op.ldb());
            }
            ASSERT_EQ(log.roads().size(), 1u);
            EXPECT_EQ(log.roads()[0].road, qvr::trsm_road_unblocked);
            const std::vector<double> got(op.b(), op.b() + op.ldb() * n);
            op.reset_b();
            call(qvr::dtrsm_unblocked_avx2, c, m, n, alpha, op.a(), op.lda(), op.b(), op.ldb());
            EXPECT_TRUE(op.matches(got.data())) << c.name();
            EXPECT_TRUE(op.solves(alpha)) << c.name();
        }
}

// The strategy set-up's TRSM branch (operation code 8) of the double
// precision: the block driver by case (v1 left with op(A) upper, v2 left
// lower, v3 right upper, v4 right lower), the path's scaling callback and the
// fallback that solves without workspace.
TEST(DtrsmStrategy, SetupInstallsTheBlockDriverByCase) {
    using setup_fn = void (*)(const qvr::l3_operation<double>*, const qvr::l3_matrix_desc*,
                              const qvr::l3_matrix_desc*, const qvr::l3_matrix_desc*, const qvr::l3_kernel_info*,
                              qvr::l3_strategy<double>*);
    using block_fn = int32_t (*)(qvr::l3_operation<double>*, const qvr::l3_matrix_desc*, const qvr::l3_matrix_desc*,
                                 const qvr::l3_matrix_desc*, qvr::l3_block_ctx*, const qvr::l3_strategy<double>*);
    struct path {
        const char* tag;
        void (*init)(qvr::l3_kernel_info*);
        setup_fn setup;
        block_fn v[4];
        qvr::l3_callbacks<double>::scale_c_fn scale;
        qvr::l3_callbacks<double>::fallback_fn fallback;
    };
    const path paths[] = {
        {"avx512", qvr::dgemm_kernel_info_init_avx512, qvr::dgemm_strategy_setup_avx512,
         {qvr::dtrsm_blocked_v1_avx512, qvr::dtrsm_blocked_v2_avx512, qvr::dtrsm_blocked_v3_avx512,
          qvr::dtrsm_blocked_v4_avx512},
         qvr::dl3_scale_c_avx512, qvr::dl3_fallback_avx512},
        {"avx512m", qvr::dgemm_kernel_info_init_avx512m, qvr::dgemm_strategy_setup_avx512m,
         {qvr::dtrsm_blocked_v1_avx512m, qvr::dtrsm_blocked_v2_avx512m, qvr::dtrsm_blocked_v3_avx512m,
          qvr::dtrsm_blocked_v4_avx512m},
         qvr::dl3_scale_c_avx512m, qvr::dl3_fallback_avx512m},
        {"avx2", qvr::dgemm_kernel_info_init_avx2, qvr::dgemm_strategy_setup_avx2,
         {qvr::dtrsm_blocked_v1_avx2, qvr::dtrsm_blocked_v2_avx2, qvr::dtrsm_blocked_v3_avx2,
          qvr::dtrsm_blocked_v4_avx2},
         qvr::dl3_scale_c_avx2, qvr::dl3_fallback_avx2},
    };
    for (const path& p : paths) {
        if (!qvr_test::path_supported(p.tag)) continue;
        for (int side = 0; side < 2; ++side)
            for (uint32_t tri : {qvr::l3_flag_upper, qvr::l3_flag_lower})
                for (uint32_t tr : {qvr::l3_flag_n, qvr::l3_flag_t, qvr::l3_flag_c}) {
                    qvr::l3_operation<double> op{};
                    op.op = qvr::l3_op_trsm;
                    op.side = side;
                    op.alpha = 1.0;
                    op.beta = 1.0;
                    op.transb = qvr::l3_trans_none;
                    qvr::l3_matrix_desc da{}, db{};
                    da.flags = tri | tr | qvr::l3_flag_nonunit;
                    da.rows = da.cols = da.stored_rows = 8;
                    da.ld = 8;
                    da.elem_size = db.elem_size = 8;
                    db.rows = db.cols = db.stored_rows = 8;
                    db.ld = 8;
                    qvr::l3_strategy<double> st{};
                    p.init(&st.kernel_info);
                    p.setup(&op, &da, &db, nullptr, &st.kernel_info, &st);
                    const bool op_upper = (tri == qvr::l3_flag_upper) == (tr == qvr::l3_flag_n);
                    const int v = (side == 0 ? 0 : 2) + (op_upper ? 0 : 1);
                    EXPECT_EQ(st.block_driver, p.v[v]) << p.tag << " side " << side << " flags " << da.flags;
                    EXPECT_EQ(st.scale_c, p.scale) << p.tag;
                    EXPECT_EQ(st.fallback, p.fallback) << p.tag;
                }
    }
}

// The solvers without workspace of the avx2, avx, sse42 and ssse3 paths:
// every case within the residual with alpha applied, alpha 0 (either sign)
// storing +0 without reading A, nothing done for an empty problem.
TEST(DtrsmUnblocked, EveryPathSolvesEveryCase) {
    struct member {
        const char* tag;
        solve_fn f;
    };
    const member members[] = {{"avx2", qvr::dtrsm_unblocked_avx2},
                              {"avx", qvr::dtrsm_unblocked_avx},
                              {"sse42", qvr::dtrsm_unblocked_sse42},
                              {"ssse3", qvr::dtrsm_unblocked_ssse3}};
    qvr_test::guarded_buffer nowhere_page(64, qvr_test::guarded_buffer::guard_before);
    double* nowhere = nowhere_page.as<double>() - 256;
    for (const member& mb : members) {
        if (!qvr_test::path_supported(mb.tag)) continue;
        for (const dcase& c : all_cases())
            for (int64_t order : {1, 7, 33}) {
                const int64_t m = c.left() ? order : 6, n = c.left() ? 6 : order;
                doperands op(c, m, n, {placement::guard_after, 0}, {placement::guard_before, 0});
                call(mb.f, c, m, n, -1.25, op.a(), op.lda(), op.b(), op.ldb());
                EXPECT_TRUE(op.solves(-1.25)) << mb.tag << " " << c.name() << " order " << order;
                EXPECT_TRUE(op.padding_untouched()) << mb.tag << " " << c.name();
                op.b()[0] = std::numeric_limits<double>::quiet_NaN();
                call(mb.f, c, m, n, -0.0, nowhere, op.lda(), op.b(), op.ldb());
                for (int64_t j = 0; j < n; ++j)
                    for (int64_t i = 0; i < m; ++i)
                        ASSERT_EQ(bits_of(op.b()[i + j * op.ldb()]), 0u) << mb.tag << " " << c.name();
            }
        call(mb.f, {'L', 'U', 'N', 'N'}, 0, 5, 2.0, nowhere, 5, nowhere, 5);
        call(mb.f, {'R', 'U', 'N', 'N'}, 5, 0, 2.0, nowhere, 5, nowhere, 5);
    }
}

// The recursive AVX2 drivers with a hand-made table: three levels deep on the
// left and right, every case, against the residual; the leaves get the
// diagonal blocks and the GEMM the coupling.
TEST(DtrsmRecAvx2, SolvesThroughSeveralLevels) {
    QVR_REQUIRE_PATH("avx2");
    for (const dcase& c : all_cases()) {
        if (c.transa == 'C') continue;
        const int64_t m = c.left() ? 150 : 13, n = c.left() ? 13 : 150;
        doperands op(c, m, n);
        qvr::l3_trsm_level_row rows[3] = {};
        const bool left = c.left();
        const qvr_int sizes[3] = {64, 24, 8};
        for (int r = 0; r < 3; ++r) {
            rows[r].rows = left ? sizes[r] : 5;
            rows[r].cols = left ? 5 : sizes[r];
            rows[r].order = r % 2;
        }
        const uint8_t upper = c.upper(), notr = c.no_transpose(), t = !c.no_transpose();
        const char diag[] = {c.diag, 0};
        const qvr_int mm = m, nn = n, lda = op.lda(), ldb = op.ldb(), last = 2;
        const double one = 1.0;
        (left ? qvr::dtrsm_rec_left_avx2 : qvr::dtrsm_rec_right_avx2)(&upper, &notr, &t, diag, &mm, &nn, &one, op.a(),
                                                                      &lda, op.b(), &ldb, 0, &last, rows, nullptr);
        EXPECT_TRUE(op.solves(1.0)) << c.name();
        EXPECT_TRUE(op.padding_untouched()) << c.name();
    }
}

}  // namespace

namespace {

// The dispatcher, in child processes: under every selection of
// QVR_DEBUG_CPU_TYPE and QVR_CBWR that this processor runs, dtrsm_entry gives
// the bits of the member that should answer (QVR_CBWR sends indexes 0 and 2
// to cnr); every member is also reached directly.
std::string dtrsm_bits_of(const std::string& tag) {
    const qvr_test::probe_result p = qvr_test::run_probe("dtrsm_dispatch", {"member", tag});
    EXPECT_EQ(p.exit_code, 0) << tag << " " << p.err;
    return p.out;
}

TEST(DtrsmDispatch, ReachesEachMember) {
    for (const qvr_test::dispatch_row& r : qvr_test::runnable_dispatch_rows()) {
        const qvr_test::probe_result p = qvr_test::run_probe("dtrsm_dispatch", {"dispatch"}, qvr_test::dispatch_env(r));
        EXPECT_EQ(p.exit_code, 0) << p.err;
        EXPECT_FALSE(p.out.empty());
        EXPECT_EQ(p.out, dtrsm_bits_of(r.member)) << qvr_test::describe(r) << " should give " << r.member;
    }
}

}  // namespace
