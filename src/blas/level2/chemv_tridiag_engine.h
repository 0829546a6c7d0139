// The arithmetic and the orders of summation of the Hermitian tridiagonal-path
// kernels (chemv_tridiag.inc, chetrd_hemv.inc), one copy per path unit.
//
// Every kernel adds alpha*A*x to y, A Hermitian (one triangle read, the real
// part of the diagonal only), in an order fixed term by term: each complex sum
// is two rounded additions, part by part, and each complex product one of the
// path's forms below. The row steps run on vectors (chemv_tridiag_vec.h on
// sse2 to avx2, chetrd_hemv.inc on the AVX-512 paths) whose lane pairs are
// the partial sums of the dot sums; everything else of each order (single
// rows, tails, folds, diagonal blocks) is scalar code here, in the same forms.
//
// Product forms (u*v, parts .re/.im; fma rounds once, everything else once
// per operation):
//   separate  t = alpha*x  (ar*xr - ai*xi, ar*xi + ai*xr), likewise t*a,
//             alpha*s and beta*y; the dot term conj(a)*x is
//             (ar*xr + ai*xi, ar*xi - ai*xr); the diagonal term d*t alone
//   fused     (avx2) fma on the first real product, the second rounded
//             alone: fma(ar, xr, -(ai*xi)), fma(ar, xi, ai*xr); the dot term
//             fma(ar, xr, ai*xi), fma(-ai, xr, ar*xi); the diagonal term is
//             fused with the addition it enters; beta*y past 8*floor(m/8)
//             fuses the other product of the imaginary part
//   wide      (avx512, avx512m) u*v = fma(ur, vr, -(ui*vi)),
//             fma(ur, vi, ui*vr) with u the vector operand (y, A, x), and
//             fma(ur, ar, -(ai*ui)), fma(ui, ar, ai*ur) for alpha*u
#pragma once
#include <cmath>
#include <cstdint>

#include "blas/level2/chemv_tridiag_vec.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace chemv_trd {

enum form { separate, fused, wide };

struct cf {
    float re, im;
};

inline cf load(const float *p, qvr_int i) { return cf{p[2 * i], p[2 * i + 1]}; }
inline void store(float *p, qvr_int i, cf v) {
    p[2 * i] = v.re;
    p[2 * i + 1] = v.im;
}
inline cf add(cf a, cf b) { return cf{a.re + b.re, a.im + b.im}; }
inline bool upper_of(const char *uplo) { return *uplo == 'U' || *uplo == 'u'; }

// t = alpha*x, and alpha*s with s a finished dot sum.
template <form F> inline cf times_alpha(cf al, cf v) {
    if constexpr (F == separate) return cf{al.re * v.re - al.im * v.im, al.re * v.im + al.im * v.re};
    else if constexpr (F == fused)
        return cf{std::fma(al.re, v.re, -(al.im * v.im)), std::fma(al.re, v.im, al.im * v.re)};
    else return cf{std::fma(v.re, al.re, -(al.im * v.im)), std::fma(v.im, al.re, al.im * v.re)};
}

// p = t*a, the axpy term of a stored element.
template <form F> inline cf axpy_term(cf t, cf a) {
    if constexpr (F == separate) return cf{t.re * a.re - t.im * a.im, t.re * a.im + t.im * a.re};
    else if constexpr (F == fused) return cf{std::fma(t.re, a.re, -(t.im * a.im)), std::fma(t.re, a.im, t.im * a.re)};
    else return cf{std::fma(a.re, t.re, -(a.im * t.im)), std::fma(a.re, t.im, a.im * t.re)};
}

// c = conj(a)*x, the dot term of a stored element.
template <form F> inline cf dot_term(cf a, cf x) {
    if constexpr (F == separate) return cf{a.re * x.re + a.im * x.im, a.re * x.im - a.im * x.re};
    else if constexpr (F == fused) return cf{std::fma(a.re, x.re, a.im * x.im), std::fma(-a.im, x.re, a.re * x.im)};
    else {
        const float ci = -a.im;
        return cf{std::fma(x.re, a.re, -(x.im * ci)), std::fma(x.re, ci, x.im * a.re)};
    }
}

