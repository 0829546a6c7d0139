// The double-complex GEMV of the sse2, cnr, ssse3, sse42 and avx paths: the
// leaf kernels and the drivers against a model that replays their order of
// operations, bit for bit, at every placement of A, x and y.
//
// The model (zmodel below):
//   t and c, every kernel of these paths: per column four sums, each started
//     with row 0's product, S1 = sum a.re x.re, S2 = sum a.re x.im,
//     S3 = sum a.im x.im, S4 = sum a.im x.re; d = (S1 - S3, S2 + S4) or
//     (S1 + S3, S2 - S4); y += (d.re al.re - d.im al.im, d.im al.re + d.re al.im);
//   n, sse2/cnr kernels: the separate column-order chain (n_chain);
//   n, avx/sse42 kernels: t_j = alpha x_j, the block's columns summed lane by
//     lane and joined to y_i in the association of the block and row step;
//   n, ssse3 kernel: the variant of the placement of y and A (N1 to N4, and
//     the avx form off the 8-byte grid);
//   drivers: the shared prologue, then the path's route: unit or strided
//     kernels (sse2, cnr), the direct call or blocks of 1000 rows by 128
//     columns on aligned copies (avx, sse42, ssse3).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "blas/level2/zgemv_kernels.h"
#include "common/bits.h"
#include "common/child_process.h"
#include "common/cpu_paths.h"
#include "common/dispatch_rows.h"
#include "common/gemv_model_complex.h"
#include "common/gemv_operands.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "common/strided.h"

