// The two SGEMM kernel sets of the ssse3 path: the packed layouts their
// packers write, the inner kernels (broadcast set and duplicated-pair set)
// over heights, widths and depths around every unroll, the row kernels with
// the single-column fold of one-row blocks, the kernel routines that split a
// block between them, the blocked driver over both sets, and the copy and
// split slots. Results are compared bit for bit with a scalar model of the
// stated order: per element (+0 + p_0) + p_1 + ... in increasing depth, then
// C := s (beta 0) or s + C.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "blas/level3/older_members.h"
#include "blas/level3/older_sgemm_ssse3_set.h"
#include "common/cpu_paths.h"
#include "common/gemm_fixtures.h"

namespace {

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float sentinel = -777.0f;

qvr_int round4(qvr_int k) { return (k + 3) / 4 * 4; }
int set1_slot(int row) { return (row & 3) == 1 ? row + 1 : (row & 3) == 2 ? row - 1 : row; }
int slot_of(bool set1, int row) { return set1 ? set1_slot(row) : row; }
bool same(float x, float y) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    uint32_t a, b;
    std::memcpy(&a, &x, 4);
    std::memcpy(&b, &y, 4);
    return a == b;
}

// Floats at a 128-byte boundary plus `shift` floats.
struct aligned_floats {
    std::vector<float> store;
    float* p = nullptr;
    aligned_floats(size_t count, float fill, size_t shift = 0) : store(count + 64 + shift, fill) {
        const auto base = reinterpret_cast<std::uintptr_t>(store.data());
        p = reinterpret_cast<float*>((base + 127) / 128 * 128) + shift;
    }
    aligned_floats(const aligned_floats&) = delete;  // p points into store
    aligned_floats& operator=(const aligned_floats&) = delete;
};

// Random values in [-1, 1) with full mantissas, so that another order of
// additions shows in the last bits.
struct lcg {
    uint64_t s;
    float next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return float(int64_t(s >> 40) - (int64_t(1) << 23)) / float(1 << 23);
    }
};

// -------------------------------------------------------------------- model

// A logical m x k matrix (the alpha-scaled op(A)) and k x n op(B).
struct product {
    qvr_int m, n, k;
    std::vector<float> a, b;  // a(i, p) at i + p * m; b(p, j) at p + j * k
    product(qvr_int m_, qvr_int n_, qvr_int k_, uint64_t seed) : m(m_), n(n_), k(k_), a(m * k), b(k * n) {
        lcg g{seed};
        for (auto& x : a) x = g.next();
        for (auto& x : b) x = g.next();
    }
    float av(qvr_int i, qvr_int p) const { return a[i + p * m]; }
    float bv(qvr_int p, qvr_int j) const { return b[p + j * k]; }

    // (+0 + p_0) + ... + p_(k-1).
    float chain(qvr_int i, qvr_int j) const {
        float s = 0.0f;
        for (qvr_int p = 0; p < k; ++p) s = s + av(i, p) * bv(p, j);
        return s;
    }
    // Eight partial sums over groups of eight steps, folded in order, then the
    // leftover steps from the last down; over `depth` steps, those from k on
    // (the zero padding of packed operands) adding +0 * +0.
    float fold(qvr_int i, qvr_int j, qvr_int depth) const {
        auto term = [&](qvr_int p) { return p < k ? av(i, p) * bv(p, j) : 0.0f * 0.0f; };
        const qvr_int g = depth / 8;
        float part[8] = {};
        for (qvr_int t = 0; t < g; ++t)
            for (int s = 0; s < 8; ++s) part[s] = part[s] + term(8 * t + s);
        float sum = part[0];
        for (int s = 1; s < 8; ++s) sum = sum + part[s];
        for (qvr_int p = depth - 1; p >= 8 * g; --p) sum = sum + term(p);
        return sum;
    }

    // The set's packed A of rows r0 .. r0 + rows - 1: slivers of 8 at `stride`,
    // steps k .. kp - 1 zero, slots of missing rows `missing`.
    std::vector<float> pack_a(bool set1, qvr_int r0, qvr_int rows, qvr_int kp, qvr_int stride, float missing) const {
        const qvr_int slivers = (rows + 7) / 8;
        std::vector<float> out(size_t(slivers * stride + 64), sentinel);
        for (qvr_int q = 0; q < slivers; ++q)
            for (qvr_int p = 0; p < kp; ++p)
                for (int row = 0; row < 8; ++row) {
                    const qvr_int i = 8 * q + row;
                    out[q * stride + 8 * p + slot_of(set1, row)] = i >= rows ? missing : p < k ? av(r0 + i, p) : 0.0f;
                }
        return out;
    }
    // The set's packed B: slivers of 4 at `stride`, the leftover one of its
    // own width (set 0) or 4 / 2 lanes with `pad` in the extra lanes (set 1).
    std::vector<float> pack_b(bool set1, qvr_int kp, qvr_int stride, float pad) const {
        std::vector<float> out(size_t((n / 4 + 1) * stride + 64), sentinel);
        const qvr_int w = n % 4, l = set1 ? (w == 3 ? 4 : 2) : w;
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int p = 0; p < kp; ++p) {
                const float v = p < k ? bv(p, j) : 0.0f;
                if (j < n / 4 * 4)
                    out[(j / 4) * stride + 4 * p + j % 4] = v;
                else
                    out[(n / 4) * stride + l * p + (j - n / 4 * 4)] = v;
            }
        if (w > 0)
            for (qvr_int p = 0; p < kp; ++p)
                for (qvr_int c = w; c < l; ++c) out[(n / 4) * stride + l * p + c] = pad;
        return out;
    }
    // op(B) stored as the caller's matrix for transb 'N' (ld >= k) or 'T'
    // (ld >= n); NaN elsewhere.
    std::vector<float> stored_b(bool trans, qvr_int ld) const {
        std::vector<float> out(size_t(ld * (trans ? k : n) + 1), nan_f);
        for (qvr_int p = 0; p < k; ++p)
            for (qvr_int j = 0; j < n; ++j) out[trans ? j + p * ld : p + j * ld] = bv(p, j);
        return out;
    }
};

