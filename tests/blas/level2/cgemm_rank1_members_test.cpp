// Single-complex GEMM with inner dimension one, every path's member, against
// the element model: separate products on the SSE and AVX members, fused
// products with each member's split factor per row class on the AVX2 and
// AVX-512 members. Bit for bit (any NaN for a NaN), with nothing touched
// outside rows 0 .. m-1 of each column and elements 0 .. m-1 of a.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "common/bits.h"
#include "common/dispatch_rows.h"
#include "common/guard_page.h"
#include "common/members.h"
#include "common/update_model.h"

namespace {

using qvr_test::cx;
using qvr_test::nan_rule;
using qvr_test::split_factor;
using qvr_test::update::complex_rule;
using qvr_test::update::update_case;

using rank1_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const float*, const float*,
                          const qvr_int*, const float*, const qvr_int*, const float*, float*, const qvr_int*, qvr_len,
                          qvr_len);

// A call's traits that choose a member's products.
struct call_kind {
    bool conj_a, conj_b, contiguous;
    update_case k;
};
using rule_fn = complex_rule (*)(const call_kind&);

constexpr split_factor first = split_factor::first, second = split_factor::second;

// Products by member (model operand order: column prod(b, alpha), update
// prod(a, t), scale prod(c, beta)).
complex_rule separate_members(const call_kind&) { return qvr_test::update::separate_rule(); }

complex_rule avx2_rule(const call_kind& q) {
    complex_rule r = qvr_test::update::fused_rule(first, second, second, second);
    r.step = (q.contiguous && q.k == update_case::beta_one && !q.conj_a) ? 4 : 8;
    if (q.contiguous) r.leftover = {qvr_test::fused_product(first), qvr_test::fused_product(first)};
    else r.leftover = {qvr_test::fused_product(second), qvr_test::fused_product(q.conj_a && q.conj_b ? second : first)};
    return r;
}

complex_rule avx512m_rule(const call_kind&) { return qvr_test::update::fused_rule(first, first, first, first); }

complex_rule avx512_rule(const call_kind& q) {
    complex_rule r = qvr_test::update::fused_rule(first, first, first, first);
    if (q.contiguous) return r;
    const auto f = [](split_factor s) { return qvr_test::fused_product(s); };
    switch (q.k) {
    case update_case::general:
        r.step = 8;
        r.block = {f(second), f(second)};
        r.leftover = {f(second), f(q.conj_a && q.conj_b ? second : first)};
        break;
    case update_case::beta_one:
        if (q.conj_a) r.block = r.leftover = {f(second), f(first)};
        break;
    case update_case::beta_zero:
        if (q.conj_a) {
            r.step = 4;
            r.leftover = {f(second), f(first)};
        }
        break;
    }
    return r;
}

struct member {
    const char* tag;
    rank1_fn fn;
    rule_fn rule;
    bool fused;
};

const member members[] = {
    {"cnr", qvr::cgemm_rank1_cnr, separate_members, false},
    {"sse2", qvr::cgemm_rank1_sse2, separate_members, false},
    {"ssse3", qvr::cgemm_rank1_ssse3, separate_members, false},
    {"sse42", qvr::cgemm_rank1_sse42, separate_members, false},
    {"avx", qvr::cgemm_rank1_avx, separate_members, false},
    {"avx2", qvr::cgemm_rank1_avx2, avx2_rule, true},
    {"avx512m", qvr::cgemm_rank1_avx512m, avx512m_rule, true},
    {"avx512", qvr::cgemm_rank1_avx512, avx512_rule, true},
};

const member& by_tag(const std::string& tag) {
    for (const member& mb : members)
        if (tag == mb.tag) return mb;
    return members[0];
}

bool conjugates(const char* t) { return !(*t == 'N' || *t == 'n' || *t == 'T' || *t == 't'); }

const float nanf_ = std::numeric_limits<float>::quiet_NaN();
const float inff_ = std::numeric_limits<float>::infinity();

// One call's arguments; a, b and c point into storage the test owns.
struct call {
    const char *ta, *tb;
    qvr_int m, n;
    cx<float> alpha;
    const float* a;
    qvr_int inca;
    const float* b;
    qvr_int incb;
    cx<float> beta;
    float* c;
    qvr_int ldc;

