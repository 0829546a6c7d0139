// Double-complex GEMM with an inner dimension of one, the member of every
// path, against the element model (products rounded on their own on sse2,
// ssse3, sse42, avx and the reproducible member; fused on avx2, avx512m and
// avx512 with b_j split for t_j, alpha when b is conjugated, a_i for the
// update and C for the scaling), and against each other: the reproducible
// member gives the sse2 member's bits for every input, the unfused members
// agree where no NaN arises, and the three fused members give the same bits.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "common/bits.h"
#include "common/cpu_paths.h"
#include "common/gemv_model_complex.h"
#include "common/guard_page.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "common/update_model.h"
#include "dispatch/dispatch_fixture.h"
#include "dispatch/test_seams.h"

namespace {

using qvr_test::cx;
using qvr_test::nan_rule;
using qvr_test::split_factor;
namespace update = qvr_test::update;
using C = cx<double>;

using rank1_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *, const double *,
                          const double *, const qvr_int *, const double *, const qvr_int *, const double *, double *,
                          const qvr_int *, qvr_len, qvr_len);

struct member {
    const char *name;
    const char *tag;
    rank1_fn f;
    bool fused;
};

const member members[] = {
    {"zgemm_rank1_avx512", "avx512", qvr::zgemm_rank1_avx512, true},
    {"zgemm_rank1_avx512m", "avx512m", qvr::zgemm_rank1_avx512m, true},
    {"zgemm_rank1_avx2", "avx2", qvr::zgemm_rank1_avx2, true},
    {"zgemm_rank1_avx", "avx", qvr::zgemm_rank1_avx, false},
    {"zgemm_rank1_sse42", "sse42", qvr::zgemm_rank1_sse42, false},
    {"zgemm_rank1_ssse3", "ssse3", qvr::zgemm_rank1_ssse3, false},
    {"zgemm_rank1_sse2", "sse2", qvr::zgemm_rank1_sse2, false},
    {"zgemm_rank1_cnr", "cnr", qvr::zgemm_rank1_cnr, false},
};

const double nan_v = std::numeric_limits<double>::quiet_NaN();
const double inf_v = std::numeric_limits<double>::infinity();

// The scalar classes: zero, one, one with -0 imaginary part, negative zero,
// NaN (neither zero nor one), and general.
struct scalar_class {
    const char *name;
    C alpha, beta;
};
const scalar_class classes[] = {
    {"0", {0.0, 0.0}, {0.0, 0.0}},
    {"1", {1.0, 0.0}, {1.0, 0.0}},
    {"(1,-0)", {1.0, -0.0}, {1.0, -0.0}},
    {"(-0,0)", {-0.0, 0.0}, {-0.0, 0.0}},
    {"(NaN,0)", {nan_v, 0.0}, {nan_v, 0.0}},
    {"general", {0.7853981633974483, -1.1780972450961724}, {-0.6180339887498949, 0.4142135623730951}},
};

bool conjugates(const char *letter) { return !(*letter == 'N' || *letter == 'n' || *letter == 'T' || *letter == 't'); }

// The member's rule in the model's terms.
update::complex_rule rule_of(const member &mb, bool conj_b) {
    if (!mb.fused) return update::separate_rule();
    return update::fused_rule(conj_b ? split_factor::second : split_factor::first, split_factor::first,
                              split_factor::first, split_factor::first);
}

// One call: sizes, letters, scalars, increments, ldc and where C lies.
struct k1_call {
    qvr_int m, n;
    const char *transa, *transb;
    C alpha, beta;
    qvr_int inca, incb, ldc;
    std::size_t c_offset;  // bytes past a 64-byte boundary
    bool a_off8 = false;   // a and b at 8 bytes modulo 16 (else 0)
    std::string text() const {
        return "m " + std::to_string(m) + " n " + std::to_string(n) + " " + transa + transb + " alpha (" +
               std::to_string(alpha.re) + "," + std::to_string(alpha.im) + ") beta (" + std::to_string(beta.re) +
               "," + std::to_string(beta.im) + ") inca " + std::to_string(inca) + " incb " +
               std::to_string(incb) + " ldc " + std::to_string(ldc) + " C at +" + std::to_string(c_offset);
    }
};