namespace {

using qvr_test::at;
using qvr_test::placed_vector;
using qvr_test::vector_place;
using C = qvr_test::cx<double>;

// ---------------------------------------------------------------- model

namespace zmodel {

enum class op { n, t, c };

inline op op_of(char trans) {
    if (trans == 'N' || trans == 'n') return op::n;
    if (trans == 'T' || trans == 't') return op::t;
    return op::c;
}

inline C times_alpha(C v, C al) { return {v.re * al.re - v.im * al.im, v.re * al.im + v.im * al.re}; }

// A view of a column-major block: element (i, j) at a + 2 (i + j lda).
struct mat {
    const double *a;
    qvr_int lda;
    C operator()(qvr_int i, qvr_int j) const { return {a[2 * (i + j * lda)], a[2 * (i + j * lda) + 1]}; }
    mat at(qvr_int i, qvr_int j) const { return {a + 2 * (i + j * lda), lda}; }
};

// y (n elements) += alpha op(A) x (m elements), the transposed kernels.
inline void kernel_t(bool conj, qvr_int m, qvr_int n, C al, mat A, const C *x, C *y) {
    for (qvr_int j = 0; j < n; ++j) {
        const C a0 = A(0, j);
        double s1 = a0.re * x[0].re, s2 = a0.re * x[0].im, s3 = a0.im * x[0].im, s4 = a0.im * x[0].re;
        for (qvr_int i = 1; i < m; ++i) {
            const C a = A(i, j);
            s1 = s1 + a.re * x[i].re;
            s2 = s2 + a.re * x[i].im;
            s3 = s3 + a.im * x[i].im;
            s4 = s4 + a.im * x[i].re;
        }
        const C d = conj ? C{s1 + s3, s2 - s4} : C{s1 - s3, s2 + s4};
        const C p = times_alpha(d, al);
        y[j] = {y[j].re + p.re, y[j].im + p.im};
    }
}

// The baseline n kernel: every column's term added to y_i on its own.
inline void kernel_n_chain(qvr_int m, qvr_int n, C al, mat A, const C *x, C *y) {
    for (qvr_int j = 0; j < n; ++j) {
        const C w = times_alpha(x[j], al);
        for (qvr_int i = 0; i < m; ++i) {
            const C a = A(i, j);
            const C p{a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
            y[i] = {y[i].re + p.re, y[i].im + p.im};
        }
    }
}

// Column blocks of four, then two (two or three left), then one.
template <class Block>
inline void column_blocks(qvr_int n, Block block) {
    qvr_int j = 0;
    for (; j + 4 <= n; j += 4) block(j, 4);
    if (n - j >= 2) {
        block(j, 2);
        j += 2;
    }
    if (j < n) block(j, 1);
}

inline double neg(double v) { return 0.0 - v; }

// The avx/sse42 n kernel (and ssse3's N1).
inline void kernel_n_sse3(qvr_int m, qvr_int n, C al, mat A, const C *x, C *y) {
    column_blocks(n, [&](qvr_int j0, int w) {
        C t[4];
        for (int k = 0; k < w; ++k) t[k] = times_alpha(x[j0 + k], al);
        const qvr_int big = (m / 8) * 8 + (m % 8 >= 4 ? 4 : 0);
        for (qvr_int i = 0; i < m; ++i) {
            C a[4] = {};
            for (int k = 0; k < w; ++k) a[k] = A(i, j0 + k);
            // R = sum a (.) (t.re, t.re), S = sum a (.) (t.im, -t.im); swap(S) = (S.im, S.re).
            auto sums = [&](int upto, double &r0, double &r1, double &s0, double &s1) {
                r0 = a[0].re * t[0].re;
                r1 = a[0].im * t[0].re;
                for (int k = 1; k < upto; ++k) {
                    r0 = r0 + a[k].re * t[k].re;
                    r1 = r1 + a[k].im * t[k].re;
                }
                s0 = a[0].re * t[0].im;
                s1 = a[0].im * neg(t[0].im);
                for (int k = 1; k < w; ++k) {
                    s0 = s0 + a[k].re * t[k].im;
                    s1 = s1 + a[k].im * neg(t[k].im);
                }
            };
            double r0, r1, s0, s1;
            if (w == 4 && i < big) {
                sums(4, r0, r1, s0, s1);
                y[i] = {r0 + (s1 + y[i].re), r1 + (s0 + y[i].im)};
            } else if (w == 4) {
                sums(3, r0, r1, s0, s1);
                const double u0 = a[3].re * t[3].re + y[i].re, u1 = a[3].im * t[3].re + y[i].im;
                y[i] = {(u0 + r0) + s1, (u1 + r1) + s0};
            } else {
                // Two columns (R + y) + swap(S); one column the same with single terms.
                sums(w, r0, r1, s0, s1);
                y[i] = {(r0 + y[i].re) + s1, (r1 + y[i].im) + s0};
            }
        }
    });
}

enum class nvariant { any, n1, n2, n3, n4 };

// The ssse3 n kernel's variant for y and A at these addresses.
inline nvariant ssse3_variant(uintptr_t y, uintptr_t a) {
    const bool ya = y % 16 == 0, aa = a % 16 == 0;
    if (ya) return aa ? nvariant::n1 : nvariant::n2;
    if (y % 8 != 0 || a % 8 != 0) return nvariant::any;
    return aa ? nvariant::n4 : nvariant::n3;
}

// Head and tail of N3 and N4 for the block's columns.
inline void head_tail(qvr_int m, int w, const C *t, mat A, qvr_int j0, C *y) {
    double p0 = 0, p1 = 0, q0 = 0, q1 = 0;
    for (int k = 0; k < w; ++k) {
        const C h = A(0, j0 + k), l = A(m - 1, j0 + k);
        const double hp0 = h.re * t[k].re, hp1 = h.im * t[k].im, lq0 = l.re * t[k].im, lq1 = l.im * t[k].re;
        p0 = k ? p0 + hp0 : hp0;
        p1 = k ? p1 + hp1 : hp1;
        q0 = k ? q0 + lq0 : lq0;
        q1 = k ? q1 + lq1 : lq1;
    }
    y[0].re = y[0].re + (p0 - p1);
    y[m - 1].im = y[m - 1].im + (q0 + q1);
}

inline void kernel_n_ssse3(nvariant v, qvr_int m, qvr_int n, C al, mat A, const C *x, C *y) {
    if (v == nvariant::any || v == nvariant::n1) return kernel_n_sse3(m, n, al, A, x, y);
    column_blocks(n, [&](qvr_int j0, int w) {
        C t[4];
        for (int k = 0; k < w; ++k) t[k] = times_alpha(x[j0 + k], al);
        if (v == nvariant::n2) {
            for (qvr_int i = 0; i < m; ++i) {
                C acc = y[i];
                for (int k = 0; k < w; ++k) {
                    const C a = A(i, j0 + k);
                    const C re{a.re * t[k].re, a.re * t[k].im}, im{a.im * neg(t[k].im), a.im * t[k].re};
                    if (k == 0 && w > 1) {
                        acc = {acc.re + re.re, acc.im + re.im};
                        acc = {acc.re + im.re, acc.im + im.im};
                    } else {
                        acc = {acc.re + im.re, acc.im + im.im};
                        acc = {acc.re + re.re, acc.im + re.im};
                    }
                }
                y[i] = acc;
            }
            return;
        }
        head_tail(m, w, t, A, j0, y);
        const qvr_int fours = ((m - 1) / 4) * 4;
        for (qvr_int k = 0; k + 1 < m; ++k) {
            // Unit (y_k.im, y_{k+1}.re); first and second product of each column.
            double f0[4], f1[4], g0[4], g1[4];
            for (int c = 0; c < w; ++c) {
                const C lo = A(k, j0 + c), hi = A(k + 1, j0 + c);
                if (v == nvariant::n3) {
                    f0[c] = lo.re * t[c].im;        // (A(k).re, A(k+1).im) (.) (t.im, -t.im)
                    f1[c] = hi.im * neg(t[c].im);
                    g0[c] = lo.im * t[c].re;        // (A(k).im, A(k+1).re) (.) (t.re, t.re)
                    g1[c] = hi.re * t[c].re;
                } else {
                    f0[c] = lo.im * t[c].re;        // imaginary parts (.) (t.re, -t.im)
                    f1[c] = hi.im * neg(t[c].im);
                    g0[c] = lo.re * t[c].im;        // real parts (.) (t.im, t.re)
                    g1[c] = hi.re * t[c].re;
                }
            }
            double u0 = y[k].im, u1 = y[k + 1].re;
            if (v == nvariant::n4 && w == 4 && k >= fours) {
                double a0 = f0[0], a1 = f1[0];
                a0 = a0 + g0[0];
                a1 = a1 + g1[0];
                for (int c = 1; c < 3; ++c) {
                    a0 = a0 + f0[c];
                    a1 = a1 + f1[c];
                    a0 = a0 + g0[c];
                    a1 = a1 + g1[c];
                }
                a0 = a0 + f0[3];
                a1 = a1 + f1[3];
                u0 = (a0 + u0) + g0[3];
                u1 = (a1 + u1) + g1[3];
            } else {
                for (int c = 0; c < w; ++c) {
                    u0 = u0 + f0[c];
                    u1 = u1 + f1[c];
                    u0 = u0 + g0[c];
                    u1 = u1 + g1[c];
                }
            }
            y[k].im = u0;
            y[k + 1].re = u1;
        }
    });
}

enum class route { baseline, sse3, ssse3 };

inline route route_of(const char *tag) {
    const std::string t = tag;
    if (t == "sse2" || t == "cnr") return route::baseline;
    if (t == "ssse3") return route::ssse3;
    return route::sse3;
}

// One kernel call on contiguous pieces; `ya`, `aa` the addresses the kernel
// sees (for the ssse3 n variants).
inline void kernel(route r, op o, qvr_int m, qvr_int n, C al, mat A, const C *x, C *y, uintptr_t ya, uintptr_t aa) {
    if (o != op::n) return kernel_t(o == op::c, m, n, al, A, x, y);
    if (r == route::baseline) return kernel_n_chain(m, n, al, A, x, y);
    if (r == route::sse3) return kernel_n_sse3(m, n, al, A, x, y);
    return kernel_n_ssse3(ssse3_variant(ya, aa), m, n, al, A, x, y);
}

// The whole driver on y's storage `ys` (a copy of the caller's y, laid out
// as the caller's), with A, x, y at the addresses of the real call.
inline void driver(route r, char trans, qvr_int m, qvr_int n, C al, const double *a, qvr_int lda, const double *x,
                   qvr_int incx, C be, std::vector<double> &ys, qvr_int incy, uintptr_t y_addr) {
    const op o = op_of(trans);
    if (m < 1 || n < 1) return;
    if (qvr_test::is_zero(al) && qvr_test::is_one(be)) return;
    const qvr_int lenx = o == op::n ? n : m, leny = o == op::n ? m : n;
    qvr_test::beta_pass(leny, be, ys.data(), incy);
    if (qvr_test::is_zero(al)) return;
    std::vector<C> xl(lenx), yl(leny);
    for (qvr_int k = 0; k < lenx; ++k) xl[k] = qvr_test::get_cx(x, lenx, incx, k);
    for (qvr_int k = 0; k < leny; ++k) yl[k] = qvr_test::get_cx(ys.data(), leny, incy, k);
    const mat A{a, lda};
    const uintptr_t aa = qvr_test::addr(a);
    bool direct = incx == 1 && incy == 1;
    if (r == route::ssse3) direct = direct && aa % 8 == 0 && qvr_test::addr(x) % 8 == 0 && y_addr % 8 == 0;
    if (r == route::baseline || direct) {
        kernel(r, o, m, n, al, A, xl.data(), yl.data(), y_addr, aa);
    } else {
        // Blocks on copies in an aligned area: the kernel sees y aligned.
        for (qvr_int jb = 0; jb < n; jb += 128) {
            const qvr_int cb = std::min<qvr_int>(128, n - jb);
            for (qvr_int ib = 0; ib < m; ib += 1000) {
                const qvr_int rb = std::min<qvr_int>(1000, m - ib);
                const mat B = A.at(ib, jb);
                const uintptr_t ba = qvr_test::addr(B.a);
                if (o == op::n)
                    kernel(r, o, rb, cb, al, B, xl.data() + jb, yl.data() + ib, 0, ba);
                else
                    kernel(r, o, rb, cb, al, B, xl.data() + ib, yl.data() + jb, 0, ba);
            }
        }
    }
    for (qvr_int k = 0; k < leny; ++k) qvr_test::set_cx(ys.data(), leny, incy, k, yl[k]);
}

}  // namespace zmodel

// ---------------------------------------------------------------- operands

using qvr_test::gemv::value_source;

constexpr double sentinel = -7777.25;

// A (m by n in lda), x and y of one call, complex elements, placed at byte
// offsets modulo 64 or against guard pages; A's rows below lda and every
// margin hold NaN (a stray read shows in y), y's gaps and margins a sentinel
// (a stray write shows).
struct zoperands {
    char trans;
    qvr_int m, n, lda, incx, incy;
    placed_vector<double> a, x, y;
    std::vector<unsigned char> a_snap, x_snap;