// C of m x n with leading dimension ldc at `shift` floats past a 128-byte
// boundary, initial values random (or `fill`), padding the sentinel.
struct c_block {
    qvr_int m, n, ldc;
    aligned_floats mem;
    std::vector<float> init;
    c_block(qvr_int m_, qvr_int n_, qvr_int ldc_, size_t shift, uint64_t seed, float fill, bool use_fill)
        : m(m_), n(n_), ldc(ldc_), mem(size_t(ldc_ * (n_ + 1)), sentinel, shift), init(size_t(ldc_ * (n_ + 1)), sentinel) {
        lcg g{seed};
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) init[i + j * ldc] = use_fill ? fill : g.next();
        std::memcpy(mem.p, init.data(), init.size() * sizeof(float));
    }
    float* data() { return mem.p; }
    // Every element of the block against want(i, j, c_old); all else as it was.
    template <class Want>
    ::testing::AssertionResult check(Want want) const {
        for (qvr_int j = 0; j <= n; ++j)
            for (qvr_int i = 0; i < ldc; ++i) {
                const size_t at = size_t(i + j * ldc);
                const float expect = (i < m && j < n) ? want(i, j, init[at]) : init[at];
                if (!same(mem.p[at], expect))
                    return ::testing::AssertionFailure()
                           << "C(" << i << ", " << j << ") = " << mem.p[at] << ", want " << expect;
            }
        return ::testing::AssertionSuccess();
    }
};

using inner_fn = void (*)(QVR_SSSE3_SINNER_ARGS_);
using rows_fn = void (*)(QVR_SSSE3_SROWS_ARGS_);
using kernel_fn = void (*)(QVR_OLDER_KERNEL_ARGS_(float));

struct inner_member {
    const char* name;
    inner_fn fn;
    bool set1, packed, b0, needs_aligned;
};

const inner_member inner_members[] = {
    {"packed", qvr::sgemm_inner_packed_ssse3, false, true, false, false},
    {"packed_b0", qvr::sgemm_inner_packed_b0_ssse3, false, true, true, false},
    {"inplace", qvr::sgemm_inner_inplace_ssse3, false, false, false, false},
    {"inplace_b0", qvr::sgemm_inner_inplace_b0_ssse3, false, false, true, false},
    {"packed sse41", qvr::sgemm_inner_packed_ssse3_sse41, true, true, false, true},
    {"packed_unaligned sse41", qvr::sgemm_inner_packed_unaligned_ssse3_sse41, true, true, false, false},
    {"packed_b0 sse41", qvr::sgemm_inner_packed_b0_ssse3_sse41, true, true, true, true},
    {"packed_b0_unaligned sse41", qvr::sgemm_inner_packed_b0_unaligned_ssse3_sse41, true, true, true, false},
    {"inplace sse41", qvr::sgemm_inner_inplace_ssse3_sse41, true, false, false, true},
    {"inplace_unaligned sse41", qvr::sgemm_inner_inplace_unaligned_ssse3_sse41, true, false, false, false},
    {"inplace_b0 sse41", qvr::sgemm_inner_inplace_b0_ssse3_sse41, true, false, true, true},
    {"inplace_b0_unaligned sse41", qvr::sgemm_inner_inplace_b0_unaligned_ssse3_sse41, true, false, true, false},
};

// ----------------------------------------------------------------- packers

using pack_a_fn = void (*)(const qvr_int*, const qvr_int*, const float*, const qvr_int*, float*, const qvr_int*,
                           const float*);
using pack_b_fn = void (*)(const qvr_int*, const qvr_int*, const float*, const qvr_int*, float*, const qvr_int*,
                           const void*);

// A: alpha * op(A) in the set's row order, missing rows and steps k .. kp - 1
// zero, nothing written between slivers (the stride leaves a gap) or past the
// last; m or k of 0 writes nothing.
TEST(OlderSgemmSsse3, PackAWritesTheSetLayout) {
    QVR_REQUIRE_PATH("ssse3");
    struct member {
        pack_a_fn fn;
        bool set1, trans;
    };
    const member members[] = {{qvr::sgemm_pack_a_n_ssse3, false, false},
                              {qvr::sgemm_pack_a_t_ssse3, false, true},
                              {qvr::sgemm_pack_a_n_ssse3_sse41, true, false},
                              {qvr::sgemm_pack_a_t_ssse3_sse41, true, true}};
    const qvr_int shapes[][2] = {{13, 6}, {8, 4}, {16, 9}, {5, 1}, {23, 8}, {0, 4}, {7, 0}};
    for (const auto& mb : members)
        for (const auto& sh : shapes)
            for (float alpha : {1.0f, -1.25f}) {
                const qvr_int m = sh[0], k = sh[1], kp = round4(k), stride = 8 * kp + 12, lda = (mb.trans ? k : m) + 3;
                SCOPED_TRACE(::testing::Message() << "set1 " << mb.set1 << " trans " << mb.trans << " m " << m
                                                  << " k " << k << " alpha " << alpha);
                lcg g{uint64_t(m * 31 + k)};
                std::vector<float> a(size_t(lda * (mb.trans ? m : k) + 1));
                for (auto& x : a) x = g.next();
                std::vector<float> out(size_t(stride * 4), sentinel);
                mb.fn(&m, &k, a.data(), &lda, out.data(), &stride, &alpha);
                for (qvr_int at = 0; at < qvr_int(out.size()); ++at) {
                    const qvr_int q = at / stride, off = at % stride, p = off / 8, s = off % 8;
                    float want = sentinel;
                    if (m > 0 && k > 0 && q < (m + 7) / 8 && p < kp) {
                        const qvr_int row = 8 * q + slot_of(mb.set1, int(s));
                        want = row < m && p < k ? alpha * (mb.trans ? a[p + row * lda] : a[row + p * lda]) : 0.0f;
                    }
                    ASSERT_TRUE(same(out[at], want)) << "at " << at << ": " << out[at] << " want " << want;
                }
            }
}

