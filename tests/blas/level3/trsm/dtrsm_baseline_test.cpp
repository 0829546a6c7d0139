// The double-precision triangular solve of the baseline path and of
// reproducible mode: the entries dtrsm_sse2 and dtrsm_cnr, the block drivers,
// the leaves, the small kernels (with the sse2 kernels' address-decided
// peels), the careful solver and the diagonal scan. The kernels are held to a
// scalar model of their summation schemes, bit for bit; the cutting levels
// above them to a model of their walks that uses the same DGEMM member; the
// whole entries to the long-double residual as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/level3_dispatch.h"
#include "blas/level3/trsm/dtrsm_baseline.h"

namespace qvr_test {
namespace {

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_v = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- operands

// A buffer whose element `offset` lies `shift` bytes past a 64-byte
// boundary, with sentinel cells around the used area.
class dbuf {
public:
    dbuf(int64_t count, int shift_doubles) : count_(count) {
        raw_ = static_cast<double*>(std::aligned_alloc(64, (sizeof(double) * (count + 64) + 63) / 64 * 64));
        data_ = raw_ + 8 + shift_doubles;
        for (int64_t i = 0; i < count + 64; ++i) raw_[i] = sentinel();
    }
    ~dbuf() { std::free(raw_); }
    dbuf(const dbuf&) = delete;
    dbuf& operator=(const dbuf&) = delete;
    double* data() const { return data_; }
    static double sentinel() { return -12345.5; }
    bool outside_untouched() const {
        for (double* p = raw_; p < data_; ++p)
            if (*p != sentinel()) return false;
        for (double* p = data_ + count_; p < raw_ + count_ + 64; ++p)
            if (*p != sentinel()) return false;
        return true;
    }

private:
    int64_t count_;
    double* raw_;
    double* data_;
};

uint64_t rng_state = 88172645463325252ull;
double rnd() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return static_cast<double>(rng_state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
}

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

struct dcase {
    char side, uplo, transa, diag;
    bool left() const { return side == 'L' || side == 'l'; }
    bool upper() const { return uplo == 'U' || uplo == 'u'; }
    bool notrans() const { return transa == 'N' || transa == 'n'; }
    bool unit() const { return !(diag == 'N' || diag == 'n'); }
    std::string name() const { return std::string{side, uplo, transa, diag}; }
};

std::vector<dcase> all_cases() {
    std::vector<dcase> v;
    for (char s : {'L', 'R'})
        for (char u : {'U', 'L'})
            for (char t : {'N', 'T', 'C'})
                for (char d : {'N', 'U'}) v.push_back({s, u, t, d});
    return v;
}

// A triangle (order k, leading dimension lda) that is well conditioned: the
// diagonal in [1, 2) with random sign, the used triangle random / k; the
// other triangle NaN, and the diagonal NaN when unit.
void fill_triangle(double* a, int64_t k, int64_t lda, bool upper, bool unit) {
    for (int64_t j = 0; j < k; ++j)
        for (int64_t i = 0; i < lda; ++i) {
            double v = nan_v;
            if (i < k && (upper ? i < j : i > j)) v = rnd() / static_cast<double>(k);
            if (i == j) v = unit ? nan_v : (1.5 + 0.5 * rnd()) * (rnd() < 0 ? -1.0 : 1.0);
            a[i + j * lda] = v;
        }
}
void fill_b(double* b, int64_t m, int64_t n, int64_t ldb) {
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < ldb; ++i) b[i + j * ldb] = i < m ? rnd() : dbuf::sentinel();
}

// ---------------------------------------------------------------- models

enum class scheme { paired, fourway, split };

double serial(double s, const std::vector<double>& t, size_t from) {
    for (size_t i = from; i < t.size(); ++i) s = s - t[i];
    return s;
}

// One target by the paired or four-way scheme; `cnr` sums the pairs even for
// fewer than two terms (lanes start as (b, 0) and are added).
double model_one(scheme sc, double b, const std::vector<double>& t, int p, bool cnr) {
    const int64_t k = static_cast<int64_t>(t.size());
    if (sc == scheme::paired) {
        if (!cnr && (p < 0 || k < 2 || k < p + 2)) return serial(b, t, 0);
        double even = b, odd = 0.0;
        int64_t i = 0;
        if (p == 1) even = even - t[i++];
        for (; k - i >= 2; i += 2) {
            even = even - t[i];
            odd = odd - t[i + 1];
        }
        double s = even + odd;
        if (i < k) s = s - t[i];
        return s;
    }
    if (p < 0 || k < 8 || k < p + 8) return serial(b, t, 0);
    double e[4] = {b, 0, 0, 0}, o[4] = {0, 0, 0, 0};
    int64_t i = 0;
    if (p == 1) e[0] = e[0] - t[i++];
    for (; k - i >= 8; i += 8)
        for (int g = 0; g < 4; ++g) {
            e[g] = e[g] - t[i + 2 * g];
            o[g] = o[g] - t[i + 2 * g + 1];
        }
    const double s = ((e[0] + e[1]) + (e[2] + e[3])) + ((o[0] + o[1]) + (o[2] + o[3]));
    return serial(s, t, static_cast<size_t>(i));
}

// Two targets by the split scheme.
void model_split(double b1, const std::vector<double>& t1, double b2, const std::vector<double>& t2, int p,
                 double& s1, double& s2) {
    const int64_t k = static_cast<int64_t>(t1.size());
    if (p < 0 || k < 8 || k < p + 8) {
        s1 = serial(b1, t1, 0);
        s2 = serial(b2, t2, 0);
        return;
    }
    double ae = b1, ao = 0, be = 0, bo = 0, ce = b2, co = 0;
    int64_t i = 0;
    if (p == 1) {
        ae = ae - t1[0];
        ce = ce - t2[0];
        i = 1;
    }
    for (; k - i >= 8; i += 8) {
        for (int q : {0, 4}) {
            ae = ae - t1[i + q];
            ao = ao - t1[i + q + 1];
            be = be - t1[i + q + 2];
            bo = bo - t1[i + q + 3];
        }
        for (int q = 0; q < 8; q += 2) {
            ce = ce - t2[i + q];
            co = co - t2[i + q + 1];
        }
    }
    s1 = serial((ae + be) + (ao + bo), t1, static_cast<size_t>(i));
    s2 = serial(ce + co, t2, static_cast<size_t>(i));
}

int peel_of(const double* p) {
    const uintptr_t ad = reinterpret_cast<uintptr_t>(p);
    return ad % 16 == 0 ? 0 : ad % 8 == 0 ? 1 : -1;
}

enum class kind { lun, lln, lut, llt };

// The left kernels, written with 1-based indexes as the kernels' description
// gives them: solve order, pairs, steps and the scheme and peel of each step.
void model_left(kind kd, bool any, bool cnr, char diag, int64_t m, int64_t n, double alpha, const double* a,
                int64_t lda, double* b, int64_t ldb) {
    auto A = [&](int64_t i, int64_t j) { return a[(i - 1) + (j - 1) * lda]; };
    auto B = [&](int64_t i, int64_t j) -> double& { return b[(i - 1) + (j - 1) * ldb]; };
    auto Baddr = [&](int64_t i, int64_t j) { return b + (i - 1) + (j - 1) * ldb; };
    auto Aaddr = [&](int64_t i, int64_t j) { return a + (i - 1) + (j - 1) * lda; };
    const bool trans = kd == kind::lut || kd == kind::llt;
    const bool forward = kd == kind::lln || kd == kind::lut;
    auto op = [&](int64_t i, int64_t l) { return trans ? A(l, i) : A(i, l); };
    if (n == 0) return;
    if (alpha == 0) {
        for (int64_t j = 1; j <= n; ++j)
            for (int64_t i = 1; i <= m; ++i) B(i, j) = 0.0;
        return;
    }
    if (alpha != 1)
        for (int64_t j = 1; j <= n; ++j)
            for (int64_t i = 1; i <= m; ++i) B(i, j) = B(i, j) * alpha;
    if (m <= 0) return;
    const bool nonunit = diag == 'N' || diag == 'n';
    // Solve order of rows.
    std::vector<int64_t> order;
    for (int64_t s = 0; s < m; ++s) order.push_back(forward ? s + 1 : m - s);
    const int64_t pairs_rows = any ? m / 2 : m / 2, pairs_cols = n / 2;
    const bool row_left = any && m % 2 == 1, col_left = any && n % 2 == 1;
    // Terms of target (i, j) over the rows solved before solve position s.
    auto terms = [&](int64_t i, int64_t j, int64_t s) {
        std::vector<int64_t> rows(order.begin(), order.begin() + s);
        std::sort(rows.begin(), rows.end());
        std::vector<double> t;
        for (int64_t l : rows) t.push_back(op(i, l) * B(l, j));
        return t;
    };
    auto recip = [&](int64_t i) { return 1.0 / A(i, i); };
    const scheme edge = (kd == kind::lln || kd == kind::lut) ? scheme::split : scheme::paired;
    for (int64_t pr = 0; pr < pairs_rows; ++pr) {
        const int64_t s = 2 * pr, near = order[s], far = order[s + 1];
        const double c = op(far, near);
        int p = 0;
        if (!cnr) {
            if (kd == kind::lun) p = (any && m % 2 == 1) ? 1 : 0;
            if (kd == kind::lut) p = peel_of(Aaddr(1, far));
            if (kd == kind::llt) p = peel_of(Aaddr(far + 2, far));
        }
        auto finish = [&](int64_t j, double sn, double sf) {
            double xn = nonunit ? sn * recip(near) : sn;
            double xf = sf - c * xn;
            if (nonunit) xf = xf * recip(far);
            B(near, j) = xn;
            B(far, j) = xf;
        };
        for (int64_t pc = 0; pc < pairs_cols; ++pc)
            for (int64_t j : {2 * pc + 1, 2 * pc + 2}) {
                const double sn = model_one(scheme::paired, B(near, j), terms(near, j, s), p, cnr);
                const double sf = model_one(scheme::paired, B(far, j), terms(far, j, s), p, cnr);
                finish(j, sn, sf);
            }
        if (col_left) {
            double sn, sf;
            if (edge == scheme::split)
                model_split(B(near, n), terms(near, n, s), B(far, n), terms(far, n, s), p, sn, sf);
            else {
                sn = model_one(scheme::paired, B(near, n), terms(near, n, s), p, cnr);
                sf = model_one(scheme::paired, B(far, n), terms(far, n, s), p, cnr);
            }
            finish(n, sn, sf);
        }
    }
    if (!row_left) return;
    const int64_t s = m - 1, r = order[s];
    for (int64_t pc = 0; pc < pairs_cols; ++pc) {
        const int64_t j0 = 2 * pc + 1, j1 = j0 + 1;
        int p = 0;
        if (!cnr) {
            if (kd == kind::lun) p = 1;
            if (kd == kind::lut) p = peel_of(Baddr(1, j1));
            if (kd == kind::llt) p = peel_of(Aaddr(2, 1));
        }
        double s0, s1;
        if (edge == scheme::split)
            model_split(B(r, j0), terms(r, j0, s), B(r, j1), terms(r, j1, s), p, s0, s1);
        else {
            s0 = model_one(scheme::paired, B(r, j0), terms(r, j0, s), p, cnr);
            s1 = model_one(scheme::paired, B(r, j1), terms(r, j1, s), p, cnr);
        }
        B(r, j0) = nonunit ? s0 * recip(r) : s0;
        B(r, j1) = nonunit ? s1 * recip(r) : s1;
    }
    if (col_left) {
        int p = 0;
        if (!cnr) {
            if (kd == kind::lun || kd == kind::llt) p = peel_of(Baddr(2, n));
            if (kd == kind::lut) p = peel_of(Baddr(1, n));
        }
        const double v = model_one(scheme::fourway, B(r, n), terms(r, n, s), p, cnr);
        B(r, n) = nonunit ? v * recip(r) : v;
    }
}

// The right kernel: column operations in the order of each case.
void model_right(char uplo, char transa, char diag, int64_t m, int64_t n, double alpha, const double* a,
                 int64_t lda, double* b, int64_t ldb) {
    if (n == 0) return;
    const bool upper = uplo == 'U' || uplo == 'u', notrans = transa == 'N' || transa == 'n';
    const bool nonunit = diag == 'N' || diag == 'n';
    auto A = [&](int64_t i, int64_t k) { return a[i + k * lda]; };
    auto scale = [&](int64_t j, double s) {
        for (int64_t i = 0; i < m; ++i) b[i + j * ldb] = b[i + j * ldb] * s;
    };
    auto update = [&](int64_t j, int64_t k, double f) {
        for (int64_t i = 0; i < m; ++i) b[i + j * ldb] = b[i + j * ldb] - f * b[i + k * ldb];
    };
    if (notrans && upper)
        for (int64_t j = 0; j < n; ++j) {
            if (alpha != 1) scale(j, alpha);
            for (int64_t k = 0; k < j; ++k) update(j, k, A(k, j));
            if (nonunit) scale(j, 1.0 / A(j, j));
        }
    else if (notrans)
        for (int64_t j = n - 1; j >= 0; --j) {
            if (alpha != 1) scale(j, alpha);
            for (int64_t k = j + 1; k < n; ++k) update(j, k, A(k, j));
            if (nonunit) scale(j, 1.0 / A(j, j));
        }
    else if (upper)
        for (int64_t k = n - 1; k >= 0; --k) {
            if (nonunit) scale(k, 1.0 / A(k, k));
            for (int64_t j = 0; j < k; ++j) update(j, k, A(j, k));
            if (alpha != 1) scale(k, alpha);
        }
    else
        for (int64_t k = 0; k < n; ++k) {
            if (nonunit) scale(k, 1.0 / A(k, k));
            for (int64_t j = k + 1; j < n; ++j) update(j, k, A(j, k));
            if (alpha != 1) scale(k, alpha);
        }
}

using gemm_fn = void (*)(const char*, const char*, const qvr_int*, const qvr_int*, const qvr_int*, const double*,
                         const double*, const qvr_int*, const double*, const qvr_int*, const double*, double*,
                         const qvr_int*);

// One level of cutting: blocks of the triangle in solve order (from the end
// for backward cases), panels of the other dimension from 0; after each block
// and panel, one DGEMM on the part of the panel solved later.
template <class Solve>
void model_level(gemm_fn gemm, const dcase& c, int64_t m, int64_t n, const double* a, int64_t lda, double* b,
                 int64_t ldb, int64_t bs, int64_t ps, Solve solve) {
    const int64_t order = c.left() ? m : n, other = c.left() ? n : m;
    // Forward: left lower N, left upper T, right upper N, right lower T.
    const bool forward = c.left() ? (c.upper() != c.notrans()) : (c.upper() == c.notrans());
    std::vector<std::pair<int64_t, int64_t>> blocks;
    if (forward)
        for (int64_t k0 = 0; k0 < order; k0 += bs) blocks.push_back({k0, std::min(bs, order - k0)});
    else
        for (int64_t e = order; e > 0; e -= bs) blocks.push_back({std::max<int64_t>(0, e - bs), std::min(bs, e)});
    const double mone = -1.0, one = 1.0;
    const qvr_int la = lda, lb = ldb;
    for (auto [k0, w] : blocks)
        for (int64_t q = 0; q < other; q += ps) {
            const qvr_int pw = std::min(ps, other - q), kk = w;
            solve(k0, w, q, pw);
            const qvr_int rest = forward ? order - k0 - w : k0;
            const int64_t r0 = forward ? k0 + w : 0;
            if (c.left()) {
                const double* first = c.notrans() ? a + r0 + k0 * lda : a + k0 + r0 * lda;
                gemm(c.notrans() ? "N" : "T", "N", &rest, &pw, &kk, &mone, first, &la, b + k0 + q * ldb, &lb, &one,
                     b + r0 + q * ldb, &lb);
            } else {
                const double* second = c.notrans() ? a + k0 + r0 * lda : a + r0 + k0 * lda;
                gemm("N", c.notrans() ? "N" : "T", &pw, &rest, &kk, &mone, b + q + k0 * ldb, &lb, second, &la, &one,
                     b + q + r0 * ldb, &lb);
            }
        }
}

kind kind_of(const dcase& c) {
    if (c.notrans()) return c.upper() ? kind::lun : kind::lln;
    return c.upper() ? kind::lut : kind::llt;
}

void model_leaf(bool cnr, gemm_fn gemm, const dcase& c, int64_t m, int64_t n, const double* a, int64_t lda,
                double* b, int64_t ldb) {
    if (n == 0) return;
    if (c.left()) {
        const kind kd = kind_of(c);
        const int64_t mb = kd == kind::lln ? 128 : 64;
        const int64_t nb = (kd == kind::lln || kd == kind::lut) ? 128 : 64;
        model_level(gemm, c, m, n, a, lda, b, ldb, mb, nb, [&](int64_t k0, int64_t w, int64_t q, int64_t pw) {
            const bool even = w % 2 == 0 && pw % 2 == 0;
            model_left(kd, !even, cnr, c.diag, w, pw, 1.0, a + k0 + k0 * lda, lda, b + k0 + q * ldb, ldb);
        });
    } else {
        model_level(gemm, c, m, n, a, lda, b, ldb, 64, 256, [&](int64_t k0, int64_t w, int64_t q, int64_t pw) {
            model_right(c.uplo, c.transa, c.diag, pw, w, 1.0, a + k0 + k0 * lda, lda, b + q + k0 * ldb, ldb);
        });
    }
}

void model_driver(bool cnr, gemm_fn gemm, const dcase& c, int64_t m, int64_t n, const double* a, int64_t lda,
                  double* b, int64_t ldb) {
    int64_t bs = 128, ps = 1024;
    if (c.left()) {
        bs = c.notrans() ? 256 : (c.upper() ? 128 : 256);
        ps = c.notrans() ? 128 : 512;
    }
    model_level(gemm, c, m, n, a, lda, b, ldb, bs, ps, [&](int64_t k0, int64_t w, int64_t q, int64_t pw) {
        if (c.left())
            model_leaf(cnr, gemm, c, w, pw, a + k0 + k0 * lda, lda, b + k0 + q * ldb, ldb);
        else
            model_leaf(cnr, gemm, c, pw, w, a + k0 + k0 * lda, lda, b + q + k0 * ldb, ldb);
    });
}

// The entry without the subnormal branch.
void model_entry(bool cnr, gemm_fn gemm, const dcase& c, int64_t m, int64_t n, double alpha, const double* a,
                 int64_t lda, double* b, int64_t ldb) {
    if (n == 0) return;
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) {
            double& x = b[i + j * ldb];
            if (alpha == 0)
                x = 0.0;
            else if (alpha != 1)
                x = x * alpha;
        }
    if (alpha == 0) return;
    int64_t bs = 256, ps = 1024;
    if (c.left()) {
        if (c.notrans())
            bs = 1024, ps = 512;
        else
            bs = c.upper() ? 256 : 512;
    }
    model_level(gemm, c, m, n, a, lda, b, ldb, bs, ps, [&](int64_t k0, int64_t w, int64_t q, int64_t pw) {
        if (c.left())
            model_driver(cnr, gemm, c, w, pw, a + k0 + k0 * lda, lda, b + k0 + q * ldb, ldb);
        else
            model_driver(cnr, gemm, c, pw, w, a + k0 + k0 * lda, lda, b + q + k0 * ldb, ldb);
    });
}