    void run(const member& mb) const {
        const float al[2] = {alpha.re, alpha.im}, be[2] = {beta.re, beta.im};
        mb.fn(ta, tb, &m, &n, al, a, &inca, b, &incb, be, c, &ldc, 1, 1);
    }
    call_kind kind() const {
        return {conjugates(ta), conjugates(tb), inca == 1, qvr_test::update::classify(beta)};
    }
    // The model's result on `model` (a copy of C laid out as c).
    void model(const member& mb, float* model) const {
        qvr_test::update::complex_k1(m, n, conjugates(ta), conjugates(tb), alpha, a, inca, b, incb, beta, model, ldc,
                                     mb.rule(kind()));
    }
    std::string text() const {
        return std::string("transa ") + ta + " transb " + tb + " m " + std::to_string(m) + " n " + std::to_string(n) +
               " alpha (" + std::to_string(alpha.re) + "," + std::to_string(alpha.im) + ") beta (" +
               std::to_string(beta.re) + "," + std::to_string(beta.im) + ") inca " + std::to_string(inca) +
               " incb " + std::to_string(incb) + " ldc " + std::to_string(ldc);
    }
};

// Storage of floats placed `shift` floats past a 64-byte boundary, filled
// with values of full mantissa in [-1, 1) and margins of a sentinel.
struct placed {
    std::vector<float> store;
    float* p;
    placed(std::size_t count, std::size_t shift, qvr_test::gemv::value_source& v, float margin)
        : store(count + 64, margin) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(store.data());
        p = store.data() + ((64 - a % 64) % 64) / 4 + shift;
        for (std::size_t i = 0; i < count; ++i) p[i] = float(v.next());
    }
};

// A sentinel whose bits a stray write would change.
float sentinel() {
    const uint32_t bits = 0x7fc0beefu;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Runs `cl` on the member and compares every float of C's storage (the
// updated elements with the model, all else with its old bits) and a, b.
::testing::AssertionResult check_call(const member& mb, const call& cl, float* c_base, std::size_t c_count,
                                      bool* differs_from_separate = nullptr) {
    std::vector<float> before(c_base, c_base + c_count);
    std::vector<float> want = before;
    cl.model(mb, want.data() + (cl.c - c_base));
    cl.run(mb);
    auto r = qvr_test::same_values<float>(c_base, want.data(), c_count, nan_rule::any);
    if (!r) return r << " (" << mb.tag << " " << cl.text() << ")";
    if (differs_from_separate && !*differs_from_separate) {
        std::vector<float> sep = before;
        qvr_test::update::complex_k1(cl.m, cl.n, conjugates(cl.ta), conjugates(cl.tb), cl.alpha, cl.a, cl.inca, cl.b,
                                     cl.incb, cl.beta, sep.data() + (cl.c - c_base), cl.ldc,
                                     qvr_test::update::separate_rule());
        if (!qvr_test::same_values<float>(sep.data(), want.data(), c_count, nan_rule::any))
            *differs_from_separate = true;
    }
    return ::testing::AssertionSuccess();
}

struct trans_pair {
    const char *a, *b;
};
const trans_pair trans_pairs[] = {{"N", "T"}, {"C", "n"}, {"t", "c"}, {"c", "X"}};

// The alpha and beta classes: 0, 1, (1, -0), (-0, 0), (NaN, 0), general.
std::vector<cx<float>> beta_classes(qvr_test::gemv::value_source& v) {
    return {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, -0.0f}, {-0.0f, 0.0f}, {nanf_, 0.0f},
            {float(v.next()), float(v.next())}};
}
std::vector<cx<float>> alpha_classes(qvr_test::gemv::value_source& v) {
    return {{0.0f, 0.0f}, {-0.0f, 0.0f}, {nanf_, 0.0f}, {1.0f, 0.0f}, {float(v.next()), float(v.next())}};
}

const qvr_int row_counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 25, 31, 33, 64, 65};
const qvr_int col_counts[] = {1, 2, 3, 5, 9};