// B: op(B) in slivers of 4, the leftover sliver 1/2/3 lanes (set 0) or 2/2/4
// with zero lanes (set 1); steps k .. kp - 1 zero; nothing else written.
TEST(OlderSgemmSsse3, PackBWritesTheSetLayout) {
    QVR_REQUIRE_PATH("ssse3");
    struct member {
        pack_b_fn fn;
        bool set1, trans;
    };
    const member members[] = {{qvr::sgemm_pack_b_n_ssse3, false, false},
                              {qvr::sgemm_pack_b_t_ssse3, false, true},
                              {qvr::sgemm_pack_b_n_ssse3_sse41, true, false},
                              {qvr::sgemm_pack_b_t_ssse3_sse41, true, true}};
    const qvr_int shapes[][2] = {{5, 7}, {5, 5}, {4, 4}, {9, 1}, {8, 6}, {3, 11}, {0, 4}, {4, 0}};
    for (const auto& mb : members)
        for (const auto& sh : shapes) {
            const qvr_int k = sh[0], n = sh[1], kp = round4(k), stride = 4 * kp + 8, ldb = (mb.trans ? n : k) + 2;
            SCOPED_TRACE(::testing::Message() << "set1 " << mb.set1 << " trans " << mb.trans << " k " << k << " n "
                                              << n);
            lcg g{uint64_t(k * 17 + n)};
            std::vector<float> b(size_t(ldb * (mb.trans ? k : n) + 1));
            for (auto& x : b) x = g.next();
            std::vector<float> out(size_t(stride * 4), sentinel);
            mb.fn(&k, &n, b.data(), &ldb, out.data(), &stride, nullptr);
            const qvr_int w = n % 4, l = mb.set1 ? (w == 3 ? 4 : 2) : w;
            for (qvr_int at = 0; at < qvr_int(out.size()); ++at) {
                const qvr_int q = at / stride, off = at % stride;
                float want = sentinel;
                if (k > 0 && n > 0) {
                    const qvr_int width = q < n / 4 ? 4 : (q == n / 4 && w > 0) ? l : 0;
                    if (width > 0 && off < width * kp) {
                        const qvr_int p = off / width, c = off % width, j = 4 * q + c;
                        want = (p < k && c < (q < n / 4 ? 4 : w)) ? (mb.trans ? b[j + p * ldb] : b[p + j * ldb])
                                                                   : 0.0f;
                    }
                }
                ASSERT_TRUE(same(out[at], want)) << "at " << at << ": " << out[at] << " want " << want;
            }
        }
}

// ------------------------------------------------------------ inner kernels

// Every inner kernel against the model over heights 8 and 24, widths 1 .. 9
// (narrow slivers alone and after full ones), depths around the unroll of 4
// and 8, every transb spelling for plain B, C aligned or not (the aligned
// set-1 members only where their selector would send them), beta-0 members
// over NaN and Inf; packed set-1 slivers carry NaN in their pad lanes, which
// must not reach C.
TEST(OlderSgemmSsse3, InnerKernelsMatchModel) {
    QVR_REQUIRE_PATH("ssse3");
    const qvr_int ms[] = {8, 24};
    const qvr_int ks[] = {1, 4, 5, 6, 8, 12, 13};
    const char* transbs[] = {"N", "n", "T", "c"};
    for (const auto& mem : inner_members)
        for (qvr_int m : ms)
            for (qvr_int n = 1; n <= 9; ++n)
                for (qvr_int k : ks)
                    for (int tb = 0; tb < (mem.packed ? 1 : 4); ++tb)
                        for (int aligned = 0; aligned < 2; ++aligned) {
                            if (mem.needs_aligned && !aligned) continue;
                            if (!mem.needs_aligned && mem.set1 && aligned) continue;
                            SCOPED_TRACE(::testing::Message() << mem.name << " m " << m << " n " << n << " k " << k
                                                              << " transb " << transbs[tb] << " aligned " << aligned);
                            const product pr(m, n, k, uint64_t(m * 1000 + n * 37 + k));
                            const qvr_int kp = round4(k), lda = 8 * kp + 4;
                            std::vector<float> pa0 = pr.pack_a(mem.set1, 0, m, kp, lda, 0.0f);
                            aligned_floats pa(pa0.size(), 0.0f);
                            std::memcpy(pa.p, pa0.data(), pa0.size() * sizeof(float));
                            const bool bt = transbs[tb][0] == 'T' || transbs[tb][0] == 'c';
                            const qvr_int ldb = mem.packed ? 4 * kp + 4 : (bt ? n : k) + 3;
                            const std::vector<float> bs =
                                mem.packed ? pr.pack_b(mem.set1, kp, ldb, mem.set1 ? nan_f : 0.0f) : pr.stored_b(bt, ldb);
                            const qvr_int ldc = aligned ? m + 8 : m + 5;
                            c_block c(m, n, ldc, aligned ? 0 : 2, uint64_t(n * k + 5), nan_f, mem.b0);
                            aligned_floats work(size_t(16 * kp + 1024), nan_f);
                            const qvr_int kk = mem.packed ? kp : k;
                            const float one = 1.0f, beta = mem.b0 ? 0.0f : 1.0f;
                            mem.fn("N", transbs[tb], &m, &n, &kk, &one, pa.p, &lda, bs.data(), &ldb, &beta, c.data(),
                                   &ldc, work.p);
                            ASSERT_TRUE(c.check([&](qvr_int i, qvr_int j, float old) {
                                const float s = pr.chain(i, j);
                                return mem.b0 ? s : s + old;
                            }));
                        }
}