// Operands of a call: a and b with NaN between their elements (a stray read
// shows), C (ldc rows, rows m and beyond a sentinel, some NaN and infinite
// elements in the m rows) between margins. Zeros in b at column 1 (inside
// the first four columns) and at the last column when n is 5 or more.
class k1_operands {
public:
    static constexpr double sentinel = -7777.25;
    k1_operands(const k1_call &k, uint64_t seed)
        : k_(k), a_store_(2 * ((k.m - 1) * k.inca + 1) + 2, nan_v), b_store_(2 * ((k.n - 1) * k.incb + 1) + 2, nan_v),
          a_(a_store_.data() + (k.a_off8 ? 1 : 0)), b_(b_store_.data() + (k.a_off8 ? 1 : 0)),
          c_(static_cast<std::size_t>(16 * k.ldc * k.n), qvr_test::vector_place::at_offset(k.c_offset)) {
        qvr_test::gemv::value_source v(seed);
        for (qvr_int i = 0; i < k.m; ++i)
            for (int w = 0; w < 2; ++w) a_[2 * i * k.inca + w] = v.next();
        for (qvr_int j = 0; j < k.n; ++j)
            for (int w = 0; w < 2; ++w) b_[2 * j * k.incb + w] = v.next();
        if (k.n >= 2) b_[2 * k.incb] = b_[2 * k.incb + 1] = 0.0;
        if (k.n >= 5) b_[2 * (k.n - 1) * k.incb] = b_[2 * (k.n - 1) * k.incb + 1] = 0.0;
        double *c = c_data();
        for (qvr_int j = 0; j < k.n; ++j)
            for (qvr_int i = 0; i < k.ldc; ++i) {
                double *e = c + 2 * (i + j * k.ldc);
                if (i >= k.m) {
                    e[0] = e[1] = sentinel;
                } else if ((i + 3 * j) % 11 == 5) {
                    e[0] = nan_v, e[1] = 0.25;
                } else if ((i + 3 * j) % 13 == 7) {
                    e[0] = inf_v, e[1] = -0.0;
                } else {
                    e[0] = v.next(), e[1] = v.next();
                }
            }
        unsigned char *raw = c_.raw();
        for (std::size_t q = 0; q < c_.data_offset(); ++q) raw[q] = 0xA5;
        for (std::size_t q = c_.data_offset() + c_.size(); q < c_.raw_size(); ++q) raw[q] = 0x5A;
        initial_ = c_.snapshot();
    }

    double *c_data() const { return c_.as<double>(); }
    const std::vector<unsigned char> &initial() const { return initial_; }

    // C as the model leaves it (the snapshot's bytes, margins included).
    std::vector<unsigned char> modelled(const member &mb) const {
        std::vector<unsigned char> want = initial_;
        double *c = reinterpret_cast<double *>(want.data() + c_.data_offset());
        update::complex_k1<double>(k_.m, k_.n, conjugates(k_.transa), conjugates(k_.transb), k_.alpha, a_,
                                   k_.inca, b_, k_.incb, k_.beta, c, k_.ldc,
                                   rule_of(mb, conjugates(k_.transb)));
        return want;
    }

    void restore() { std::memcpy(c_.raw(), initial_.data(), initial_.size()); }

    // Runs `f` on the operands from their initial state; returns C's bytes.
    std::vector<unsigned char> run(rank1_fn f) {
        restore();
        const double al[2] = {k_.alpha.re, k_.alpha.im}, be[2] = {k_.beta.re, k_.beta.im};
        f(k_.transa, k_.transb, &k_.m, &k_.n, al, a_, &k_.inca, b_, &k_.incb, be, c_data(), &k_.ldc,
          1, 1);
        return c_.snapshot();
    }

    ::testing::AssertionResult matches(const std::vector<unsigned char> &want) const {
        return c_.matches<double>(want, nan_rule::any);
    }

private:
    k1_call k_;
    std::vector<double> a_store_, b_store_;
    double *a_, *b_;
    qvr_test::placed_bytes c_;
    std::vector<unsigned char> initial_;
};

// Bytes equal, or equal but for NaN payloads where both hold a NaN.
bool same_bytes(const std::vector<unsigned char> &x, const std::vector<unsigned char> &y, nan_rule rule) {
    if (x.size() != y.size()) return false;
    if (rule == nan_rule::exact) return x == y;
    for (std::size_t q = 0; q + 8 <= x.size(); q += 8) {
        double u, v;
        std::memcpy(&u, x.data() + q, 8);
        std::memcpy(&v, y.data() + q, 8);
        if (!qvr_test::same_bits(u, v, rule)) return false;
    }
    return true;
}

