// DGEMM inner and edge kernels of the sse42 and ssse3 kernel sets, called
// directly where the processor runs their path.
//
// Main kernels: the packed A and (mode 2) the packed B are laid out here from
// the layout rules, with NaN in every place a kernel must not read (the spare
// column of a padded B sliver, the panel stride gap); each element of C must
// equal, bit for bit, +0 plus the rounded products in increasing depth over
// the padded depth, then + C (beta 1 members) or alone (beta 0 members). C
// sits in a larger array whose rows and columns outside the block hold a
// sentinel, and C starts on or off a 16-byte boundary as the member demands.
//
// Edge kernels: their own order of partial sums (two lanes over depth pairs in
// a tile, class sums over depth octets in a single column, the depth offset of
// B read by columns from an address 8 bytes past a 16-byte boundary) is
// written out below from the rules, and compared bit for bit; values span
// many binades so that another order shows. A's absent rows and the padded
// filler of B hold NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/level3/older_dgemm_kernels.h"
#include "blas/level3/older_kernels.h"
#include "common/cpu_paths.h"

namespace {



const double nan_v = std::numeric_limits<double>::quiet_NaN();
const double inf_v = std::numeric_limits<double>::infinity();
const double sentinel = -7777.125;

bool same_bits(double x, double y) {
    if (std::isnan(x) && std::isnan(y)) return true;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Values over many binades, so that a different order of additions rounds
// differently.
struct value_source {
    std::mt19937 gen;
    explicit value_source(uint32_t seed) : gen(seed) {}
    double next() {
        std::uniform_real_distribution<double> mant(-1.0, 1.0);
        std::uniform_int_distribution<int> ex(-20, 20);
        return std::ldexp(mant(gen), ex(gen));
    }
};

// A 64-byte aligned array of doubles with `shift` elements in front.
struct buffer {
    std::vector<double> store;
    double *p;
    buffer(size_t count, double fill, size_t shift = 0) : store(count + shift + 16, fill) {
        auto addr = reinterpret_cast<std::uintptr_t>(store.data());
        const size_t lead = ((64 - addr % 64) % 64) / sizeof(double);
        p = store.data() + lead + shift;
    }
};

qvr_int round4(qvr_int k) { return (k + 3) / 4 * 4; }

// ------------------------------------------------------------- main kernels

using inner_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                          const double *, const double *, const qvr_int *, const double *, const qvr_int *,
                          const double *, double *, const qvr_int *, double *);

enum class blayout { sse42, ssse3_exact, ssse3_padded };

struct inner_member {
    const char *name, *tag;
    inner_fn fn;
    int mode;  // 2 packed B, 3 op(B) in place
    bool beta0, aligned;
    int height;  // rows per A sliver
    blayout lay;
};

// Where column j of op(B) lies in a packed panel (start of its sliver, stored
// width, index in the sliver).
struct bspot {
    qvr_int start, width, col;
};
bspot b_spot(blayout lay, qvr_int j, qvr_int n, qvr_int kp, qvr_int ldq) {
    if (lay == blayout::sse42) {
        const qvr_int full = n / 8 * 8;
        if (j < full) return {(j / 8) * ldq, 8, j % 8};
        qvr_int start = (n / 8) * ldq, rel = j - full, rest = n - full;
        if (rest >= 4) {
            if (rel < 4) return {start, 4, rel};
            start += 4 * kp;
            rel -= 4;
            rest -= 4;
        }
        return {start, rest == 3 ? 4 : 2, rel};
    }
    const qvr_int full = n / 4 * 4, rest = n - full;
    if (j < full) return {(j / 4) * ldq, 4, j % 4};
    const qvr_int w = lay == blayout::ssse3_exact ? rest : (rest == 3 ? 4 : 2);
    return {(n / 4) * ldq, w, j - full};
}

struct main_case {
    qvr_int m, n, k;
    char transb;
};

void run_main(const inner_member &mb, const main_case &cs, uint32_t seed, bool poison_c, bool inf_in_a,
              bool odd_row = false) {
    SCOPED_TRACE(std::string(mb.name) + " m=" + std::to_string(cs.m) + " n=" + std::to_string(cs.n) +
                 " k=" + std::to_string(cs.k) + " transb=" + cs.transb);
    value_source vs(seed);
    const qvr_int m = cs.m, n = cs.n, k = cs.k, kp = round4(k), h = mb.height;
    // op(B) values, and the caller's B (by columns for N, by rows otherwise).
    std::vector<double> opb(static_cast<size_t>(kp * n), 0.0);
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int l = 0; l < k; ++l) opb[l + j * kp] = vs.next();
    // Packed A: slivers of h rows, stride with a NaN gap.
    const qvr_int ldp = h * kp + 2 * h;
    buffer pa(static_cast<size_t>(ldp * (m / h) + 2 * h), nan_v);
    std::vector<double> av(static_cast<size_t>(m * kp), 0.0);
    for (qvr_int i = 0; i < m; ++i)
        for (qvr_int l = 0; l < kp; ++l) {
            const double v = l < k ? vs.next() : 0.0;
            av[i + l * m] = v;
            pa.p[(i / h) * ldp + l * h + i % h] = v;
        }
    if (inf_in_a) av[0] = pa.p[0] = inf_v;
    // B as the kernel reads it.
    const bool bcols = cs.transb == 'N' || cs.transb == 'n';
    qvr_int ldb;
    std::vector<double> bsrc;
    buffer pb(static_cast<size_t>(8 * kp * (n / 4 + 2) + 64), nan_v);
    const double *bptr;
    qvr_int kk = k;
    if (mb.mode == 2) {
        kk = kp;
        ldb = (mb.lay == blayout::sse42 ? 8 : 4) * kp + 6;
        for (qvr_int j = 0; j < n; ++j) {
            const bspot s = b_spot(mb.lay, j, n, kp, ldb);
            for (qvr_int l = 0; l < kp; ++l) {
                pb.p[s.start + l * s.width + s.col] = opb[l + j * kp];
                // zero steps beyond k in every column of the sliver, filler NaN
                for (qvr_int t = 0; t < s.width; ++t) {
                    const qvr_int jj = j - s.col + t;
                    if (jj >= n) pb.p[s.start + l * s.width + t] = l < k ? nan_v : 0.0;
                }
            }
        }
        bptr = pb.p;
    } else {
        ldb = (bcols ? k : n) + 3;
        bsrc.assign(static_cast<size_t>(ldb * (bcols ? n : k) + 8), nan_v);
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int l = 0; l < k; ++l) bsrc[bcols ? l + j * ldb : j + l * ldb] = opb[l + j * kp];
        bptr = bsrc.data() + 1;  // B needs no alignment
        std::vector<double> shifted(bsrc.size() + 1, nan_v);
        std::memcpy(shifted.data() + 1, bsrc.data(), bsrc.size() * sizeof(double));
        bsrc.swap(shifted);
        bptr = bsrc.data() + 1;
    }
    // C inside a larger array; ldc odd and C off 16 bytes for the members
    // that accept any C.
    const qvr_int ldc = m + (mb.aligned ? 4 : 3);
    buffer cb(static_cast<size_t>(ldc * (n + 2)), sentinel, mb.aligned ? 0 : 1);
    double *c = cb.p + ldc;  // one sentinel column in front
    std::vector<double> c0(static_cast<size_t>(ldc * n));
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i) {
            double v = vs.next();
            if (poison_c) v = (i + j) % 3 == 0 ? nan_v : (i + j) % 3 == 1 ? inf_v : -inf_v;
            c[i + j * ldc] = c0[i + j * ldc] = v;
        }
    buffer work(static_cast<size_t>(16 * kp + 64), nan_v);
    const double one = 1.0, zero = 0.0;
    const char ta = 'N', tb = cs.transb;
    // An odd row count: the row after the last pair stays as it was.
    const qvr_int m_call = odd_row ? m + 1 : m;
    mb.fn(&ta, &tb, &m_call, &n, &kk, &one, pa.p, &ldp, bptr, &ldb, mb.beta0 ? &zero : &one, c, &ldc, work.p);
    for (qvr_int j = -1; j <= n; ++j)
        for (qvr_int i = 0; i < ldc; ++i) {
            const double got = c[i + j * ldc];
            double want = sentinel;
            if (j >= 0 && j < n && i < m) {
                double s = 0.0;
                for (qvr_int l = 0; l < kp; ++l) s = s + av[i + l * m] * opb[l + j * kp];
                want = mb.beta0 ? s : s + c0[i + j * ldc];
            }
            ASSERT_TRUE(same_bits(got, want)) << "C(" << i << ", " << j << ") = " << got << ", want " << want;
        }
}