// ------------------------------------------------------------- row kernels

struct rows_member {
    const char* name;
    rows_fn fn;
    bool set1;
};
const rows_member rows_members[] = {{"rows", qvr::sgemm_inner_rows_ssse3, false},
                                    {"rows sse41", qvr::sgemm_inner_rows_ssse3_sse41, true}};

// The row kernels against the model: M x 4 tiles and single columns summed
// in increasing depth, except the single columns of a one-row block with B
// packed or read as stored, which take the eight-way fold (k = 4: steps
// 3, 2, 1, 0; k = 19: sums of 0 .. 15, then 18, 17, 16). B forms: packed
// (flag 2, last sliver of the set's width with NaN pad lanes), plain under
// every spelling and every other flag value. A slots of missing rows hold
// NaN. C is odd-strided and unaligned.
TEST(OlderSgemmSsse3, RowKernelsMatchModel) {
    QVR_REQUIRE_PATH("ssse3");
    struct b_case {
        const char* transb;
        int32_t flag;
    };
    const b_case forms[] = {{"N", 2}, {"T", 2}, {"N", 3}, {"n", 0}, {"T", 3}, {"t", 7}, {"C", 1}, {"c", 3}};
    const qvr_int ks[] = {0, 1, 4, 7, 8, 9, 19};
    for (const auto& mem : rows_members)
        for (qvr_int m = 1; m <= 7; ++m)
            for (qvr_int n : {1, 3, 4, 5, 7, 9})
                for (qvr_int k : ks)
                    for (const auto& f : forms)
                        for (float beta : {0.0f, -0.0f, 1.0f, nan_f, 2.0f}) {
                            SCOPED_TRACE(::testing::Message() << mem.name << " m " << m << " n " << n << " k " << k
                                                              << " transb " << f.transb << " flag " << f.flag
                                                              << " beta " << beta);
                            const product pr(m, n, k, uint64_t(m * 7 + n * 131 + k));
                            const qvr_int kp = k, lda = 8 * (k + 1);
                            std::vector<float> pa = pr.pack_a(mem.set1, 0, m, kp, lda, nan_f);
                            const bool packed = f.flag == 2;
                            const bool bt = !packed && (f.transb[0] & 0xDF) != 'N';
                            const qvr_int ldb = packed ? 4 * k + 6 : (bt ? n : k) + 3;
                            const std::vector<float> bs =
                                packed ? pr.pack_b(mem.set1, k, ldb, nan_f) : pr.stored_b(bt, ldb);
                            const bool b0 = beta == 0.0f;
                            c_block c(m, n, m + 3, 1, uint64_t(m + n + k), nan_f, b0);
                            const qvr_int ldc = m + 3;
                            const float one = 1.0f;
                            mem.fn("N", f.transb, &m, &n, &k, &one, pa.data(), &lda, bs.data(), &ldb, &beta, c.data(),
                                   &ldc, f.flag);
                            const bool folds = m == 1 && !bt;
                            ASSERT_TRUE(c.check([&](qvr_int i, qvr_int j, float old) {
                                const float s = folds && j >= n / 4 * 4 ? pr.fold(i, j, k) : pr.chain(i, j);
                                return b0 ? s : s + old;
                            }));
                        }
}

// Quick exits (m outside 1 .. 7, n below 1) touch nothing; k = 0 stores +0
// for beta 0 and turns -0 into +0 otherwise.
TEST(OlderSgemmSsse3, RowKernelsEdges) {
    QVR_REQUIRE_PATH("ssse3");
    for (const auto& mem : rows_members) {
        const float a[64] = {}, b[64] = {}, one = 1.0f, zero = 0.0f;
        const qvr_int lda = 8, ldb = 8, ldc = 8, k = 3;
        for (qvr_int m : {0, 8, -1, 3})
            for (qvr_int n : {0, -2, 2}) {
                if (m == 3 && n == 2) continue;
                std::vector<float> c(32, sentinel);
                mem.fn("N", "N", &m, &n, &k, &one, a, &lda, b, &ldb, &one, c.data(), &ldc, 3);
                for (float x : c) ASSERT_EQ(x, sentinel) << mem.name << " m " << m << " n " << n;
            }
        const qvr_int m = 2, n = 5, k0 = 0;
        std::vector<float> c(40, -0.0f);
        mem.fn("N", "N", &m, &n, &k0, &one, a, &lda, b, &ldb, &one, c.data(), &ldc, 3);
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < 8; ++i)
                ASSERT_TRUE(same(c[i + j * ldc], i < m ? 0.0f : -0.0f)) << mem.name << " " << i << "," << j;
        std::fill(c.begin(), c.end(), nan_f);
        mem.fn("N", "N", &m, &n, &k0, &one, a, &lda, b, &ldb, &zero, c.data(), &ldc, 2);
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) ASSERT_TRUE(same(c[i + j * ldc], 0.0f)) << mem.name;
    }
}