bool has_nan(const std::vector<unsigned char> &x) {
    for (std::size_t q = 0; q + 8 <= x.size(); q += 8) {
        double u;
        std::memcpy(&u, x.data() + q, 8);
        if (std::isnan(u)) return true;
    }
    return false;
}

// Every member against the model and the identities between members, over
// the scalar classes, both letters of each operand, increments 1 and 3, the
// row counts around every block length, n in {1, 2, 3, 5, 9}, C at 8 and 0
// bytes modulo 16 and odd leading dimensions.
TEST(ZgemmRank1, EveryMemberMatchesTheModel) {
    const qvr_int ms[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 25, 31, 33, 64, 65};
    const qvr_int ns[] = {1, 2, 3, 5, 9};
    std::vector<const member *> runnable;
    for (const member &mb : members)
        if (qvr_test::path_supported(mb.tag)) runnable.push_back(&mb);
    ASSERT_FALSE(runnable.empty());
    uint64_t seed = 1;
    for (const scalar_class &al : classes)
        for (const scalar_class &be : classes)
            for (const char *ta : {"N", "C"})
                for (const char *tb : {"N", "C"})
                    for (qvr_int inca : {1, 3})
                        for (std::size_t q = 0; q < std::size(ms); ++q) {
                            const qvr_int m = ms[q], n = ns[(q + seed) % 5];
                            const qvr_int ldc = m + ((q & 1) ? (m % 2 == 0 ? 1 : 2) : 0);
                            const k1_call k{m, n, ta, tb, al.alpha, be.beta, inca, (q & 2) ? 3 : 1, ldc,
                                            (q + seed) % 2 ? 8u : 16u, ((q >> 2) & 1) != 0};
                            k1_operands o(k, ++seed);
                            std::map<std::string, std::vector<unsigned char>> got;
                            for (const member *mb : runnable) {
                                got[mb->tag] = o.run(mb->f);
                                ASSERT_TRUE(o.matches(o.modelled(*mb)))
                                    << mb->name << " " << k.text() << " alpha " << al.name << " beta " << be.name;
                            }
                            auto agree = [&](const char *x, const char *y, nan_rule rule) {
                                if (!got.count(x) || !got.count(y)) return;
                                if (rule == nan_rule::exact && has_nan(got[x])) rule = nan_rule::any;
                                EXPECT_TRUE(same_bytes(got[x], got[y], rule))
                                    << x << " and " << y << " differ: " << k.text();
                            };
                            // The reproducible member is the sse2 sequence, NaN payloads included.
                            agree("cnr", "sse2", nan_rule::exact);
                            if (::testing::Test::HasFailure()) return;
                            for (const char *t : {"ssse3", "sse42", "avx"}) agree(t, "sse2", nan_rule::exact);
                            agree("avx512", "avx2", nan_rule::exact);
                            agree("avx512m", "avx2", nan_rule::exact);
                            if (::testing::Test::HasFailure()) return;
                        }
}

// The letters: n, t and T leave an operand as stored like N; c and any other
// character conjugate like C.
TEST(ZgemmRank1, LettersDecideConjugationOnly) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        for (const char *plain : {"n", "t", "T"})
            for (const char *conj : {"c", "R"})
                for (int operand = 0; operand < 2; ++operand) {
                    const k1_call base{9, 3, "N", "N", classes[5].alpha, classes[5].beta, 3, 1, 9, 8};
                    k1_call p = base, c = base, cc = base;
                    (operand ? p.transb : p.transa) = plain;
                    (operand ? c.transb : c.transa) = conj;
                    (operand ? cc.transb : cc.transa) = "C";
                    k1_operands o1(base, 77), o2(p, 77), o3(c, 77), o4(cc, 77);
                    EXPECT_EQ(o1.run(mb.f), o2.run(mb.f)) << mb.name << " " << plain;
                    EXPECT_EQ(o4.run(mb.f), o3.run(mb.f)) << mb.name << " " << conj;
                }
    });
}

// An inaccessible address: the first byte of a guard page.
struct inaccessible {
    qvr_test::guarded_buffer g{16, qvr_test::guarded_buffer::guard_after};
    template <class T> T *at() const { return reinterpret_cast<T *>(g.as<unsigned char>() + 16); }
};

