// Single-precision GEMV members of the AVX-512, many-core, AVX2, AVX and
// SSE4.2 paths, their inner kernels and the reproducible bodies, against a
// scalar model of each stated order, bit for bit, with A, x and y at chosen
// offsets (NaN or sentinel margins catch stray reads and writes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "blas/level2/sgemv_kernels.h"
#include "common/child_process.h"
#include "common/cpu_paths.h"
#include "common/dispatch_rows.h"
#include "common/gemv_model.h"
#include "common/gemv_operands.h"
#include "common/members.h"
#include "service/test_seams.h"

namespace {

namespace g = qvr_test::gemv;
using g::vec_ref;

// ---------------------------------------------------------------------------
// The model.

enum class kind { avx512, avx512m, avx2, avx2_nobuf, avx, sse42, repro_avx, repro_sse42 };

struct call {
    char trans;
    qvr_int m, n, lda, incx, incy;
    float alpha, beta;
};

float fma_(float a, float b, float c) {
    return std::fma(a, b, c);
}

// y[0] times beta leny times, grouped as each member states.
float lanes16_power(float y0, qvr_int leny, float beta, bool many_core) {
    float l[16];
    for (float &v : l)
        v = 1.0f;
    for (qvr_int s = 0; s < leny / 32; ++s)
        for (float &v : l)
            v = (v * beta) * beta;
    for (int k = 0; k < 16; ++k) {
        if (k < leny % 32)
            l[k] = l[k] * beta;
        if (k + 16 < leny % 32)
            l[k] = l[k] * beta;
    }
    if (many_core) {
        float p[8];
        for (int k = 0; k < 8; ++k)
            p[k] = l[k] * l[k + 8];
        return y0 * (((p[0] * p[6]) * (p[2] * p[4])) * ((p[1] * p[7]) * (p[3] * p[5])));
    }
    for (int h = 8; h >= 1; h /= 2)
        for (int k = 0; k < h; ++k)
            l[k] = l[k] * l[k + h];
    return y0 * l[0];
}

float avx2_power(float y0, qvr_int leny, float beta) {
    float l[8] = {y0, 1, 1, 1, 1, 1, 1, 1};
    for (qvr_int s = 0; s < leny / 16; ++s)
        for (float &v : l)
            v = (v * beta) * beta;
    float p[4];
    for (int k = 0; k < 4; ++k)
        p[k] = l[k] * l[k + 4];
    float r = (p[0] * p[2]) * (p[1] * p[3]);
    for (qvr_int s = 0; s < leny % 16; ++s)
        r = r * beta;
    return r;
}

float lanes_w_power(float y0, qvr_int leny, float beta, int w) {
    if (leny < 2 * w) {
        for (qvr_int s = 0; s < leny; ++s)
            y0 = y0 * beta;
        return y0;
    }
    std::vector<float> l(w, 1.0f);
    l[0] = y0;
    for (qvr_int s = 0; s < leny / (2 * w); ++s)
        for (float &v : l)
            v = (v * beta) * beta;
    float r =
        w == 8 ? ((l[0] * l[4]) * (l[2] * l[6])) * ((l[1] * l[5]) * (l[3] * l[7])) : (l[0] * l[2]) * (l[1] * l[3]);
    for (qvr_int s = 0; s < leny % (2 * w); ++s)
        r = r * beta;
    return r;
}

float power(kind k, float y0, qvr_int leny, float beta) {
    switch (k) {
        case kind::avx512:
            return lanes16_power(y0, leny, beta, false);
        case kind::avx512m:
            return lanes16_power(y0, leny, beta, true);
        case kind::avx2:
        case kind::avx2_nobuf:
            return avx2_power(y0, leny, beta);
        case kind::avx:
        case kind::repro_avx:
            return lanes_w_power(y0, leny, beta, 8);
        default:
            return lanes_w_power(y0, leny, beta, 4);
    }
}

// The tree l with l + 8, l + 4, l + 2, l + 1 (and its 8- and 4-lane forms).
float fold(std::vector<float> v) {
    return g::fold_halves<float>(std::move(v));
}

// ((a0 + a1) + (a4 + a5)) + ((a2 + a3) + (a6 + a7))
float avx2_kernel_sum(const float *a) {
    return ((a[0] + a[1]) + (a[4] + a[5])) + ((a[2] + a[3]) + (a[6] + a[7]));
}

// h_k = a_k + a_{k+8}; ((h0 + h6) + (h2 + h4)) + ((h1 + h7) + (h3 + h5))
float many_core_sum(const float *a) {
    float h[8];
    for (int k = 0; k < 8; ++k)
        h[k] = a[k] + a[k + 8];
    return ((h[0] + h[6]) + (h[2] + h[4])) + ((h[1] + h[7]) + (h[3] + h[5]));
}

using xview = vec_ref<const float>;

// Dot products of one column (m rows at col) with x, per stated order.

// AVX2 T kernel of a group of G columns.
float dot_avx2_kernel(qvr_int m, const float *col, xview x, int group) {
    float acc[8] = {};
    qvr_int i = 0;
    for (; i + 16 <= m; i += 16)
        for (int l = 0; l < 8; ++l)
            acc[l] = acc[l] + fma_(x(i + l), col[i + l], x(i + 8 + l) * col[i + 8 + l]);
    if (m - i >= 8) {
        for (int l = 0; l < 8; ++l)
            acc[l] = group == 4 ? fma_(x(i + l), col[i + l], acc[l]) : acc[l] + x(i + l) * col[i + l];
        i += 8;
    }
    for (int l = 0; i + l < m; ++l)
        acc[l] = fma_(x(i + l), col[i + l], acc[l]);
    return avx2_kernel_sum(acc);
}

// The AVX2 driver without a work buffer.
float dot_avx2_fallback(qvr_int m, const float *col, xview x) {
    std::vector<float> u(8, 0.0f), w(8, 0.0f);
    qvr_int i = 0;
    for (; i + 16 <= m; i += 16)
        for (int l = 0; l < 8; ++l) {
            u[l] = fma_(x(i + l), col[i + l], u[l]);
            w[l] = fma_(x(i + 8 + l), col[i + 8 + l], w[l]);
        }
    for (int l = 0; l < 8; ++l)
        u[l] = u[l] + w[l];
    float s = fold(u);
    for (; i < m; ++i)
        s = s + x(i) * col[i];
    return s;
}

// Many-core T kernel: lane i mod 16, fused from +0.
float dot_many_core(qvr_int m, const float *col, xview x) {
    float acc[16] = {};
    for (qvr_int i = 0; i < m; ++i)
        acc[i % 16] = fma_(x(i), col[i], acc[i % 16]);
    return many_core_sum(acc);
}

// AVX-512 four-column pass.
float dot_avx512_four(qvr_int m, const float *col, xview x) {
    if (m == 1)
        return x(0) * col[0];
    std::vector<float> l(16, 0.0f);
    l[0] = x(0) * col[0];
    qvr_int i = 1;
    for (; i + 16 <= m; i += 16)
        for (int k = 0; k < 16; ++k)
            l[k] = fma_(x(i + k), col[i + k], l[k]);
    float s = fold(l);
    if (i < m) {
        std::vector<float> v(16, 0.0f);
        v[0] = s;
        for (int k = 0; i + k < m; ++k)
            v[k] = fma_(x(i + k), col[i + k], v[k]);
        s = fold(v);
    }
    return s;
}

// AVX-512 pair (second = the pair's second column) and single column.
float dot_avx512_narrow(qvr_int m, const float *col, xview x, bool second) {
    if (m == 1)
        return x(0) * col[0];
    std::vector<float> p(16, 0.0f), q(16, 0.0f);
    qvr_int i = 1;
    for (; i + 32 <= m; i += 32)
        for (int k = 0; k < 16; ++k) {
            p[k] = fma_(x(i + k), col[i + k], p[k]);
            if (second)
                p[k] = fma_(x(i + 16 + k), col[i + 16 + k], p[k]);
            else
                q[k] = fma_(x(i + 16 + k), col[i + 16 + k], q[k]);
        }
    if (!second)
        for (int k = 0; k < 16; ++k)
            p[k] = p[k] + q[k];
    for (; i < m; i += 16)
        for (int k = 0; k < 16 && i + k < m; ++k)
            p[k] = fma_(x(i + k), col[i + k], p[k]);
    return fold(p) + x(0) * col[0];
}

// AVX-512 strided single column: eight scalar accumulators.
float dot_avx512_scalar(qvr_int m, const float *col, xview x) {
    float a[8] = {x(0) * col[0], 0, 0, 0, 0, 0, 0, 0};
    const qvr_int t = (m - 1) / 8;
    for (qvr_int s = 0; s < t; ++s)
        for (int k = 0; k < 8; ++k)
            a[k] = fma_(x(1 + 8 * s + k), col[1 + 8 * s + k], a[k]);
    float s = ((a[0] + a[1]) + (a[2] + a[3])) + ((a[4] + a[5]) + (a[6] + a[7]));
    for (qvr_int r = m - 1; r >= 1 + 8 * t; --r)
        s = fma_(x(r), col[r], s);
    return s;
}

// The AVX / SSE4.2 orders (w lanes): rows after the first go p at a time
// (the peel), then to lanes in steps of `step` rows (two sets when
// `two_sets`, the first half of each step to the first), then the tail.
float dot_lanes_w(qvr_int m, const float *col, xview x, int w, qvr_int step, bool two_sets, qvr_int p) {
    float s = x(0) * col[0];
    qvr_int i = 1;
    if (p >= 0) {
        for (; i < 1 + p; ++i)
            s = s + x(i) * col[i];
        std::vector<float> l(w, 0.0f), q(w, 0.0f);
        l[0] = s;
        for (; i + step <= m; i += step)
            for (qvr_int r = 0; r < step; ++r) {
                float &acc = (two_sets && r >= w) ? q[r % w] : l[r % w];
                acc = acc + x(i + r) * col[i + r];
            }
        if (two_sets)
            for (int k = 0; k < w; ++k)
                l[k] = l[k] + q[k];
        s = fold(l);
    }
    for (; i < m; ++i)
        s = s + x(i) * col[i];
    return s;
}

// Rows peeled before the vector loop of a run (-1: the whole run scalar).
qvr_int peel(const void *q, qvr_int len, qvr_int step, int bound, bool on) {
    if (len < step)
        return -1;
    if (!on)
        return 0;
    const uintptr_t a = reinterpret_cast<uintptr_t>(q) % uintptr_t(bound);
    if (a % 4)
        return -1;
    const qvr_int p = a ? qvr_int((bound - a) / 4) : 0;
    return len < p + step ? -1 : p;
}

struct model {
    kind k;
    call c;
    const float *a;         // A as passed
    const float *x;         // x as passed
    const float *y_real;    // y as passed to the member (its address decides the peel)
    std::vector<float> &y;  // the model's copy of y's span