// The table: alpha and beta classes, conjugation of each vector (also a
// lower-case c and a character other than N, T, C), increments of a 1 and 3,
// every row count and column count, C and a at 0, 4, 8 and 12 bytes past a
// 16-byte boundary, odd ldc.
TEST(CgemmRank1Members, MatchModelOverTheTable) {
    qvr_test::for_each_runnable(members, [](const member& mb) {
        qvr_test::gemv::value_source v(11);
        bool fused_visible = false;
        uint64_t round = 0;
        for (qvr_int m : row_counts)
            for (qvr_int n : col_counts)
                for (qvr_int inca : {1, 3}) {
                    const qvr_int incb = 1 + static_cast<qvr_int>(round % 2);
                    const qvr_int ldc = m % 2 == 1 ? m + 2 : m + 1;
                    const std::size_t shift_c = round % 4, shift_a = (round / 4) % 4;
                    ++round;
                    const std::size_t c_count = static_cast<std::size_t>(2 * (ldc * (n - 1) + m));
                    placed a(static_cast<std::size_t>(2 * ((m - 1) * inca + 1)), shift_a, v, sentinel());
                    placed b(static_cast<std::size_t>(2 * ((n - 1) * incb + 1)), 0, v, sentinel());
                    placed c(c_count, shift_c, v, sentinel());
                    // Rows at and beyond m hold the sentinel.
                    for (qvr_int j = 0; j < n; ++j)
                        for (qvr_int i = m; i < ldc && i + j * ldc < ldc * (n - 1) + m; ++i)
                            c.p[2 * (i + j * ldc)] = c.p[2 * (i + j * ldc) + 1] = sentinel();
                    const std::vector<float> a0(a.store), b0(b.store);
                    const std::vector<float> c0(c.p, c.p + c_count);
                    for (const trans_pair& t : trans_pairs)
                        for (cx<float> alpha : alpha_classes(v))
                            for (cx<float> beta : beta_classes(v)) {
                                std::memcpy(c.p, c0.data(), c_count * sizeof(float));
                                const call cl{t.a, t.b, m, n, alpha, a.p, inca, b.p, incb, beta, c.p, ldc};
                                ASSERT_TRUE(check_call(mb, cl, c.p, c_count, &fused_visible));
                                // Nothing written around C; a and b read only.
                                for (std::size_t q = 0; q < c.store.size(); ++q) {
                                    const float* e = &c.store[q];
                                    if (e >= c.p && e < c.p + c_count) continue;
                                    ASSERT_TRUE(qvr_test::same_bits(*e, sentinel())) << mb.tag << " margin of C";
                                }
                                ASSERT_TRUE(qvr_test::same_values<float>(a.store.data(), a0.data(), a0.size()));
                                ASSERT_TRUE(qvr_test::same_values<float>(b.store.data(), b0.data(), b0.size()));
                            }
                }
        // The split factors are visible in these data: a fused member that
        // rounded like the separate form would not match the table above.
        EXPECT_EQ(fused_visible, mb.fused) << mb.tag;
    });
}