// --------------------------------------------------------- kernel routines

// The kernel routines split m into the rows of whole slivers (inner kernel)
// and the rest (row kernel at the next sliver of A and m8 rows down C):
// m = 7 only rows, 8 only inner, 9 and 17 a single row that folds its last
// columns. Beta -0 overwrites C holding NaN; a NaN beta accumulates; set 1
// gives the same bits with an aligned C, with ldc = 6 and with an unaligned C.
TEST(OlderSgemmSsse3, KernelRoutinesSplitRows) {
    QVR_REQUIRE_PATH("ssse3");
    struct routine {
        const char* name;
        kernel_fn fn;
        bool set1;
        qvr_int factor;  // scratch floats per step of a 4-column sliver
    };
    const routine routines[] = {{"set 0", qvr::sgemm_kernel_ssse3, false, 16},
                                {"set 1", qvr::sgemm_kernel_ssse3_sse41, true, 8}};
    struct c_form {
        qvr_int extra_ld;
        size_t shift;
    };
    const c_form cforms[] = {{0, 0}, {4, 0}, {3, 0}, {0, 1}};
    for (const auto& r : routines)
        for (qvr_int m : {7, 8, 9, 17, 23})
            for (qvr_int n : {5, 6, 8})
                for (qvr_int k : {5, 8, 11})
                    for (int32_t mode : {2, 3})
                        for (float beta : {0.0f, -0.0f, 1.0f, nan_f})
                            for (const auto& cf : cforms) {
                                const qvr_int ldc = (m + 7) / 8 * 8 + cf.extra_ld;
                                SCOPED_TRACE(::testing::Message() << r.name << " m " << m << " n " << n << " k " << k
                                                                  << " mode " << mode << " beta " << beta << " ldc "
                                                                  << ldc << " shift " << cf.shift);
                                const product pr(m, n, k, uint64_t(m * 3 + n * 5 + k * 11));
                                const qvr_int kp = round4(k), lda = 8 * kp;
                                const std::vector<float> pa0 = pr.pack_a(r.set1, 0, m, kp, lda, 0.0f);
                                aligned_floats pa(pa0.size(), 0.0f);
                                std::memcpy(pa.p, pa0.data(), pa0.size() * sizeof(float));
                                const qvr_int ldb = mode == 2 ? 4 * kp : k + 1;
                                const std::vector<float> bs =
                                    mode == 2 ? pr.pack_b(r.set1, kp, ldb, 0.0f) : pr.stored_b(false, ldb);
                                const bool b0 = beta == 0.0f;
                                c_block c(m, n, ldc, cf.shift, uint64_t(m * n), nan_f, b0);
                                aligned_floats work(size_t(r.factor * kp + 1024), nan_f);
                                const qvr_int kk = mode == 2 ? kp : k;
                                const float one = 1.0f;
                                r.fn("N", "N", &m, &n, &kk, &one, pa.p, &lda, bs.data(), &ldb, &beta, c.data(), &ldc,
                                     work.p, mode);
                                const qvr_int m8 = m / 8 * 8;
                                ASSERT_TRUE(c.check([&](qvr_int i, qvr_int j, float old) {
                                    const bool folds = m - m8 == 1 && i == m8 && j >= n / 4 * 4;
                                    const float s = folds ? pr.fold(i, j, kk) : pr.chain(i, j);
                                    return b0 ? s : s + old;
                                }));
                            }
}

// ------------------------------------------------------------ blocked road