// Quick returns and the alpha-zero cases read nothing they need not read:
// m or n at most 0 reads nothing at all (letters and scalars included);
// alpha zero reads neither vector, and with beta one not C either; beta zero
// clears NaN and infinity to +0; any other beta scales C by the path's
// product rule.
TEST(ZgemmRank1, EmptyAndAlphaZeroReadNothing) {
    const inaccessible no;
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        const qvr_int one = 1;
        for (auto [m, n] : {std::pair<qvr_int, qvr_int>{0, 3}, {3, 0}, {-1, 2}, {2, -5}, {0, 0}})
            mb.f(no.at<char>(), no.at<char>(), &m, &n, no.at<double>(), no.at<double>(), &one, no.at<double>(),
                 &one, no.at<double>(), no.at<double>(), &one, 1, 1);
        const double zeros[][2] = {{0.0, 0.0}, {-0.0, 0.0}, {0.0, -0.0}, {-0.0, -0.0}};
        const double ones[][2] = {{1.0, 0.0}, {1.0, -0.0}};
        for (const auto &alpha : zeros)
            for (const auto &beta : ones) {
                const qvr_int m = 5, n = 3;
                mb.f("C", "C", &m, &n, alpha, no.at<double>(), &one, no.at<double>(), &one, beta, no.at<double>(),
                     &m, 1, 1);
            }
        for (qvr_int m : {1, 2, 3, 4, 5, 7, 8, 9, 17})
            for (const char *t : {"N", "C"})
                for (const scalar_class &be : {classes[0], classes[3], classes[4], classes[5]}) {
                    const k1_call k{m, 3, t, t, {-0.0, 0.0}, be.beta, 1, 1, m + 1, 8};
                    k1_operands o(k, 5);
                    const double al[2] = {-0.0, 0.0}, bb[2] = {be.beta.re, be.beta.im};
                    o.restore();
                    mb.f(t, t, &k.m, &k.n, al, no.at<double>(), &one, no.at<double>(), &one, bb, o.c_data(), &k.ldc,
                         1, 1);
                    ASSERT_TRUE(o.matches(o.modelled(mb))) << mb.name << " " << k.text() << " beta " << be.name;
                    if (qvr_test::is_zero(be.beta))
                        for (qvr_int j = 0; j < k.n; ++j)
                            for (qvr_int i = 0; i < m; ++i)
                                for (int w = 0; w < 2; ++w) {
                                    const double v = o.c_data()[2 * (i + j * k.ldc) + w];
                                    ASSERT_TRUE(v == 0.0 && !std::signbit(v)) << mb.name << " m " << m;
                                }
                }
    });
}

// Special values per update case: beta (1, -0) with C = (inf, 0) adds
// without a product by beta (inf stays, no NaN); beta 0 overwrites NaN;
// y(j) = 0 meets an infinite x(i): the column is still updated and gives NaN.
TEST(ZgemmRank1, SpecialValuesPerCase) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        const qvr_int one = 1;
        for (qvr_int m : {1, 3, 8, 9, 17})
            for (const char *t : {"N", "C"})
                for (qvr_int inca : {1, 3}) {
                    std::vector<double> a(2 * ((m - 1) * inca + 1), 0.5), c(2 * m);
                    for (qvr_int i = 0; i < m; ++i) a[2 * i * inca + 1] = -0.25 * double(i + 1);
                    const double alpha[2] = {1.5, -0.5}, b[2] = {0.75, 0.125};
                    const double beta_one[2] = {1.0, -0.0}, beta_zero[2] = {0.0, -0.0};
                    for (qvr_int i = 0; i < m; ++i) c[2 * i] = inf_v, c[2 * i + 1] = 0.0;
                    mb.f(t, t, &m, &one, alpha, a.data(), &inca, b, &one, beta_one, c.data(), &m, 1, 1);
                    for (qvr_int i = 0; i < m; ++i)
                        ASSERT_TRUE(c[2 * i] == inf_v && !std::isnan(c[2 * i + 1])) << mb.name << " m " << m;
                    for (qvr_int i = 0; i < m; ++i) c[2 * i] = c[2 * i + 1] = nan_v;
                    mb.f(t, t, &m, &one, alpha, a.data(), &inca, b, &one, beta_zero, c.data(), &m, 1, 1);
                    for (qvr_int i = 0; i < m; ++i)
                        ASSERT_FALSE(std::isnan(c[2 * i]) || std::isnan(c[2 * i + 1])) << mb.name << " m " << m;
                    // y(j) = 0 against an infinite x(i), for each update case.
                    std::vector<double> ai = a;
                    ai[2 * (m - 1) * inca] = inf_v;
                    const double zero_b[2] = {0.0, 0.0};
                    for (const scalar_class &be : {classes[0], classes[1], classes[5]}) {
                        const double bb[2] = {be.beta.re, be.beta.im};
                        for (qvr_int i = 0; i < m; ++i) c[2 * i] = 0.5, c[2 * i + 1] = -0.5;
                        mb.f(t, t, &m, &one, alpha, ai.data(), &inca, zero_b, &one, bb, c.data(), &m, 1, 1);
                        EXPECT_TRUE(std::isnan(c[2 * (m - 1)]) || std::isnan(c[2 * (m - 1) + 1]))
                            << mb.name << " beta " << be.name << " m " << m;
                        for (qvr_int i = 0; i + 1 < m; ++i)
                            EXPECT_FALSE(std::isnan(c[2 * i]) || std::isnan(c[2 * i + 1])) << mb.name << " row " << i;
                    }
                }
    });
}