    float A(qvr_int i, qvr_int j) const { return a[i + j * c.lda]; }
    const float *col(qvr_int j) const { return a + j * c.lda; }
    bool plain() const { return g::plain_trans(c.trans); }
    xview xv() const { return {x, plain() ? c.n : c.m, c.incx}; }
    vec_ref<float> yv() const { return {y.data(), plain() ? c.m : c.n, c.incy}; }
    int lanes() const { return (k == kind::avx || k == kind::repro_avx) ? 8 : 4; }
    bool avx_family() const {
        return k == kind::avx || k == kind::sse42 || k == kind::repro_avx || k == kind::repro_sse42;
    }

    void run() {
        if (c.m == 0 || c.n == 0)
            return;
        if (c.alpha == 0.0f && c.beta == 1.0f)
            return;
        const qvr_int leny = plain() ? c.m : c.n;
        auto Y = yv();
        if (!(c.beta == 1.0f)) {
            if (c.incy == 0)
                Y(0) = c.beta == 0.0f ? 0.0f : power(k, Y(0), leny, c.beta);
            else
                for (qvr_int q = 0; q < leny; ++q)
                    Y(q) = c.beta == 0.0f ? 0.0f : Y(q) * c.beta;
        }
        if (c.alpha == 0.0f)
            return;
        if (plain())
            run_n();
        else
            run_t();
    }

