// Cholesky factorisation of small matrices (orders 1 to 16) in one triangle,
// in place: real single (A = U^T U or L L^T) and complex single (A = U^H U or
// L L^H). One body per element type; each path's member instantiates it with
// its operation order, because that order is part of every member's result:
//
//  - orders 1 to 5 run the short form, whose sums are taken term by term in
//    ascending order (fused on the paths with fused multiply-add); some paths
//    divide the lone off-diagonal element of the next-to-last step by the
//    root instead of multiplying by its reciprocal, and the fused real paths
//    regroup the last element and pivot of order 5;
//  - orders 6 and up run the loop form, whose real sums follow the path's
//    accumulation tree (sequential, paired, eight lanes or sixteen lanes, per
//    triangle and per kind of sum) and whose complex terms are grouped as
//    whole products of the conjugate;
//  - avx512m forms roots and reciprocals from estimates with one correction
//    step (lapack/rcp28.h), the other paths with the IEEE operations.
//
// Each pivot is tested with the ordered comparison d > 0 before anything of
// its step is written: a failing pivot (zero of either sign, negative, NaN)
// is stored as it is, info is its step, and the rest of the triangle keeps
// its input. Only the chosen triangle is touched.
#pragma once
#include <cmath>
#include <cstdint>

#include "lapack/rcp28.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace {
namespace chol {


enum class sum_order { sequential, sequential_fused, paired, paired_fused, eight, eight_first_fused, sixteen_a, sixteen_b };

// A line of finished factor entries, x_k at p[k * stride].
struct line {
    const float* p;
    qvr_int stride;
    float operator[](qvr_int k) const { return p[k * stride]; }
};

// a - sum_k x_k y_k over k < m, in the order O.
template <sum_order O>
inline float accumulate(float a, line x, line y, qvr_int m) {
    if constexpr (O == sum_order::sequential || O == sum_order::sequential_fused) {
        float v = a;
        for (qvr_int k = 0; k < m; ++k) {
            if constexpr (O == sum_order::sequential_fused)
                v = std::fmaf(-x[k], y[k], v);
            else
                v = v - x[k] * y[k];
        }
        return v;
    } else if constexpr (O == sum_order::paired || O == sum_order::paired_fused) {
        constexpr bool fused = O == sum_order::paired_fused;
        auto minus = [&](float acc, qvr_int k) { return fused ? std::fmaf(-x[k], y[k], acc) : acc - x[k] * y[k]; };
        float e = a, o = 0.0f;
        for (qvr_int q = 0; q + 1 < m; q += 2) {
            e = minus(e, q);
            o = minus(o, q + 1);
        }
        float v = m >= 2 ? e + o : e;
        if (m % 2 != 0) v = minus(v, m - 1);
        return v;
    } else if constexpr (O == sum_order::eight || O == sum_order::eight_first_fused) {
        if (m < 8) return accumulate<sum_order::sequential>(a, x, y, m);
        float c[8];
        c[0] = O == sum_order::eight_first_fused ? std::fmaf(-x[0], y[0], a) : a - x[0] * y[0];
        for (int k = 1; k < 8; ++k) c[k] = 0.0f - x[k] * y[k];
        const float y1 = c[0] + c[4], y2 = c[1] + c[5], y3 = c[2] + c[6], y4 = c[3] + c[7];
        float v = (y1 + y3) + (y2 + y4);
        for (qvr_int k = 8; k < m; ++k) v = v - x[k] * y[k];
        return v;
    } else {
        // Lane l holds terms l and l + 8 (a lane without a term holds +0);
        // the lanes stay in registers.
        auto lane = [&](qvr_int k) { return k < m ? 0.0f - x[k] * y[k] : 0.0f; };
        const float s[8] = {lane(0) + lane(8),  lane(1) + lane(9),  lane(2) + lane(10), lane(3) + lane(11),
                            lane(4) + lane(12), lane(5) + lane(13), lane(6) + lane(14), lane(7) + lane(15)};
        float tree;
        if constexpr (O == sum_order::sixteen_a)
            tree = ((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7]));
        else
            tree = ((s[0] + s[6]) + (s[2] + s[4])) + ((s[1] + s[7]) + (s[3] + s[5]));
        float v = a + tree;
        // Sums of sixteen terms and more come only from orders above 16,
        // which the callers never pass; the extra terms follow one by one.
        for (qvr_int k = 16; k < m; ++k) v = v - x[k] * y[k];
        return v;
    }
}