// ---------------------------------------------------------------- members

using small_fn = void (*)(const char*, const qvr_int*, const qvr_int*, const double*, const double*, const qvr_int*,
                          double*, const qvr_int*);
using full_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                         const double*, const double*, const qvr_int*, double*, const qvr_int*, qvr_len, qvr_len,
                         qvr_len, qvr_len);
using short_fn = void (*)(const char*, const char*, const char*, const char*, const qvr_int*, const qvr_int*,
                          const double*, const double*, const qvr_int*, double*, const qvr_int*);

#define QVR_SSE2_SMALL_(name)                                                                                  \
    [](const char* d, const qvr_int* m, const qvr_int* n, const double* al, const double* a, const qvr_int* lda, \
       double* b, const qvr_int* ldb) { qvr::name(d, m, n, al, a, lda, b, ldb, 1); }
#define QVR_SSE2_SHORT_(name)                                                                                   \
    [](const char* s, const char* u, const char* t, const char* d, const qvr_int* m, const qvr_int* n,          \
       const double* al, const double* a, const qvr_int* lda, double* b, const qvr_int* ldb) {                  \
        qvr::name(s, u, t, d, m, n, al, a, lda, b, ldb, 1, 1, 1, 1);                                            \
    }

struct baseline_member {
    const char* tag;
    bool cnr;
    full_fn entry, driver, careful;
    short_fn leaf, right;
    gemm_fn gemm;
    small_fn even[4], any[4];  // lun, lln, lut, llt
};