// Special values per member: beta 0 clears NaN and infinity held in C
// (alpha 0 or not); beta (1, -0) adds to C = (inf, 0) without a product, so
// the real part stays infinite and no NaN appears; a zero b_j still updates
// its column, so an infinity in a gives NaN there; alpha with a NaN part
// takes the full update.
TEST(CgemmRank1Members, SpecialValues) {
    qvr_test::for_each_runnable(members, [](const member& mb) {
        qvr_test::gemv::value_source v(23);
        for (qvr_int m : {1, 2, 7, 8, 9, 16, 17, 23})
            for (qvr_int inca : {1, 3})
                for (const trans_pair& t : trans_pairs) {
                    const qvr_int n = 5, ldc = m + 1, incb = 1;
                    const std::size_t c_count = static_cast<std::size_t>(2 * (ldc * (n - 1) + m));
                    placed a(static_cast<std::size_t>(2 * ((m - 1) * inca + 1)), 0, v, sentinel());
                    placed b(2 * n, 0, v, sentinel());
                    placed c(c_count, 2, v, sentinel());
                    const std::vector<float> c0(c.p, c.p + c_count);
                    const cx<float> general{float(v.next()), float(v.next())};
                    // C holding NaN and infinities, beta 0.
                    for (std::size_t q = 0; q < c_count; ++q) c.p[q] = q % 3 == 0 ? nanf_ : q % 3 == 1 ? inff_ : -inff_;
                    for (cx<float> alpha : {cx<float>{0.0f, 0.0f}, general}) {
                        const std::vector<float> held(c.p, c.p + c_count);
                        const call cl{t.a, t.b, m, n, alpha, a.p, inca, b.p, incb, {0.0f, -0.0f}, c.p, ldc};
                        ASSERT_TRUE(check_call(mb, cl, c.p, c_count));
                        for (qvr_int j = 0; j < n; ++j)
                            for (qvr_int i = 0; i < 2 * m; ++i) ASSERT_FALSE(std::isnan(c.p[2 * j * ldc + i]));
                        std::memcpy(c.p, held.data(), c_count * sizeof(float));
                    }
                    // C = (inf, 0) with beta (1, -0).
                    for (std::size_t q = 0; q < c_count; q += 2) {
                        c.p[q] = inff_;
                        c.p[q + 1] = 0.0f;
                    }
                    {
                        const call cl{t.a, t.b, m, n, general, a.p, inca, b.p, incb, {1.0f, -0.0f}, c.p, ldc};
                        ASSERT_TRUE(check_call(mb, cl, c.p, c_count));
                        for (qvr_int j = 0; j < n; ++j)
                            for (qvr_int i = 0; i < m; ++i) {
                                const float* e = c.p + 2 * (i + j * ldc);
                                ASSERT_TRUE(e[0] == inff_ && !std::isnan(e[1])) << mb.tag << " row " << i;
                            }
                    }
                    // Zero b_1 meets infinite a_0; NaN alpha.
                    std::memcpy(c.p, c0.data(), c_count * sizeof(float));
                    b.p[2] = b.p[3] = 0.0f;
                    a.p[0] = inff_;
                    for (cx<float> beta : {cx<float>{0.0f, 0.0f}, cx<float>{1.0f, 0.0f}, general}) {
                        const call cl{t.a, t.b, m, n, general, a.p, inca, b.p, incb, beta, c.p, ldc};
                        ASSERT_TRUE(check_call(mb, cl, c.p, c_count));
                        ASSERT_TRUE(std::isnan(c.p[2 * ldc]) || std::isnan(c.p[2 * ldc + 1])) << mb.tag;
                        const call nan_alpha{t.a, t.b, m, n, {nanf_, 0.0f}, a.p, inca, b.p, incb, beta, c.p, ldc};
                        ASSERT_TRUE(check_call(mb, nan_alpha, c.p, c_count));
                    }
                }
    });
}

// Nothing is read for m or n at most 0 (every pointer but m and n
// inaccessible) nor, for alpha 0 and beta 1, from a, b or C; alpha 0 reads
// neither vector.
TEST(CgemmRank1Members, ReadNothingWhenThereIsNothingToDo) {
    const long page = sysconf(_SC_PAGESIZE);
    void* none = mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(none, MAP_FAILED);
    float* nf = static_cast<float*>(none);
    const qvr_int* ni = static_cast<const qvr_int*>(none);
    const char* nc = static_cast<const char*>(none);
    qvr_test::for_each_runnable(members, [&](const member& mb) {
        for (qvr_int m : {-1, 0, 5})
            for (qvr_int n : {-2, 0, 3}) {
                if (m > 0 && n > 0) continue;
                mb.fn(nc, nc, &m, &n, nf, nf, ni, nf, ni, nf, nf, ni, 1, 1);
            }
        const float zero[2] = {0.0f, 0.0f}, mzero[2] = {-0.0f, 0.0f}, one[2] = {1.0f, -0.0f};
        const float scale[2] = {0.5f, -2.0f};
        for (qvr_int m : {1, 8, 17, 33})
            for (const float* alpha : {zero, mzero}) {
                const qvr_int n = 3, ldc = m;
                mb.fn("C", "C", &m, &n, alpha, nf, ni, nf, ni, one, nf, &ldc, 1, 1);
                qvr_test::gemv::value_source v(5);
                placed c(static_cast<std::size_t>(2 * m * n), 1, v, sentinel());
                for (const float* beta : {zero, scale}) {
                    const call cl{"C", "C", m, n, {alpha[0], alpha[1]}, nf, 1, nf, 1, {beta[0], beta[1]}, c.p, ldc};
                    ASSERT_TRUE(check_call(mb, cl, c.p, static_cast<std::size_t>(2 * m * n)));
                }
            }
    });
    munmap(none, static_cast<std::size_t>(page));
}