// Operands tight against inaccessible pages, before and after: no member
// reads or writes beyond a, b or the m rows of the last column of C, in any
// nest.
TEST(ZgemmRank1, OperandsAgainstGuardPages) {
    using qvr_test::guarded_buffer;
    qvr_test::for_each_runnable(members, [](const member &mb) {
        for (auto side : qvr_test::both_guard_sides)
            for (qvr_int m : {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17})
                for (qvr_int inca : {1, 3})
                    for (const char *ta : {"N", "C"})
                        for (const char *tb : {"N", "C"})
                            for (const scalar_class &be : {classes[0], classes[1], classes[5]})
                                for (const scalar_class &al : {classes[0], classes[5]}) {
                                    const qvr_int n = 2, incb = 2, ldc = m + 1;
                                    const std::size_t na = 2 * ((m - 1) * inca + 1), nb = 2 * ((n - 1) * incb + 1),
                                                      nc = 2 * ((n - 1) * ldc + m);
                                    guarded_buffer ga(8 * na, side), gb(8 * nb, side), gc(8 * nc, side);
                                    double *a = ga.as<double>(), *b = gb.as<double>(), *c = gc.as<double>();
                                    qvr_test::gemv::value_source v(m * 7 + inca);
                                    for (std::size_t q = 0; q < na; ++q) a[q] = v.next();
                                    for (std::size_t q = 0; q < nb; ++q) b[q] = v.next();
                                    for (std::size_t q = 0; q < nc; ++q) c[q] = v.next();
                                    std::vector<double> want(c, c + nc);
                                    update::complex_k1<double>(m, n, conjugates(ta), conjugates(tb), al.alpha, a,
                                                               inca, b, incb, be.beta, want.data(), ldc,
                                                               rule_of(mb, conjugates(tb)));
                                    const double alpha[2] = {al.alpha.re, al.alpha.im},
                                                 beta[2] = {be.beta.re, be.beta.im};
                                    mb.f(ta, tb, &m, &n, alpha, a, &inca, b, &incb, beta, c, &ldc, 1, 1);
                                    ASSERT_TRUE(qvr_test::same_values<double>(c, want.data(), nc, nan_rule::any))
                                        << mb.name << " m " << m << " inca " << inca << " " << ta << tb;
                                }
    });
}

// A mapping reserved inaccessible, with only the pages that hold elements of
// a made readable: a strided a whose byte stride is 2^31 or more lies in
// tens of gigabytes of address space that is never backed.
class sparse_vector {
public:
    sparse_vector(qvr_int n, qvr_int inc) : n_(n), inc_(inc) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        bytes_ = static_cast<std::size_t>(16 * ((n - 1) * inc + 1)) + page;
        void *p = mmap(nullptr, bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        map_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char *>(p);
        if (!map_) return;
        for (qvr_int i = 0; i < n; ++i) {
            unsigned char *e = map_ + 16 * i * inc;
            unsigned char *lo = map_ + ((e - map_) / page) * page;
            unsigned char *hi = map_ + ((e + 15 - map_) / page) * page;
            mprotect(lo, page, PROT_READ | PROT_WRITE);
            if (hi != lo) mprotect(hi, page, PROT_READ | PROT_WRITE);
        }
    }
    ~sparse_vector() {
        if (map_) munmap(map_, bytes_);
    }
    sparse_vector(const sparse_vector &) = delete;
    sparse_vector &operator=(const sparse_vector &) = delete;
    bool ok() const { return map_ != nullptr; }
    double *data() const { return reinterpret_cast<double *>(map_); }

private:
    qvr_int n_, inc_;
    std::size_t bytes_ = 0;
    unsigned char *map_ = nullptr;
};