const baseline_member members[] = {
    {"sse2",
     false,
     qvr::dtrsm_sse2,
     qvr::dtrsm_kernel_01_sse2,
     qvr::dtrsm_kernel_02_sse2,
     qvr::dtrsm_leaf_sse2,
     QVR_SSE2_SHORT_(dtrsm_small_right_sse2),
     qvr::dgemm_sse2,
     {QVR_SSE2_SMALL_(dtrsm_kernel_lun_even_sse2), QVR_SSE2_SMALL_(dtrsm_kernel_lln_even_sse2),
      QVR_SSE2_SMALL_(dtrsm_kernel_lut_even_sse2), QVR_SSE2_SMALL_(dtrsm_kernel_llt_even_sse2)},
     {QVR_SSE2_SMALL_(dtrsm_kernel_lun_any_sse2), QVR_SSE2_SMALL_(dtrsm_kernel_lln_any_sse2),
      QVR_SSE2_SMALL_(dtrsm_kernel_lut_any_sse2), QVR_SSE2_SMALL_(dtrsm_kernel_llt_any_sse2)}},
    {"cnr",
     true,
     qvr::dtrsm_cnr,
     qvr::dtrsm_kernel_01_cnr,
     qvr::dtrsm_kernel_02_cnr,
     qvr::dtrsm_leaf_cnr,
     qvr::dtrsm_small_right_cnr,
     qvr::dgemm_cnr,
     {qvr::dtrsm_small_lun_even_cnr, qvr::dtrsm_small_lln_even_cnr, qvr::dtrsm_small_lut_even_cnr,
      qvr::dtrsm_small_llt_even_cnr},
     {qvr::dtrsm_small_lun_odd_cnr, qvr::dtrsm_small_lln_odd_cnr, qvr::dtrsm_small_lut_odd_cnr,
      qvr::dtrsm_small_llt_odd_cnr}},
};