    static qvr_int a_elems(qvr_int m, qvr_int n, qvr_int lda) { return (m < 1 || n < 1) ? 0 : lda * (n - 1) + m; }
    qvr_int lenx() const { return zmodel::op_of(trans) == zmodel::op::n ? n : m; }
    qvr_int leny() const { return zmodel::op_of(trans) == zmodel::op::n ? m : n; }

    zoperands(char tr, qvr_int m_, qvr_int n_, qvr_int lda_, qvr_int incx_, qvr_int incy_, vector_place pa,
              vector_place px, vector_place py, uint64_t seed)
        : trans(tr), m(m_), n(n_), lda(lda_), incx(incx_), incy(incy_),
          a(a_elems(m_, n_, lda_), 1, 2, pa, std::numeric_limits<double>::quiet_NaN()),
          x(zmodel::op_of(tr) == zmodel::op::n ? n_ : m_, incx_, 2, px, std::numeric_limits<double>::quiet_NaN()),
          y(zmodel::op_of(tr) == zmodel::op::n ? m_ : n_, incy_, 2, py, sentinel) {
        value_source v(seed);
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i)
                for (int w = 0; w < 2; ++w) a.set(static_cast<std::size_t>(2 * (i + j * lda) + w), v.next());
        for (qvr_int k = 0; k < lenx(); ++k)
            for (int w = 0; w < 2; ++w) x.set(x.index(k, w), v.next());
        for (qvr_int k = 0; k < leny(); ++k)
            for (int w = 0; w < 2; ++w) y.set(y.index(k, w), v.next());
        a_snap = a.snapshot();
        x_snap = x.snapshot();
    }

    ::testing::AssertionResult check(const std::vector<double> &want) const {
        auto r = qvr_test::same_values<double>(y.data(), want.data(), want.size(), qvr_test::nan_rule::any);
        if (!r) return r << " in y";
        if (!y.margins_untouched()) return y.margins_untouched() << " (y)";
        if (!a.matches<double>(a_snap, qvr_test::nan_rule::exact)) return ::testing::AssertionFailure() << "A changed";
        if (!x.matches<double>(x_snap, qvr_test::nan_rule::exact)) return ::testing::AssertionFailure() << "x changed";
        return ::testing::AssertionSuccess();
    }
};

using zgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const double *, const double *,
                          const qvr_int *, const double *, const qvr_int *, const double *, double *,
                          const qvr_int *, qvr_len);
using kernel7 = void (*)(const qvr_int *, const qvr_int *, const double *, const double *, const qvr_int *,
                         const double *, double *);
using kernel12 = zgemv_fn;

struct driver_member {
    const char *tag;
    zgemv_fn fn;
};
constexpr driver_member drivers[] = {
    {"sse2", qvr::zgemv_sse2}, {"cnr", qvr::zgemv_cnr}, {"ssse3", qvr::zgemv_ssse3},
    {"sse42", qvr::zgemv_sse42}, {"avx", qvr::zgemv_avx},
};

std::string trace(const char *tag, char trans, qvr_int m, qvr_int n, qvr_int lda, qvr_int incx, qvr_int incy,
                  std::size_t oa, std::size_t ox, std::size_t oy) {
    return std::string(tag) + " " + trans + " m=" + std::to_string(m) + " n=" + std::to_string(n) +
           " lda=" + std::to_string(lda) + " incx=" + std::to_string(incx) + " incy=" + std::to_string(incy) +
           " A+" + std::to_string(oa) + " x+" + std::to_string(ox) + " y+" + std::to_string(oy);
}

