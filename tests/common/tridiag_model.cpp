#include "common/tridiag_model.h"

#include <cmath>
#include <cstdint>

namespace qvr_test {
namespace {

float fma1(float a, float b, float c) { return std::fmaf(a, b, c); }

float el(const float* a, qvr_int lda, qvr_int i, qvr_int j) { return a[i + j * lda]; }

// The dot sum of one column's L off-diagonal rows (xs, as from its first
// one) in the single-column order of `order`, s0 its starting value (the
// sum of rows peeled ahead; 0 otherwise). step8: the avx order's single
// columns of the blocked order outside the unaligned variant.
float column_sum(trd_order order, qvr_int L, const float* as, const float* xs, float s0, bool step8) {
    qvr_int r = 0;
    float s = s0;
    switch (order) {
    case trd_order::sse:
        if (L >= 8) {
            float P[4] = {s0, 0, 0, 0}, Q[4] = {0, 0, 0, 0};
            for (; r + 8 <= L; r += 8)
                for (int l = 0; l < 4; ++l) {
                    P[l] = P[l] + as[r + l] * xs[r + l];
                    Q[l] = Q[l] + as[r + 4 + l] * xs[r + 4 + l];
                }
            s = ((P[0] + Q[0]) + (P[2] + Q[2])) + ((P[1] + Q[1]) + (P[3] + Q[3]));
        }
        for (; r < L; ++r) s = s + xs[r] * as[r];
        return s;
    case trd_order::avx:
    case trd_order::avx2: {
        const bool f = order == trd_order::avx2;
        auto fold = [](const float* v) {
            const float u0 = v[0] + v[4], u1 = v[1] + v[5], u2 = v[2] + v[6], u3 = v[3] + v[7];
            return (u0 + u2) + (u1 + u3);
        };
        if (L >= 16) {
            float P[8] = {s0, 0, 0, 0, 0, 0, 0, 0}, Q[8] = {};
            for (; r + 16 <= L; r += 16)
                for (int l = 0; l < 8; ++l) {
                    P[l] = f ? fma1(as[r + l], xs[r + l], P[l]) : P[l] + as[r + l] * xs[r + l];
                    Q[l] = f ? fma1(as[r + 8 + l], xs[r + 8 + l], Q[l]) : Q[l] + as[r + 8 + l] * xs[r + 8 + l];
                }
            float v[8];
            for (int l = 0; l < 8; ++l) v[l] = P[l] + Q[l];
            s = fold(v);
        }
        if ((f || step8) && L - r >= 8) {
            float R[8] = {s, 0, 0, 0, 0, 0, 0, 0};
            for (int l = 0; l < 8; ++l)
                R[l] = f ? fma1(as[r + l], xs[r + l], R[l]) : R[l] + as[r + l] * xs[r + l];
            s = fold(R);
            r += 8;
        }
        for (; r < L; ++r) s = s + as[r] * xs[r];
        return s;
    }
    case trd_order::avx512:
    case trd_order::avx512m: {
        const bool late = order == trd_order::avx512m;
        float P[16] = {}, Q[16] = {};
        if (L >= 32) {
            for (; r + 32 <= L; r += 32)
                for (int l = 0; l < 16; ++l) {
                    P[l] = fma1(as[r + l], xs[r + l], P[l]);
                    Q[l] = fma1(as[r + 16 + l], xs[r + 16 + l], Q[l]);
                }
            if (!late)
                for (int l = 0; l < 16; ++l) P[l] = P[l] + Q[l];
        }
        for (; r < L; r += 16)
            for (int l = 0; l < 16 && r + l < L; ++l) P[l] = fma1(as[r + l], xs[r + l], P[l]);
        if (late)
            for (int l = 0; l < 16; ++l) P[l] = P[l] + Q[l];
        float u[8];
        for (int i = 0; i < 8; ++i) u[i] = P[i] + P[i + 8];
        if (late) return ((u[0] + u[6]) + (u[2] + u[4])) + ((u[1] + u[7]) + (u[3] + u[5]));
        return ((u[0] + u[4]) + (u[2] + u[6])) + ((u[1] + u[5]) + (u[3] + u[7]));
    }
    }
    return s;
}

bool fused(trd_order o) { return o != trd_order::sse && o != trd_order::avx; }

// y(r) receives a(r)*t for the L rows.
void column_axpy(trd_order order, qvr_int L, const float* as, float t, float* ys) {
    for (qvr_int r = 0; r < L; ++r) ys[r] = fused(order) ? fma1(as[r], t, ys[r]) : ys[r] + as[r] * t;
}

float diag_upper(trd_order o, float y, float ajj, float t, float alpha, float s) {
    if (fused(o)) return fma1(t, ajj, fma1(alpha, s, y));
    return ajj * t + (alpha * s + y);
}
float diag_lower_first(trd_order o, float y, float akk, float t) {
    return fused(o) ? fma1(akk, t, y) : akk * t + y;
}
float diag_lower_last(trd_order o, float y, float alpha, float s) {
    return fused(o) ? fma1(s, alpha, y) : alpha * s + y;
}

qvr_int peel(int variant, qvr_int r0, qvr_int R) {
    if (variant < 0) return 0;
    const qvr_int p = ((variant - r0) % 4 + 4) % 4;
    return p < R ? p : R;
}

// One column of the blocked order's single columns, SSE: p rows first, their
// products summed in row order into the start of the SSE order's sum.
float peeled_column_sse(qvr_int L, qvr_int p, const float* as, const float* xs, float t, float* ys) {
    float run = 0.0f;
    for (qvr_int r = 0; r < p; ++r) {
        ys[r] = ys[r] + as[r] * t;
        run = run + xs[r] * as[r];
    }
    const float s = column_sum(trd_order::sse, L - p, as + p, xs + p, run, false);
    column_axpy(trd_order::sse, L - p, as + p, t, ys + p);
    return s;
}

// A group's row pass over rows [r0, r0 + R): y updates and the four sums.
void group_pass(qvr_int r0, qvr_int R, qvr_int p, bool upper, const float* const col[4], const float t[4],
                const float* x, float* y, float s[4]) {
    float run[4] = {0, 0, 0, 0};
    auto row_update = [&](qvr_int r) {
        if (upper && r == 0)
            y[0] = (((col[0][0] * t[0] + col[1][0] * t[1]) + col[2][0] * t[2]) + col[3][0] * t[3]) + y[0];
        else
            y[r] = (((y[r] + col[0][r] * t[0]) + col[1][r] * t[1]) + col[2][r] * t[2]) + col[3][r] * t[3];
    };
    qvr_int r = r0;
    for (; r < r0 + p; ++r) {
        row_update(r);
        for (int l = 0; l < 4; ++l) run[l] = run[l] + x[r] * col[l][r];
    }
    const qvr_int end = r0 + R;
    if (end - r >= 4) {
        float acc[4][4];
        for (int l = 0; l < 4; ++l) {
            acc[l][0] = run[l];
            acc[l][1] = acc[l][2] = acc[l][3] = 0.0f;
        }
        for (; end - r >= 4; r += 4)
            for (int i = 0; i < 4; ++i) {
                const qvr_int q = r + i;
                y[q] = (((y[q] + col[0][q] * t[0]) + col[1][q] * t[1]) + col[2][q] * t[2]) + col[3][q] * t[3];
                for (int l = 0; l < 4; ++l) acc[l][i] = acc[l][i] + col[l][q] * x[q];
            }
        for (int l = 0; l < 4; ++l) run[l] = (acc[l][0] + acc[l][2]) + (acc[l][1] + acc[l][3]);
    }
    for (; r < end; ++r) {
        y[r] = (((y[r] + col[0][r] * t[0]) + col[1][r] * t[1]) + col[2][r] * t[2]) + col[3][r] * t[3];
        for (int l = 0; l < 4; ++l) run[l] = run[l] + x[r] * col[l][r];
    }
    for (int l = 0; l < 4; ++l) s[l] = run[l];
}

}  // namespace

const char* trd_order_name(trd_order o) {
    switch (o) {
    case trd_order::sse: return "sse";
    case trd_order::avx: return "avx";
    case trd_order::avx2: return "avx2";
    case trd_order::avx512: return "avx512";
    case trd_order::avx512m: return "avx512m";
    }
    return "?";
}

void trd_scale(qvr_int m, float beta, float* y) {
    if (beta == 1.0f) return;
    for (qvr_int i = 0; i < m; ++i) y[i] = beta == 0.0f ? 0.0f : y[i] * beta;
}

void trd_columns(trd_order order, bool upper, qvr_int m, qvr_int n, float alpha, const float* a, qvr_int lda,
                 const float* x, float* y) {
    if (m < 1 || n < 1) return;
    if (n > m) n = m;
    if (upper) {
        for (qvr_int q = 0; q < n; ++q) {
            const qvr_int j = m - 1 - q;
            const float* col = a + j * lda;
            const float t = alpha * x[j];
            const float s = column_sum(order, j, col, x, 0.0f, false);
            column_axpy(order, j, col, t, y);
            y[j] = diag_upper(order, y[j], col[j], t, alpha, s);
        }
    } else {
        for (qvr_int k = 0; k < n; ++k) {
            const float* col = a + k * lda;
            const float t = alpha * x[k];
            y[k] = diag_lower_first(order, y[k], col[k], t);
            const qvr_int L = m - 1 - k;
            const float s = column_sum(order, L, col + k + 1, x + k + 1, 0.0f, false);
            column_axpy(order, L, col + k + 1, t, y + k + 1);
            y[k] = diag_lower_last(order, y[k], alpha, s);
        }
    }
}

int trd_class(const void* p) {
    const uintptr_t r = reinterpret_cast<uintptr_t>(p) % 16;
    return r == 0 ? 0 : r == 12 ? 1 : r == 8 ? 2 : r == 4 ? 3 : -1;
}

int trd_variant(const float* a, qvr_int lda, const float* x, const float* y) {
    if (lda % 4 != 0) return -1;
    const int c = trd_class(a);
    return (c >= 0 && c == trd_class(x) && c == trd_class(y)) ? c : -1;
}

void trd_blocked_sse(int variant, bool upper, qvr_int m, qvr_int n, float alpha, const float* a, qvr_int lda,
                     const float* x, float* y) {
    if (m < 1 || n < 1) return;
    if (n > m) n = m;
    const qvr_int v = n / 4 * 4;
    if (upper) {
        for (qvr_int g = 0; g < v / 4; ++g) {
            const qvr_int j0 = m - 4 - 4 * g;
            const float* col[4];
            float t[4], s[4];
            for (int l = 0; l < 4; ++l) {
                col[l] = a + (j0 + l) * lda;
                t[l] = alpha * x[j0 + l];
            }
            group_pass(0, j0, peel(variant, 0, j0), true, col, t, x, y, s);
            float b[4][4];  // b[k][l] = A(j_k, j_l), both halves from the upper triangle
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) b[k][l] = k <= l ? el(a, lda, j0 + k, j0 + l) : el(a, lda, j0 + l, j0 + k);
            float* yj = y + j0;
            if (variant == 0) {
                yj[0] = (((b[0][1] * t[1] + b[0][2] * t[2]) + b[0][3] * t[3]) + b[0][0] * t[0]) + (alpha * s[0] + yj[0]);
                for (int l = 1; l < 4; ++l)
                    yj[l] = ((((alpha * s[l] + yj[l]) + b[l][1] * t[1]) + b[l][2] * t[2]) + b[l][3] * t[3]) +
                            b[0][l] * t[0];
            } else {
                yj[0] = (((b[0][0] * t[0] + b[0][1] * t[1]) + b[0][2] * t[2]) + b[0][3] * t[3]) + (alpha * s[0] + yj[0]);
                for (int l = 1; l < 4; ++l)
                    yj[l] = ((((alpha * s[l] + yj[l]) + b[l][0] * t[0]) + b[l][1] * t[1]) + b[l][2] * t[2]) +
                            b[l][3] * t[3];
            }
        }
        for (qvr_int j = m - 1 - v; j >= m - n; --j) {
            const float* col = a + j * lda;
            const float t = alpha * x[j];
            const float s = peeled_column_sse(j, peel(variant, 0, j), col, x, t, y);
            y[j] = col[j] * t + (alpha * s + y[j]);
        }
    } else {
        for (qvr_int k0 = 0; k0 < v; k0 += 4) {
            const float* col[4];
            float t[4], s[4];
            for (int l = 0; l < 4; ++l) {
                col[l] = a + (k0 + l) * lda;
                t[l] = alpha * x[k0 + l];
            }
            float b[4][4];  // b[l][k] = A(k_l, k_k), both halves from the lower triangle
            for (int l = 0; l < 4; ++l)
                for (int k = 0; k < 4; ++k) b[l][k] = l >= k ? el(a, lda, k0 + l, k0 + k) : el(a, lda, k0 + k, k0 + l);
            for (int l = 0; l < 4; ++l)
                y[k0 + l] = (((b[l][0] * t[0] + y[k0 + l]) + b[l][1] * t[1]) + b[l][2] * t[2]) + b[l][3] * t[3];
            const qvr_int r0 = k0 + 4;
            group_pass(r0, m - r0, peel(variant, r0, m - r0), false, col, t, x, y, s);
            for (int l = 0; l < 4; ++l) y[k0 + l] = alpha * s[l] + y[k0 + l];
        }
        for (qvr_int k = v; k < n; ++k) {
            const float* col = a + k * lda;
            const float t = alpha * x[k];
            y[k] = col[k] * t + y[k];
            const qvr_int L = m - 1 - k;
            const float s = peeled_column_sse(L, peel(variant, k + 1, L), col + k + 1, x + k + 1, t, y + k + 1);
            y[k] = alpha * s + y[k];
        }
    }
}

void trd_reference(bool upper, qvr_int m, qvr_int n, float alpha, const float* a, qvr_int lda, const float* x,
                   const float* y0, long double* out, long double* bound) {
    if (n > m) n = m;
    long double* acc = out;
    for (qvr_int i = 0; i < m; ++i) {
        acc[i] = 0;
        bound[i] = 0;
    }
    auto add = [&](qvr_int row, float aij, float xj) {
        acc[row] += (long double)aij * xj;
        bound[row] += std::fabs((long double)aij * xj);
    };
    const qvr_int first = upper ? m - n : 0, last = upper ? m : n;
    for (qvr_int j = first; j < last; ++j) {
        add(j, el(a, lda, j, j), x[j]);
        const qvr_int r0 = upper ? 0 : j + 1, r1 = upper ? j : m;
        for (qvr_int r = r0; r < r1; ++r) {
            add(r, el(a, lda, r, j), x[j]);
            add(j, el(a, lda, r, j), x[r]);
        }
    }
    for (qvr_int i = 0; i < m; ++i) {
        out[i] = (long double)alpha * acc[i] + y0[i];
        bound[i] = std::fabs((long double)alpha) * bound[i] + std::fabs((long double)y0[i]);
    }
}

}  // namespace qvr_test