const char* kind_name(int k) { return k == 0 ? "lun" : k == 1 ? "lln" : k == 2 ? "lut" : "llt"; }
dcase case_of_kind(int k, char diag) {
    return {'L', (k == 0 || k == 2) ? 'U' : 'L', (k < 2) ? 'N' : 'T', diag};
}

void call_full(full_fn f, const dcase& c, int64_t m, int64_t n, double alpha, const double* a, int64_t lda,
               double* b, int64_t ldb) {
    const qvr_int mm = m, nn = n, la = lda, lb = ldb;
    const char s[2] = {c.side, 0}, u[2] = {c.uplo, 0}, t[2] = {c.transa, 0}, d[2] = {c.diag, 0};
    f(s, u, t, d, &mm, &nn, &alpha, a, &la, b, &lb, 1, 1, 1, 1);
}
void call_short(short_fn f, const dcase& c, int64_t m, int64_t n, double alpha, const double* a, int64_t lda,
                double* b, int64_t ldb) {
    const qvr_int mm = m, nn = n, la = lda, lb = ldb;
    const char s[2] = {c.side, 0}, u[2] = {c.uplo, 0}, t[2] = {c.transa, 0}, d[2] = {c.diag, 0};
    f(s, u, t, d, &mm, &nn, &alpha, a, &la, b, &lb);
}