// Runs `d` on fresh operands and compares with the model.
::testing::AssertionResult run_driver(const driver_member &d, char trans, qvr_int m, qvr_int n, qvr_int lda,
                                      qvr_int incx, qvr_int incy, vector_place pa, vector_place px,
                                      vector_place py, C al, C be, uint64_t seed) {
    zoperands o(trans, m, n, lda, incx, incy, pa, px, py, seed);
    std::vector<double> want = o.y.copy();
    zmodel::driver(zmodel::route_of(d.tag), trans, m, n, al, o.a.data(), lda, o.x.data(), incx, be, want, incy,
                   qvr_test::addr(o.y.data()));
    const char tr[2] = {trans, 0};
    const double alpha[2] = {al.re, al.im}, beta[2] = {be.re, be.im};
    d.fn(tr, &m, &n, alpha, o.a.data(), &lda, o.x.data(), &incx, beta, o.y.data(), &incy, 1);
    return o.check(want);
}

const C alpha0{0.8125, -0.4375};
const C beta0{-0.6875, 0.3125};

// ---------------------------------------------------------------- drivers

// Every size of the table in each trans case, unit and non-unit increments,
// lda at and above m, A, x and y on the 16-byte grid and off it.
TEST(ZgemvOlderDrivers, MatchTheModelOverSizesAndIncrements) {
    const qvr_int ms[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 511, 512, 513, 1000, 1001, 2001};
    const qvr_int ns[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 127, 128, 129, 257};
    const qvr_int incs[][2] = {{1, 1}, {2, 1}, {1, -1}, {-3, 2}, {0, -3}, {-1, -1}};
    const char letters[] = {'N', 'T', 'C', 'n', 't', 'c', 'x'};
    const std::size_t offs[] = {0, 4, 8, 12};
    qvr_test::for_each_runnable(drivers, [&](const driver_member &d) {
        uint64_t seed = 1;
        int k = 0;
        for (qvr_int m : ms)
            for (qvr_int n : ns) {
                // Large in both is slow and adds nothing the blocks do not show.
                if (m > 600 && n > 9 && n != 129) continue;
                if (m > 65 && n > 129) continue;
                ++k;
                const char trans = letters[k % 7];
                const auto &inc = incs[k % 6];
                const qvr_int lda = m + (k % 3 == 0 ? 0 : k % 3 == 1 ? 1 : 4);
                const std::size_t oa = offs[k % 4], ox = offs[(k / 4) % 4], oy = offs[(k / 3 + 1) % 4];
                SCOPED_TRACE(trace(d.tag, trans, m, n, lda, inc[0], inc[1], oa, ox, oy));
                ASSERT_TRUE(run_driver(d, trans, m, n, lda, inc[0], inc[1], vector_place::at_offset(oa),
                                       vector_place::at_offset(ox), vector_place::at_offset(oy), alpha0, beta0,
                                       seed++));
            }
    });
}

// Small shapes in every combination of case, increments and placement: the
// direct call and the blocks of the unit-stride paths, every ssse3 variant.
TEST(ZgemvOlderDrivers, MatchTheModelAtEveryPlacement) {
    const qvr_int incs[] = {1, 2, -1, -3};
    const std::size_t offs[] = {0, 4, 8, 12, 16, 32};
    qvr_test::for_each_runnable(drivers, [&](const driver_member &d) {
        uint64_t seed = 100;
        for (char trans : {'N', 'T', 'C'})
            for (qvr_int incx : incs)
                for (qvr_int incy : incs)
                    for (std::size_t oa : offs)
                        for (std::size_t oy : {0, 8, 4}) {
                            const std::size_t ox = offs[(oa / 4 + oy) % 6];
                            for (auto [m, n] : {std::pair<qvr_int, qvr_int>{17, 9}, {6, 5}, {1, 3}, {2, 2}}) {
                                const qvr_int lda = m + (oa % 8 == 0 ? 1 : 0);
                                SCOPED_TRACE(trace(d.tag, trans, m, n, lda, incx, incy, oa, ox, oy));
                                ASSERT_TRUE(run_driver(d, trans, m, n, lda, incx, incy, vector_place::at_offset(oa),
                                                       vector_place::at_offset(ox), vector_place::at_offset(oy),
                                                       alpha0, beta0, seed++));
                            }
                        }
    });
}

// The contract's special scalars and sizes, one table for every driver:
// (re, im) pairs for alpha and beta and what y must become.
TEST(ZgemvOlderDrivers, FrontTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct row {
        const char *what;
        qvr_int m, n;
        C al, be;
        bool poison_y;  // NaN in y before the call
    };
    const row rows[] = {
        {"m 0", 0, 4, alpha0, beta0, false},
        {"n 0", 3, 0, alpha0, {0, 0}, false},
        {"m 0 beta 0", 0, 3, alpha0, {0, 0}, true},
        {"alpha 0 beta 0 clears NaN", 5, 3, {0, 0}, {0, 0}, true},
        {"alpha -0 beta -0", 5, 3, {-0.0, -0.0}, {-0.0, -0.0}, true},
        {"beta 0 with alpha clears NaN", 6, 7, alpha0, {0, -0.0}, true},
        {"alpha 0 beta 2i", 4, 4, {0, 0}, {0, 2}, false},
        {"beta 1 - 0i is one", 7, 5, alpha0, {1, -0.0}, false},
        {"alpha (0, NaN)", 3, 5, {0, nan}, beta0, false},
        {"beta (0, NaN)", 3, 5, alpha0, {0, nan}, false},
        {"NaN alpha", 4, 2, {nan, 0}, {1, 0}, false},
        {"alpha (-0, 0)", 4, 6, {-0.0, 0}, beta0, false},
    };
    qvr_test::for_each_runnable(drivers, [&](const driver_member &d) {
        uint64_t seed = 500;
        for (const row &r : rows)
            for (const char *word : {"N", "Conjugate transpose", "t"})
                for (qvr_int incy : {1, -2}) {
                    const char trans = word[0];
                    SCOPED_TRACE(std::string(d.tag) + " " + r.what + " " + word + " incy=" + std::to_string(incy));
                    zoperands o(trans, r.m, r.n, std::max<qvr_int>(1, r.m), 1, incy, vector_place::at_offset(8),
                                vector_place::at_offset(0), vector_place::at_offset(8), seed++);
                    if (r.poison_y)
                        for (qvr_int k = 0; k < o.leny(); ++k) o.y.set(o.y.index(k, 1), nan);
                    std::vector<double> want = o.y.copy();
                    zmodel::driver(zmodel::route_of(d.tag), trans, r.m, r.n, r.al, o.a.data(), o.lda, o.x.data(), 1,
                                   r.be, want, incy, qvr_test::addr(o.y.data()));
                    const double alpha[2] = {r.al.re, r.al.im}, beta[2] = {r.be.re, r.be.im};
                    const qvr_int one = 1;
                    d.fn(word, &r.m, &r.n, alpha, o.a.data(), &o.lda, o.x.data(), &one, beta, o.y.data(), &incy, 1);
                    ASSERT_TRUE(o.check(want));
                    // The model's own reading of the rows that fix a value.
                    if (r.m > 0 && r.n > 0 && qvr_test::is_zero(r.be) && !qvr_test::is_zero(r.al)) {
                        for (qvr_int k = 0; k < o.leny(); ++k) ASSERT_FALSE(std::isnan(o.y.get(o.y.index(k, 1))));
                    }
                    if (r.m > 0 && r.n > 0 && qvr_test::is_zero(r.be) && qvr_test::is_zero(r.al)) {
                        for (qvr_int k = 0; k < o.leny(); ++k) {
                            ASSERT_TRUE(qvr_test::same_bits(o.y.get(o.y.index(k, 0)), 0.0));
                            ASSERT_TRUE(qvr_test::same_bits(o.y.get(o.y.index(k, 1)), 0.0));
                        }
                    }
                }
    });
}