// The blocked driver over each set's template, codes 2 (B packed) and 4 (B in
// place), against the model composed over K blocks: every K block's sum
// starts from +0 and is added to C (beta 0 with code 2: the first block is
// stored); the single row of an M block of 8q + 1 rows folds its last
// columns, with the depth the kernel gets (rounded to 4 when B is packed).
TEST(OlderSgemmSsse3, BlockedDriverOverBothSets) {
    QVR_REQUIRE_PATH("ssse3");
    struct shape {
        qvr_int m, n, k, mb, nb, kb;
    };
    const shape shapes[] = {{17, 13, 21, 16, 8, 8}, {9, 7, 19, 8, 16, 12}, {33, 10, 40, 0, 0, 0}, {25, 5, 300, 0, 0, 0}};
    for (int set = 0; set < 2; ++set)
        for (const auto& sh : shapes)
            for (int32_t code : {2, 4})
                for (char ta : {'N', 'T'})
                    for (char tb : {'N', 'T'})
                        for (float beta : {0.0f, 1.0f, -0.5f}) {
                            SCOPED_TRACE(::testing::Message() << "set " << set << " code " << code << " " << ta << tb
                                                              << " m " << sh.m << " n " << sh.n << " k " << sh.k
                                                              << " beta " << beta);
                            qvr_test::gemm_shape gs{ta, tb, sh.m, sh.n, sh.k, 1, 2, 3};
                            qvr_test::gemm_operands<float> ops(gs, uint32_t(code + sh.k + set));
                            if (beta == 0.0f) ops.poison_c();
                            const auto& t = qvr::sgemm_templates_ssse3[set];
                            qvr::l3_kernel_set<float> ks;
                            std::memset(&ks, 0, sizeof ks);
                            qvr::l3_kernel_set_reset_sse42(&ks);
                            ks.template_index = set;
                            ks.mr = t.mr, ks.nr = t.nr, ks.ku = t.ku;
                            ks.min_m = t.min_m, ks.min_n = t.min_n, ks.min_k = t.min_k;
                            ks.scratch_strips = t.scratch_strips;
                            ks.partition_mask = t.partition_mask;
                            ks.block_sizes = t.block_sizes, ks.workspace_size = t.workspace_size;
                            ks.workspace_alloc = t.workspace_alloc;
                            ks.pack_a_n = t.pack_a_n, ks.pack_a_t = t.pack_a_t, ks.pack_a_c = t.pack_a_c;
                            ks.pack_b_n = t.pack_b_n, ks.pack_b_t = t.pack_b_t, ks.pack_b_c = t.pack_b_c;
                            ks.kernel = t.kernel, ks.aux_pack = t.aux_pack, ks.aux_pack_complex = t.aux_pack_complex;
                            ks.mb = sh.mb, ks.nb = sh.nb, ks.kb = sh.kb;
                            const float alpha = 0.75f;
                            auto g = ops.args(alpha, beta);
                            const char tas[2] = {ta, 0}, tbs[2] = {tb, 0};
                            const qvr_int m = g.m, n = g.n, k = g.k, lda = g.lda, ldb = g.ldb, ldc = g.ldc;
                            ASSERT_EQ(qvr::sgemm_blocked_ssse3(tas, tbs, &m, &n, &k, &g.alpha, g.a, &lda, g.b, &ldb,
                                                               &g.beta, g.c, &ldc, code, &ks),
                                      0);
                            const qvr_int mb = ks.mb, nb = ks.nb, kb = ks.kb;
                            qvr_test::model_gemm(ops.model_args(alpha, beta), [&](const qvr_test::gemm_elem<float>& e,
                                                                                  float c) {
                                const qvr_int mblk = std::min(mb, m - e.i() / mb * mb), r = mblk % 8;
                                const qvr_int j0 = e.j() / nb * nb, nblk = std::min(nb, n - j0);
                                const bool folds = r == 1 && e.i() % mb == mblk - 1 && e.j() - j0 >= nblk / 4 * 4 &&
                                                   (code == 2 || tb == 'N');
                                bool store = code == 2 && beta == 0.0f;
                                if (!(beta == 0.0f) && !(beta == 1.0f)) c = c * beta;
                                if (code == 4 && beta == 0.0f) c = 0.0f;
                                for (auto blk : qvr_test::k_blocks_forward(k, kb)) {
                                    const qvr_int depth = code == 2 ? round4(blk.len) : blk.len;
                                    float s;
                                    if (folds) {
                                        float part[8] = {};
                                        const qvr_int grp = depth / 8;
                                        auto term = [&](qvr_int p) {
                                            return p < blk.len ? (alpha * e.a(blk.k0 + p)) * e.b(blk.k0 + p) : 0.0f;
                                        };
                                        for (qvr_int t = 0; t < grp; ++t)
                                            for (int u = 0; u < 8; ++u) part[u] = part[u] + term(8 * t + u);
                                        s = part[0];
                                        for (int u = 1; u < 8; ++u) s = s + part[u];
                                        for (qvr_int p = depth - 1; p >= 8 * grp; --p) s = s + term(p);
                                    } else {
                                        s = e.sum(qvr_test::alpha_into_a, blk);
                                    }
                                    c = store ? s : s + c;
                                    store = false;
                                }
                                return c;
                            });
                            ASSERT_TRUE(ops.matches_model());
                            ASSERT_TRUE(ops.padding_untouched());
                        }
}

// Each template holds its own set's routines: set 0 and set 1 share only the
// workspace routines; the conjugate packers repeat the transposed ones.
TEST(OlderSgemmSsse3, TemplatesHoldTheirSetsRoutines) {
    QVR_REQUIRE_PATH("ssse3");
    const auto& t0 = qvr::sgemm_templates_ssse3[0];
    const auto& t1 = qvr::sgemm_templates_ssse3[1];
    EXPECT_EQ(t0.pack_a_n, &qvr::sgemm_pack_a_n_ssse3);
    EXPECT_EQ(t0.pack_a_t, &qvr::sgemm_pack_a_t_ssse3);
    EXPECT_EQ(t0.pack_a_c, &qvr::sgemm_pack_a_t_ssse3);
    EXPECT_EQ(t0.pack_b_n, &qvr::sgemm_pack_b_n_ssse3);
    EXPECT_EQ(t0.pack_b_t, &qvr::sgemm_pack_b_t_ssse3);
    EXPECT_EQ(t0.pack_b_c, &qvr::sgemm_pack_b_t_ssse3);
    EXPECT_EQ(t0.kernel, &qvr::sgemm_kernel_ssse3);
    EXPECT_EQ(t0.aux_pack, &qvr::sgemm_pack_a_copy_ssse3);
    EXPECT_EQ(t0.aux_pack_complex, &qvr::sgemm_pack_b_split_ssse3);
    EXPECT_EQ(t1.pack_a_n, &qvr::sgemm_pack_a_n_ssse3_sse41);
    EXPECT_EQ(t1.pack_a_t, &qvr::sgemm_pack_a_t_ssse3_sse41);
    EXPECT_EQ(t1.pack_a_c, &qvr::sgemm_pack_a_t_ssse3_sse41);
    EXPECT_EQ(t1.pack_b_n, &qvr::sgemm_pack_b_n_ssse3_sse41);
    EXPECT_EQ(t1.pack_b_t, &qvr::sgemm_pack_b_t_ssse3_sse41);
    EXPECT_EQ(t1.pack_b_c, &qvr::sgemm_pack_b_t_ssse3_sse41);
    EXPECT_EQ(t1.kernel, &qvr::sgemm_kernel_ssse3_sse41);
    EXPECT_EQ(t1.aux_pack, &qvr::sgemm_pack_a_copy_ssse3_sse41);
    EXPECT_EQ(t1.aux_pack_complex, &qvr::sgemm_pack_b_split_ssse3_sse41);
    EXPECT_EQ(t0.workspace_size, t1.workspace_size);
    EXPECT_EQ(t0.workspace_alloc, t1.workspace_alloc);
}