::testing::AssertionResult equal_bits(const double* got, const double* want, int64_t m, int64_t n, int64_t ld) {
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i)
            if (!same_bits(got[i + j * ld], want[i + j * ld]))
                return ::testing::AssertionFailure()
                       << "(" << i << ", " << j << "): got " << got[i + j * ld] << " want " << want[i + j * ld];
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = m; i < ld; ++i)
            if (got[i + j * ld] != dbuf::sentinel())
                return ::testing::AssertionFailure() << "padding row " << i << " of column " << j << " written";
    return ::testing::AssertionSuccess();
}

// A problem: A of order k, B m x n, both at a chosen shift from a 16-byte
// boundary; the model works on a copy of B at the same address parity.
struct problem {
    dcase c;
    int64_t m, n, lda, ldb;
    dbuf a, b, want;
    std::vector<double> b0;
    problem(const dcase& cs, int64_t m_, int64_t n_, int shift_a = 0, int shift_b = 0, int64_t pad = 3)
        : c(cs),
          m(m_),
          n(n_),
          lda(std::max<int64_t>(1, cs.left() ? m_ : n_) + pad),
          ldb(m_ + pad),
          a(lda * std::max<int64_t>(1, cs.left() ? m_ : n_), shift_a),
          b(ldb * std::max<int64_t>(1, n_), shift_b),
          want(ldb * std::max<int64_t>(1, n_), shift_b) {
        fill_triangle(a.data(), c.left() ? m : n, lda, c.upper(), c.unit());
        fill_b(b.data(), m, n, ldb);
        b0.assign(b.data(), b.data() + ldb * n);
        reset();
    }
    void reset() {
        std::copy(b0.begin(), b0.end(), b.data());
        std::copy(b0.begin(), b0.end(), want.data());
    }
    ::testing::AssertionResult matches() const {
        auto r = equal_bits(b.data(), want.data(), m, n, ldb);
        if (r && !(b.outside_untouched())) return ::testing::AssertionFailure() << "written outside B";
        return r;
    }
};

const double alphas[] = {1.0, 2.0, 0.0, -0.0, nan_v, -0.75};

// ---------------------------------------------------------------- tests

TEST(DtrsmBaselineKernels, LeftKernelsMatchTheirSchemes) {
    const int64_t sizes[][2] = {{1, 1}, {2, 2}, {1, 4}, {3, 1}, {9, 3}, {8, 8}, {10, 4}, {17, 5}, {18, 6},
                                {33, 7}, {64, 64}, {65, 3}, {127, 9}, {128, 2},
                                // taller than the staging rows
                                {300, 3}};
    for (const auto& mem : members)
        for (int k = 0; k < 4; ++k)
            for (char diag : {'N', 'U', 'n'})
                for (const auto& sz : sizes)
                    for (int sa : {0, 1})
                        for (int sb : {0, 1}) {
                            const int64_t m = sz[0], n = sz[1];
                            const bool even = m % 2 == 0 && n % 2 == 0;
                            problem pr(case_of_kind(k, diag), m, n, sa, sb, (sa + sb) % 2 ? 4 : 3);
                            for (bool use_any : {true, false}) {
                                if (!use_any && !even) continue;
                                for (double alpha : {1.0, 2.0}) {
                                    pr.reset();
                                    model_left(static_cast<kind>(k), use_any, mem.cnr, diag, m, n, alpha,
                                               pr.a.data(), pr.lda, pr.want.data(), pr.ldb);
                                    const qvr_int mm = m, nn = n, la = pr.lda, lb = pr.ldb;
                                    const char d[2] = {diag, 0};
                                    (use_any ? mem.any[k] : mem.even[k])(d, &mm, &nn, &alpha, pr.a.data(), &la,
                                                                         pr.b.data(), &lb);
                                    ASSERT_TRUE(pr.matches())
                                        << mem.tag << " " << kind_name(k) << (use_any ? " any" : " even") << " diag "
                                        << diag << " m " << m << " n " << n << " shifts " << sa << sb << " alpha "
                                        << alpha;
                                }
                            }
                        }
}

// The peels of the sse2 kernels are decided by the places in the table; a
// model that peels by the wrong place, or cnr peeling at all, shows here
// through sums that differ in their last bits between the two placements.
TEST(DtrsmBaselineKernels, SeriesOfPeelsDependOnlyOnTheNamedAddresses) {
    for (const auto& mem : members)
        for (int k : {2, 3}) {
            int differing = 0;
            std::vector<double> first;
            for (int sa : {0, 1}) {
                rng_state = 99;
                problem pr(case_of_kind(k, 'N'), 40, 6, sa, 0, 4);
                const qvr_int mm = 40, nn = 6, la = pr.lda, lb = pr.ldb;
                const double one = 1.0;
                mem.even[k]("N", &mm, &nn, &one, pr.a.data(), &la, pr.b.data(), &lb);
                std::vector<double> got(pr.b.data(), pr.b.data() + pr.ldb * 6);
                if (sa == 0)
                    first = got;
                else
                    for (size_t i = 0; i < got.size(); ++i) differing += !same_bits(got[i], first[i]);
            }
            if (mem.cnr)
                EXPECT_EQ(differing, 0) << mem.tag << " " << kind_name(k);
            else
                EXPECT_GT(differing, 0) << mem.tag << " " << kind_name(k) << ": placement never changed a sum";
        }
}