    // Rows [r0, r0 + rows) of y through a copy: each row's copy gets `row`,
    // then the copies go back in row order (y's stride 0: the last wins).
    template <class Row>
    void through_copies(qvr_int r0, qvr_int rows, Row row) {
        auto Y = yv();
        std::vector<float> area(rows);
        for (qvr_int i = 0; i < rows; ++i)
            area[i] = Y(r0 + i);
        for (qvr_int i = 0; i < rows; ++i)
            area[i] = row(r0 + i, area[i]);
        for (qvr_int i = 0; i < rows; ++i)
            Y(r0 + i) = area[i];
    }

    // Columns [j0, j1) added to row i in ascending order.
    float chain(g::form f, qvr_int i, qvr_int j0, qvr_int j1, float v) const {
        for (qvr_int j = j0; j < j1; ++j)
            v = g::mul_add(f, A(i, j), c.alpha * xv()(j), v);
        return v;
    }

    void run_n() {
        auto Y = yv();
        const qvr_int m = c.m, n = c.n;
        const bool unit = c.incx == 1 && c.incy == 1;
        switch (k) {
            case kind::avx512m:
                if (unit)
                    break;
                for (qvr_int c0 = 0; c0 < n; c0 += 128)
                    for (qvr_int r0 = 0; r0 < m; r0 += 1000)
                        through_copies(r0, std::min<qvr_int>(1000, m - r0), [&](qvr_int i, float v) {
                            return chain(g::form::fused, i, c0, std::min<qvr_int>(n, c0 + 128), v);
                        });
                return;
            case kind::avx2:
                if (c.incy == 1)
                    break;
                for (qvr_int r0 = 0; r0 < m; r0 += 512)
                    through_copies(r0, std::min<qvr_int>(512, m - r0),
                                   [&](qvr_int i, float v) { return chain(g::form::fused, i, 0, n, v); });
                return;
            case kind::avx2_nobuf:
                if (c.incy == 1)
                    break;
                g::n_chain(g::form::fused, m, n, c.alpha, a, c.lda, xv(), Y);
                return;
            case kind::avx512:
                if (unit)
                    return n_avx512_unit();
                return n_avx512_strided();
            default:
                return n_avx_family();
        }
        g::n_chain(g::form::fused, m, n, c.alpha, a, c.lda, xv(), Y);
    }

    void n_avx512_unit() {
        auto Y = yv();
        const qvr_int m = c.m, n = c.n, full = m / 16 * 16;
        qvr_int j = 0;
        for (; j + 8 <= n; j += 8)
            for (qvr_int i = 0; i < m; ++i) {
                if (i >= full) {
                    Y(i) = chain(g::form::fused, i, j, j + 8, Y(i));
                    continue;
                }
                float t[8], s[8];
                for (int q = 0; q < 8; ++q)
                    t[q] = c.alpha * xv()(j + q), s[q] = A(i, j + q);
                const float u = fma_(t[4], s[4], fma_(t[6], s[6], Y(i)));
                const float v = fma_(t[5], s[5], t[7] * s[7]);
                const float w = fma_(t[0], s[0], t[2] * s[2]);
                const float z = fma_(t[1], s[1], t[3] * s[3]);
                Y(i) = (u + v) + (w + z);
            }
        for (qvr_int i = 0; i < m; ++i)
            Y(i) = chain(g::form::fused, i, j, n, Y(i));
    }