// alpha 0 with beta 1 reads nothing: A, x and y lie against guard pages
// with nothing of them accessible, and lda and the increments are not even
// valid addresses.
TEST(ZgemvOlderDrivers, AlphaZeroBetaOneReadsNothing) {
    qvr_test::for_each_runnable(drivers, [&](const driver_member &d) {
        for (auto side : qvr_test::both_guard_sides) {
            placed_vector<double> none(0, 1, 2, vector_place::guarded(side), 0.0);
            const qvr_int m = 5, n = 4;
            const double alpha[2] = {-0.0, 0.0}, beta[2] = {1.0, -0.0};
            for (const char *trans : {"N", "T", "C"})
                d.fn(trans, &m, &n, alpha, none.data(), nullptr, none.data(), nullptr, beta, none.data(), nullptr, 1);
        }
    });
}

// A zero incy: its beta pass, in each driver's grouping (sequential powers):
// leny 3 and beta 0.5 leave y * 0.125.
TEST(ZgemvOlderDrivers, ZeroIncyBetaPowers) {
    qvr_test::for_each_runnable(drivers, [&](const driver_member &d) {
        for (char trans : {'N', 'T'}) {
            const qvr_int m = trans == 'N' ? 3 : 4, n = trans == 'N' ? 5 : 3, lda = m, incx = 1, incy = 0;
            std::vector<double> a(2 * m * n, 1.0), x(2 * 5, 1.0), y = {3.0, -5.0};
            const double alpha[2] = {0.0, 0.0}, beta[2] = {0.5, 0.0};
            d.fn(&trans, &m, &n, alpha, a.data(), &lda, x.data(), &incx, beta, y.data(), &incy, 1);
            EXPECT_TRUE(qvr_test::same_bits(y[0], 0.375)) << d.tag << " " << trans;
            EXPECT_TRUE(qvr_test::same_bits(y[1], -0.625)) << d.tag << " " << trans;
            const double beta0[2] = {0.0, 0.0};
            y = {std::numeric_limits<double>::quiet_NaN(), 2.0};
            d.fn(&trans, &m, &n, alpha, a.data(), &lda, x.data(), &incx, beta0, y.data(), &incy, 1);
            EXPECT_TRUE(qvr_test::same_bits(y[0], 0.0) && qvr_test::same_bits(y[1], 0.0)) << d.tag;
        }
    });
}

// Nothing outside A's m by n block and the used elements of x and y is read
// or written: all three against guard pages, on both sides.
TEST(ZgemvOlderDrivers, StayInsideTheirOperands) {
    qvr_test::for_each_runnable(drivers, [&](const driver_member &d) {
        uint64_t seed = 900;
        for (auto side : qvr_test::both_guard_sides)
            for (char trans : {'N', 'T', 'C'})
                for (auto [incx, incy] : {std::pair<qvr_int, qvr_int>{1, 1}, {-2, 1}, {1, 3}})
                    for (auto [m, n] : {std::pair<qvr_int, qvr_int>{1, 1}, {7, 5}, {13, 6}, {2, 9}})
                        for (std::size_t slack : {0, 8}) {
                            SCOPED_TRACE(trace(d.tag, trans, m, n, m, incx, incy, slack, slack, slack) +
                                         (side == qvr_test::guarded_buffer::guard_after ? " after" : " before"));
                            const vector_place p = vector_place::guarded(side, slack);
                            ASSERT_TRUE(run_driver(d, trans, m, n, m, incx, incy, p, p, p, alpha0, beta0, seed++));
                        }
    });
}

// The paths that share an order give the same bits: sse2 = cnr on every
// route; a strided call equals the unit call on copied vectors; shifted data
// gives the same bits on the address-independent paths.
TEST(ZgemvOlderDrivers, SseTwoIsReproducibleMode) {
    uint64_t seed = 1200;
    for (char trans : {'N', 'T', 'C'})
        for (auto [m, n] : {std::pair<qvr_int, qvr_int>{33, 9}, {5, 129}, {1001, 3}})
            for (qvr_int incx : {1, -2})
                for (std::size_t off : {0, 8, 4}) {
                    const qvr_int lda = m + 1, incy = 1;
                    const vector_place at = vector_place::at_offset(off);
                    zoperands p(trans, m, n, lda, incx, incy, at, at, at, seed);
                    zoperands q(trans, m, n, lda, 1, incy, vector_place::at_offset(0), vector_place::at_offset(0),
                                vector_place::at_offset(0), seed++);
                    // Filled from one seed, q holds p's values with x contiguous.
                    const double alpha[2] = {alpha0.re, alpha0.im}, beta[2] = {beta0.re, beta0.im};
                    const char tr[2] = {trans, 0};
                    const qvr_int one = 1;
                    qvr::zgemv_sse2(tr, &m, &n, alpha, p.a.data(), &lda, p.x.data(), &incx, beta, p.y.data(), &incy, 1);
                    qvr::zgemv_cnr(tr, &m, &n, alpha, q.a.data(), &lda, q.x.data(), &one, beta, q.y.data(), &incy, 1);
                    ASSERT_TRUE(qvr_test::same_values<double>(p.y.data(), q.y.data(), p.y.values(),
                                                              qvr_test::nan_rule::exact))
                        << trans << " m=" << m << " n=" << n << " incx=" << incx << " off=" << off;
                }
}