TEST(DtrsmBaselineKernels, PrologueAlphaZeroNeverReadsAAndEmptyShapes) {
    for (const auto& mem : members)
        for (int k = 0; k < 4; ++k)
            for (double zero : {0.0, -0.0}) {
                std::vector<double> b = {nan_v, inf_v, 1.0, -2.0, 5.0, 6.0};
                const qvr_int m = 3, n = 2, ld = 3;
                mem.any[k]("N", &m, &n, &zero, nullptr, &ld, b.data(), &ld);
                for (double x : b) EXPECT_TRUE(same_bits(x, 0.0)) << mem.tag << " " << kind_name(k);
                // n = 0 touches nothing, also with alpha 0; m = 0 clears nothing.
                std::vector<double> keep = {nan_v, 3.0};
                const qvr_int zero_n = 0, zero_m = 0, one = 1;
                mem.any[k]("N", &one, &zero_n, &zero, nullptr, &ld, keep.data(), &ld);
                mem.any[k]("N", &zero_m, &one, &zero, nullptr, &ld, keep.data(), &ld);
                EXPECT_TRUE(std::isnan(keep[0]) && keep[1] == 3.0) << mem.tag;
            }
}

TEST(DtrsmBaselineKernels, OneByOneMultipliesByTheReciprocal) {
    // b * (1 / a) differs from b / a here.
    const double a = 10.0, b0 = 0.1;
    ASSERT_FALSE(same_bits(b0 * (1.0 / a), b0 / a));
    for (const auto& mem : members)
        for (int k = 0; k < 4; ++k) {
            double b = b0;
            const qvr_int one = 1;
            const double alpha = 1.0;
            mem.any[k]("N", &one, &one, &alpha, &a, &one, &b, &one);
            EXPECT_TRUE(same_bits(b, b0 * (1.0 / a))) << mem.tag << " " << kind_name(k);
        }
}

TEST(DtrsmBaselineKernels, RightKernelColumnOperations) {
    for (const auto& mem : members)
        for (const dcase& c0 : all_cases()) {
            if (c0.left()) continue;
            for (int64_t m : {0, 1, 13, 20})
                for (int64_t n : {1, 2, 5, 9, 70}) {  // 70: wider than a leaf tile
                    problem pr(c0, m, n, 0, 1);
                    for (double alpha : alphas) {
                        pr.reset();
                        model_right(c0.uplo, c0.transa, c0.diag, m, n, alpha, pr.a.data(), pr.lda, pr.want.data(),
                                    pr.ldb);
                        call_short(mem.right, c0, m, n, alpha, pr.a.data(), pr.lda, pr.b.data(), pr.ldb);
                        ASSERT_TRUE(pr.matches()) << mem.tag << " " << c0.name() << " " << m << "x" << n;
                    }
                }
        }
}

TEST(DtrsmBaselineKernels, RightKernelUpdatesWithZeroFactors) {
    // X(0, 0) is infinite and A's factor to column 1 is zero: the update is
    // still made, so B(0, 1) becomes NaN.
    for (const auto& mem : members) {
        double a[4] = {1.0, nan_v, 0.0, 1.0};  // upper, A(0, 1) = 0
        double b[2] = {inf_v, 1.0};
        const qvr_int m = 1, n = 2, la = 2, lb = 1;
        const double one = 1.0;
        mem.right("R", "U", "N", "N", &m, &n, &one, a, &la, b, &lb);
        EXPECT_TRUE(std::isinf(b[0]) && std::isnan(b[1])) << mem.tag;
    }
}

TEST(DtrsmBaselineLevels, LeafTilesMatchTheModel) {
    const int64_t sizes[][2] = {{65, 10}, {64, 63}, {130, 7}, {300, 100}, {5, 129}, {0, 4}};
    for (const auto& mem : members)
        for (const dcase& c : all_cases())
            for (const auto& sz : sizes) {
                problem pr(c, sz[0], sz[1], 1, 0);
                model_leaf(mem.cnr, mem.gemm, c, pr.m, pr.n, pr.a.data(), pr.lda, pr.want.data(), pr.ldb);
                call_short(mem.leaf, c, pr.m, pr.n, 2.0, pr.a.data(), pr.lda, pr.b.data(), pr.ldb);
                ASSERT_TRUE(pr.matches()) << mem.tag << " leaf " << c.name() << " " << sz[0] << "x" << sz[1];
            }
}

TEST(DtrsmBaselineLevels, BlockDriverMatchesTheModel) {
    const int64_t sizes[][2] = {{300, 140}, {257, 513}, {140, 1030}, {3, 260}};
    for (const auto& mem : members)
        for (const dcase& c : all_cases()) {
            if (c.transa == 'C') continue;
            for (const auto& sz : sizes) {
                problem pr(c, sz[0], sz[1]);
                model_driver(mem.cnr, mem.gemm, c, pr.m, pr.n, pr.a.data(), pr.lda, pr.want.data(), pr.ldb);
                call_full(mem.driver, c, pr.m, pr.n, 1.0, pr.a.data(), pr.lda, pr.b.data(), pr.ldb);
                ASSERT_TRUE(pr.matches()) << mem.tag << " driver " << c.name() << " " << sz[0] << "x" << sz[1];
            }
        }
}

