#include "common/cholesky_model.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "lapack/rcp28.h"

namespace qvr_test::lapack {

float model_sum(sum_kind kind, float a, const float* x, qvr_int incx, const float* y, qvr_int incy, qvr_int m) {
    std::vector<float> xs, ys, p;  // 1-based below: xs[k - 1]
    for (qvr_int k = 0; k < m; ++k) {
        xs.push_back(x[k * incx]);
        ys.push_back(y[k * incy]);
        p.push_back(xs.back() * ys.back());
    }
    auto P = [&](qvr_int k) { return p[static_cast<size_t>(k - 1)]; };
    auto fused_minus = [&](float v, qvr_int k) {
        return std::fmaf(-xs[static_cast<size_t>(k - 1)], ys[static_cast<size_t>(k - 1)], v);
    };
    switch (kind) {
    case sum_kind::sequential: {
        float v = a;
        for (qvr_int k = 1; k <= m; ++k) v -= P(k);
        return v;
    }
    case sum_kind::sequential_fused: {
        float v = a;
        for (qvr_int k = 1; k <= m; ++k) v = fused_minus(v, k);
        return v;
    }
    case sum_kind::paired:
    case sum_kind::paired_fused: {
        const bool f = kind == sum_kind::paired_fused;
        float e = a, o = 0.0f;
        for (qvr_int q = 1; q <= m / 2; ++q) {
            e = f ? fused_minus(e, 2 * q - 1) : e - P(2 * q - 1);
            o = f ? fused_minus(o, 2 * q) : o - P(2 * q);
        }
        float v = m >= 2 ? e + o : e;
        if (m % 2 == 1) v = f ? fused_minus(v, m) : v - P(m);
        return v;
    }
    case sum_kind::eight:
    case sum_kind::eight_first_fused: {
        if (m < 8) return model_sum(sum_kind::sequential, a, x, incx, y, incy, m);
        float c[9];
        c[1] = kind == sum_kind::eight_first_fused ? fused_minus(a, 1) : a - P(1);
        for (qvr_int k = 2; k <= 8; ++k) c[k] = 0.0f - P(k);
        const float y1 = c[1] + c[5], y2 = c[2] + c[6], y3 = c[3] + c[7], y4 = c[4] + c[8];
        float v = (y1 + y3) + (y2 + y4);
        for (qvr_int k = 9; k <= m; ++k) v -= P(k);
        return v;
    }
    case sum_kind::sixteen_a:
    case sum_kind::sixteen_b: {
        if (m > 16) throw std::invalid_argument("sixteen lanes hold at most 16 terms");
        float c[17], s[9];
        for (qvr_int k = 1; k <= 16; ++k) c[k] = k <= m ? 0.0f - P(k) : 0.0f;
        for (int l = 1; l <= 8; ++l) s[l] = c[l] + c[l + 8];
        if (kind == sum_kind::sixteen_a) return a + (((s[1] + s[5]) + (s[3] + s[7])) + ((s[2] + s[6]) + (s[4] + s[8])));
        return a + (((s[1] + s[7]) + (s[3] + s[5])) + ((s[2] + s[8]) + (s[4] + s[6])));
    }
    }
    return a;
}

spotrf_small_order spotrf_small_order_of(const std::string& tag) {
    using k = sum_kind;
    if (tag == "avx512") return {true, 4, true, false, k::paired_fused, k::sequential_fused, k::sixteen_a, k::sixteen_a};
    if (tag == "avx512m") return {true, 0, true, true, k::sixteen_b, k::sequential_fused, k::sixteen_b, k::sixteen_b};
    if (tag == "avx2") return {true, 4, true, false, k::eight_first_fused, k::sequential_fused, k::sequential, k::sequential};
    if (tag == "avx") return {false, 5, false, false, k::sequential, k::sequential, k::sequential, k::sequential};
    if (tag == "sse42") return {false, 5, false, false, k::eight, k::sequential, k::eight, k::eight};
    if (tag == "ssse3") return {false, 5, false, false, k::paired, k::sequential, k::eight, k::eight};
    if (tag == "sse2") return {false, 0, false, false, k::paired, k::sequential, k::eight, k::eight};
    throw std::invalid_argument("no small Cholesky member on path " + tag);
}

namespace {
float model_root(bool approx, float d) { return approx ? qvr::rcp28::sqrt(d) : std::sqrt(d); }
float model_reciprocal(bool approx, float s) { return approx ? qvr::rcp28::reciprocal(s) : 1.0f / s; }
bool picks_upper(char uplo) { return (static_cast<unsigned char>(uplo) & 0xDF) == 'U'; }
}  // namespace

void spotrf_small_model(const spotrf_small_order& o, char uplo, qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    *info = 0;
    if (n <= 0) return;
    const bool upper = picks_upper(uplo);
    // L(i, k), 1-based, lower notation; U(k, i) is the same element.
    auto L = [&](qvr_int i, qvr_int k) -> float& {
        return upper ? a[(k - 1) + (i - 1) * lda] : a[(i - 1) + (k - 1) * lda];
    };
    const qvr_int inc = upper ? 1 : lda;  // step between L(i, k) and L(i, k + 1)
    const bool short_form = n <= 5;
    for (qvr_int j = 1; j <= n; ++j) {
        float d;
        if (short_form && o.regroup5 && n == 5 && j == 5) {
            const float e = std::fmaf(L(5, 3), L(5, 3), -L(5, 5));
            const float f = std::fmaf(L(5, 1), L(5, 1), e);
            const float g = L(5, 4) * L(5, 4);
            const float h = std::fmaf(L(5, 2), L(5, 2), g);
            d = -f - h;
        } else {
            const sum_kind kind = short_form ? (o.fused ? sum_kind::sequential_fused : sum_kind::sequential)
                                             : (upper ? o.upper_pivot : o.lower_pivot);
            d = model_sum(kind, L(j, j), &L(j, 1), inc, &L(j, 1), inc, j - 1);
        }
        if (!(d > 0.0f)) {
            L(j, j) = d;
            *info = j;
            return;
        }
        const float s = model_root(o.approx, d);
        L(j, j) = s;
        const float r = model_reciprocal(o.approx, s);
        for (qvr_int i = j + 1; i <= n; ++i) {
            if (short_form) {
                if (o.regroup5 && n == 5 && j == 4) {
                    const float p = std::fmaf(L(4, 3), L(5, 3), -L(5, 4));
                    const float q = std::fmaf(L(4, 1), L(5, 1), p);
                    const float w = L(5, 2) * r;
                    const float z = w * L(4, 2);
                    L(5, 4) = std::fmaf(-(q), r, -z);
                    continue;
                }
                const float t = model_sum(o.fused ? sum_kind::sequential_fused : sum_kind::sequential, L(i, j),
                                          &L(j, 1), inc, &L(i, 1), inc, j - 1);
                const bool lone = j == n - 1 && n >= 2 && n <= o.lone_divide;
                L(i, j) = lone ? t / s : t * r;
            } else {
                const float t =
                    model_sum(upper ? o.upper_off : o.lower_off, L(i, j), &L(j, 1), inc, &L(i, 1), inc, j - 1);
                L(i, j) = t * r;
            }
        }
    }
}

cpotrf_small_order cpotrf_small_order_of(const std::string& tag) {
    if (tag == "avx512" || tag == "avx2") return {true, false};
    if (tag == "avx512m") return {true, true};
    if (tag == "avx" || tag == "sse42" || tag == "ssse3" || tag == "sse2") return {false, false};
    throw std::invalid_argument("no small complex Cholesky member on path " + tag);
}

void cpotrf_small_model(const cpotrf_small_order& o, char uplo, qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    *info = 0;
    if (n <= 0) return;
    const bool upper = picks_upper(uplo);
    // Upper: x_k = A(k, j), y_k = A(k, c), t = A(j, c). Lower: x_k = A(j, k),
    // y_k = A(c, k), t = A(c, j). 1-based; re at [0], im at [1].
    auto A = [&](qvr_int i, qvr_int j) { return a + 2 * ((i - 1) + (j - 1) * lda); };
    auto X = [&](qvr_int j, qvr_int k) { return upper ? A(k, j) : A(j, k); };
    auto Y = [&](qvr_int c, qvr_int k) { return upper ? A(k, c) : A(c, k); };
    auto T = [&](qvr_int j, qvr_int c) { return upper ? A(j, c) : A(c, j); };
    const bool loop = n >= 6;
    for (qvr_int j = 1; j <= n; ++j) {
        float d = A(j, j)[0];
        for (qvr_int k = 1; k < j; ++k) {
            const float xr = X(j, k)[0], xi = X(j, k)[1];
            if (!o.fused) d = loop ? d - (xr * xr + xi * xi) : (d - xr * xr) - xi * xi;
            else if (loop) d = d - std::fmaf(xr, xr, xi * xi);
            else d = std::fmaf(-xi, xi, std::fmaf(-xr, xr, d));
        }
        if (!(d > 0.0f)) {
            A(j, j)[0] = d;
            A(j, j)[1] = 0.0f;
            *info = j;
            return;
        }
        const float s = model_root(o.approx, d);
        A(j, j)[0] = s;
        A(j, j)[1] = 0.0f;
        const float rre = model_reciprocal(o.approx, s), rim = -0.0f;
        for (qvr_int c = j + 1; c <= n; ++c) {
            float re = T(j, c)[0], im = T(j, c)[1];
            for (qvr_int k = 1; k < j; ++k) {
                const float xr = X(j, k)[0], xi = X(j, k)[1], yr = Y(c, k)[0], yi = Y(c, k)[1];
                if (!o.fused && !loop) {
                    re = (re - xr * yr) - xi * yi;
                    im = (im + xi * yr) - xr * yi;
                } else if (!o.fused) {
                    re = re - (xr * yr + xi * yi);
                    im = im - (xr * yi - xi * yr);
                } else if (loop && upper) {
                    re = re - std::fmaf(xi, yi, xr * yr);
                    im = im + std::fmaf(xi, yr, -(xr * yi));
                } else {
                    // The lower loop form, and the short form of the fused
                    // members: one term at a time, each product fused.
                    re = std::fmaf(-xi, yi, std::fmaf(-xr, yr, re));
                    im = std::fmaf(-xr, yi, std::fmaf(xi, yr, im));
                }
            }
            if (o.fused) {
                T(j, c)[0] = std::fmaf(re, rre, -(im * rim));
                T(j, c)[1] = std::fmaf(re, rim, rre * im);
            } else {
                T(j, c)[0] = re * rre - im * rim;
                T(j, c)[1] = rre * im + re * rim;
            }
        }
    }
}

void spotf2_inline_model(bool fused, char tri, qvr_int n, float* a, qvr_int lda, qvr_int* info) {
    auto A = [&](qvr_int i, qvr_int j) -> float& { return a[(i - 1) + (j - 1) * lda]; };  // 1-based
    for (qvr_int j = 1; j <= n; ++j) {
        if (tri == 'U') {
            const qvr_int m = n - j + 1;
            for (qvr_int c = j; c <= n; ++c) {
                const bool remainder = c - j >= m / 4 * 4;
                for (qvr_int k = 1; k <= j - 1; ++k) {
                    const bool last_of_odd = k == j - 1 && (j - 1) % 2 == 1;
                    if (fused && remainder && last_of_odd) A(j, c) = std::fmaf(-A(k, j), A(k, c), A(j, c));
                    else A(j, c) = A(j, c) - A(k, j) * A(k, c);
                }
            }
        } else {
            const bool block_regime = n <= 49;
            const qvr_int rows = n - j + 1;
            for (qvr_int i = j; i <= n; ++i) {
                const bool single_row = i - j >= rows / 4 * 4;
                float y = A(i, j);
                for (qvr_int k = 1; k <= j - 1; ++k) {
                    const bool in_block = k <= (j - 1) / 4 * 4;
                    if (!fused || !block_regime) {
                        y = y - A(j, k) * A(i, k);
                    } else if (in_block && single_row) {
                        if ((k - 1) % 4 != 0) continue;  // the block's four terms at once
                        float t = std::fmaf(A(j, k + 2), A(i, k + 2), -y);
                        t = std::fmaf(A(j, k), A(i, k), t);
                        float u = A(j, k + 3) * A(i, k + 3);
                        u = std::fmaf(A(j, k + 1), A(i, k + 1), u);
                        y = -t - u;
                    } else {
                        y = std::fmaf(-A(j, k), A(i, k), y);
                    }
                }
                A(i, j) = y;
            }
        }
        const float ajj = A(j, j);
        if (!(ajj > 0.0f)) {
            *info = j;
            return;
        }
        A(j, j) = std::sqrt(ajj);
        const float r = 1.0f / A(j, j);
        for (qvr_int c = j + 1; c <= n; ++c) (tri == 'U' ? A(j, c) : A(c, j)) *= r;
    }
}

}  // namespace qvr_test::lapack