// ------------------------------------------------------ copy and split slots

using aux_fn = int32_t (*)(int32_t, const char*, const void*, const void*, const void*, const qvr_int*,
                           const qvr_int*, const float*, const qvr_int*, float* const*, const qvr_int*);
using split_fn = int32_t (*)(int32_t, const char*, const void*, const void*, const void*, const qvr_int*,
                             const qvr_int*, const float*, const qvr_int*, float* const*, const qvr_int*,
                             const float*);

// Codes a set does not serve answer 1 and write nothing; empty blocks answer
// 0 and write nothing.
TEST(OlderSgemmSsse3, CopySlotsRefuseOtherCodes) {
    QVR_REQUIRE_PATH("ssse3");
    struct set_slots {
        aux_fn copy;
        split_fn split;
        bool serves_256;
    };
    const set_slots sets[] = {{qvr::sgemm_pack_a_copy_ssse3, qvr::sgemm_pack_b_split_ssse3, true},
                              {qvr::sgemm_pack_a_copy_ssse3_sse41, qvr::sgemm_pack_b_split_ssse3_sse41, false}};
    const float src[64] = {1.0f}, alpha[2] = {2.0f, 3.0f};
    for (const auto& s : sets)
        for (int32_t code : {0, 255, 256, 257, 4095, 4096, 8192}) {
            const bool served = code == 4096 || (code == 256 && s.serves_256);
            for (qvr_int dim : {4, 0, -1}) {
                std::vector<float> p0(64, sentinel), p1(64, sentinel), p2(64, sentinel);
                float* planes[3] = {p0.data(), p1.data(), p2.data()};
                const qvr_int other = 4, ld = 8, stride = 32;
                EXPECT_EQ(s.copy(code, "N", nullptr, nullptr, nullptr, &dim, &other, src, &ld, planes, &stride),
                          served ? 0 : 1);
                EXPECT_EQ(s.split(code, "N", nullptr, nullptr, nullptr, &other, &dim, src, &ld, planes, &stride,
                                  alpha),
                          served ? 0 : 1);
                const bool may_write = served && dim > 0;
                for (int i = 0; i < 64 && !may_write; ++i)
                    ASSERT_TRUE(p0[i] == sentinel && p1[i] == sentinel && p2[i] == sentinel)
                        << "code " << code << " dim " << dim;
            }
        }
}

// Plain A copy (code 4096): unscaled op(A) in the set's layout; a partial last
// sliver writes set 0: 4 lanes for up to 3 rows, only the rows' lanes from 4
// rows; set 1: 4 lanes (rows 0, 2, 1, 3) up to 4 rows, all 8 from 5; the
// padded steps are zero in every lane written.
TEST(OlderSgemmSsse3, PlainACopyLayout) {
    QVR_REQUIRE_PATH("ssse3");
    for (int set = 0; set < 2; ++set)
        for (qvr_int m : {13, 10, 11, 12, 8, 3})
            for (const char* trans : {"N", "n", "T", "C"}) {
                const qvr_int k = 6, kp = 8, stride = 8 * kp + 4;
                const bool tr = (trans[0] & 0xDF) != 'N';
                const qvr_int ld = (tr ? k : m) + 1;
                std::vector<float> a(size_t(ld * (tr ? m : k)));
                lcg g{uint64_t(m)};
                for (auto& x : a) x = g.next();
                std::vector<float> out(size_t(stride * 3), sentinel);
                float* planes[1] = {out.data()};
                const auto fn = set ? qvr::sgemm_pack_a_copy_ssse3_sse41 : qvr::sgemm_pack_a_copy_ssse3;
                ASSERT_EQ(fn(4096, trans, nullptr, nullptr, nullptr, &m, &k, a.data(), &ld, planes, &stride), 0);
                const qvr_int r = m % 8;
                for (qvr_int at = 0; at < qvr_int(out.size()); ++at) {
                    const qvr_int q = at / stride, off = at % stride, p = off / 8, s = off % 8;
                    float want = sentinel;
                    const bool partial = r > 0 && q == m / 8;
                    const qvr_int lanes = !partial ? 8 : set ? (r <= 4 ? 4 : 8) : (r <= 3 ? 4 : r);
                    if (q <= (m - 1) / 8 && p < kp && s < lanes) {
                        const qvr_int row = 8 * q + slot_of(set == 1, int(s));
                        want = p < k && row < m ? (tr ? a[p + row * ld] : a[row + p * ld]) : 0.0f;
                    }
                    ASSERT_TRUE(same(out[at], want))
                        << "set " << set << " m " << m << " " << trans << " at " << at << ": " << out[at];
                }
            }
}