template <bool Approx>
inline float root(float d) {
    if constexpr (Approx) return qvr::rcp28::sqrt(d);
    else return std::sqrt(d);
}
template <bool Approx>
inline float reciprocal(float s) {
    if constexpr (Approx) return qvr::rcp28::reciprocal(s);
    else return 1.0f / s;
}

inline bool upper_option(const char* uplo) { return (static_cast<unsigned char>(*uplo) & 0xDF) == 'U'; }

// ---------------------------------------------------------------------------
// Real single. P names the path's choices:
//   fused          the short form's sums are fused
//   lone_divide    the highest order (0: none) up to which the lone element
//                  of the next-to-last step is divided by the root
//   regroup5       the fused regrouping of the last element and pivot of order 5
//   approx         roots and reciprocals from estimates
//   lower_pivot, lower_off, upper_pivot, upper_off: the loop form's sums.
template <class P, bool upper>
void spotrf_small_triangle(qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    // Entry (i, k) of the factor in lower notation; the upper triangle holds
    // its transpose.
    auto el = [&](qvr_int i, qvr_int k) -> float& { return upper ? a[k + i * lda] : a[i + k * lda]; };
    // Row i of the factor in lower notation, entries k = 0 ... i - 1.
    auto row = [&](qvr_int i) { return upper ? line{a + i * lda, 1} : line{a + i, lda}; };
    auto minus = [](float v, float x, float y) { return P::fused ? std::fmaf(-x, y, v) : v - x * y; };

    if (n <= 5) {
        for (qvr_int j = 0; j < n; ++j) {
            float d = el(j, j);
            if (P::regroup5 && n == 5 && j == 4) {
                const float e = std::fmaf(el(4, 2), el(4, 2), -d);
                const float f = std::fmaf(el(4, 0), el(4, 0), e);
                const float g = el(4, 3) * el(4, 3);
                const float h = std::fmaf(el(4, 1), el(4, 1), g);
                d = -f - h;
            } else {
                for (qvr_int k = 0; k < j; ++k) d = minus(d, el(j, k), el(j, k));
            }
            if (!(d > 0.0f)) {
                el(j, j) = d;
                *info = j + 1;
                return;
            }
            const float s = root<P::approx>(d);
            el(j, j) = s;
            const float r = reciprocal<P::approx>(s);
            for (qvr_int i = j + 1; i < n; ++i) {
                if (P::regroup5 && n == 5 && j == 3) {
                    const float p = std::fmaf(el(3, 2), el(4, 2), -el(4, 3));
                    const float q = std::fmaf(el(3, 0), el(4, 0), p);
                    const float w = el(4, 1) * r;
                    const float z = w * el(3, 1);
                    el(4, 3) = std::fmaf(-q, r, -z);
                    continue;
                }
                float t = el(i, j);
                for (qvr_int k = 0; k < j; ++k) t = minus(t, el(j, k), el(i, k));
                el(i, j) = (j == n - 2 && n <= P::lone_divide) ? t / s : t * r;
            }
        }
        return;
    }

    for (qvr_int j = 0; j < n; ++j) {
        const float d = upper ? accumulate<P::upper_pivot>(el(j, j), row(j), row(j), j)
                              : accumulate<P::lower_pivot>(el(j, j), row(j), row(j), j);
        if (!(d > 0.0f)) {
            el(j, j) = d;
            *info = j + 1;
            return;
        }
        const float s = root<P::approx>(d);
        el(j, j) = s;
        const float r = reciprocal<P::approx>(s);
        if constexpr (!upper && (P::lower_off == sum_order::sequential || P::lower_off == sum_order::sequential_fused)) {
            // Column j below the diagonal takes the previous columns one at a
            // time, each element its terms in ascending order: a loop over
            // contiguous rows that the compiler keeps in vector registers.
            float* col = a + j * lda;
            for (qvr_int k = 0; k < j; ++k) {
                const float x = a[j + k * lda];
                const float* y = a + k * lda;
                for (qvr_int i = j + 1; i < n; ++i) {
                    if constexpr (P::lower_off == sum_order::sequential_fused)
                        col[i] = std::fmaf(-x, y[i], col[i]);
                    else
                        col[i] = col[i] - x * y[i];
                }
            }
            for (qvr_int i = j + 1; i < n; ++i) col[i] = col[i] * r;
        } else {
            for (qvr_int i = j + 1; i < n; ++i) {
                const float t = upper ? accumulate<P::upper_off>(el(i, j), row(j), row(i), j)
                                      : accumulate<P::lower_off>(el(i, j), row(j), row(i), j);
                el(i, j) = t * r;
            }
        }
    }
}