// q = t*conj(a), the mirrored term inside a diagonal block (never fused).
inline cf mirror_term(cf t, cf a) { return cf{t.re * a.re + t.im * a.im, t.im * a.re - t.re * a.im}; }

// v + d*t: the diagonal term and the addition it enters.
template <form F> inline cf add_diag(cf v, float d, cf t) {
    if constexpr (F == separate) return cf{v.re + d * t.re, v.im + d * t.im};
    else return cf{std::fma(d, t.re, v.re), std::fma(d, t.im, v.im)};
}

// y := beta*y on y[0..m-1]: 1 leaves y, 0 (either sign) stores +0.
template <form F> inline void scale_y(qvr_int m, const float *beta, float *y) {
    const float br = beta[0], bi = beta[1];
    if (br == 1.0f && bi == 0.0f) return;
    if (br == 0.0f && bi == 0.0f) {
        for (qvr_int i = 0; i < 2 * m; ++i) y[i] = 0.0f;
        return;
    }
    const qvr_int body = F == fused ? m / 8 * 8 : m;
    for (qvr_int r = 0; r < m; ++r) {
        const cf v = load(y, r);
        cf w;
        if constexpr (F == separate) w = cf{br * v.re - bi * v.im, br * v.im + bi * v.re};
        else if constexpr (F == fused) {
            w.re = std::fma(br, v.re, -(bi * v.im));
            w.im = r < body ? std::fma(br, v.im, bi * v.re) : std::fma(v.re, bi, v.im * br);
        } else w = cf{std::fma(v.re, br, -(v.im * bi)), std::fma(v.re, bi, v.im * br)};
        store(y, r, w);
    }
}

// Sums of the halves of P partial sums, halving until one is left:
// (S0 + S1); ((S0 + S2) + (S1 + S3)); and so on.
template <int P> inline cf fold(cf *s) {
    for (int h = P / 2; h >= 1; h /= 2)
        for (int l = 0; l < h; ++l) s[l] = add(s[l], s[l + h]);
    return s[0];
}

// One column in the single-column order. Upper: column j, rows 0 .. j-1, then
// y[j] := (y[j] + alpha*s) + d*t. Lower: column k, y[k] := y[k] + d*t, rows
// k+1 .. m-1, then y[k] := y[k] + alpha*s. rows(col, r0, L, t) adds t*A(r, j)
// to y[r] for the L rows from r0 and returns the dot sum s over them.
template <form F, class Rows>
inline void one_column(bool upper, qvr_int m, qvr_int j, cf al, const float *a, qvr_int lda, const float *x, float *y,
                       Rows rows) {
    const float *col = a + 2 * j * lda;
    const cf t = times_alpha<F>(al, load(x, j));
    const float d = col[2 * j];
    if (upper) {
        const cf s = rows(col, 0, j, t);
        store(y, j, add_diag<F>(add(load(y, j), times_alpha<F>(al, s)), d, t));
    } else {
        store(y, j, add_diag<F>(load(y, j), d, t));
        const cf s = rows(col, j + 1, m - 1 - j, t);
        store(y, j, add(load(y, j), times_alpha<F>(al, s)));
    }
}