// Complex splits. A (code 256, set 0): re, im, re + im, conjugate negating
// im first. B: code 4096 alpha * b in two planes (copies for alpha (1, 0)
// and (1, -0)), code 256 three planes; the leftover sliver 1 lane (set 0)
// or 2 (set 1) for n = 5.
TEST(OlderSgemmSsse3, ComplexSplits) {
    QVR_REQUIRE_PATH("ssse3");
    // One element: alpha (2, 3) times (1, 1.25) is (-1.75, 5.5); with the
    // conjugate (5.75, 0.5).
    {
        const float b[2] = {1.0f, 1.25f}, alpha[2] = {2.0f, 3.0f};
        const qvr_int one = 1, ld = 2, stride = 4;
        for (const char* trans : {"N", "C"}) {
            std::vector<float> p0(8, sentinel), p1(8, sentinel);
            float* planes[2] = {p0.data(), p1.data()};
            ASSERT_EQ(qvr::sgemm_pack_b_split_ssse3(4096, trans, nullptr, nullptr, nullptr, &one, &one, b, &ld,
                                                    planes, &stride, alpha),
                      0);
            const bool conj = trans[0] == 'C';
            EXPECT_EQ(p0[0], conj ? 5.75f : -1.75f);
            EXPECT_EQ(p1[0], conj ? 0.5f : 5.5f);
            for (int p = 1; p < 4; ++p) EXPECT_TRUE(same(p0[p], 0.0f) && same(p1[p], 0.0f));
        }
    }
    const qvr_int k = 3, n = 5, kp = 4, stride = 4 * kp + 4;
    const qvr_int ldc_n = 2 * k + 2, ldc_t = 2 * n + 2;
    for (int set = 0; set < 2; ++set)
        for (const char* trans : {"N", "t", "C"})
            for (int32_t code : {4096, 256}) {
                if (set == 1 && code == 256) continue;
                for (int al = 0; al < 3; ++al) {
                    const float alphas[3][2] = {{1.0f, 0.0f}, {1.0f, -0.0f}, {0.5f, -2.0f}};
                    const float* alpha = alphas[al];
                    const bool tr = trans[0] != 'N', conj = trans[0] == 'C';
                    const qvr_int ld = tr ? ldc_t : ldc_n;
                    std::vector<float> b(size_t(ld * (tr ? k : n)));
                    lcg g{uint64_t(al + 3)};
                    for (auto& x : b) x = g.next();
                    std::vector<float> p0(size_t(stride * 3), sentinel), p1 = p0, p2 = p0;
                    float* planes[3] = {p0.data(), p1.data(), p2.data()};
                    const auto fn = set ? qvr::sgemm_pack_b_split_ssse3_sse41 : qvr::sgemm_pack_b_split_ssse3;
                    ASSERT_EQ(fn(code, trans, nullptr, nullptr, nullptr, &k, &n, b.data(), &ld, planes, &stride, alpha),
                              0);
                    const qvr_int l = set ? 2 : 1;
                    for (qvr_int q = 0; q < 3; ++q)
                        for (qvr_int off = 0; off < stride; ++off) {
                            const qvr_int width = q == 0 ? 4 : q == 1 ? l : 0;
                            float w0 = sentinel, w1 = sentinel, w2 = sentinel;
                            if (off < width * kp) {
                                const qvr_int p = off / width, c = off % width, j = 4 * q + c;
                                w0 = w1 = w2 = 0.0f;
                                if (p < k && j < n && (q == 0 || c < 1)) {
                                    const float* e = tr ? &b[2 * j + p * ld] : &b[2 * p + j * ld];
                                    const float re = e[0], im = conj ? -e[1] : e[1];
                                    if (code == 256) {
                                        w0 = re, w1 = im, w2 = re + im;
                                    } else if (al < 2) {
                                        w0 = re, w1 = im;
                                    } else {
                                        w0 = alpha[0] * re - alpha[1] * im;
                                        w1 = alpha[1] * re + alpha[0] * im;
                                    }
                                }
                            }
                            const qvr_int at = q * stride + off;
                            ASSERT_TRUE(same(p0[at], w0) && same(p1[at], w1))
                                << "set " << set << " " << trans << " code " << code << " at " << at;
                            if (code == 256) ASSERT_TRUE(same(p2[at], w2)) << "plane 2 at " << at;
                            else ASSERT_EQ(p2[at], sentinel);
                        }
                }
            }
    // A: three planes, conjugate transpose gives re - im in plane 2.
    for (const char* trans : {"N", "T", "C"}) {
        const qvr_int m = 10, kk = 3, kpp = 4, st = 8 * kpp;
        const bool tr = trans[0] != 'N', conj = trans[0] == 'C';
        const qvr_int ld = 2 * (tr ? kk : m) + 2;
        std::vector<float> a(size_t(ld * (tr ? m : kk)));
        lcg g{7};
        for (auto& x : a) x = g.next();
        std::vector<float> p0(size_t(st * 2 + 8), sentinel), p1 = p0, p2 = p0;
        float* planes[3] = {p0.data(), p1.data(), p2.data()};
        ASSERT_EQ(qvr::sgemm_pack_a_copy_ssse3(256, trans, nullptr, nullptr, nullptr, &m, &kk, a.data(), &ld, planes,
                                               &st),
                  0);
        for (qvr_int at = 0; at < qvr_int(p0.size()); ++at) {
            const qvr_int q = at / st, p = (at % st) / 8, s = at % 8;
            float w0 = sentinel, w1 = sentinel, w2 = sentinel;
            if (q < 2) {
                w0 = w1 = w2 = 0.0f;
                const qvr_int row = 8 * q + s;
                if (row < m && p < kk) {
                    const float* e = tr ? &a[2 * p + row * ld] : &a[2 * row + p * ld];
                    w0 = e[0], w1 = conj ? -e[1] : e[1], w2 = w0 + w1;
                }
            }
            ASSERT_TRUE(same(p0[at], w0) && same(p1[at], w1) && same(p2[at], w2)) << trans << " at " << at;
        }
    }
}

}  // namespace