template <class P>
void spotrf_small(const char* uplo, qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    *info = 0;
    if (n <= 0) return;
    if (upper_option(uplo))
        spotrf_small_triangle<P, true>(n, a, lda, info);
    else
        spotrf_small_triangle<P, false>(n, a, lda, info);
}

// ---------------------------------------------------------------------------
// Complex single, interleaved (re, im). P::fused: the products are contracted
// into fused multiply-adds; P::approx: roots and reciprocals from estimates.
template <class P, bool upper>
void cpotrf_small_triangle(qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    // Entry (i, k) in lower notation; the upper triangle holds the transpose
    // (its conjugate, but the sums below conjugate the pivot line the same
    // way in either triangle).
    auto el = [&](qvr_int i, qvr_int k) -> float* {
        return upper ? a + 2 * (k + i * lda) : a + 2 * (i + k * lda);
    };
    const bool loop = n > 5;
    for (qvr_int j = 0; j < n; ++j) {
        float d = el(j, j)[0];
        for (qvr_int k = 0; k < j; ++k) {
            const float xr = el(j, k)[0], xi = el(j, k)[1];
            if (P::fused)
                d = loop ? d - std::fmaf(xr, xr, xi * xi) : std::fmaf(-xi, xi, std::fmaf(-xr, xr, d));
            else
                d = loop ? d - (xr * xr + xi * xi) : (d - xr * xr) - xi * xi;
        }
        float* diag = el(j, j);
        if (!(d > 0.0f)) {
            diag[0] = d;
            diag[1] = 0.0f;
            *info = j + 1;
            return;
        }
        const float s = root<P::approx>(d);
        diag[0] = s;
        diag[1] = 0.0f;
        const float rr = reciprocal<P::approx>(s), ri = -0.0f;
        for (qvr_int c = j + 1; c < n; ++c) {
            float* t = el(c, j);
            float tr = t[0], ti = t[1];
            for (qvr_int k = 0; k < j; ++k) {
                const float xr = el(j, k)[0], xi = el(j, k)[1];
                const float yr = el(c, k)[0], yi = el(c, k)[1];
                if (!loop) {
                    if (P::fused) {
                        tr = std::fmaf(-xi, yi, std::fmaf(-xr, yr, tr));
                        ti = std::fmaf(-xr, yi, std::fmaf(xi, yr, ti));
                    } else {
                        tr = (tr - xr * yr) - xi * yi;
                        ti = (ti + xi * yr) - xr * yi;
                    }
                } else if (!P::fused) {
                    tr = tr - (xr * yr + xi * yi);
                    ti = ti - (xr * yi - xi * yr);
                } else if (upper) {
                    tr = tr - std::fmaf(xi, yi, xr * yr);
                    ti = ti + std::fmaf(xi, yr, -(xr * yi));
                } else {
                    tr = std::fmaf(-xi, yi, std::fmaf(-xr, yr, tr));
                    ti = std::fmaf(-xr, yi, std::fmaf(xi, yr, ti));
                }
            }
            if (P::fused) {
                t[0] = std::fmaf(tr, rr, -(ti * ri));
                t[1] = std::fmaf(tr, ri, rr * ti);
            } else {
                t[0] = tr * rr - ti * ri;
                t[1] = rr * ti + tr * ri;
            }
        }
    }
}

template <class P>
void cpotrf_small(const char* uplo, qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    *info = 0;
    if (n <= 0) return;
    if (upper_option(uplo))
        cpotrf_small_triangle<P, true>(n, a, lda, info);
    else
        cpotrf_small_triangle<P, false>(n, a, lda, info);
}

}  // namespace chol
}  // namespace
}  // namespace QVR_PATH_NS