    void n_avx512_strided() {
        auto Y = yv();
        const qvr_int m = c.m, n = c.n;
        qvr_int j = 0;
        for (; j < n;) {
            const int w = j + 4 <= n ? 4 : 1;
            float t[4];
            for (int q = 0; q < w; ++q)
                t[q] = c.alpha * xv()(j + q);
            if (c.incy != 0) {
                for (qvr_int i = 0; i < m; ++i) {
                    if (w == 1) {
                        Y(i) = fma_(t[0], A(i, j), Y(i));
                    } else {
                        const float u = fma_(t[0], A(i, j), fma_(t[2], A(i, j + 2), Y(i)));
                        Y(i) = u + fma_(t[1], A(i, j + 1), t[3] * A(i, j + 3));
                    }
                }
            } else {
                // Rows into two 16-lane accumulators, 32 per step; the rest
                // in masked steps into their sum; the tree sum into y[0].
                auto rowv = [&](qvr_int i) {
                    if (w == 1)
                        return t[0] * A(i, j);
                    return fma_(t[0], A(i, j), fma_(t[1], A(i, j + 1), fma_(t[2], A(i, j + 2), t[3] * A(i, j + 3))));
                };
                std::vector<float> a0(16, 0.0f), a1(16, 0.0f);
                qvr_int i = 0;
                for (; i + 32 <= m; i += 32)
                    for (int l = 0; l < 16; ++l) {
                        if (w == 1) {
                            a0[l] = fma_(t[0], A(i + l, j), a0[l]);
                            a1[l] = fma_(t[0], A(i + 16 + l, j), a1[l]);
                        } else {
                            a0[l] = a0[l] + rowv(i + l);
                            a1[l] = a1[l] + rowv(i + 16 + l);
                        }
                    }
                for (int l = 0; l < 16; ++l)
                    a0[l] = a0[l] + a1[l];
                for (; i < m; i += 16)
                    for (int l = 0; l < 16 && i + l < m; ++l)
                        for (int q = 0; q < w; ++q)
                            a0[l] = fma_(t[q], A(i + l, j + q), a0[l]);
                Y(0) = Y(0) + fold(a0);
            }
            j += w;
        }
    }

    void n_avx_family() {
        auto Y = yv();
        const qvr_int m = c.m, n = c.n;
        const int w = lanes();
        if (c.incy != 1) {
            for (qvr_int r0 = 0; r0 < m; r0 += 512)
                through_copies(r0, std::min<qvr_int>(512, m - r0),
                               [&](qvr_int i, float v) { return chain(g::form::separate, i, 0, n, v); });
            return;
        }
        const bool on = k == kind::avx || k == kind::sse42;
        qvr_int j = 0;
        auto pass = [&](int width) {
            const qvr_int p = width == 8 ? peel(y_real, m, w, 4 * w, on) : -1;
            for (qvr_int i = 0; i < m; ++i) {
                if (i < p) {
                    const float u = chain(g::form::separate, i, j, j + 4, Y(i));
                    const float v = chain(g::form::separate, i, j + 5, j + 8, A(i, j + 4) * (c.alpha * xv()(j + 4)));
                    Y(i) = u + v;
                } else {
                    Y(i) = chain(g::form::separate, i, j, j + width, Y(i));
                }
            }
            j += width;
        };
        while (j + 8 <= n)
            pass(8);
        if (n % 8 >= 4)
            pass(4);
        if (n % 4 >= 2)
            pass(2);
        if (n % 2)
            pass(1);
    }

    void run_t() {
        auto Y = yv();
        const qvr_int m = c.m, n = c.n;
        const xview X = xv();
        const bool unit = c.incx == 1 && c.incy == 1;
        auto apply_fused = [&](qvr_int j, float s) { Y(j) = fma_(c.alpha, s, Y(j)); };
        switch (k) {
            case kind::avx512m: {
                if (unit) {
                    for (qvr_int j = 0; j < n; ++j)
                        apply_fused(j, dot_many_core(m, col(j), X));
                    return;
                }
                for (qvr_int c0 = 0; c0 < n; c0 += 128) {
                    const qvr_int cols = std::min<qvr_int>(128, n - c0);
                    std::vector<float> area(cols);
                    for (qvr_int q = 0; q < cols; ++q)
                        area[q] = Y(c0 + q);
                    for (qvr_int r0 = 0; r0 < m; r0 += 1000) {
                        const qvr_int rows = std::min<qvr_int>(1000, m - r0);
                        std::vector<float> xs(rows);
                        for (qvr_int i = 0; i < rows; ++i)
                            xs[i] = X(r0 + i);
                        for (qvr_int q = 0; q < cols; ++q)
                            area[q] = fma_(c.alpha, dot_many_core(rows, col(c0 + q) + r0, xview{xs.data(), rows, 1}),
                                           area[q]);
                    }
                    for (qvr_int q = 0; q < cols; ++q)
                        Y(c0 + q) = area[q];
                }
                return;
            }
            case kind::avx2:
            case kind::avx2_nobuf: {
                if (c.incx != 1 && k == kind::avx2_nobuf) {
                    for (qvr_int j = 0; j < n; ++j)
                        apply_fused(j, dot_avx2_fallback(m, col(j), X));
                    return;
                }
                const qvr_int blk = c.incx == 1 ? m : 512;
                for (qvr_int r0 = 0; r0 < m; r0 += blk) {
                    const qvr_int rows = std::min(blk, m - r0);
                    std::vector<float> xs(rows);
                    for (qvr_int i = 0; i < rows; ++i)
                        xs[i] = X(r0 + i);
                    for (qvr_int j = 0; j < n; ++j) {
                        const int group = j < n / 4 * 4 ? 4 : (n % 4 >= 2 && j < n / 4 * 4 + 2) ? 2 : 1;
                        apply_fused(j, dot_avx2_kernel(rows, col(j) + r0, xview{xs.data(), rows, 1}, group));
                    }
                }
                return;
            }
            case kind::avx512: {
                const qvr_int n4 = n / 4 * 4;
                for (qvr_int j = 0; j < n4; ++j)
                    apply_fused(j, dot_avx512_four(m, col(j), X));
                for (qvr_int j = n4; j < n; ++j) {
                    if (unit)
                        apply_fused(j, dot_avx512_narrow(m, col(j), X, n % 4 >= 2 && j == n4 + 1));
                    else
                        apply_fused(j, dot_avx512_scalar(m, col(j), X));
                }
                return;
            }
            default:
                break;
        }
        // The AVX / SSE4.2 family.
        const int w = lanes();
        const bool on = k == kind::avx || k == kind::sse42;
        const qvr_int n4 = n / 4 * 4;
        auto apply = [&](qvr_int j, float s) { Y(j) = Y(j) + c.alpha * s; };
        for (qvr_int j0 = 0; j0 < n4; j0 += 4) {
            const qvr_int p = peel(col(j0 + 3) + 1, m - 1, w, 4 * w, on);
            for (qvr_int j = j0; j < j0 + 4; ++j)
                apply(j, dot_lanes_w(m, col(j), X, w, w, false, p));
        }
        for (qvr_int j = n4; j < n; ++j) {
            const bool pair = c.incy == 1 && n % 4 >= 2 && j < n4 + 2;
            const bool second = pair && j == n4 + 1;
            const void *ref =
                c.incx == 1 ? static_cast<const void *>(x + 1) : static_cast<const void *>(col(pair ? n4 + 1 : j) + 1);
            const qvr_int p = peel(ref, m - 1, 2 * w, 4 * w, on);
            apply(j, dot_lanes_w(m, col(j), X, w, 2 * w, !second, p));
        }
    }
};

// ---------------------------------------------------------------------------
// Members.

using sgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const float *, const float *, const qvr_int *,
                          const float *, const qvr_int *, const float *, float *, const qvr_int *, qvr_len);