// a and C against guard pages: a ending at the last element (or starting at
// the first byte after a guard), C's last column ending at row m - 1, at
// every row count and each update case, with and without conjugation.
TEST(CgemmRank1Members, StayInsideTheOperands) {
    qvr_test::for_each_runnable(members, [](const member& mb) {
        qvr_test::gemv::value_source v(31);
        for (qvr_int m = 1; m <= 35; ++m)
            for (qvr_int inca : {1, 3})
                for (auto side : {qvr_test::guarded_buffer::guard_after, qvr_test::guarded_buffer::guard_before})
                    for (std::size_t pad : {0, 1, 2}) {
                        const qvr_int n = 2, ldc = m + 1, incb = 1;
                        const std::size_t a_count = static_cast<std::size_t>(2 * ((m - 1) * inca + 1));
                        const std::size_t c_count = static_cast<std::size_t>(2 * (ldc * (n - 1) + m));
                        qvr_test::guarded_buffer ab((a_count + pad) * sizeof(float), side);
                        qvr_test::guarded_buffer cb((c_count + pad) * sizeof(float), side);
                        float* a = ab.as<float>() + (side == qvr_test::guarded_buffer::guard_after ? pad : 0);
                        float* c = cb.as<float>() + (side == qvr_test::guarded_buffer::guard_after ? pad : 0);
                        for (std::size_t q = 0; q < a_count; ++q) a[q] = float(v.next());
                        float b[4] = {float(v.next()), float(v.next()), float(v.next()), float(v.next())};
                        for (cx<float> alpha : {cx<float>{0.0f, 0.0f}, cx<float>{0.75f, -0.5f}})
                            for (cx<float> beta : {cx<float>{0.0f, 0.0f}, cx<float>{1.0f, 0.0f},
                                                   cx<float>{-1.25f, 0.5f}})
                                for (const trans_pair& t : trans_pairs) {
                                    for (std::size_t q = 0; q < c_count; ++q) c[q] = float(v.next());
                                    const call cl{t.a, t.b, m, n, alpha, a, inca, b, incb, beta, c, ldc};
                                    ASSERT_TRUE(check_call(mb, cl, c, c_count));
                                }
                    }
    });
}

// A strided a whose byte stride does not fit in 32 bits (2^31 and beyond):
// every element is addressed with its full offset. The vector lives in a
// reserved mapping of which only the pages holding its elements are
// accessible, so a wrapped offset faults or reads another element.
TEST(CgemmRank1Members, WideStridesAddressEveryElement) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    qvr_test::for_each_runnable(members, [&](const member& mb) {
        qvr_test::gemv::value_source v(41);
        for (qvr_int inca : {qvr_int(1) << 28, (qvr_int(1) << 29) + 3})
            for (qvr_int m : {7, 9, 17, 33}) {
                const std::size_t bytes = static_cast<std::size_t>((m - 1) * inca + 1) * 8 + page;
                void* map = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                ASSERT_NE(map, MAP_FAILED);
                char* base = static_cast<char*>(map);
                float* a = reinterpret_cast<float*>(base + 8);
                for (qvr_int i = 0; i < m; ++i) {
                    char* e = reinterpret_cast<char*>(a + 2 * i * inca);
                    const std::ptrdiff_t pgsz = static_cast<std::ptrdiff_t>(page);
                    char* pg = base + ((e - base) / pgsz) * pgsz;
                    ASSERT_EQ(mprotect(pg, page, PROT_READ | PROT_WRITE), 0);
                    reinterpret_cast<float*>(e)[0] = float(v.next());
                    reinterpret_cast<float*>(e)[1] = float(v.next());
                }
                const qvr_int n = 2, ldc = m, incb = 1;
                std::vector<float> b = {float(v.next()), float(v.next()), float(v.next()), float(v.next())};
                std::vector<float> c(static_cast<std::size_t>(2 * m * n));
                for (cx<float> beta : {cx<float>{0.0f, 0.0f}, cx<float>{1.0f, 0.0f}, cx<float>{0.5f, 0.25f}})
                    for (const trans_pair& t : trans_pairs) {
                        for (float& x : c) x = float(v.next());
                        const call cl{t.a, t.b, m, n, {0.75f, -0.5f}, a, inca, b.data(), incb, beta, c.data(), ldc};
                        ASSERT_TRUE(check_call(mb, cl, c.data(), c.size())) << "inca " << inca;
                    }
                munmap(map, bytes);
            }
    });
}