// ---------------------------------------------------------------- kernels

struct k7_member {
    const char *tag;
    kernel7 n, t, c;
};
constexpr k7_member k7[] = {
    {"avx", qvr::zgemv_kernel_n_avx, qvr::zgemv_kernel_t_avx, qvr::zgemv_kernel_c_avx},
    {"sse42", qvr::zgemv_kernel_n_sse42, qvr::zgemv_kernel_t_sse42, qvr::zgemv_kernel_c_sse42},
    {"ssse3", qvr::zgemv_kernel_n_ssse3, qvr::zgemv_kernel_t_ssse3, qvr::zgemv_kernel_c_ssse3},
};
struct k12_member {
    const char *tag;
    kernel12 n, t, c, n_strided, t_strided, c_strided;
};
constexpr k12_member k12[] = {
    {"sse2", qvr::zgemv_kernel_n_unit_sse2, qvr::zgemv_kernel_t_unit_sse2, qvr::zgemv_kernel_c_unit_sse2,
     qvr::zgemv_kernel_n_strided_sse2, qvr::zgemv_kernel_t_strided_sse2, qvr::zgemv_kernel_c_strided_sse2},
    {"cnr", qvr::zgemv_kernel_n_unit_cnr, qvr::zgemv_kernel_t_unit_cnr, qvr::zgemv_kernel_c_unit_cnr,
     qvr::zgemv_kernel_n_strided_cnr, qvr::zgemv_kernel_t_strided_cnr, qvr::zgemv_kernel_c_strided_cnr},
};

// A kernel call on placed operands (unit strides), against the model of
// `r` with the addresses the kernel sees.
template <class Call>
::testing::AssertionResult run_kernel(zmodel::route r, char trans, qvr_int m, qvr_int n, qvr_int lda,
                                      std::size_t oa, std::size_t ox, std::size_t oy, uint64_t seed, Call call) {
    zoperands o(trans, m, n, lda, 1, 1, vector_place::at_offset(oa), vector_place::at_offset(ox),
                vector_place::at_offset(oy), seed);
    std::vector<double> want = o.y.copy();
    std::vector<C> xl(o.lenx()), yl(o.leny());
    for (qvr_int k = 0; k < o.lenx(); ++k) xl[k] = qvr_test::load_cx(o.x.data(), k);
    for (qvr_int k = 0; k < o.leny(); ++k) yl[k] = qvr_test::load_cx(want.data(), k);
    zmodel::kernel(r, zmodel::op_of(trans), m, n, alpha0, {o.a.data(), lda}, xl.data(), yl.data(),
                   qvr_test::addr(o.y.data()), qvr_test::addr(o.a.data()));
    for (qvr_int k = 0; k < o.leny(); ++k) qvr_test::store_cx(want.data(), k, yl[k]);
    const double alpha[2] = {alpha0.re, alpha0.im};
    call(o, alpha);
    return o.check(want);
}

// Every column block, row step, unit step and variant: m 1 to 17 (and a few
// longer), n 1 to 9, A, x and y at each 4-byte offset of 16.
TEST(ZgemvOlderKernels, UnitStrideKernelsMatchTheModel) {
    std::vector<qvr_int> ms;
    for (qvr_int m = 1; m <= 17; ++m) ms.push_back(m);
    for (qvr_int m : {31, 33, 64, 65}) ms.push_back(m);
    const std::size_t offs[] = {0, 4, 8, 12};
    uint64_t seed = 2000;
    qvr_test::for_each_runnable(k7, [&](const k7_member &k) {
        const zmodel::route r = zmodel::route_of(k.tag);
        for (char trans : {'N', 'T', 'C'}) {
            const kernel7 fn = trans == 'N' ? k.n : trans == 'T' ? k.t : k.c;
            for (qvr_int m : ms)
                for (qvr_int n = 1; n <= 9; ++n)
                    for (std::size_t oa : offs)
                        for (std::size_t oy : offs) {
                            const std::size_t ox = offs[(m + n) % 4];
                            const qvr_int lda = m + (n % 2);
                            SCOPED_TRACE(trace(k.tag, trans, m, n, lda, 1, 1, oa, ox, oy));
                            ASSERT_TRUE(run_kernel(r, trans, m, n, lda, oa, ox, oy, seed++,
                                                   [&](zoperands &o, const double *alpha) {
                                                       fn(&m, &n, alpha, o.a.data(), &lda, o.x.data(), o.y.data());
                                                   }));
                        }
        }
    });
    for (const k12_member &k : k12) {
        for (char trans : {'N', 'T', 'C'}) {
            const kernel12 fn = trans == 'N' ? k.n : trans == 'T' ? k.t : k.c;
            for (qvr_int m : ms)
                for (qvr_int n = 1; n <= 9; ++n)
                    for (std::size_t o4 : offs) {
                        const qvr_int lda = m + (n % 2);
                        SCOPED_TRACE(trace(k.tag, trans, m, n, lda, 1, 1, o4, 12 - o4, (o4 + 8) % 16));
                        ASSERT_TRUE(run_kernel(zmodel::route::baseline, trans, m, n, lda, o4, 12 - o4, (o4 + 8) % 16,
                                               seed++, [&](zoperands &o, const double *alpha) {
                                                   const qvr_int bad = 99;  // not read
                                                   const double nanb[2] = {std::nan(""), std::nan("")};
                                                   fn("?", &m, &n, alpha, o.a.data(), &lda, o.x.data(), &bad, nanb,
                                                      o.y.data(), &bad, 77);
                                               }));
                    }
        }
    }
}