struct member {
    const char *name;
    const char *tag;
    sgemv_fn fn;
    kind k;
};

const member members[] = {
    {"sgemv_avx512", "avx512", qvr::sgemv_avx512, kind::avx512},
    {"sgemv_avx512m", "avx512m", qvr::sgemv_avx512m, kind::avx512m},
    {"sgemv_avx2", "avx2", qvr::sgemv_avx2, kind::avx2},
    {"sgemv_avx", "avx", qvr::sgemv_avx, kind::avx},
    {"sgemv_sse42", "sse42", qvr::sgemv_sse42, kind::sse42},
    {"sgemv_repro_avx", "avx", qvr::sgemv_repro_avx, kind::repro_avx},
    {"sgemv_repro_sse42", "sse42", qvr::sgemv_repro_sse42, kind::repro_sse42},
};

// One call of fn against the model; A, x, y at byte offsets oa, ox, oy mod 64.
void check(sgemv_fn fn, kind k, const call &c, std::size_t oa, std::size_t ox, std::size_t oy, uint64_t seed,
           const char *name) {
    g::gemv_layout l{c.trans, c.m, c.n, c.lda, c.incx, c.incy};
    g::gemv_operands<float> op(l, g::gemv_places::offsets(oa, ox, oy), seed);
    std::vector<float> want = op.y_copy();
    model md{k, c, op.a_ptr(), op.x_ptr(), op.y_ptr(), want};
    md.run();
    fn(&c.trans, &c.m, &c.n, &c.alpha, op.a_ptr(), &c.lda, op.x_ptr(), &c.incx, &c.beta, op.y_ptr(), &c.incy, 1);
    EXPECT_TRUE(op.check(want)) << name << " " << op.text() << " alpha " << c.alpha << " beta " << c.beta;
}

const qvr_int rows_list[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 511, 512, 513, 1000, 1001, 2001};
const qvr_int cols_list[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 127, 128, 129, 257};
const qvr_int incs[] = {1, 2, -1, -3};
const char trans_list[] = {'N', 'T', 'C', 'n', 't', 'x'};
const std::size_t offsets[] = {0, 4, 8, 12, 16, 32};

// Every row count with the small column counts, every column count with a
// few row counts; strides, lda, trans letters and placements rotate through
// their lists so that each value meets several others.
TEST(SgemvWide, MatchesModelOverShapesStridesAndPlacements) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        uint64_t seed = 11;
        auto one = [&](qvr_int m, qvr_int n) {
            const char tr = trans_list[seed % 6];
            const qvr_int incx = (seed % 9 == 4) ? 0 : incs[seed % 4], incy = incs[(seed / 4) % 4];
            const qvr_int lda = m + qvr_int(seed % 3);
            const std::size_t oa = offsets[seed % 6], ox = offsets[(seed / 2) % 6], oy = offsets[(seed / 3) % 6];
            const float alpha = (seed % 5 == 0) ? -1.0f : 0.75f, beta = (seed % 7 == 0)   ? 0.0f
                                                                        : (seed % 7 == 1) ? 1.0f
                                                                                          : -1.25f;
            check(mb.fn, mb.k, {tr, m, n, lda, incx, incy, alpha, beta}, oa, ox, oy, seed, mb.name);
            ++seed;
        };
        for (qvr_int m : rows_list)
            for (qvr_int n = 1; n <= 9; ++n)
                one(m, n);
        for (qvr_int n : cols_list)
            for (qvr_int m : {1, 17, 33, 1001})
                one(m, n);
        // Unit strides at every placement: the peels of the AVX and SSE4.2
        // drivers follow the addresses.
        for (char tr : {'N', 'T'})
            for (qvr_int m : {17, 33, 65})
                for (qvr_int n : {3, 6, 8, 13})
                    for (std::size_t off : {0, 4, 8, 12, 16, 32}) {
                        check(mb.fn, mb.k, {tr, m, n, m + (off % 8 == 4), 1, 1, 0.75f, -1.25f}, off, off + 4, off + 8,
                              seed++, mb.name);
                        if (::testing::Test::HasFailure())
                            return;
                    }
    });
}