// Byte strides of a at and beyond 2^31 (offsets held in 32 bits would wrap
// and read outside the vector) in every nest, with the gathering steps of
// eight rows and the rows after them.
TEST(ZgemmRank1, StridesBeyondThirtyTwoBitOffsets) {
    for (qvr_int inca : {(qvr_int(1) << 27), (qvr_int(1) << 27) + 1, (qvr_int(1) << 28) + 3}) {
        const qvr_int m = 17, n = 2, incb = 1, ldc = m;
        sparse_vector sa(m, inca);
        if (!sa.ok()) GTEST_SKIP() << "no address space for a reserved mapping";
        double *a = sa.data();
        qvr_test::gemv::value_source v(inca);
        for (qvr_int i = 0; i < m; ++i) a[2 * i * inca] = v.next(), a[2 * i * inca + 1] = v.next();
        const double b[4] = {v.next(), v.next(), v.next(), v.next()};
        qvr_test::for_each_runnable(members, [&](const member &mb) {
            for (const char *ta : {"N", "C"})
                for (const char *tb : {"N", "C"})
                    for (const scalar_class &be : {classes[0], classes[1], classes[5]}) {
                        std::vector<double> c(2 * ldc * n);
                        for (double &x : c) x = v.next();
                        std::vector<double> want = c;
                        const C alpha = classes[5].alpha;
                        update::complex_k1<double>(m, n, conjugates(ta), conjugates(tb), alpha, a, inca, b, incb,
                                                   be.beta, want.data(), ldc, rule_of(mb, conjugates(tb)));
                        const double al[2] = {alpha.re, alpha.im}, bb[2] = {be.beta.re, be.beta.im};
                        mb.f(ta, tb, &m, &n, al, a, &inca, b, &incb, bb, c.data(), &ldc, 1, 1);
                        ASSERT_TRUE(qvr_test::same_values<double>(c.data(), want.data(), c.size(), nan_rule::any))
                            << mb.name << " inca " << inca << " " << ta << tb << " beta " << be.name;
                    }
        });
    }
}

// zgemm_rank1_dispatch reaches each member on the processor that selects
// it, the reproducible member at indexes 0 and 2 unless the branch is off.
class ZgemmRank1Dispatch : public qvr_test::DispatchStateTest {};

TEST_F(ZgemmRank1Dispatch, EachMemberThroughTheDispatcher) {
    using qvr_test::cpu_kind;
    struct row {
        cpu_kind cpu;
        const char *cbwr;
        const char *tag;
    };
    const row rows[] = {{cpu_kind::server, nullptr, "avx512"},  {cpu_kind::manycore_e1, nullptr, "avx512m"},
                        {cpu_kind::avx2, nullptr, "avx2"},      {cpu_kind::avx, nullptr, "avx"},
                        {cpu_kind::sse42, nullptr, "sse42"},    {cpu_kind::ssse3, nullptr, "ssse3"},
                        {cpu_kind::sse2, nullptr, "sse2"},      {cpu_kind::ssse3, "COMPATIBLE", "cnr"},
                        {cpu_kind::sse2, "COMPATIBLE", "cnr"},  {cpu_kind::sse2, "AUTO", "cnr"}};
    int ran = 0;
    for (const row &r : rows) {
        const member &mb = qvr_test::named(members, (std::string("zgemm_rank1_") + r.tag).c_str());
        if (!qvr_test::path_supported(mb.tag)) continue;
        qvr_test::dispatch_env env;
        if (r.cbwr) env.cbwr = r.cbwr;
        use(qvr_test::make_cpu(r.cpu), env);
        for (const char *t : {"N", "C"}) {
            const k1_call k{33, 5, t, "C", classes[5].alpha, classes[5].beta, 3, 2, 35, 8};
            k1_operands o(k, 41);
            const std::vector<unsigned char> want = o.modelled(mb);
            o.run(qvr::zgemm_rank1_dispatch);
            ASSERT_TRUE(o.matches(want)) << "through zgemm_rank1_dispatch for " << mb.name;
        }
        EXPECT_EQ(reinterpret_cast<qvr::any_fn>(mb.f), qvr::test_seams::dispatch_slot_value("zgemm_rank1"))
            << mb.name;
        ++ran;
    }
    if (ran == 0) GTEST_SKIP() << "no member runs here";
}

}  // namespace