#define QVR_M8_(set, tag, h, lay)                                                                        \
    {"dgemm_inner_" #set "_m2_b1_a", tag, qvr::dgemm_inner_##set##_m2_b1_a, 2, false, true, h, lay},     \
        {"dgemm_inner_" #set "_m2_b1_u", tag, qvr::dgemm_inner_##set##_m2_b1_u, 2, false, false, h, lay}, \
        {"dgemm_inner_" #set "_m2_b0_a", tag, qvr::dgemm_inner_##set##_m2_b0_a, 2, true, true, h, lay},   \
        {"dgemm_inner_" #set "_m2_b0_u", tag, qvr::dgemm_inner_##set##_m2_b0_u, 2, true, false, h, lay},  \
        {"dgemm_inner_" #set "_m3_b1_a", tag, qvr::dgemm_inner_##set##_m3_b1_a, 3, false, true, h, lay},  \
        {"dgemm_inner_" #set "_m3_b1_u", tag, qvr::dgemm_inner_##set##_m3_b1_u, 3, false, false, h, lay}, \
        {"dgemm_inner_" #set "_m3_b0_a", tag, qvr::dgemm_inner_##set##_m3_b0_a, 3, true, true, h, lay},   \
        {"dgemm_inner_" #set "_m3_b0_u", tag, qvr::dgemm_inner_##set##_m3_b0_u, 3, true, false, h, lay}

const inner_member inner_members[] = {
    QVR_M8_(sse42, "sse42", 2, blayout::sse42),
    QVR_M8_(sse42_aes, "sse42", 2, blayout::sse42),
    {"dgemm_inner_ssse3_m2_b1", "ssse3", qvr::dgemm_inner_ssse3_m2_b1, 2, false, false, 4, blayout::ssse3_exact},
    {"dgemm_inner_ssse3_m2_b0", "ssse3", qvr::dgemm_inner_ssse3_m2_b0, 2, true, false, 4, blayout::ssse3_exact},
    {"dgemm_inner_ssse3_m3_b1", "ssse3", qvr::dgemm_inner_ssse3_m3_b1, 3, false, false, 4, blayout::ssse3_exact},
    {"dgemm_inner_ssse3_m3_b0", "ssse3", qvr::dgemm_inner_ssse3_m3_b0, 3, true, false, 4, blayout::ssse3_exact},
    QVR_M8_(ssse3_sse41, "ssse3", 4, blayout::ssse3_padded),
};
#undef QVR_M8_

class OlderInner : public ::testing::TestWithParam<inner_member> {};

// Every sliver shape of both B layouts (n = 1 .. 17 covers 8, 4, 3, 2, 1
// after full slivers), depths around the unroll of four and eight, and two
// or three row slivers.
TEST_P(OlderInner, MatchesPlainOrderOverShapes) {
    const inner_member &mb = GetParam();
    QVR_REQUIRE_PATH(mb.tag);
    uint32_t seed = 1;
    for (qvr_int n = 1; n <= 17; ++n)
        for (qvr_int k : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16, 21})
            for (char tb : {'N', 'T'}) {
                if (mb.mode == 2 && tb == 'T') continue;
                run_main(mb, {mb.height * ((n + k) % 3 + 1), n, k, tb}, seed++, false, false);
                if (HasFatalFailure()) return;
            }
}

// transb letters, C holding NaN and infinities (beta 0 members overwrite
// them, the others propagate), an infinite A value against the padded B
// column of a narrow sliver (no NaN from the dropped column), and an odd row
// count on the two-row sets (the last row is left alone).
TEST_P(OlderInner, SpecialValuesAndLetters) {
    const inner_member &mb = GetParam();
    QVR_REQUIRE_PATH(mb.tag);
    uint32_t seed = 100;
    for (char tb : {'n', 't', 'C', 'c'}) {
        if (mb.mode == 2 && tb != 'n') continue;
        run_main(mb, {2 * mb.height, 13, 10, tb}, seed++, false, false);
    }
    for (qvr_int n : {1, 3, 7, 11}) {
        run_main(mb, {mb.height, n, 6, 'N'}, seed++, true, false);
        run_main(mb, {mb.height, n, 6, 'N'}, seed++, false, true);
        if (mb.height == 2) run_main(mb, {2 * mb.height, n, 5, 'N'}, seed++, false, false, true);
    }
}

// n = 0 leaves C untouched.
TEST_P(OlderInner, NoColumnsTouchesNothing) {
    const inner_member &mb = GetParam();
    QVR_REQUIRE_PATH(mb.tag);
    buffer a(64, 1.0), b(64, 1.0), c(16, sentinel), work(64, sentinel);
    const qvr_int m = mb.height, n = 0, k = 4, ld = 8;
    const double one = 1.0;
    mb.fn("N", "N", &m, &n, &k, &one, a.p, &ld, b.p, &ld, &one, c.p, &ld, work.p);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c.p[i], sentinel);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(work.p[i], sentinel);
}

INSTANTIATE_TEST_SUITE_P(Members, OlderInner, ::testing::ValuesIn(inner_members),
                         [](const ::testing::TestParamInfo<inner_member> &i) { return std::string(i.param.name); });

// The set's own packers feed the kernels: the mode-2 kernel on B packed by
// the set's B packer gives the bits of the mode-3 kernel on B in place, and
// both the plain order, for A packed by the set's A packer.
struct set_case {
    const char *tag;
    int height;
    void (*pack_a)(const qvr_int *, const qvr_int *, const double *, const qvr_int *, double *, const qvr_int *,
                   const double *);
    void (*pack_b_n)(const qvr_int *, const qvr_int *, const double *, const qvr_int *, double *, const qvr_int *,
                     const void *);
    inner_fn packed, in_place;
};

TEST(OlderInnerWithPackers, PackedAndInPlaceAgree) {
    const set_case sets[] = {
        {"sse42", 2, qvr::dgemm_pack_a_n_sse42, qvr::dgemm_pack_b_n_sse42, qvr::dgemm_inner_sse42_m2_b1_u,
         qvr::dgemm_inner_sse42_m3_b1_u},
        {"ssse3", 4, qvr::dgemm_pack_a_n_ssse3, qvr::dgemm_pack_b_n_ssse3, qvr::dgemm_inner_ssse3_m2_b1,
         qvr::dgemm_inner_ssse3_m3_b1},
        {"ssse3", 4, qvr::dgemm_pack_a_n_ssse3_sse41, qvr::dgemm_pack_b_n_ssse3_sse41,
         qvr::dgemm_inner_ssse3_sse41_m2_b1_u, qvr::dgemm_inner_ssse3_sse41_m3_b1_u},
    };
    uint32_t seed = 7;
    for (const set_case &s : sets) {
        if (!qvr_test::path_supported(s.tag)) continue;
        for (qvr_int n : {1, 2, 3, 5, 6, 7, 12, 13, 19})
            for (qvr_int k : {1, 3, 4, 6, 9}) {
                SCOPED_TRACE(std::string(s.tag) + " h=" + std::to_string(s.height) + " n=" + std::to_string(n) +
                             " k=" + std::to_string(k));
                value_source vs(seed++);
                const qvr_int m = 3 * s.height, kp = round4(k), lda = m + 1, ldb = k + 2, ldc = m + 1;
                std::vector<double> a(static_cast<size_t>(lda * k)), b(static_cast<size_t>(ldb * n));
                for (double &x : a) x = vs.next();
                for (double &x : b) x = vs.next();
                const double alpha = 0.75, one = 1.0;
                const qvr_int pstride = s.height * kp, bstride = 8 * kp;
                buffer pa(static_cast<size_t>(pstride * 3 + 16), 0.0), pb(static_cast<size_t>(bstride * (n + 8)), 0.0),
                    work(static_cast<size_t>(16 * kp + 64), 0.0);
                s.pack_a(&m, &k, a.data(), &lda, pa.p, &pstride, &alpha);
                s.pack_b_n(&k, &n, b.data(), &ldb, pb.p, &bstride, nullptr);
                std::vector<double> c1(static_cast<size_t>(ldc * n)), c2, model;
                for (double &x : c1) x = vs.next();
                c2 = model = c1;
                s.packed("N", "N", &m, &n, &kp, &one, pa.p, &pstride, pb.p, &bstride, &one, c1.data(), &ldc, work.p);
                s.in_place("N", "N", &m, &n, &k, &one, pa.p, &pstride, b.data(), &ldb, &one, c2.data(), &ldc,
                           work.p);
                for (qvr_int j = 0; j < n; ++j)
                    for (qvr_int i = 0; i < m; ++i) {
                        double sum = 0.0;
                        for (qvr_int l = 0; l < k; ++l) sum = sum + (alpha * a[i + l * lda]) * b[l + j * ldb];
                        model[i + j * ldc] = sum + model[i + j * ldc];
                    }
                for (size_t e = 0; e < c1.size(); ++e) {
                    ASSERT_TRUE(same_bits(c1[e], model[e])) << "packed, element " << e;
                    ASSERT_TRUE(same_bits(c2[e], model[e])) << "in place, element " << e;
                }
            }
    }
}

// ------------------------------------------------------------- edge kernels

using edge_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const qvr_int *,
                         const double *, const double *, const qvr_int *, const double *, const qvr_int *,
                         const double *, double *, const qvr_int *, int32_t);

// Sums of one output from its products p[0 .. k-1].
// Two lanes over depth pairs from q (depth 0 first into lane 0 when q = 1),
// the odd depth after the lanes are added; plain order below q + 2.
double lanes_of_pairs(const std::vector<double> &p, qvr_int q) {
    const qvr_int k = static_cast<qvr_int>(p.size());
    double s = 0.0;
    if (k < q + 2) {
        for (double x : p) s = s + x;
        return s;
    }
    double lane[2] = {0.0, 0.0};
    qvr_int l = 0;
    if (q == 1) lane[0] = lane[0] + p[l++];
    for (; l + 1 < k; l += 2) {
        lane[0] = lane[0] + p[l];
        lane[1] = lane[1] + p[l + 1];
    }
    s = lane[0] + lane[1];
    if (l < k) s = s + p[l];
    return s;
}
// Sums by class (l - q) mod cls over whole octets from q, combined in a tree
// that adds even classes and odd classes first; the rest one by one; plain
// order below q + 8.
double classes_of_octets(const std::vector<double> &p, qvr_int q, int cls) {
    const qvr_int k = static_cast<qvr_int>(p.size());
    double s = 0.0;
    if (k < q + 8) {
        for (double x : p) s = s + x;
        return s;
    }
    const qvr_int octets = (k - q) / 8;
    double r[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (q == 1) r[0] = r[0] + p[0];
    for (qvr_int o = 0; o < octets; ++o)
        for (qvr_int d = 0; d < 8; ++d) r[d % cls] = r[d % cls] + p[q + 8 * o + d];
    if (cls == 8) s = ((r[0] + r[2]) + (r[4] + r[6])) + ((r[1] + r[3]) + (r[5] + r[7]));
    if (cls == 4) s = (r[0] + r[2]) + (r[1] + r[3]);
    if (cls == 2) s = r[0] + r[1];
    for (qvr_int l = q + 8 * octets; l < k; ++l) s = s + p[l];
    return s;
}

struct edge_case {
    int mode;      // 2 packed, 3 in place
    char transb;   // in place: N/n by columns, others by rows
    int b_shift;   // in place: elements in front of B (1: 8 bytes past 16)
    bool odd_ldb;
};

// One call of an edge kernel against the model. sse42: one row, A pairs;
// ssse3: m rows of four-row slivers, narrow sliver exact or padded.
void run_edge(edge_fn fn, bool sse42, bool padded, qvr_int m, qvr_int n, qvr_int k, const edge_case &ec,
              double beta, uint32_t seed) {
    SCOPED_TRACE("m=" + std::to_string(m) + " n=" + std::to_string(n) + " k=" + std::to_string(k) +
                 " mode=" + std::to_string(ec.mode) + " transb=" + ec.transb + " shift=" +
                 std::to_string(ec.b_shift) + " odd_ldb=" + std::to_string(ec.odd_ldb) +
                 " beta=" + std::to_string(beta));
    value_source vs(seed);
    const qvr_int kk = k > 0 ? k : 0, h = sse42 ? 2 : 4;
    // A sliver: rows beyond m NaN.
    buffer a(static_cast<size_t>(h * kk + 8), nan_v);
    std::vector<double> av(static_cast<size_t>(m * kk + 1));
    for (qvr_int l = 0; l < kk; ++l)
        for (qvr_int i = 0; i < m; ++i) av[i + l * m] = a.p[h * l + i] = vs.next();
    std::vector<double> opb(static_cast<size_t>(kk * n + 1));
    for (double &x : opb) x = vs.next();
    auto bval = [&](qvr_int l, qvr_int j) { return opb[l + j * kk]; };
    // B, and where column j starts with its depth stride (for the model's
    // depth offset).
    const bool packed = ec.mode == 2;
    const bool cols = !packed && (ec.transb == 'N' || ec.transb == 'n');
    qvr_int ldb;
    buffer b(static_cast<size_t>((kk + 8) * (n + 8) * 2 + 64), nan_v, packed ? 0 : ec.b_shift);
    if (packed) {
        const qvr_int fullw = sse42 ? 8 : 4;
        ldb = fullw * kk + 2 * fullw;
        for (qvr_int j = 0; j < n; ++j) {
            qvr_int start, w, t;
            if (sse42) {
                const bspot s = b_spot(blayout::sse42, j, n, kk, ldb);
                start = s.start, w = s.width, t = s.col;
            } else {
                const bspot s = b_spot(padded ? blayout::ssse3_padded : blayout::ssse3_exact, j, n, kk, ldb);
                start = s.start, w = s.width, t = s.col;
            }
            for (qvr_int l = 0; l < kk; ++l) b.p[start + l * w + t] = bval(l, j);
        }
    } else {
        ldb = (cols ? kk : n) + (ec.odd_ldb ? 1 : 2);
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int l = 0; l < kk; ++l) b.p[cols ? l + j * ldb : j + l * ldb] = bval(l, j);
    }
    const qvr_int ldc = m + 3;
    buffer cbuf(static_cast<size_t>(ldc * (n + 2)), sentinel, 1);
    double *c = cbuf.p + ldc;
    std::vector<double> c0(static_cast<size_t>(ldc * n));
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i) c[i + j * ldc] = c0[i + j * ldc] = (i + j) % 4 == 3 ? nan_v : vs.next();
    const double one = 1.0;
    const qvr_int sliver = 99;  // not read
    const char ta = 'N', tb = ec.transb;
    fn(&ta, &tb, &m, &n, &k, &one, a.p, &sliver, b.p, &ldb, &beta, c, &ldc, ec.mode);
    // Which columns are tiles: sse42 tiles of 4 in place, of 8 then one of 4
    // packed; ssse3 tiles of 4.
    auto in_tile = [&](qvr_int j) {
        if (!sse42 || !packed) return j < n / 4 * 4;
        if (j < n / 8 * 8) return true;
        return n % 8 >= 4 && j < n / 8 * 8 + 4;
    };
    // Depth offset from the address of b(0, j) of the deciding column.
    auto offset = [&](qvr_int j) -> qvr_int {
        if (!cols || sse42) return 0;
        const qvr_int jd = in_tile(j) ? j / 4 * 4 + 3 : j;
        const auto addr = reinterpret_cast<std::uintptr_t>(b.p + jd * ldb);
        return addr % 16 == 0 ? 0 : addr % 8 == 0 ? 1 : 1000;  // 1000: plain order
    };
    const bool beta0 = beta == 0.0;
    for (qvr_int j = -1; j <= n; ++j)
        for (qvr_int i = 0; i < ldc; ++i) {
            const double got = c[i + j * ldc];
            double want = sentinel;
            if (j >= 0 && j < n && i < m) {
                std::vector<double> p(static_cast<size_t>(kk));
                for (qvr_int l = 0; l < kk; ++l) p[l] = av[i + l * m] * bval(l, j);
                const qvr_int q = offset(j);
                const int cls = (sse42 || m == 1) ? 8 : (m == 2 && i == 0) ? 4 : 2;
                const double s = in_tile(j) ? lanes_of_pairs(p, q) : classes_of_octets(p, q, cls);
                want = beta0 ? s : s + c0[i + j * ldc];
            }
            ASSERT_TRUE(same_bits(got, want)) << "C(" << i << ", " << j << ") = " << got << ", want " << want;
        }
}

const edge_case edge_forms[] = {
    {2, 'N', 0, false}, {3, 'N', 0, false}, {3, 'n', 1, false}, {3, 'N', 1, true},
    {3, 'T', 0, false}, {3, 'C', 1, true},  {3, 'x', 0, true},
};

TEST(OlderEdge, Sse42OneRowOverShapesAndForms) {
    QVR_REQUIRE_PATH("sse42");
    uint32_t seed = 1;
    for (const edge_case &ec : edge_forms)
        for (qvr_int n = 1; n <= 17; ++n)
            for (qvr_int k : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 26}) {
                const double beta = (n + k) % 3 == 0 ? 0.0 : 1.0;
                run_edge(qvr::dgemm_edge_sse42, true, false, 1, n, k, ec, beta, seed++);
                if (HasFatalFailure()) return;
            }
}

TEST(OlderEdge, Ssse3RowsOverShapesFormsAndOffsets) {
    QVR_REQUIRE_PATH("ssse3");
    uint32_t seed = 1;
    for (bool padded : {false, true})
        for (const edge_case &ec : edge_forms)
            for (qvr_int m = 1; m <= 3; ++m)
                for (qvr_int n = 1; n <= 9; ++n)
                    for (qvr_int k : {0, 1, 2, 3, 4, 7, 8, 9, 10, 12, 17, 25}) {
                        const double beta = (n + k + m) % 3 == 0 ? 0.0 : 1.0;
                        run_edge(padded ? qvr::dgemm_edge_ssse3_sse41 : qvr::dgemm_edge_ssse3, false, padded, m, n,
                                 k, ec, beta, seed++);
                        if (HasFatalFailure()) return;
                    }
}

// Beta: -0 overwrites like +0 (a NaN in C does not survive), NaN adds, 2.5
// adds without scaling C; m or n below 1 touches nothing.
TEST(OlderEdge, BetaRuleAndEmptyCalls) {
    struct member {
        const char *tag;
        edge_fn fn;
        bool sse42, padded;
    } members[] = {{"sse42", qvr::dgemm_edge_sse42, true, false},
                   {"ssse3", qvr::dgemm_edge_ssse3, false, false},
                   {"ssse3", qvr::dgemm_edge_ssse3_sse41, false, true}};
    for (const member &mb : members) {
        if (!qvr_test::path_supported(mb.tag)) continue;
        for (double beta : {-0.0, nan_v, 2.5}) run_edge(mb.fn, mb.sse42, mb.padded, 1, 7, 9, {2, 'N', 0, false}, beta, 3);
        for (qvr_int m : {0, -1, 1})
            for (qvr_int n : {0, -2, 1}) {
                if (m == 1 && n == 1) continue;
                double a[8] = {1, 1, 1, 1, 1, 1, 1, 1}, b[8] = {1, 1, 1, 1, 1, 1, 1, 1}, c[4] = {5, 5, 5, 5};
                const qvr_int k = 2, ld = 2;
                const double one = 1.0;
                mb.fn("N", "N", &m, &n, &k, &one, a, &ld, b, &ld, &one, c, &ld, 3);
                for (double x : c) EXPECT_EQ(x, 5.0);
            }
    }
}

}  // namespace