// The front: sizes 0, alpha 0, special scalars, y's stride 0 powers.
TEST(SgemvWide, FrontAndSpecialScalars) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        uint64_t seed = 900;
        for (char tr : {'N', 'T'}) {
            for (qvr_int m : {0, 5})
                for (qvr_int n : {0, 4})
                    if (m == 0 || n == 0)
                        check(mb.fn, mb.k, {tr, m, n, 5, 1, 1, 1.0f, 0.0f}, 0, 0, 0, seed++, mb.name);
            for (auto ab : {std::pair<float, float>{nan, 1.0f},
                            {1.0f, nan},
                            {0.0f, nan},
                            {0.0f, 0.0f},
                            {0.0f, 2.0f},
                            {-0.0f, 2.0f},
                            {nan, 0.0f}})
                check(mb.fn, mb.k, {tr, 13, 6, 13, 1, 2, ab.first, ab.second}, 4, 8, 12, seed++, mb.name);
            // incy 0: each grouping of the beta powers, then the product.
            // (a beta with a full mantissa, so that the grouping shows).
            for (qvr_int leny : {3, 7, 8, 9, 10, 15, 16, 17, 31, 32, 33, 37, 70, 100, 203, 1001})
                for (float alpha : {0.0f, 0.5f}) {
                    const qvr_int m = tr == 'N' ? leny : 9, n = tr == 'N' ? 5 : leny;
                    check(mb.fn, mb.k, {tr, m, n, m, 1, 0, alpha, 0.5f}, 0, 4, 8, seed++, mb.name);
                    check(mb.fn, mb.k, {tr, m, n, m + 1, -2, 0, alpha, -1.0376543f}, 8, 0, 4, seed++, mb.name);
                    check(mb.fn, mb.k, {tr, m, n, m, 0, 0, alpha, 0.9876543f}, 4, 12, 0, seed++, mb.name);
                }
        }
    });
}

// Beta 0.5 over three elements at stride 0 leaves y[0] at 0.125 times itself.
TEST(SgemvWide, ZeroStrideBetaPower) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        const qvr_int m = 3, n = 2, lda = 3, incx = 1, incy = 0;
        const float alpha = 0.0f, beta = 0.5f, a[6] = {}, x[2] = {};
        float y[1] = {3.0f};
        mb.fn("N", &m, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy, 1);
        EXPECT_EQ(y[0], 0.375f) << mb.name;
    });
}

// Alpha 0 reads neither A nor x (they are passed as null pointers): beta 1
// leaves y alone, beta 0 clears it (NaN included), beta 2 doubles it.
TEST(SgemvWide, AlphaZeroReadsNeitherAnorX) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    qvr_test::for_each_runnable(members, [&](const member &mb) {
        for (char tr : {'N', 'T'})
            for (qvr_int incy : {1, -2, 0})
                for (float beta : {1.0f, 0.0f, 2.0f}) {
                    const qvr_int m = 40, n = 9, lda = 41, incx = 1, leny = tr == 'N' ? m : n;
                    std::vector<float> y(static_cast<size_t>(1 + (leny - 1) * std::abs(incy)));
                    for (size_t q = 0; q < y.size(); ++q)
                        y[q] = q % 5 == 3 ? nan : 0.25f * float(q) - 3.0f;
                    std::vector<float> want = y;
                    model md{mb.k, {tr, m, n, lda, incx, incy, 0.0f, beta}, nullptr, nullptr, want.data(), want};
                    md.run();
                    const float alpha = 0.0f;
                    mb.fn(&tr, &m, &n, &alpha, nullptr, &lda, nullptr, &incx, &beta, y.data(), &incy, 1);
                    EXPECT_TRUE(qvr_test::same_values<float>(y.data(), want.data(), y.size(), qvr_test::nan_rule::any))
                        << mb.name << " trans " << tr << " incy " << incy << " beta " << beta;
                }
    });
}

