// Scalar models of the small single-precision LU solve members whose order
// is the row formulas themselves: "divided" (rounded products, true
// divisions, eight partial sums for long transposed dot products) and
// "quotient_step" (fused updates, quotients from significand, exponent and
// the 28-bit reciprocal stand-in, fixed trees, sixteen-lane sums). Written
// row by row from the formulas, independently of the members' loops.
#pragma once
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "lapack/rcp28.h"
#include "service/qvr_types.h"

namespace qvr_test::sgetrs_model {

enum class order { divided, quotient_step };

// v / d as the quotient step forms it: frexp gives x = f 2^e with f in [0.5, 1).
inline float quotient_step(float v, float d) {
    auto split = [](float x, float* m, float* e) {
        if (std::isnan(x)) { *m = x; *e = x; return; }
        if (x == 0.0f) { *m = std::copysign(1.0f, x); *e = -INFINITY; return; }
        if (std::isinf(x)) { *m = std::copysign(1.0f, x); *e = INFINITY; return; }
        int ex = 0;
        const float f = std::frexp(x, &ex);
        *m = 2.0f * f;
        *e = static_cast<float>(ex - 1);
    };
    float md, ed, mv, ev;
    split(d, &md, &ed);
    split(v, &mv, &ev);
    const float r = std::copysign(qvr::rcp28::reciprocal_estimate(std::fabs(md)), md);
    const float q0 = mv * r;
    const float t = std::fma(-q0, md, mv);
    const float q1 = std::fma(r, t, q0);
    const float k = ev - ed;
    if (std::isnan(k) || std::isnan(q1) || std::isnan(r)) return NAN;
    if (k == INFINITY) return std::copysign(INFINITY, q1);
    if (k == -INFINITY) return std::copysign(0.0f, q1);
    return std::ldexp(q1, static_cast<int>(std::floor(k)));
}

// Solves one problem in place; a, ipiv as the kernels take them (column-major,
// pivots from 1), trans already upper-cased.
inline void solve(order o, char trans, qvr_int n, qvr_int nrhs, const float* a, qvr_int lda, const qvr_int* ipiv,
                  float* b, qvr_int ldb) {
    const bool qs = o == order::quotient_step;
    auto A = [&](qvr_int i, qvr_int j) { return a[(i - 1) + (j - 1) * lda]; };  // 1-based
    auto upd = [&](float acc, float f, float x) { return qs ? std::fma(-f, x, acc) : acc - f * x; };
    auto div = [&](float v, float d) { return qs ? quotient_step(v, d) : v / d; };
    auto swap_rows = [&](qvr_int i, qvr_int p) {
        for (qvr_int j = 0; j < nrhs; ++j) std::swap(b[i - 1 + j * ldb], b[p - 1 + j * ldb]);
    };
    // The transposed general loops: bi minus the terms f(t) x(t), t = 0..m-1.
    auto dot = [&](float bi, const std::vector<float>& f, const std::vector<float>& x) {
        const size_t m = f.size();
        if (qs) {
            float l1[16] = {}, l2[16] = {};
            size_t t = 0;
            for (; m - t >= 32; t += 32)
                for (int l = 0; l < 16; ++l) {
                    l1[l] = std::fma(-f[t + l], x[t + l], l1[l]);
                    l2[l] = std::fma(-f[t + 16 + l], x[t + 16 + l], l2[l]);
                }
            for (; t < m; ++t) l1[t % 16] = std::fma(-f[t], x[t], l1[t % 16]);
            float z[16], y[8];
            for (int l = 0; l < 16; ++l) z[l] = l1[l] + l2[l];
            for (int l = 0; l < 8; ++l) y[l] = z[l + 8] + z[l];
            return (((y[7] + y[1]) + (y[5] + y[3])) + ((y[6] + y[0]) + (y[4] + y[2]))) + bi;
        }
        if (m < 8) {
            for (size_t t = 0; t < m; ++t) bi = bi - f[t] * x[t];
            return bi;
        }
        float s[8] = {bi, 0, 0, 0, 0, 0, 0, 0};
        const size_t full = m / 8 * 8;
        for (size_t t = 0; t < full; ++t) s[t % 8] = s[t % 8] - f[t] * x[t];
        const float r0 = s[0] + s[4], r1 = s[1] + s[5], r2 = s[2] + s[6], r3 = s[3] + s[7];
        float v = (r0 + r2) + (r1 + r3);
        for (size_t t = full; t < m; ++t) v = v - f[t] * x[t];
        return v;
    };
    if (n == 0 || nrhs == 0) return;
    if (trans == 'N')
        for (qvr_int i = 1; i <= n; ++i)
            if (ipiv[i - 1] != i) swap_rows(i, ipiv[i - 1]);
    for (qvr_int c = 0; c < nrhs; ++c) {
        float* col = b + c * ldb;
        auto B = [&](qvr_int i) -> float& { return col[i - 1]; };
        if (trans == 'N') {
            for (qvr_int i = 2; i <= n; ++i) {
                if (qs && n == 7 && i == 7) {
                    const float e = std::fma(A(7, 1), B(1), std::fma(A(7, 3), B(3), B(5) * A(7, 5)));
                    const float od = std::fma(A(7, 2), B(2), std::fma(A(7, 4), B(4), std::fma(A(7, 6), B(6), -B(7))));
                    B(7) = (-e) - od;
                    continue;
                }
                for (qvr_int j = 1; j < i; ++j) B(i) = upd(B(i), A(i, j), B(j));
            }
            for (qvr_int i = n; i >= 1; --i) {
                for (qvr_int j = n; j > i; --j) B(i) = upd(B(i), A(i, j), B(j));
                B(i) = div(B(i), A(i, i));
            }
        } else {
            const bool general = n >= 8;
            for (qvr_int i = 1; i <= n; ++i) {
                if (qs && n >= 5 && n <= 7 && i == 5) {
                    const float p = std::fma(A(1, 5), B(1), std::fma(A(3, 5), B(3), -B(5)));
                    const float r = std::fma(A(2, 5), B(2), B(4) * A(4, 5));
                    B(5) = div((-p) - r, A(5, 5));
                } else if (qs && n == 7 && i == 7) {
                    const float s = (-(A(1, 7) * B(1)) + -(A(3, 7) * B(3))) + (-(A(2, 7) * B(2)) + -(A(4, 7) * B(4)));
                    const float r = std::fma(A(6, 7), B(6), -s);
                    const float p = std::fma(A(5, 7), B(5), -B(7));
                    B(7) = div((-p) - r, A(7, 7));
                } else if (general && i > 1) {
                    std::vector<float> f, x;
                    for (qvr_int k = 1; k < i; ++k) f.push_back(A(k, i)), x.push_back(B(k));
                    B(i) = div(dot(B(i), f, x), A(i, i));
                } else {
                    for (qvr_int k = 1; k < i; ++k) B(i) = upd(B(i), A(k, i), B(k));
                    B(i) = div(B(i), A(i, i));
                }
            }
            for (qvr_int i = n - 1; i >= 1; --i) {
                if (qs && n == 7 && i == 1) {
                    const float s = (-(A(2, 1) * B(2)) + -(A(4, 1) * B(4))) + (-(A(3, 1) * B(3)) + -(A(5, 1) * B(5)));
                    const float r = std::fma(A(6, 1), B(6), -s);
                    const float p = std::fma(A(7, 1), B(7), -B(1));
                    B(1) = (-p) - r;
                } else if (general) {
                    std::vector<float> f, x;
                    for (qvr_int k = i + 1; k <= n; ++k) f.push_back(A(k, i)), x.push_back(B(k));
                    B(i) = dot(B(i), f, x);
                } else {
                    for (qvr_int k = i + 1; k <= n; ++k) B(i) = upd(B(i), A(k, i), B(k));
                }
            }
        }
    }
    if (trans != 'N')
        for (qvr_int i = n; i >= 1; --i)
            if (ipiv[i - 1] != i) swap_rows(i, ipiv[i - 1]);
}

}  // namespace qvr_test::sgetrs_model