// The strided baseline kernels from the first logical elements, every sign
// of the increments, against the same chain and sums.
TEST(ZgemvOlderKernels, StridedKernelsMatchTheModel) {
    uint64_t seed = 3000;
    for (const k12_member &k : k12)
        for (char trans : {'N', 'T', 'C'}) {
            const kernel12 fn = trans == 'N' ? k.n_strided : trans == 'T' ? k.t_strided : k.c_strided;
            for (auto [m, n] : {std::pair<qvr_int, qvr_int>{1, 1}, {3, 7}, {9, 9}, {17, 5}, {4, 2}})
                for (qvr_int incx : {1, 2, -1, -3, 0})
                    for (qvr_int incy : {1, 2, -1, -3}) {
                        SCOPED_TRACE(trace(k.tag, trans, m, n, m, incx, incy, 0, 8, 4));
                        zoperands o(trans, m, n, m, incx, incy, vector_place::at_offset(0), vector_place::at_offset(8),
                                    vector_place::at_offset(4), seed++);
                        std::vector<double> want = o.y.copy();
                        // The kernel alone is the driver's product with beta one.
                        zmodel::driver(zmodel::route::baseline, trans, m, n, alpha0, o.a.data(), m, o.x.data(), incx,
                                       {1, 0}, want, incy, 0);
                        const double *x0 = o.x.data() + 2 * at(o.lenx(), incx, 0);
                        double *y0 = o.y.data() + 2 * at(o.leny(), incy, 0);
                        const double alpha[2] = {alpha0.re, alpha0.im}, one[2] = {1, 0};
                        fn("N", &m, &n, alpha, o.a.data(), &m, x0, &incx, one, y0, &incy, 1);
                        ASSERT_TRUE(o.check(want));
                    }
        }
}

// The identities between paths, on random data at mixed placements: the
// avx and sse42 kernels are one code; sse2 and cnr are one code; the t and c
// kernels of avx, ssse3 and sse2 give the same bits; ssse3's n kernel on
// aligned arrays is the avx kernel.
TEST(ZgemvOlderKernels, PathsThatShareAnOrderAgree) {
    uint64_t seed = 4000;
    const double alpha[2] = {alpha0.re, alpha0.im}, one[2] = {1, 0};
    const qvr_int unit = 1;
    for (char trans : {'N', 'T', 'C'})
        for (auto [m, n] : {std::pair<qvr_int, qvr_int>{1, 9}, {7, 6}, {16, 4}, {17, 3}, {65, 5}})
            for (std::size_t oa : {0, 8})
                for (std::size_t oy : {0, 8}) {
                    const qvr_int lda = m + 1;
                    SCOPED_TRACE(trace("-", trans, m, n, lda, 1, 1, oa, 8 - oa, oy));
                    auto run = [&](auto call) {
                        zoperands o(trans, m, n, lda, 1, 1, vector_place::at_offset(oa),
                                    vector_place::at_offset(8 - oa), vector_place::at_offset(oy), seed);
                        call(o);
                        return o.y.copy();
                    };
                    auto k7call = [&](kernel7 f) {
                        return run([&](zoperands &o) { f(&m, &n, alpha, o.a.data(), &lda, o.x.data(), o.y.data()); });
                    };
                    auto k12call = [&](kernel12 f) {
                        return run([&](zoperands &o) {
                            f("N", &m, &n, alpha, o.a.data(), &lda, o.x.data(), &unit, one, o.y.data(), &unit, 1);
                        });
                    };
                    const int c = trans == 'N' ? 0 : trans == 'T' ? 1 : 2;
                    const kernel7 avx[] = {qvr::zgemv_kernel_n_avx, qvr::zgemv_kernel_t_avx, qvr::zgemv_kernel_c_avx};
                    const kernel7 sse42[] = {qvr::zgemv_kernel_n_sse42, qvr::zgemv_kernel_t_sse42,
                                             qvr::zgemv_kernel_c_sse42};
                    const kernel7 ssse3[] = {qvr::zgemv_kernel_n_ssse3, qvr::zgemv_kernel_t_ssse3,
                                             qvr::zgemv_kernel_c_ssse3};
                    const kernel12 sse2u[] = {qvr::zgemv_kernel_n_unit_sse2, qvr::zgemv_kernel_t_unit_sse2,
                                              qvr::zgemv_kernel_c_unit_sse2};
                    const kernel12 cnru[] = {qvr::zgemv_kernel_n_unit_cnr, qvr::zgemv_kernel_t_unit_cnr,
                                             qvr::zgemv_kernel_c_unit_cnr};
                    const kernel12 sse2s[] = {qvr::zgemv_kernel_n_strided_sse2, qvr::zgemv_kernel_t_strided_sse2,
                                              qvr::zgemv_kernel_c_strided_sse2};
                    const auto base = k12call(sse2u[c]);
                    EXPECT_TRUE(qvr_test::same_values<double>(k12call(cnru[c]).data(), base.data(), base.size()));
                    EXPECT_TRUE(qvr_test::same_values<double>(k12call(sse2s[c]).data(), base.data(), base.size()));
                    if (!qvr_test::path_supported("avx")) continue;
                    const auto wide = k7call(avx[c]);
                    EXPECT_TRUE(qvr_test::same_values<double>(k7call(sse42[c]).data(), wide.data(), wide.size()));
                    if (c != 0) {
                        EXPECT_TRUE(qvr_test::same_values<double>(wide.data(), base.data(), base.size()));
                        EXPECT_TRUE(qvr_test::same_values<double>(k7call(ssse3[c]).data(), base.data(), base.size()));
                    } else if (oa == 0 && oy == 0) {
                        EXPECT_TRUE(qvr_test::same_values<double>(k7call(ssse3[c]).data(), wide.data(), wide.size()));
                    }
                    ++seed;
                }
}