// Guard pages on both sides: no member reads or writes past A, x or y.
TEST(SgemvWide, StaysInsideItsOperands) {
    qvr_test::for_each_runnable(members, [](const member &mb) {
        uint64_t seed = 77;
        for (auto side : qvr_test::both_guard_sides)
            for (char tr : {'N', 'T'})
                for (qvr_int m : {1, 7, 17, 33, 70})
                    for (qvr_int n : {1, 3, 6, 9})
                        for (auto st : {std::pair<qvr_int, qvr_int>{1, 1}, {2, -1}, {-1, 3}}) {
                            g::gemv_layout l{tr, m, n, m, st.first, st.second};
                            g::gemv_operands<float> op(l, g::gemv_places::guarded(side), seed++);
                            std::vector<float> want = op.y_copy();
                            call c{tr, m, n, m, st.first, st.second, 1.5f, -0.5f};
                            model md{mb.k, c, op.a_ptr(), op.x_ptr(), op.y_ptr(), want};
                            md.run();
                            mb.fn(&tr, &m, &n, &c.alpha, op.a_ptr(), &l.lda, op.x_ptr(), &l.incx, &c.beta, op.y_ptr(),
                                  &l.incy, 1);
                            EXPECT_TRUE(op.check(want)) << mb.name << " " << op.text();
                        }
    });
}

// The trans N results of the two reproducible bodies are the same bits, and
// every body result is independent of where the data lie.
TEST(SgemvWide, ReproducibleBodiesAgreeAndIgnoreAddresses) {
    QVR_REQUIRE_PATH("avx");
    uint64_t seed = 500;
    for (char tr : {'N', 'T'})
        for (qvr_int m : {5, 9, 33, 600})
            for (qvr_int n : {3, 6, 9, 17})
                for (auto st : {std::pair<qvr_int, qvr_int>{1, 1}, {1, 3}, {-2, 1}, {-2, -1}}) {
                    g::gemv_layout l{tr, m, n, m + 1, st.first, st.second};
                    std::vector<std::vector<float>> got;
                    for (auto body : {qvr::sgemv_repro_avx, qvr::sgemv_repro_sse42})
                        for (std::size_t off : {0, 4, 12, 20}) {
                            if (tr == 'T' && body == qvr::sgemv_repro_sse42)
                                continue;
                            g::gemv_operands<float> op(l, g::gemv_places::offsets(off, off + 8, off + 4), seed);
                            const float alpha = 0.75f, beta = -0.5f;
                            body(&tr, &m, &n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), &l.incx, &beta, op.y_ptr(),
                                 &l.incy, 1);
                            got.push_back(op.y_copy());
                        }
                    for (const auto &v : got)
                        EXPECT_EQ(std::memcmp(v.data(), got[0].data(), v.size() * 4), 0) << l.text();
                    ++seed;
                }
}

// The members whose order never looks at an address give the same bits for
// the same values wherever A, x and y lie.
TEST(SgemvWide, AddressIndependentMembersIgnorePlacement) {
    const member independent[] = {members[0], members[1], members[2], members[5], members[6]};
    qvr_test::for_each_runnable(independent, [](const member &mb) {
        uint64_t seed = 600;
        for (char tr : {'N', 'T'})
            for (qvr_int m : {9, 40, 1001})
                for (qvr_int n : {5, 8, 13})
                    for (auto st : {std::pair<qvr_int, qvr_int>{1, 1}, {3, 1}, {1, -2}}) {
                        g::gemv_layout l{tr, m, n, m + 3, st.first, st.second};
                        std::vector<float> first;
                        for (std::size_t off : {0, 4, 12, 16, 36}) {
                            g::gemv_operands<float> op(l, g::gemv_places::offsets(off, (off + 8) % 64, (off + 20) % 64),
                                                       seed);
                            const float alpha = 0.75f, beta = -0.5f;
                            mb.fn(&tr, &m, &n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), &l.incx, &beta, op.y_ptr(),
                                  &l.incy, 1);
                            if (first.empty())
                                first = op.y_copy();
                            else
                                EXPECT_EQ(op.y_copy(), first) << mb.name << " " << op.text();
                        }
                        ++seed;
                    }
    });
}

// ---------------------------------------------------------------------------
// Inner kernels, called directly.

TEST(SgemvWideKernels, MatchTheModel) {
    struct kern {
        const char *tag;
        bool many_core;
    };
    for (const kern kk : {kern{"avx512m", true}, kern{"avx2", false}}) {
        if (!qvr_test::path_supported(kk.tag))
            continue;
        uint64_t seed = 31;
        for (qvr_int m : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 24, 25, 31, 33, 63, 64, 65, 513})
            for (qvr_int n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 23})
                for (int t = 0; t < 2; ++t) {
                    const bool nt = t == 0;
                    const qvr_int inc = kk.many_core ? 1 : incs[seed % 4];
                    g::gemv_layout l{nt ? 'N' : 'T', m, n, m + qvr_int(seed % 2), nt ? inc : 1, nt ? 1 : inc};
                    g::gemv_operands<float> op(
                        l, g::gemv_places::offsets(offsets[seed % 6], offsets[(seed / 6) % 6], 4), seed);
                    std::vector<float> want = op.y_copy();
                    auto Y = op.model_y(want);
                    const float alpha = seed % 3 ? 0.75f : -1.5f;
                    if (nt) {
                        g::n_chain(g::form::fused, m, n, alpha, op.a_ptr(), l.lda, op.xv(), Y);
                    } else {
                        for (qvr_int j = 0; j < n; ++j) {
                            const float *cj = op.a_ptr() + j * l.lda;
                            const int group = j < n / 4 * 4 ? 4 : (n % 4 >= 2 && j < n / 4 * 4 + 2) ? 2 : 1;
                            const float s =
                                kk.many_core ? dot_many_core(m, cj, op.xv()) : dot_avx2_kernel(m, cj, op.xv(), group);
                            Y(j) = fma_(alpha, s, Y(j));
                        }
                    }
                    if (kk.many_core) {
                        (nt ? qvr::sgemv_kernel_n_avx512m : qvr::sgemv_kernel_t_avx512m)(
                            &m, &n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), op.y_ptr());
                    } else if (nt) {
                        qvr::sgemv_kernel_n_avx2(&m, &n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), &l.incx, op.y_ptr());
                    } else {
                        qvr::sgemv_kernel_t_avx2(&m, &n, &alpha, op.a_ptr(), &l.lda, op.x_ptr(), &l.incy, op.y_ptr());
                    }
                    ASSERT_TRUE(op.check(want)) << kk.tag << " " << op.text();
                    ++seed;
                }
    }
}