// The rows of one column in the single-column order with P partial sums in
// steps of 2P rows (`single`: the first row starts the sum).
template <form F, int P, bool A16 = false>
inline cf column_rows(const float *col, const float *x, float *y, cf t, qvr_int r0, qvr_int L, bool single) {
    qvr_int q = 0;
    cf s{0.0f, 0.0f};
    if (single && L > 0) {
        store(y, r0, add(load(y, r0), axpy_term<F>(t, load(col, r0))));
        s = dot_term<F>(load(col, r0), load(x, r0));
        q = 1;
    }
    const qvr_int steps = (L - q) / (2 * P);
#if defined(QVR_CHEMV_TRD_VEC_)
    static_assert(vec_ops::W == P, "one vector holds the partial sums");
    if (steps > 0) {
        using O = vec_ops;
        const typename O::V tre = O::set1(t.re), tim = O::set1(t.im);
        typename O::V acc = O::zero_but_first(s.re, s.im);
        for (qvr_int k = 0; k < steps; ++k, q += 2 * P) {
            const qvr_int r = r0 + q;
            const typename O::V a0 = O::template load_v<A16>(col + 2 * r), a1 = O::template load_v<A16>(col + 2 * (r + P));
            O::template store_v<A16>(y + 2 * r, O::add(O::template load_v<A16>(y + 2 * r), O::axpy(tre, tim, a0)));
            O::template store_v<A16>(y + 2 * (r + P), O::add(O::template load_v<A16>(y + 2 * (r + P)), O::axpy(tre, tim, a1)));
            acc = O::add(acc, O::dot(a0, O::template load_v<A16>(x + 2 * r)));
            acc = O::add(acc, O::dot(a1, O::template load_v<A16>(x + 2 * (r + P))));
        }
        float l[2 * P];
        O::lanes(acc, l);
        cf part[P];
        for (int i = 0; i < P; ++i) part[i] = cf{l[2 * i], l[2 * i + 1]};
        s = fold<P>(part);
    }
#else
    if (steps > 0) {
        cf part[P];
        part[0] = s;
        for (int i = 1; i < P; ++i) part[i] = cf{0.0f, 0.0f};
        for (qvr_int k = 0; k < steps * 2 * P; ++k, ++q) {
            const qvr_int r = r0 + q;
            store(y, r, add(load(y, r), axpy_term<F>(t, load(col, r))));
            part[k % P] = add(part[k % P], dot_term<F>(load(col, r), load(x, r)));
        }
        s = fold<P>(part);
    }
#endif
    for (; q < L; ++q) {
        const qvr_int r = r0 + q;
        store(y, r, add(load(y, r), axpy_term<F>(t, load(col, r))));
        s = add(s, dot_term<F>(load(col, r), load(x, r)));
    }
    return s;
}

// The single-column order with P partial sums in steps of 2P rows.
template <form F, int P>
inline void columns(bool upper, qvr_int m, qvr_int n, const float *alpha, const float *a, qvr_int lda, const float *x,
                    float *y) {
    const cf al{alpha[0], alpha[1]};
    auto rows = [&](const float *col, qvr_int r0, qvr_int L, cf t) {
        return column_rows<F, P>(col, x, y, t, r0, L, false);
    };
    for (qvr_int q = 0; q < n; ++q) one_column<F>(upper, m, upper ? m - 1 - q : q, al, a, lda, x, y, rows);
}

// Alignment variants of the blocked order.
enum variant { aligned, offset, general };

inline int class_of(const void *p) {
    const auto b = reinterpret_cast<std::uintptr_t>(p) % 16;
    return b == 0 ? 0 : b == 8 ? 1 : -1;
}
inline variant variant_of(const float *a, qvr_int lda, const float *x, const float *y) {
    if (lda % 2 != 0) return general;
    const int ca = class_of(a), cx = class_of(x), cy = class_of(y);
    if (ca == 0 && cx == 0 && cy == 0) return aligned;
    if (ca == 1 && cx == 1 && cy == 1) return offset;
    return general;
}