// A column's t or c result does not depend on the block it falls into: each
// column of an n-column call equals that column alone. With A real, c = t.
TEST(ZgemvOlderKernels, TransposedColumnsStandAlone) {
    const double alpha[2] = {alpha0.re, alpha0.im};
    for (const k7_member &k : k7) {
        if (!qvr_test::path_supported(k.tag)) continue;
        for (qvr_int n = 1; n <= 9; ++n) {
            const qvr_int m = 11, lda = 12;
            zoperands o('T', m, n, lda, 1, 1, vector_place::at_offset(0), vector_place::at_offset(8),
                        vector_place::at_offset(0), 77 + n);
            std::vector<double> ys = o.y.copy();
            k.t(&m, &n, alpha, o.a.data(), &lda, o.x.data(), o.y.data());
            for (qvr_int j = 0; j < n; ++j) {
                double y1[2] = {ys[2 * j], ys[2 * j + 1]};
                const qvr_int one = 1;
                k.t(&m, &one, alpha, o.a.data() + 2 * j * lda, &lda, o.x.data(), y1);
                ASSERT_TRUE(qvr_test::same_values<double>(o.y.data() + 2 * j, y1, 2)) << k.tag << " n=" << n;
            }
            // Real A: the conjugate changes nothing.
            for (qvr_int j = 0; j < n; ++j)
                for (qvr_int i = 0; i < m; ++i) o.a.set(static_cast<std::size_t>(2 * (i + j * lda) + 1), 0.0);
            std::vector<double> yt = ys, yc = ys;
            k.t(&m, &n, alpha, o.a.data(), &lda, o.x.data(), yt.data());
            k.c(&m, &n, alpha, o.a.data(), &lda, o.x.data(), yc.data());
            ASSERT_TRUE(qvr_test::same_values<double>(yt.data(), yc.data(), yt.size())) << k.tag;
        }
    }
}

// A sum whose products are all -0 stays -0: the sums start from row 0's
// product, not from +0 (y starts at -0 too, so the result shows it).
TEST(ZgemvOlderKernels, SumsStartFromTheFirstProduct) {
    const qvr_int m = 3, n = 1, lda = 3, unit = 1;
    // a = (-1, 0) per row, x = (+0, +0): S1 = sum -1 * 0 = -0, S2 = -0, S3 = +0, S4 = +0.
    const double a[6] = {-1, 0, -1, 0, -1, 0}, x[6] = {0, 0, 0, 0, 0, 0}, alpha[2] = {1, 0}, one[2] = {1, 0};
    auto check = [&](const char *what, auto call) {
        double y[2] = {-0.0, -0.0};
        call(y);
        // d = (S1 - S3, S2 + S4) = (-0 - 0, -0 + 0) = (-0, +0); alpha d = (-0 - 0, ...).
        C want = zmodel::times_alpha({-0.0 - 0.0, -0.0 + 0.0}, {1, 0});
        EXPECT_TRUE(qvr_test::same_bits(y[0], -0.0 + want.re)) << what;
        EXPECT_TRUE(qvr_test::same_bits(y[1], -0.0 + want.im)) << what;
    };
    check("sse2", [&](double *y) {
        qvr::zgemv_kernel_t_unit_sse2("T", &m, &n, alpha, a, &lda, x, &unit, one, y, &unit, 1);
    });
    if (qvr_test::path_supported("ssse3"))
        check("ssse3", [&](double *y) { qvr::zgemv_kernel_t_ssse3(&m, &n, alpha, a, &lda, x, y); });
    if (qvr_test::path_supported("avx"))
        check("avx", [&](double *y) { qvr::zgemv_kernel_t_avx(&m, &n, alpha, a, &lda, x, y); });
}

// The ssse3 n kernel outside its placement (y off the 8-byte grid) falls
// back to the any-address form: the avx kernel's bits, and no fault.
TEST(ZgemvOlderKernels, SsseThreeNOutsideItsPlacementTakesTheAnyAddressForm) {
    QVR_REQUIRE_PATH("avx");
    const double alpha[2] = {alpha0.re, alpha0.im};
    for (std::size_t oy : {4, 12, 1})
        for (std::size_t oa : {0, 4, 8, 3}) {
            const qvr_int m = 13, n = 7, lda = 14;
            zoperands p('N', m, n, lda, 1, 1, vector_place::at_offset(oa), vector_place::at_offset(0),
                        vector_place::at_offset(oy), 5);
            zoperands q('N', m, n, lda, 1, 1, vector_place::at_offset(oa), vector_place::at_offset(0),
                        vector_place::at_offset(oy), 5);
            if (oy % 8 == 0 && oa % 8 == 0) continue;
            qvr::zgemv_kernel_n_ssse3(&m, &n, alpha, p.a.data(), &lda, p.x.data(), p.y.data());
            qvr::zgemv_kernel_n_avx(&m, &n, alpha, q.a.data(), &lda, q.x.data(), q.y.data());
            ASSERT_TRUE(qvr_test::same_values<double>(p.y.data(), q.y.data(), 2 * m)) << oy << " " << oa;
        }
}

// ---------------------------------------------------------------- dispatch

// Through zgemv_dispatch in child processes: each selection of
// QVR_DEBUG_CPU_TYPE and QVR_CBWR whose member is one of these gives that
// member's bits (indexes 0 and 2 take the cnr member when the branch is not
// off). The probe's calls tell sse2, ssse3 and sse42 apart; sse2 and cnr are
// one code and give the same bits.
TEST(ZgemvOlderDispatch, SelectionsReachTheirMembers) {
    const auto run = [](const std::vector<std::string> &args, const std::vector<qvr_test::env_var> &env) {
        const auto r = qvr_test::run_probe("level2_zgemv", args, env);
        EXPECT_EQ(0, r.exit_code) << r.err;
        return r.out;
    };
    int compared = 0;
    for (const qvr_test::dispatch_row &row : qvr_test::runnable_dispatch_rows()) {
        const std::string tag = row.member;
        if (tag != "sse2" && tag != "cnr" && tag != "ssse3" && tag != "sse42" && tag != "avx") continue;
        const std::string want = run({"member", tag}, {});
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(want, run({"dispatch"}, qvr_test::dispatch_env(row))) << qvr_test::describe(row);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no selection of these paths runs here";
    if (qvr_test::path_supported("sse42")) {
        EXPECT_NE(run({"member", "sse2"}, {}), run({"member", "ssse3"}, {}));
        EXPECT_NE(run({"member", "ssse3"}, {}), run({"member", "sse42"}, {}));
    }
}

}  // namespace