// The N kernels of the two paths are one chain: the same bits.
TEST(SgemvWideKernels, NKernelsAgreeAcrossPaths) {
    QVR_REQUIRE_PATH("avx512m");
    for (qvr_int m : {1, 9, 70, 1001})
        for (qvr_int n : {1, 3, 6, 11}) {
            g::gemv_layout l{'N', m, n, m + 1, 1, 1};
            g::gemv_operands<float> p(l, g::gemv_places::offsets(4, 8, 12), 5),
                q(l, g::gemv_places::offsets(0, 0, 0), 5);
            const float alpha = 1.25f;
            qvr::sgemv_kernel_n_avx512m(&m, &n, &alpha, p.a_ptr(), &l.lda, p.x_ptr(), p.y_ptr());
            qvr::sgemv_kernel_n_avx2(&m, &n, &alpha, q.a_ptr(), &l.lda, q.x_ptr(), &l.incx, q.y_ptr());
            EXPECT_EQ(p.y_copy(), q.y_copy()) << l.text();
        }
}

// sgemv_avx2 with the work-buffer allocation failing gives its own
// fall-back's result (trans N with y strided, transposed with x strided).
TEST(SgemvWide, Avx2WithoutWorkBuffer) {
    QVR_REQUIRE_PATH("avx2");
    qvr::test_seams::set_work_buffer_failure(true);
    uint64_t seed = 40;
    for (char tr : {'N', 'T'})
        for (qvr_int m : {1, 7, 15, 16, 17, 33, 513, 1001})
            for (qvr_int n : {1, 4, 7})
                for (auto st : {std::pair<qvr_int, qvr_int>{2, 2}, {-1, 1}, {1, -3}, {0, 2}, {-3, 0}}) {
                    check(qvr::sgemv_avx2, kind::avx2_nobuf, {tr, m, n, m + 1, st.first, st.second, 0.75f, -0.5f},
                          offsets[seed % 6], 4, 8, seed, "sgemv_avx2 without buffer");
                    ++seed;
                }
    qvr::test_seams::set_work_buffer_failure(false);
}

// Child processes: under every selection of QVR_DEBUG_CPU_TYPE and QVR_CBWR
// the dispatcher gives the bits of the member that should answer; with the
// reproducibility branch on, the AVX and SSE4.2 drivers give their bodies'.
TEST(SgemvWide, DispatcherReachesEachMember) {
    auto bits_of = [](const std::string &name) {
        const qvr_test::probe_result p = qvr_test::run_probe("level2_sgemv", {"member", name});
        EXPECT_EQ(p.exit_code, 0) << name << " " << p.err;
        return p.out;
    };
    struct row {
        const char *cpu_type, *cbwr, *answer;
    };
    std::vector<row> rows;
    for (const qvr_test::dispatch_row &r : qvr_test::runnable_dispatch_rows()) {
        std::string t = r.member;
        rows.push_back({r.cpu_type, r.cbwr,
                        (r.cbwr && t == "sse42") ? "repro_sse42"
                        : (r.cbwr && t == "avx") ? "repro_avx"
                                                 : r.member});
    }
    if (qvr_test::path_supported("avx")) {
        rows.push_back({"4", "COMPATIBLE", "repro_avx"});
        rows.push_back({"4", "AUTO", "repro_avx"});
        rows.push_back({"3", "AUTO", "repro_sse42"});
        // The probe's data tell the drivers from their bodies.
        EXPECT_NE(bits_of("avx"), bits_of("repro_avx"));
        EXPECT_NE(bits_of("sse42"), bits_of("repro_sse42"));
    }
    for (const row &r : rows) {
        std::vector<qvr_test::env_var> env = {{"QVR_DEBUG_CPU_TYPE", std::string(r.cpu_type)}};
        if (r.cbwr)
            env.push_back({"QVR_CBWR", std::string(r.cbwr)});
        const qvr_test::probe_result p = qvr_test::run_probe("level2_sgemv", {"dispatch"}, env);
        EXPECT_EQ(p.exit_code, 0) << p.err;
        EXPECT_EQ(p.out, bits_of(r.answer))
            << "QVR_DEBUG_CPU_TYPE=" << r.cpu_type << " QVR_CBWR=" << (r.cbwr ? r.cbwr : "(unset)") << " should give "
            << r.answer;
        // Directly, with the same environment, the member gives its own bits.
        if (std::string(r.answer).rfind("repro_", 0) == 0) {
            const std::string driver = std::string(r.answer).substr(6);
            const qvr_test::probe_result d = qvr_test::run_probe("level2_sgemv", {"member", driver}, env);
            EXPECT_EQ(d.out, p.out) << driver << " with QVR_CBWR=" << r.cbwr;
        }
    }
}

}  // namespace