// The blocked order: passes of four columns (P partial sums, steps of P rows
// in a pass), then the leftover columns in the single-column order (steps of
// 2P rows), whose first off-diagonal row starts the dot sum when it is off a
// 16-byte boundary in the equal-alignment variants.
template <form F, int P, bool A16>
inline void blocked_in(variant v, bool upper, qvr_int m, qvr_int n, const float *alpha, const float *a, qvr_int lda,
                       const float *x, float *y) {
    const cf al{alpha[0], alpha[1]};
    const bool peel = v == offset;
    const qvr_int nb = n / 4 * 4;
    auto A = [&](qvr_int r, qvr_int c) { return load(a + 2 * c * lda, r); };
    for (qvr_int b = 0; b < nb; b += 4) {
        const qvr_int c0 = upper ? m - 4 - b : b;
        cf t[4], u[4];
        float d[4];
        for (int i = 0; i < 4; ++i) {
            t[i] = times_alpha<F>(al, load(x, c0 + i));
            d[i] = A(c0 + i, c0 + i).re;
        }
        auto p = [&](qvr_int r, int i) { return axpy_term<F>(t[i], A(r, c0 + i)); };
        const qvr_int lo = upper ? 0 : c0 + 4, R = upper ? c0 : m - c0 - 4;
        auto row = [&](qvr_int r, bool alone) {
            if (alone && upper) {
                store(y, r, add(add(add(add(p(r, 0), p(r, 1)), p(r, 2)), p(r, 3)), load(y, r)));
            } else {
                store(y, r, add(add(add(add(load(y, r), p(r, 0)), p(r, 1)), p(r, 2)), p(r, 3)));
            }
        };
        auto pass_sums = [&]() {
            qvr_int q = 0;
            cf s[4];
            for (int i = 0; i < 4; ++i) s[i] = cf{0.0f, 0.0f};
            if (peel && R > 0) {
                row(lo, true);
                for (int i = 0; i < 4; ++i) s[i] = dot_term<F>(A(lo, c0 + i), load(x, lo));
                q = 1;
            }
            const qvr_int steps = (R - q) / P;
            if (steps > 0) {
#if defined(QVR_CHEMV_TRD_VEC_)
                using O = vec_ops;
                typename O::V tre[4], tim[4], acc[4];
                const float *colp[4];
                for (int i = 0; i < 4; ++i) {
                    tre[i] = O::set1(t[i].re);
                    tim[i] = O::set1(t[i].im);
                    acc[i] = O::zero_but_first(s[i].re, s[i].im);
                    colp[i] = a + 2 * (c0 + i) * lda;
                }
                for (qvr_int k = 0; k < steps; ++k, q += P) {
                    const qvr_int r = lo + q;
                    const typename O::V xv = O::template load_v<A16>(x + 2 * r);
                    typename O::V yv = O::template load_v<A16>(y + 2 * r);
                    for (int i = 0; i < 4; ++i) {
                        const typename O::V av = O::template load_v<A16>(colp[i] + 2 * r);
                        yv = O::add(yv, O::axpy(tre[i], tim[i], av));
                        acc[i] = O::add(acc[i], O::dot(av, xv));
                    }
                    O::template store_v<A16>(y + 2 * r, yv);
                }
                for (int i = 0; i < 4; ++i) {
                    float l[2 * P];
                    O::lanes(acc[i], l);
                    cf part[P];
                    for (int k = 0; k < P; ++k) part[k] = cf{l[2 * k], l[2 * k + 1]};
                    s[i] = fold<P>(part);
                }
#else
                cf part[4][P];
                for (int i = 0; i < 4; ++i) {
                    part[i][0] = s[i];
                    for (int k = 1; k < P; ++k) part[i][k] = cf{0.0f, 0.0f};
                }
                for (qvr_int k = 0; k < steps * P; ++k, ++q) {
                    row(lo + q, false);
                    for (int i = 0; i < 4; ++i)
                        part[i][k % P] = add(part[i][k % P], dot_term<F>(A(lo + q, c0 + i), load(x, lo + q)));
                }
                for (int i = 0; i < 4; ++i) s[i] = fold<P>(part[i]);
#endif
            }
            for (; q < R; ++q) {
                row(lo + q, false);
                for (int i = 0; i < 4; ++i) s[i] = add(s[i], dot_term<F>(A(lo + q, c0 + i), load(x, lo + q)));
            }
            for (int i = 0; i < 4; ++i) u[i] = times_alpha<F>(al, s[i]);
        };
        auto q = [&](int i, int k) {  // t_i * conj(A(c_i, c_k)), stored element
            return mirror_term(t[i], A(c0 + i, c0 + k));
        };
        auto Y = [&](int i) { return load(y, c0 + i); };
        if (upper) {
            pass_sums();
            cf w[4];
            auto yu = [&](int i) { return add(Y(i), u[i]); };
            if (v == aligned) {
                w[0] = add(add_diag<F>(add(add(p(c0, 1), p(c0, 2)), p(c0, 3)), d[0], t[0]), yu(0));
                w[1] = add(add(add(add_diag<F>(yu(1), d[1], t[1]), p(c0 + 1, 2)), p(c0 + 1, 3)), q(0, 1));
                w[2] = add(add(add_diag<F>(add(yu(2), q(1, 2)), d[2], t[2]), p(c0 + 2, 3)), q(0, 2));
                w[3] = add(add_diag<F>(add(add(yu(3), q(1, 3)), q(2, 3)), d[3], t[3]), q(0, 3));
            } else {
                w[0] = add(add(add(add_diag<F>(p(c0, 1), d[0], t[0]), p(c0, 2)), p(c0, 3)), yu(0));
                w[1] = add(add(add_diag<F>(add(yu(1), q(0, 1)), d[1], t[1]), p(c0 + 1, 2)), p(c0 + 1, 3));
                w[2] = add(add_diag<F>(add(add(yu(2), q(0, 2)), q(1, 2)), d[2], t[2]), p(c0 + 2, 3));
                w[3] = add_diag<F>(add(add(add(yu(3), q(0, 3)), q(1, 3)), q(2, 3)), d[3], t[3]);
            }
            for (int i = 0; i < 4; ++i) store(y, c0 + i, w[i]);
        } else {
            cf w[4];
            w[0] = add(add(add(add_diag<F>(Y(0), d[0], t[0]), q(1, 0)), q(2, 0)), q(3, 0));
            w[1] = add(add(add_diag<F>(add(Y(1), p(c0 + 1, 0)), d[1], t[1]), q(2, 1)), q(3, 1));
            w[2] = add(add_diag<F>(add(add(Y(2), p(c0 + 2, 0)), p(c0 + 2, 1)), d[2], t[2]), q(3, 2));
            w[3] = add_diag<F>(add(add(add(Y(3), p(c0 + 3, 0)), p(c0 + 3, 1)), p(c0 + 3, 2)), d[3], t[3]);
            for (int i = 0; i < 4; ++i) store(y, c0 + i, w[i]);
            pass_sums();
            for (int i = 0; i < 4; ++i) store(y, c0 + i, add(Y(i), u[i]));
        }
    }
    for (qvr_int k = nb; k < n; ++k) {
        const qvr_int j = upper ? m - 1 - k : k;
        const bool single = upper ? v == offset : (v == aligned && j % 2 == 0) || (v == offset && j % 2 == 1);
        auto rows = [&](const float *col, qvr_int r0, qvr_int L, cf t) {
            return column_rows<F, P, A16>(col, x, y, t, r0, L, single);
        };
        one_column<F>(upper, m, j, al, a, lda, x, y, rows);
    }
}

template <form F, int P>
inline void blocked(bool upper, qvr_int m, qvr_int n, const float *alpha, const float *a, qvr_int lda, const float *x,
                    float *y) {
    const variant v = variant_of(a, lda, x, y);
    if (v == general) blocked_in<F, P, false>(v, upper, m, n, alpha, a, lda, x, y);
    else blocked_in<F, P, true>(v, upper, m, n, alpha, a, lda, x, y);
}

}  // namespace chemv_trd
}  // namespace QVR_PATH_NS