// Identities between members for data without NaN (but with zeros of both
// signs, infinities and tiny values): cnr, sse2, ssse3, sse42 and avx give
// the same bits; avx512m and avx512 agree with a contiguous a.
TEST(CgemmRank1Members, MembersAgree) {
    const float specials[] = {0.0f, -0.0f, inff_, -inff_, 1e-40f, -3e38f, 1.0f};
    const char* separate[] = {"cnr", "sse2", "ssse3", "sse42", "avx"};
    qvr_test::gemv::value_source v(53);
    for (qvr_int m : {1, 3, 8, 9, 15, 16, 17, 31, 33})
        for (qvr_int inca : {1, 2})
            for (const trans_pair& t : trans_pairs)
                for (int bc = 0; bc < 3; ++bc) {
                    const qvr_int n = 3, ldc = m + 1;
                    const std::size_t c_count = static_cast<std::size_t>(2 * ldc * n);
                    placed a(static_cast<std::size_t>(2 * m * inca), 1, v, 0.0f);
                    placed b(2 * n, 0, v, 0.0f);
                    placed c(c_count, 2, v, 0.0f);
                    for (std::size_t q = 0; q < c_count; q += 7) c.p[q] = specials[(q / 7) % 7];
                    for (qvr_int q = 1; q < 2 * m * inca; q += 5) a.p[q] = specials[q % 7];
                    const std::vector<float> c0(c.p, c.p + c_count);
                    const float alpha[2] = {float(v.next()), float(v.next())};
                    const float betas[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {float(v.next()), float(v.next())}};
                    auto result = [&](const char* tag) {
                        std::memcpy(c.p, c0.data(), c_count * sizeof(float));
                        const qvr_int incb = 1;
                        by_tag(tag).fn(t.a, t.b, &m, &n, alpha, a.p, &inca, b.p, &incb, betas[bc], c.p, &ldc, 1, 1);
                        return std::vector<float>(c.p, c.p + c_count);
                    };
                    std::vector<std::vector<float>> got;
                    for (const char* tag : separate)
                        if (qvr_test::path_supported(tag)) {
                            got.push_back(result(tag));
                            ASSERT_TRUE(qvr_test::same_values<float>(got.back().data(), got.front().data(), c_count,
                                                                     nan_rule::any))
                                << tag << " against " << separate[0] << " m " << m;
                        }
                    if (inca == 1 && qvr_test::path_supported("avx512")) {
                        const auto x = result("avx512"), y = result("avx512m");
                        ASSERT_TRUE(qvr_test::same_values<float>(x.data(), y.data(), c_count, nan_rule::any));
                    }
                }
}

// Child processes: under every selection of QVR_DEBUG_CPU_TYPE and QVR_CBWR
// the dispatcher gives the bits of the member that should answer.
TEST(CgemmRank1Members, DispatcherReachesEachMember) {
    for (const qvr_test::dispatch_row& r : qvr_test::runnable_dispatch_rows()) {
        const qvr_test::probe_result d =
            qvr_test::run_probe("level2_cgemm_rank1", {"dispatch"}, qvr_test::dispatch_env(r));
        const qvr_test::probe_result m = qvr_test::run_probe("level2_cgemm_rank1", {"member", r.member});
        ASSERT_EQ(d.exit_code, 0) << d.err;
        ASSERT_EQ(m.exit_code, 0) << m.err;
        EXPECT_FALSE(d.out.empty());
        EXPECT_EQ(d.out, m.out) << qvr_test::describe(r) << " should give " << r.member;
    }
}

}  // namespace