TEST(DtrsmBaselineEntries, MatchTheModelAndSolve) {
    struct shape {
        int64_t m, n;
    };
    // 1500 x 5 (left upper N): blocks [476, 1500) then [0, 476); 7 x 300
    // (right): columns [0, 256) then [256, 300).
    const shape shapes[] = {{1500, 5}, {7, 300}, {520, 33}, {33, 520}};
    for (const auto& mem : members)
        for (const dcase& c : all_cases())
            for (const shape& s : shapes) {
                problem pr(c, s.m, s.n);
                for (double alpha : {1.0, -0.75}) {
                    pr.reset();
                    model_entry(mem.cnr, mem.gemm, c, pr.m, pr.n, alpha, pr.a.data(), pr.lda, pr.want.data(),
                                pr.ldb);
                    call_full(mem.entry, c, pr.m, pr.n, alpha, pr.a.data(), pr.lda, pr.b.data(), pr.ldb);
                    ASSERT_TRUE(pr.matches()) << mem.tag << " " << c.name() << " " << s.m << "x" << s.n;
                    // Residual ||op(A) X - alpha B|| / (||op(A)|| ||X||) per right-hand side.
                    const int64_t k = c.left() ? s.m : s.n;
                    auto opa = [&](int64_t i, int64_t l) -> long double {
                        if (i == l) return c.unit() ? 1.0L : pr.a.data()[i + i * pr.lda];
                        const int64_t r = c.notrans() ? i : l, q = c.notrans() ? l : i;
                        if (c.upper() ? r > q : r < q) return 0.0L;
                        return pr.a.data()[r + q * pr.lda];
                    };
                    long double worst = 0;
                    const int64_t rhs = c.left() ? s.n : s.m;
                    for (int64_t h = 0; h < rhs; h += std::max<int64_t>(1, rhs / 8)) {
                        long double num = 0, xn = 0, an = 0;
                        for (int64_t i = 0; i < k; ++i) {
                            long double r = 0, rowsum = 0;
                            for (int64_t l = 0; l < k; ++l) {
                                // left: (op(A) X)(i, h); right: (X op(A))(h, i).
                                const long double av = c.left() ? opa(i, l) : opa(l, i);
                                const double x = c.left() ? pr.b.data()[l + h * pr.ldb] : pr.b.data()[h + l * pr.ldb];
                                r += av * x;
                                rowsum += std::fabs(av);
                            }
                            const double b0 = c.left() ? pr.b0[i + h * pr.ldb] : pr.b0[h + i * pr.ldb];
                            num = std::max(num, std::fabs(r - static_cast<long double>(alpha) * b0));
                            xn = std::max(xn, std::fabs(static_cast<long double>(
                                                  c.left() ? pr.b.data()[i + h * pr.ldb] : pr.b.data()[h + i * pr.ldb])));
                            an = std::max(an, rowsum);
                        }
                        if (num > 0) worst = std::max(worst, num / (an * xn));
                    }
                    EXPECT_LT(worst, 8.0L * k * std::numeric_limits<double>::epsilon())
                        << mem.tag << " " << c.name() << " " << s.m << "x" << s.n;
                }
            }
}

TEST(DtrsmBaselineEntries, AlphaSpecialValues) {
    for (const auto& mem : members)
        for (const dcase& c : {dcase{'L', 'U', 'N', 'N'}, dcase{'R', 'L', 'T', 'U'}, dcase{'l', 'l', 'c', 'n'}})
            for (double alpha : alphas) {
                problem pr(c, 37, 21);
                model_entry(mem.cnr, mem.gemm, c, pr.m, pr.n, alpha, pr.a.data(), pr.lda, pr.want.data(), pr.ldb);
                // Alpha 0 reads no more of A than the diagonal scan of a
                // non-unit diagonal (which comes first): a unit case gets no A
                // at all, a non-unit one only its diagonal.
                std::vector<double> diag_only(pr.lda * (c.left() ? pr.m : pr.n), nan_v);
                for (int64_t i = 0; i < (c.left() ? pr.m : pr.n); ++i)
                    diag_only[i + i * pr.lda] = pr.a.data()[i + i * pr.lda];
                const double* a = alpha != 0 ? pr.a.data() : c.unit() ? nullptr : diag_only.data();
                call_full(mem.entry, c, pr.m, pr.n, alpha, a, pr.lda, pr.b.data(), pr.ldb);
                ASSERT_TRUE(pr.matches()) << mem.tag << " " << c.name() << " alpha " << alpha;
                if (alpha == 0)
                    for (int64_t j = 0; j < pr.n; ++j)
                        for (int64_t i = 0; i < pr.m; ++i) ASSERT_TRUE(same_bits(pr.b.data()[i + j * pr.ldb], 0.0));
            }
}

TEST(DtrsmBaselineEntries, TransposeCAndLowerCaseOptionsAgree) {
    for (const auto& mem : members)
        for (const dcase& c : all_cases()) {
            if (c.transa != 'T') continue;
            problem p1(c, 70, 45);
            rng_state = 7;
            dcase lc{static_cast<char>(c.side + 32), static_cast<char>(c.uplo + 32), 'c',
                     static_cast<char>(c.diag + 32)};
            call_full(mem.entry, c, p1.m, p1.n, 1.0, p1.a.data(), p1.lda, p1.b.data(), p1.ldb);
            std::copy(p1.b.data(), p1.b.data() + p1.ldb * p1.n, p1.want.data());
            p1.b0.assign(p1.b0.begin(), p1.b0.end());
            std::copy(p1.b0.begin(), p1.b0.end(), p1.b.data());
            call_full(mem.entry, lc, p1.m, p1.n, 1.0, p1.a.data(), p1.lda, p1.b.data(), p1.ldb);
            ASSERT_TRUE(p1.matches()) << mem.tag << " " << c.name();
        }
}

// A non-unit diagonal with a subnormal entry sends the whole problem, alpha
// included, to the careful solver; its reciprocal would overflow.
TEST(DtrsmBaselineEntries, SubnormalDiagonalGoesToTheCarefulSolver) {
    const double tiny = std::ldexp(1.0, -1060);
    ASSERT_TRUE(std::isinf(1.0 / tiny));
    for (const auto& mem : members)
        for (const dcase& c : all_cases()) {
            if (c.unit()) continue;
            for (double alpha : {1.0, 2.0, 0.0}) {
                problem pr(c, 40, 30);
                const int64_t k = 17, order = c.left() ? pr.m : pr.n;
                double* a = pr.a.data();
                // Row k of op(A) (left) or column k of op(A) (right) holds only
                // the tiny diagonal, and the matching part of B is tiny too.
                for (int64_t l = 0; l < order; ++l)
                    if (l != k) {
                        const bool row_of_opa = c.left();
                        const int64_t r = row_of_opa == c.notrans() ? k : l, q = row_of_opa == c.notrans() ? l : k;
                        if (c.upper() ? r < q : r > q) a[r + q * pr.lda] = 0.0;
                    }
                a[k + k * pr.lda] = tiny;
                const int64_t other = c.left() ? pr.n : pr.m;
                for (int64_t h = 0; h < other; ++h) (c.left() ? pr.b0[k + h * pr.ldb] : pr.b0[h + k * pr.ldb]) = tiny;
                pr.reset();
                const qvr_int mm = pr.m, nn = pr.n, la = pr.lda, lb = pr.ldb;
                const char s[2] = {c.side, 0}, u[2] = {c.uplo, 0}, t[2] = {c.transa, 0};
                mem.careful(s, u, t, "N", &mm, &nn, &alpha, a, &la, pr.want.data(), &lb, 1, 1, 1, 1);
                call_full(mem.entry, c, pr.m, pr.n, alpha, a, pr.lda, pr.b.data(), pr.ldb);
                ASSERT_TRUE(pr.matches()) << mem.tag << " " << c.name() << " alpha " << alpha;
                for (int64_t h = 0; h < other; ++h) {
                    const double x = c.left() ? pr.b.data()[k + h * pr.ldb] : pr.b.data()[h + k * pr.ldb];
                    ASSERT_TRUE(std::isfinite(x)) << mem.tag << " " << c.name();
                    // tiny / tiny is exactly 1; tiny * (1 / tiny) would be infinite.
                    if (alpha == 1.0) ASSERT_EQ(x, 1.0) << mem.tag << " " << c.name();
                }
            }
        }
}

TEST(DtrsmBaselineEntries, CarefulSolverDividesAndSolves) {
    for (const auto& mem : members)
        for (const dcase& c : all_cases())
            for (double alpha : {1.0, -3.0, 0.0}) {
                problem pr(c, 23, 19);
                call_full(mem.careful, c, pr.m, pr.n, alpha, alpha == 0 ? nullptr : pr.a.data(), pr.lda, pr.b.data(),
                          pr.ldb);
                EXPECT_TRUE(pr.b.outside_untouched());
                // Compare with a long-double substitution.
                const int64_t k = c.left() ? pr.m : pr.n, rhs = c.left() ? pr.n : pr.m;
                for (int64_t h = 0; h < rhs; ++h) {
                    std::vector<long double> x(k);
                    for (int64_t i = 0; i < k; ++i)
                        x[i] = static_cast<long double>(alpha) * (c.left() ? pr.b0[i + h * pr.ldb] : pr.b0[h + i * pr.ldb]);
                    // Solve op(A) x = y (left) or x op(A) = y, i.e. op(A)^T x = y (right).
                    const bool t_eff = c.left() ? !c.notrans() : c.notrans();
                    const bool low_eff = t_eff ? c.upper() : !c.upper();
                    auto M = [&](int64_t i, int64_t l) -> long double {
                        return t_eff ? pr.a.data()[l + i * pr.lda] : pr.a.data()[i + l * pr.lda];
                    };
                    for (int64_t s = 0; s < k; ++s) {
                        const int64_t i = low_eff ? s : k - 1 - s;
                        long double v = x[i];
                        for (int64_t l = 0; l < k; ++l)
                            if (low_eff ? l < i : l > i) v -= M(i, l) * x[l];
                        x[i] = c.unit() ? v : v / M(i, i);
                    }
                    for (int64_t i = 0; i < k; ++i) {
                        const double got = c.left() ? pr.b.data()[i + h * pr.ldb] : pr.b.data()[h + i * pr.ldb];
                        ASSERT_NEAR(static_cast<double>(x[i]), got, 1e-12) << mem.tag << " " << c.name();
                        if (alpha == 0) ASSERT_TRUE(same_bits(got, 0.0));
                    }
                }
            }
}

TEST(DtrsmBaselineEntries, ReproducibleBitsDoNotDependOnPlacement) {
    for (const dcase& c : all_cases()) {
        std::vector<double> first;
        for (int shift : {0, 1}) {
            rng_state = 4242;
            problem pr(c, 150, 77, shift, shift, 4);
            call_full(qvr::dtrsm_cnr, c, pr.m, pr.n, 1.0, pr.a.data(), pr.lda, pr.b.data(), pr.ldb);
            std::vector<double> got(pr.b.data(), pr.b.data() + pr.ldb * pr.n);
            if (shift == 0)
                first = got;
            else
                for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(same_bits(got[i], first[i])) << c.name();
        }
    }
}

TEST(DtrsmBaselineEntries, EmptyShapesTouchNothing) {
    for (const auto& mem : members) {
        double b[4] = {nan_v, 1.0, 2.0, 3.0};
        const double zero = 0.0;
        const qvr_int z = 0, two = 2;
        // n = 0 returns before the diagonal is looked at: A is null.
        mem.entry("L", "U", "N", "N", &two, &z, &zero, nullptr, &two, b, &two, 1, 1, 1, 1);
        // m = 0 with n >= 1 (left): the scan reads nothing, B keeps its values.
        mem.entry("L", "U", "N", "N", &z, &two, &zero, nullptr, &two, b, &two, 1, 1, 1, 1);
        EXPECT_TRUE(std::isnan(b[0]) && b[1] == 1.0 && b[3] == 3.0) << mem.tag;
    }
}

TEST(DtrsmBaselineScan, SubnormalValuesOnly) {
    struct row {
        double v;
        int32_t want;
    };
    const row rows[] = {{0.0, 0},
                        {-0.0, 0},
                        {std::numeric_limits<double>::denorm_min(), 1},
                        {-std::numeric_limits<double>::denorm_min(), 1},
                        {std::numeric_limits<double>::min() / 2, 1},
                        {std::numeric_limits<double>::min(), 0},
                        {inf_v, 0},
                        {nan_v, 0},
                        {1.0, 0}};
    for (const row& r : rows) {
        // The value as the third of four entries at stride 3; the other
        // entries are ones, and a subnormal off the stride is ignored.
        double x[12] = {1, 1e-320, 1e-320, 1, 1e-320, 1e-320, r.v, 1e-320, 1e-320, 1, 0, 0};
        const qvr_int count = 4, stride = 3, three = 2, none = 0;
        EXPECT_EQ(qvr::dtrsm_diag_has_subnormal(&count, x, &stride), r.want) << r.v;
        EXPECT_EQ(qvr::dtrsm_diag_has_subnormal(&three, x, &stride), 0) << r.v;
        EXPECT_EQ(qvr::dtrsm_diag_has_subnormal(&none, x + 1, &stride), 0);
    }
}

}  // namespace
}  // namespace qvr_test
