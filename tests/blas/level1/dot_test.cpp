// Dot products (sdot, cdotc, cdotu): every member of every path against a
// scalar model of its own order of operations, bit for bit, over counts,
// increments and byte offsets; reads that stop at the last element; results
// of the reproducible members that do not depend on where the data lies.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/bits.h"
#include "common/child_process.h"
#include "common/cpu_paths.h"
#include "common/dispatch_rows.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "blas/level1/level1_dispatch.h"

namespace qvr {
float* cdotc_body_ssse3(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                        const qvr_int* incy);
float* cdotu_body_ssse3(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                        const qvr_int* incy);
}  // namespace qvr

namespace {

using cplx = std::pair<float, float>;
using sdot_fn = float (*)(const qvr_int*, const float*, const qvr_int*, const float*, const qvr_int*);
using cdot_fn = float* (*)(float*, const qvr_int*, const float*, const qvr_int*, const float*, const qvr_int*);
using sdot_model = float (*)(qvr_int, const float*, qvr_int, const float*, qvr_int);
using cdot_model = cplx (*)(qvr_int, const float*, qvr_int, const float*, qvr_int);

using qvr_test::addr;
using qvr_test::at;
using qvr_test::span;
using qvr_test::vector_place;
using qvr_test::walk_text;

float fma_(float a, float b, float c) { return std::fma(a, b, c); }

// Logical element k of a walk (real) and the address of complex element k.
float rel(const float* p, qvr_int n, qvr_int inc, qvr_int k) { return p[at(n, inc, k)]; }
const float* cel(const float* p, qvr_int n, qvr_int inc, qvr_int k) { return p + 2 * at(n, inc, k); }

// ===========================================================================
// Models of the real members.

// Four scalar sums by pieces: 16 while 16 remain, then 8, 4, 2, 1 by the bits
// of n; the i-th element of a piece into s(i mod 4). With half_unfused the
// elements 8..15 of a main step round the product first.
float model_sdot_pieces(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy, bool half_unfused) {
    float s[4] = {0, 0, 0, 0};
    qvr_int k = 0;
    auto add = [&](int slot, qvr_int e, bool fused) {
        float a = rel(x, n, incx, e), b = rel(y, n, incy, e);
        s[slot] = fused ? fma_(a, b, s[slot]) : s[slot] + a * b;
    };
    for (; n - k >= 16; k += 16) {
        for (int i = 0; i < 16; ++i) add(i % 4, k + i, !(half_unfused && i >= 8));
    }
    const bool take[4] = {n % 16 >= 8, n % 8 >= 4, n % 4 >= 2, n % 2 == 1};
    const int size[4] = {8, 4, 2, 1};
    for (int p = 0; p < 4; ++p) {
        if (!take[p]) continue;
        for (int i = 0; i < size[p]; ++i) add(i % 4, k + i, true);
        k += size[p];
    }
    return (s[0] + s[1]) + (s[2] + s[3]);
}

float model_sdot_avx512(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return 0.0f;
    if (incx != 1 || incy != 1) return model_sdot_pieces(n, x, incx, y, incy, false);
    float a[4][16] = {};
    auto grp = [&](int j, qvr_int at, qvr_int lanes) {
        for (int l = 0; l < 16; ++l) {
            float xv = l < lanes ? x[at + l] : 0.0f, yv = l < lanes ? y[at + l] : 0.0f;
            a[j][l] = fma_(xv, yv, a[j][l]);
        }
    };
    qvr_int i = 0;
    for (; n - i >= 64; i += 64)
        for (int j = 0; j < 4; ++j) grp(j, i + 16 * j, 16);
    if (n % 64 >= 32) {
        grp(0, i, 16);
        grp(1, i + 16, 16);
        i += 32;
    }
    if (n % 32 >= 16) {
        grp(0, i, 16);
        i += 16;
    }
    if (n % 16) grp(0, i, n % 16);
    float z[16], t[8], u[4];
    for (int l = 0; l < 16; ++l) z[l] = (a[0][l] + a[1][l]) + (a[2][l] + a[3][l]);
    for (int l = 0; l < 8; ++l) t[l] = z[l] + z[l + 8];
    for (int l = 0; l < 4; ++l) u[l] = t[l] + t[l + 4];
    return (u[0] + u[1]) + (u[2] + u[3]);
}

float model_sdot_avx2(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return 0.0f;
    if (incx != 1 || incy != 1) return model_sdot_pieces(n, x, incx, y, incy, true);
    float a[4][8] = {};
    auto grp = [&](int j, qvr_int at, qvr_int lanes) {
        for (int l = 0; l < 8; ++l) {
            float xv = l < lanes ? x[at + l] : 0.0f, yv = l < lanes ? y[at + l] : 0.0f;
            a[j][l] = fma_(xv, yv, a[j][l]);
        }
    };
    qvr_int i = 0;
    for (; n - i >= 64; i += 64) {
        for (int j = 0; j < 4; ++j) {
            for (int l = 0; l < 8; ++l) {
                qvr_int g = i + 8 * j + l, h = i + 8 * (j + 4) + l;
                a[j][l] = a[j][l] + fma_(x[g], y[g], x[h] * y[h]);
            }
        }
    }
    if (n % 64 >= 32) {
        for (int j = 0; j < 4; ++j) grp(j, i + 8 * j, 8);
        i += 32;
    }
    if (n % 32 >= 16) {
        grp(0, i, 8);
        grp(1, i + 8, 8);
        i += 16;
    }
    if (n % 16 >= 8) {
        grp(0, i, 8);
        i += 8;
    }
    if (n % 8) grp(0, i, n % 8);
    float z[8];
    for (int l = 0; l < 8; ++l) z[l] = (a[0][l] + a[1][l]) + (a[2][l] + a[3][l]);
    return ((z[0] + z[1]) + (z[4] + z[5])) + ((z[2] + z[3]) + (z[6] + z[7]));
}

// AVX and SSE4.2.
float model_sdot_4lane(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return 0.0f;
    float r = 0.0f;
    if (incx != 1 || incy != 1) {
        for (qvr_int k = 0; k < n; ++k) r = r + rel(x, n, incx, k) * rel(y, n, incy, k);
        return r;
    }
    float a[4][4] = {};
    qvr_int i = 0;
    for (; n - i >= 64; i += 64)
        for (int g = 0; g < 16; ++g)
            for (int l = 0; l < 4; ++l) a[g % 4][l] = a[g % 4][l] + x[i + 4 * g + l] * y[i + 4 * g + l];
    for (; n - i >= 4; i += 4)
        for (int l = 0; l < 4; ++l) a[0][l] = a[0][l] + x[i + l] * y[i + l];
    float z[4];
    for (int l = 0; l < 4; ++l) z[l] = (a[0][l] + a[1][l]) + (a[2][l] + a[3][l]);
    r = (z[0] + z[1]) + (z[2] + z[3]);
    for (; i < n; ++i) r = r + x[i] * y[i];
    return r;
}

bool unit_pair(qvr_int incx, qvr_int incy) { return (incx == 1 && incy == 1) || (incx == -1 && incy == -1); }

// SSE2 (peel) and reproducible mode (no peel).
float model_sdot_sse2_family(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy, bool peel) {
    if (n < 1) return 0.0f;
    if (!unit_pair(incx, incy)) {
        float s = 0.0f;
        for (qvr_int k = 0; k < n; ++k) s = s + rel(x, n, incx, k) * rel(y, n, incy, k);
        return s;
    }
    float a[4][4] = {};
    qvr_int i = 0;
    auto single = [&] {
        a[0][0] = a[0][0] + x[i] * y[i];
        ++i;
    };
    auto grp = [&](int j) {
        for (int l = 0; l < 4; ++l) a[j][l] = a[j][l] + x[i + l] * y[i + l];
        i += 4;
    };
    auto groups = [&] {
        while (n - i >= 32)
            for (int g = 0; g < 8; ++g) grp(g % 4);
        if (n - i >= 16)
            for (int g = 0; g < 4; ++g) grp(g);
        if (n - i >= 8) {
            grp(0);
            grp(1);
        }
        if (n - i >= 4) grp(0);
    };
    if (!peel) {
        groups();
    } else if (addr(x) % 16 == addr(y) % 16) {
        while (i < n && addr(x + i) % 16 != 0) single();
        groups();
    } else {
        while (i < n && addr(y + i) % 16 != 0) single();
        if (n - i >= 4) grp(0);
    }
    while (i < n) single();
    float v[4];
    for (int l = 0; l < 4; ++l) v[l] = ((a[0][l] + a[1][l]) + a[2][l]) + a[3][l];
    return (v[0] + v[2]) + (v[1] + v[3]);
}
float model_sdot_sse2(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    return model_sdot_sse2_family(n, x, incx, y, incy, true);
}
float model_sdot_cnr(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    return model_sdot_sse2_family(n, x, incx, y, incy, false);
}

// Eight sums by element index mod 8, added from the left; strided (or an
// unaligned governing vector): even and odd sums.
float model_sdot_ssse3(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return 0.0f;
    const float* gov = addr(x) % 16 == addr(y) % 16 ? x : y;
    if (unit_pair(incx, incy) && addr(gov) % 4 == 0) {
        float s[8] = {};
        for (qvr_int i = 0; i < n; ++i) s[i % 8] = s[i % 8] + x[i] * y[i];
        float r = s[0];
        for (int j = 1; j < 8; ++j) r = r + s[j];
        return r;
    }
    float e = 0.0f, o = 0.0f;
    for (qvr_int k = 0; k < n; ++k) {
        float p = rel(x, n, incx, k) * rel(y, n, incy, k);
        if (k % 2) o = o + p; else e = e + p;
    }
    return e + o;
}

// ===========================================================================
// Models of the complex members.

// Order A and order B over 16 lanes.
float order_a(const float* z) {
    float t[8], u[4];
    for (int i = 0; i < 8; ++i) t[i] = z[i] + z[i + 8];
    for (int i = 0; i < 4; ++i) u[i] = t[i] + t[i + 4];
    return (u[0] + u[2]) + (u[1] + u[3]);
}
float order_b(const float* z) {
    float t[8];
    for (int i = 0; i < 8; ++i) t[i] = z[i] + z[i + 8];
    return ((t[1] + t[7]) + (t[3] + t[5])) + ((t[0] + t[6]) + (t[2] + t[4]));
}
float order_a_parity(const float* z, int parity) {
    float w[16];
    for (int i = 0; i < 16; ++i) w[i] = i % 2 == parity ? z[i] : 0.0f;
    return order_a(w);
}

// Lane-product accumulation of 16 lanes (8 elements), `elems` of them real.
void lanes16(float* p, float* q, const float* x, const float* y, int elems) {
    for (int l = 0; l < 16; ++l) {
        bool on = l / 2 < elems;
        float xv = on ? x[l] : 0.0f, xs = on ? x[l ^ 1] : 0.0f, yv = on ? y[l] : 0.0f;
        p[l] = fma_(xv, yv, p[l]);
        q[l] = fma_(xs, yv, q[l]);
    }
}

// Element form of the AVX-512 strided case.
cplx elem_form(const float* xe, const float* ye, bool conj) {
    float xr = xe[0], xi = xe[1], yr = ye[0], yi = ye[1];
    if (conj) return {fma_(yr, xr, xi * yi), fma_(xr, yi, -(yr * xi))};
    return {fma_(yr, xr, -(xi * yi)), fma_(yi, xr, yr * xi)};
}

template <bool Conj, bool ManyCore>
cplx model_cdot_avx512(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return {0.0f, 0.0f};
    if (incx == 1 && incy == 1) {
        float p[4][16] = {}, q[4][16] = {};
        qvr_int i = 0;
        for (; n - i >= 32; i += 32)
            for (int j = 0; j < 4; ++j) lanes16(p[j], q[j], x + 2 * (i + 8 * j), y + 2 * (i + 8 * j), 8);
        for (; n - i >= 8; i += 8) lanes16(p[0], q[0], x + 2 * i, y + 2 * i, 8);
        if (i < n) lanes16(p[0], q[0], x + 2 * i, y + 2 * i, int(n - i));
        float pp[16], qq[16];
        for (int l = 0; l < 16; ++l) {
            pp[l] = (p[0][l] + p[1][l]) + (p[2][l] + p[3][l]);
            qq[l] = (q[0][l] + q[1][l]) + (q[2][l] + q[3][l]);
        }
        if (Conj) return {order_a(pp), order_a_parity(qq, 1) - order_a_parity(qq, 0)};
        return {order_a_parity(pp, 0) - order_a_parity(pp, 1), order_a(qq)};
    }
    float r[16] = {}, m[16] = {};
    qvr_int k = 0;
    for (; n - k >= 16; k += 16) {
        for (int j = 0; j < 16; ++j) {
            cplx e = elem_form(cel(x, n, incx, k + j), cel(y, n, incy, k + j), Conj);
            r[j] = r[j] + e.first;
            m[j] = m[j] + e.second;
        }
    }
    if (ManyCore) {
        for (int j = 0; k + j < n; ++j) {
            cplx e = elem_form(cel(x, n, incx, k + j), cel(y, n, incy, k + j), Conj);
            r[j] = r[j] + e.first;
            m[j] = m[j] + e.second;
        }
        return {order_b(r), order_b(m)};
    }
    float re = 0.0f, im = 0.0f;
    if (n >= 16) {
        re = order_a(r);
        im = order_a(m);
    }
    for (; k < n; ++k) {
        cplx e = elem_form(cel(x, n, incx, k), cel(y, n, incy, k), Conj);
        re = re + e.first;
        im = im + e.second;
    }
    return {re, im};
}

float mac(bool fused, float a, float b, float c) { return fused ? fma_(a, b, c) : c + a * b; }

cplx avx_finish(bool conj, const float* p, const float* q) {
    if (conj) return {p[0] + p[1], q[1] - q[0]};
    return {p[0] - p[1], q[0] + q[1]};
}

// AVX2 (Fused, TwoPairs) and AVX (neither).
template <bool Conj, bool Fused>
cplx model_cdot_avx(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    const bool two = Fused;
    if (n < 1) return {0.0f, 0.0f};
    if (incx < 0 && incy < 0) {
        incx = -incx;
        incy = -incy;
    }
    if (incx == 1 && incy == 1) {
        float pa[8] = {}, qa[8] = {}, pb[8] = {}, qb[8] = {};
        auto grp = [&](float* p, float* q, qvr_int at, int lanes) {
            for (int l = 0; l < lanes; ++l) {
                p[l] = mac(Fused, x[2 * at + l], y[2 * at + l], p[l]);
                q[l] = mac(Fused, x[2 * at + (l ^ 1)], y[2 * at + l], q[l]);
            }
        };
        float* pb_ = two ? pb : pa;
        float* qb_ = two ? qb : qa;
        qvr_int i = 0;
        for (; n - i >= 16; i += 16) {
            grp(pa, qa, i, 8);
            grp(pb_, qb_, i + 4, 8);
            grp(pa, qa, i + 8, 8);
            grp(pb_, qb_, i + 12, 8);
        }
        if (n % 16 >= 8) {
            grp(pa, qa, i, 8);
            grp(pb_, qb_, i + 4, 8);
            i += 8;
        }
        if (two)
            for (int l = 0; l < 8; ++l) {
                pa[l] = pa[l] + pb[l];
                qa[l] = qa[l] + qb[l];
            }
        if (n % 8 >= 4) {
            grp(pa, qa, i, 8);
            i += 4;
        }
        float p4[4], q4[4];
        for (int l = 0; l < 4; ++l) {
            p4[l] = pa[l] + pa[l + 4];
            q4[l] = qa[l] + qa[l + 4];
        }
        if (n % 4 >= 2) {
            grp(p4, q4, i, 4);
            i += 2;
        }
        float p2[2], q2[2];
        for (int l = 0; l < 2; ++l) {
            p2[l] = p4[l] + p4[l + 2];
            q2[l] = q4[l] + q4[l + 2];
        }
        if (n % 2) grp(p2, q2, i, 2);
        return avx_finish(Conj, p2, q2);
    }
    float pa[2] = {}, qa[2] = {}, pb[2] = {}, qb[2] = {};
    auto el = [&](float* p, float* q, qvr_int k) {
        const float* xe = cel(x, n, incx, k);
        const float* ye = cel(y, n, incy, k);
        p[0] = mac(Fused, xe[0], ye[0], p[0]);
        p[1] = mac(Fused, xe[1], ye[1], p[1]);
        q[0] = mac(Fused, xe[1], ye[0], q[0]);
        q[1] = mac(Fused, xe[0], ye[1], q[1]);
    };
    qvr_int k = 0;
    auto piece = [&](int size) {
        for (int i = 0; i < size; ++i) {
            if (i % 2 == 0) el(pa, qa, k + i); else el(pb, qb, k + i);
        }
        k += size;
    };
    while (n - k >= 8) piece(8);
    if (n % 8 >= 4) piece(4);
    if (n % 4 >= 2) piece(2);
    if (!two && n % 2) el(pa, qa, k);
    for (int l = 0; l < 2; ++l) {
        pa[l] = pa[l] + pb[l];
        qa[l] = qa[l] + qb[l];
    }
    if (two && n % 2) el(pa, qa, k);
    return avx_finish(Conj, pa, qa);
}

template <bool Conj>
cplx model_cdot_sse42(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return {0.0f, 0.0f};
    if (incx == 1 && incy == 1) {
        float pa[4] = {}, qa[4] = {}, pb[4] = {}, qb[4] = {};
        auto grp = [&](float* p, float* q, qvr_int at, int lanes) {
            for (int l = 0; l < lanes; ++l) {
                p[l] = p[l] + x[2 * at + l] * y[2 * at + l];
                q[l] = q[l] + x[2 * at + (l ^ 1)] * y[2 * at + l];
            }
        };
        qvr_int i = 0;
        for (; n - i >= 32; i += 32)
            for (int g = 0; g < 16; ++g) grp(g % 2 ? pb : pa, g % 2 ? qb : qa, i + 2 * g, 4);
        for (; n - i >= 2; i += 2) grp(pa, qa, i, 4);
        if (i < n) grp(pa, qa, i, 2);
        float p[4], q[4];
        for (int l = 0; l < 4; ++l) {
            p[l] = pa[l] + pb[l];
            q[l] = qa[l] + qb[l];
        }
        if (Conj) return {(p[0] + p[2]) + (p[1] + p[3]), (q[1] + q[3]) - (q[0] + q[2])};
        return {(p[0] + p[2]) - (p[1] + p[3]), (q[0] + q[2]) + (q[1] + q[3])};
    }
    float re = 0.0f, im = 0.0f;
    for (qvr_int k = 0; k < n; ++k) {
        const float* xe = cel(x, n, incx, k);
        const float* ye = cel(y, n, incy, k);
        float xr = xe[0], xi = xe[1], yr = ye[0], yi = ye[1];
        if (Conj) {
            re = re + (xr * yr + xi * yi);
            im = im + (yi * xr - xi * yr);
        } else {
            re = re + (xr * yr - xi * yi);
            im = im + (yi * xr + xi * yr);
        }
    }
    return {re, im};
}

// Partial sums by kind, position and set: [set][position].
struct csums {
    float rr[2][2] = {}, ii[2][2] = {}, ri[2][2] = {}, ir[2][2] = {};
    void add(int set, int pos, const float* xe, const float* ye) {
        rr[set][pos] = rr[set][pos] + xe[0] * ye[0];
        ii[set][pos] = ii[set][pos] + xe[1] * ye[1];
        ri[set][pos] = ri[set][pos] + xe[0] * ye[1];
        ir[set][pos] = ir[set][pos] + xe[1] * ye[0];
    }
    void merge() {
        for (int p = 0; p < 2; ++p) {
            rr[0][p] = rr[0][p] + rr[1][p];
            ii[0][p] = ii[0][p] + ii[1][p];
            ri[0][p] = ri[0][p] + ri[1][p];
            ir[0][p] = ir[0][p] + ir[1][p];
        }
    }
};

// SSE2 (peel) and reproducible mode.
template <bool Conj, bool Peel>
cplx model_cdot_sse2_family(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return {0.0f, 0.0f};
    csums s;
    if (!unit_pair(incx, incy)) {
        for (qvr_int k = 0; k < n; ++k) s.add(0, 0, cel(x, n, incx, k), cel(y, n, incy, k));
    } else {
        qvr_int i = 0;
        auto single = [&] {
            s.add(0, 0, x + 2 * i, y + 2 * i);
            ++i;
        };
        auto block = [&](int set) {
            s.add(set, 0, x + 2 * i, y + 2 * i);
            s.add(set, 1, x + 2 * i + 2, y + 2 * i + 2);
            i += 2;
        };
        auto blocks = [&] {
            while (n - i >= 16)
                for (int b = 0; b < 8; ++b) block(b % 2);
            if (n - i >= 8)
                for (int b = 0; b < 4; ++b) block(b % 2);
            while (n - i >= 2) block(0);
        };
        if (!Peel) {
            blocks();
        } else if (addr(x) % 16 == addr(y) % 16) {
            while (i < n && addr(x + 2 * i) % 16 != 0) single();
            blocks();
        } else {
            while (i < n && addr(y + 2 * i) % 16 != 0) single();
            while (n - i >= 2) block(0);
        }
        if (i < n) single();
    }
    s.merge();
    auto& rr = s.rr[0];
    auto& ii = s.ii[0];
    auto& ri = s.ri[0];
    auto& ir = s.ir[0];
    if (Conj) return {(rr[0] + ii[0]) + (rr[1] + ii[1]), (ri[0] + -ir[0]) + (ri[1] + -ir[1])};
    return {(rr[0] + -ii[0]) + (rr[1] + -ii[1]), (ir[0] + ri[0]) + (ir[1] + ri[1])};
}

template <bool Conj>
cplx model_cdot_ssse3(qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return {0.0f, 0.0f};
    csums s;
    if (unit_pair(incx, incy) && addr(x) % 8 == 0) {
        qvr_int i = 0;
        auto single = [&] {
            s.add(0, 0, x + 2 * i, y + 2 * i);
            ++i;
        };
        auto blocks = [&](int count) {
            for (int b = 0; b < count; ++b) {
                s.add(b % 2, 0, x + 2 * i, y + 2 * i);
                s.add(b % 2, 1, x + 2 * i + 2, y + 2 * i + 2);
                i += 2;
            }
        };
        if (addr(x) % 16 != 0) single();
        const int pass = addr(x) % 16 == addr(y) % 16 ? 32 : 16;
        while (n - i >= pass) blocks(pass / 2);
        for (int size = pass / 2; size >= 4; size /= 2)
            if (n - i >= size) blocks(size / 2);
        if (n - i >= 2) blocks(1);
        if (i < n) single();
        s.merge();
        float rr = s.rr[0][0] + s.rr[0][1], ii = s.ii[0][0] + s.ii[0][1];
        float ri = s.ri[0][0] + s.ri[0][1], ir = s.ir[0][0] + s.ir[0][1];
        if (Conj) return {rr + ii, ri - ir};
        return {rr - ii, ri + ir};
    }
    for (qvr_int k = 0; k < n; ++k) s.add(int(k % 2), 0, cel(x, n, incx, k), cel(y, n, incy, k));
    s.merge();
    float rr = s.rr[0][0], ii = s.ii[0][0], ri = s.ri[0][0], ir = s.ir[0][0];
    if (Conj) return {rr + ii, ri - ir};
    return {rr - ii, ri + ir};
}

// ===========================================================================
// Member tables.

struct sdot_member {
    const char* name;
    const char* tag;
    sdot_fn fn;
    sdot_model model;
};
struct cdot_member {
    const char* name;
    const char* tag;
    cdot_fn fn;
    cdot_model model;
};

const sdot_member sdot_members[] = {
    {"sdot_avx512", "avx512", qvr::sdot_avx512, model_sdot_avx512},
    {"sdot_avx512m", "avx512m", qvr::sdot_avx512m, model_sdot_avx512},
    {"sdot_avx2", "avx2", qvr::sdot_avx2, model_sdot_avx2},
    {"sdot_avx", "avx", qvr::sdot_avx, model_sdot_4lane},
    {"sdot_sse42", "sse42", qvr::sdot_sse42, model_sdot_4lane},
    {"sdot_ssse3", "ssse3", qvr::sdot_ssse3, model_sdot_ssse3},
    {"sdot_sse2", "sse2", qvr::sdot_sse2, model_sdot_sse2},
    {"sdot_cnr", "cnr", qvr::sdot_cnr, model_sdot_cnr},
};

const cdot_member cdot_members[] = {
    {"cdotc_avx512", "avx512", qvr::cdotc_avx512, model_cdot_avx512<true, false>},
    {"cdotc_avx512m", "avx512m", qvr::cdotc_avx512m, model_cdot_avx512<true, true>},
    {"cdotc_avx2", "avx2", qvr::cdotc_avx2, model_cdot_avx<true, true>},
    {"cdotc_avx", "avx", qvr::cdotc_avx, model_cdot_avx<true, false>},
    {"cdotc_sse42", "sse42", qvr::cdotc_sse42, model_cdot_sse42<true>},
    {"cdotc_ssse3", "ssse3", qvr::cdotc_ssse3, model_cdot_ssse3<true>},
    {"cdotc_body_ssse3", "ssse3", qvr::cdotc_body_ssse3, model_cdot_ssse3<true>},
    {"cdotc_sse2", "sse2", qvr::cdotc_sse2, model_cdot_sse2_family<true, true>},
    {"cdotc_cnr", "cnr", qvr::cdotc_cnr, model_cdot_sse2_family<true, false>},
    {"cdotu_avx512", "avx512", qvr::cdotu_avx512, model_cdot_avx512<false, false>},
    {"cdotu_avx512m", "avx512m", qvr::cdotu_avx512m, model_cdot_avx512<false, true>},
    {"cdotu_avx2", "avx2", qvr::cdotu_avx2, model_cdot_avx<false, true>},
    {"cdotu_avx", "avx", qvr::cdotu_avx, model_cdot_avx<false, false>},
    {"cdotu_sse42", "sse42", qvr::cdotu_sse42, model_cdot_sse42<false>},
    {"cdotu_ssse3", "ssse3", qvr::cdotu_ssse3, model_cdot_ssse3<false>},
    {"cdotu_body_ssse3", "ssse3", qvr::cdotu_body_ssse3, model_cdot_ssse3<false>},
    {"cdotu_sse2", "sse2", qvr::cdotu_sse2, model_cdot_sse2_family<false, true>},
    {"cdotu_cnr", "cnr", qvr::cdotu_cnr, model_cdot_sse2_family<false, false>},
};

// ===========================================================================
// Data.

// Values of both signs over a range of binades, so that every change of
// summation order shows in the last bits.
float draw(std::mt19937& rng) {
    std::uniform_real_distribution<float> mant(1.0f, 2.0f);
    std::uniform_int_distribution<int> ex(-6, 6);
    float v = std::ldexp(mant(rng), ex(rng));
    return (rng() & 1) ? -v : v;
}

using placed = qvr_test::placed_vector<float>;

// A vector of `count` elements of `width` floats with increment `inc`, placed
// `offset` bytes past a 64-byte boundary; every float the walk does not use
// holds NaN, so a stray read shows in the result.
placed place(qvr_int count, qvr_int inc, int width, int offset, std::mt19937& rng) {
    placed v(count, inc, width, vector_place::at_offset(static_cast<std::size_t>(offset)),
             std::numeric_limits<float>::quiet_NaN());
    v.fill_walk([&] { return draw(rng); });
    return v;
}

const qvr_int counts[] = {0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 3751, 5000};
const std::pair<qvr_int, qvr_int> incs[] = {{1, 1}, {-1, -1}, {-1, 1}, {0, 1}, {1, 0}, {2, -3}};
const int offsets[] = {0, 4, 8, 12};

// ===========================================================================
// Every member against its model: the real and the complex families, each
// with its call, its model and the answer of an empty count.

::testing::AssertionResult same_result(float got, float want) {
    if (qvr_test::same_bits(got, want, qvr_test::nan_rule::any)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << qvr_test::bits_text(got) << ", want "
                                         << qvr_test::bits_text(want);
}
::testing::AssertionResult same_result(const float* got, cplx want) {
    if (auto r = same_result(got[0], want.first); !r) return r << " (real part)";
    if (auto r = same_result(got[1], want.second); !r) return r << " (imaginary part)";
    return ::testing::AssertionSuccess();
}

struct sdot_t {
    static constexpr const char* name = "sdot";
    static constexpr int width = 1;
    static constexpr unsigned table_seed = 11, guard_seed = 5;
    static constexpr qvr_int guard_last = 140, guard_dense = 70, guard_step = 7;  // counts 1..70, then every 7th
    static constexpr const auto& members = sdot_members;

    static ::testing::AssertionResult check(const sdot_member& m, qvr_int n, const float* x, qvr_int incx,
                                            const float* y, qvr_int incy) {
        return same_result(m.fn(&n, x, &incx, y, &incy), m.model(n, x, incx, y, incy));
    }
    static ::testing::AssertionResult empty(const sdot_member& m) {
        const qvr_int one = 1;
        for (qvr_int n : {qvr_int(0), qvr_int(-5)}) {
            const float r = m.fn(&n, nullptr, &one, nullptr, &one);
            if (!qvr_test::same_bits(r, 0.0f)) return ::testing::AssertionFailure() << "n=" << n << " gave " << r;
        }
        return ::testing::AssertionSuccess();
    }
};

struct cdot_t {
    static constexpr const char* name = "cdot";
    static constexpr int width = 2;
    static constexpr unsigned table_seed = 29, guard_seed = 6;
    static constexpr qvr_int guard_last = 80, guard_dense = 40, guard_step = 5;  // counts 1..40, then every 5th
    static constexpr const auto& members = cdot_members;

    static ::testing::AssertionResult check(const cdot_member& m, qvr_int n, const float* x, qvr_int incx,
                                            const float* y, qvr_int incy) {
        float res[2] = {-7.0f, -7.0f};
        if (m.fn(res, &n, x, &incx, y, &incy) != res) return ::testing::AssertionFailure() << "returned another slot";
        return same_result(res, m.model(n, x, incx, y, incy));
    }
    static ::testing::AssertionResult empty(const cdot_member& m) {
        const qvr_int one = 1;
        for (qvr_int n : {qvr_int(0), qvr_int(-3)}) {
            float res[2] = {std::numeric_limits<float>::quiet_NaN(), -1.0f};
            if (m.fn(res, &n, nullptr, &one, nullptr, &one) != res)
                return ::testing::AssertionFailure() << "n=" << n << " returned another slot";
            if (!qvr_test::same_bits(res[0], 0.0f) || !qvr_test::same_bits(res[1], 0.0f))
                return ::testing::AssertionFailure() << "n=" << n << " stored " << res[0] << " " << res[1];
        }
        return ::testing::AssertionSuccess();
    }
};

template <class F> class DotMembers : public ::testing::Test {};
using dot_families = ::testing::Types<sdot_t, cdot_t>;
TYPED_TEST_SUITE(DotMembers, dot_families, qvr_test::by_name);

TYPED_TEST(DotMembers, MatchesItsOrderBitForBit) {
    qvr_test::for_each_runnable(TypeParam::members, [](const auto& m) {
        std::mt19937 rng(TypeParam::table_seed);
        for (qvr_int n : counts)
            for (auto [incx, incy] : incs)
                for (int ox : offsets)
                    for (int oy : offsets) {
                        placed x = place(n, incx, TypeParam::width, ox, rng),
                               y = place(n, incy, TypeParam::width, oy, rng);
                        ASSERT_TRUE(TypeParam::check(m, n, x.data(), incx, y.data(), incy))
                            << m.name << " " << walk_text(n, incx, incy, ox, oy);
                    }
    });
}

TYPED_TEST(DotMembers, EmptyCountReadsNothing) {
    qvr_test::for_each_runnable(TypeParam::members, [](const auto& m) { EXPECT_TRUE(TypeParam::empty(m)) << m.name; });
}

// Arrays that end at an inaccessible page, or start right after one.
TYPED_TEST(DotMembers, StaysWithinItsElements) {
    const std::pair<qvr_int, qvr_int> walks[] = {{1, 1}, {-1, -1}, {2, -3}, {-1, 1}};
    qvr_test::for_each_runnable(TypeParam::members, [&](const auto& m) {
        std::mt19937 rng(TypeParam::guard_seed);
        for (qvr_int n = 1; n <= TypeParam::guard_last; n += (n < TypeParam::guard_dense ? 1 : TypeParam::guard_step))
            for (auto [incx, incy] : walks)
                for (auto side : qvr_test::both_guard_sides) {
                    placed x(n, incx, TypeParam::width, vector_place::guarded(side), 0.0f);
                    placed y(n, incy, TypeParam::width, vector_place::guarded(side), 0.0f);
                    x.fill([&] { return draw(rng); });
                    y.fill([&] { return draw(rng); });
                    ASSERT_TRUE(TypeParam::check(m, n, x.data(), incx, y.data(), incy))
                        << m.name << " n=" << n << " incx=" << incx << " incy=" << incy << " "
                        << qvr_test::describe(x.place());
                }
    });
}

TEST(Sdot, PropagatesInfinityAndNan) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct special {
        float xk, yk, want;  // element 5 of x and y; all others 1 (result NaN: want is NaN)
    } cases[] = {{inf, 1.0f, inf}, {-inf, 2.0f, -inf}, {inf, 0.0f, nan}, {nan, 1.0f, nan}};
    qvr_test::for_each_runnable(sdot_members, [&](const sdot_member& m) {
        for (const special& c : cases)
            for (auto [incx, incy] : incs) {
                if (incx == 0 || incy == 0) continue;
                const qvr_int n = 37;
                std::vector<float> x(size_t(n * 3), 1.0f), y(size_t(n * 3), 1.0f);
                // Element 5 of each walk.
                x[size_t(at(n, incx, 5))] = c.xk;
                y[size_t(at(n, incy, 5))] = c.yk;
                const float got = m.fn(&n, x.data(), &incx, y.data(), &incy);
                EXPECT_TRUE(same_result(got, c.want)) << m.name << " x5=" << c.xk << " y5=" << c.yk;
            }
    });
}

// A result slot that overlaps x (here its first element) still receives the
// product of the vectors as they were: no member writes the slot before it
// has read every element.
TEST(Cdot, ResultSlotOverlappingXGetsTheProduct) {
    qvr_test::for_each_runnable(cdot_members, [&](const cdot_member& m) {
        std::mt19937 rng(8);
        for (qvr_int n : {qvr_int(1), qvr_int(5), qvr_int(40), qvr_int(333)})
            for (qvr_int inc : {qvr_int(1), qvr_int(2)}) {
                placed x = place(n, inc, 2, 8, rng), y = place(n, inc, 2, 0, rng);
                float want[2];
                m.fn(want, &n, x.data(), &inc, y.data(), &inc);
                m.fn(x.data(), &n, x.data(), &inc, y.data(), &inc);
                EXPECT_TRUE(same_result(x.data(), {want[0], want[1]})) << m.name << " n=" << n << " inc=" << inc;
            }
    });
}

// conj(x)·x is real: its imaginary part is exactly zero on every member,
// except the strided case of the AVX-512 members, whose fused element form
// leaves each product's rounding error.
TEST(Cdotc, OfAVectorWithItselfIsReal) {
    std::mt19937 rng(3);
    qvr_test::for_each_runnable(cdot_members, [&](const cdot_member& m) {
        if (std::string(m.name).rfind("cdotc_", 0) != 0) return;
        const bool avx512 = std::string(m.tag).rfind("avx512", 0) == 0;
        for (qvr_int inc : {qvr_int(1), qvr_int(2), qvr_int(-1)})
            for (qvr_int n : {qvr_int(1), qvr_int(5), qvr_int(33), qvr_int(1000)}) {
                placed x = place(n, inc, 2, 8, rng);
                float res[2];
                m.fn(res, &n, x.data(), &inc, x.data(), &inc);
                EXPECT_GT(res[0], 0.0f);
                if (avx512 && inc != 1) {
                    double err = 0.0;  // the rounding errors of xr*xi
                    for (qvr_int k = 0; k < n; ++k) {
                        const float* e = cel(x.data(), n, inc, k);
                        err += std::fabs(std::fma(e[0], e[1], -(e[0] * e[1])));
                    }
                    EXPECT_LE(std::fabs(res[1]), 1.01 * err) << m.name;
                } else {
                    EXPECT_TRUE(same_result(res[1], 0.0f)) << m.name << " n=" << n << " inc=" << inc;
                }
            }
    });
}

// ===========================================================================
// Results that depend only on the data: the reproducible members, and the
// SSSE3 real member at unit stride (which its own sums make independent of
// the address) where the processor runs it.

TEST(DotReproducible, SameBitsAtEveryAlignment) {
    const bool ssse3 = qvr_test::path_supported("ssse3");
    std::mt19937 rng(17);
    for (qvr_int n : counts) {
        for (auto [incx, incy] : {std::pair<qvr_int, qvr_int>{1, 1}, {-1, -1}, {2, -3}}) {
            placed x0 = place(n, incx, 2, 0, rng), y0 = place(n, incy, 2, 0, rng);
            float s_ref = 0, s3_ref = 0, c_ref[2] = {}, u_ref[2] = {};
            bool first = true;
            for (int ox : offsets)
                for (int oy : offsets) {
                    placed x = place(n, incx, 2, ox, rng), y = place(n, incy, 2, oy, rng);
                    x.assign(x0.copy());
                    y.assign(y0.copy());
                    // The real members read the same floats as 2n real elements (or n strided).
                    const qvr_int nr = (incx == 2) ? n : 2 * n;
                    const float s = qvr::sdot_cnr(&nr, x.data(), &incx, y.data(), &incy);
                    const float s3 = ssse3 ? qvr::sdot_ssse3(&nr, x.data(), &incx, y.data(), &incy) : 0.0f;
                    float c[2], u[2];
                    qvr::cdotc_cnr(c, &n, x.data(), &incx, y.data(), &incy);
                    qvr::cdotu_cnr(u, &n, x.data(), &incx, y.data(), &incy);
                    if (first) {
                        s_ref = s, s3_ref = s3, c_ref[0] = c[0], c_ref[1] = c[1], u_ref[0] = u[0], u_ref[1] = u[1];
                        first = false;
                        continue;
                    }
                    const std::string where = walk_text(n, incx, incy, ox, oy);
                    ASSERT_TRUE(same_result(s, s_ref)) << "sdot_cnr " << where;
                    ASSERT_TRUE(same_result(c, {c_ref[0], c_ref[1]})) << "cdotc_cnr " << where;
                    ASSERT_TRUE(same_result(u, {u_ref[0], u_ref[1]})) << "cdotu_cnr " << where;
                    if (ssse3 && incx != 2) {
                        ASSERT_TRUE(same_result(s3, s3_ref)) << "sdot_ssse3 " << where;
                    }
                }
        }
    }
}

// Both increments -1 on the members that take them as the unit-stride case:
// both vectors are read forward from the given pointers, so the bits equal
// those of both increments 1.
TEST(DotUnitStride, BothNegativeReadsForward) {
    const sdot_member* forward_sdot[] = {&qvr_test::named(sdot_members, "sdot_cnr"),
                                         &qvr_test::named(sdot_members, "sdot_sse2"),
                                         &qvr_test::named(sdot_members, "sdot_ssse3")};
    std::mt19937 rng(23);
    const qvr_int p1 = 1, m1 = -1;
    for (qvr_int n : {qvr_int(3), qvr_int(50), qvr_int(1001)}) {
        placed x = place(n, 1, 2, 8, rng), y = place(n, 1, 2, 12, rng);
        for (const sdot_member* m : forward_sdot) {
            if (!qvr_test::path_supported(m->tag)) continue;
            const qvr_int nr = 2 * n;
            EXPECT_TRUE(same_result(m->fn(&nr, x.data(), &p1, y.data(), &p1), m->fn(&nr, x.data(), &m1, y.data(), &m1)))
                << m->name << " n=" << n;
        }
        qvr_test::for_each_runnable(cdot_members, [&](const cdot_member& m) {
            const std::string tag = m.tag;
            if (tag == "avx512" || tag == "avx512m" || tag == "sse42") return;
            float a[2], b[2];
            m.fn(a, &n, x.data(), &p1, y.data(), &p1);
            m.fn(b, &n, x.data(), &m1, y.data(), &m1);
            EXPECT_TRUE(same_result(b, {a[0], a[1]})) << m.name << " n=" << n;
        });
    }
}

// ===========================================================================
// Byte strides too large for 32-bit gather offsets: the strided AVX-512 case
// switches to 64-bit offsets and still reads the same elements.
TEST(CdotAvx512, HugeStridesReadTheSameElements) {
    const cdot_member* wide[] = {
        &qvr_test::named(cdot_members, "cdotc_avx512"), &qvr_test::named(cdot_members, "cdotu_avx512"),
        &qvr_test::named(cdot_members, "cdotc_avx512m"), &qvr_test::named(cdot_members, "cdotu_avx512m")};
    bool any = false;
    for (const cdot_member* m : wide) any = any || qvr_test::path_supported(m->tag);
    if (!any) GTEST_SKIP() << "processor lacks avx512m and avx512";
    const qvr_int limit_inc = 143165576 / 8;  // the largest stride with 32-bit offsets
    const qvr_int n = 20;
    for (qvr_int inc : {limit_inc, limit_inc + 1, -(limit_inc + 1)}) {
        const size_t bytes = size_t(span(n, inc)) * 8 + 8;
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (map == MAP_FAILED) GTEST_SKIP() << "no address space for a " << bytes << "-byte mapping";
        // x at element stride inc, y interleaved 8 bytes later; compact copies for comparison.
        float* x = static_cast<float*>(map);
        float* y = x + 2;
        std::mt19937 rng(41);
        std::vector<float> cx(2 * n), cy(2 * n);
        for (qvr_int k = 0; k < n; ++k) {
            const qvr_int e = 2 * at(n, inc, k);
            for (int w = 0; w < 2; ++w) {
                cx[2 * k + w] = x[e + w] = draw(rng);
                cy[2 * k + w] = y[e + w] = draw(rng);
            }
        }
        const qvr_int two = 2;
        for (const cdot_member* m : wide) {
            if (!qvr_test::path_supported(m->tag)) continue;
            float big[2], small[2];
            m->fn(big, &n, x, &inc, y, &inc);
            // The same logical elements at increment 2 (forward order).
            std::vector<float> sx(4 * n), sy(4 * n);
            for (qvr_int k = 0; k < n; ++k)
                for (int w = 0; w < 2; ++w) {
                    sx[4 * k + w] = cx[2 * k + w];
                    sy[4 * k + w] = cy[2 * k + w];
                }
            m->fn(small, &n, sx.data(), &two, sy.data(), &two);
            EXPECT_TRUE(same_result(big, {small[0], small[1]})) << m->name << " inc=" << inc;
        }
        munmap(map, bytes);
    }
}

// ===========================================================================
// The dispatchers take the member of the chosen code-path index, and the
// reproducible member at indexes 0 and 2 unless the branch is OFF. The probe
// names the members whose bits equal the dispatcher's answer.
TEST(DotDispatch, EachIndexTakesItsMember) {
    const std::vector<std::string> runnable = qvr_test::runnable_paths();
    // Members that are one body give the same bits: the real AVX-512 pair and
    // the real AVX / SSE4.2 pair.
    auto sdot_class = [](const std::string& t) -> std::vector<std::string> {
        if (t == "avx512" || t == "avx512m") return {"avx512", "avx512m"};
        if (t == "avx" || t == "sse42") return {"avx", "sse42"};
        return {t};
    };
    for (const qvr_test::dispatch_row& r : qvr_test::runnable_dispatch_rows()) {
        const qvr_test::probe_result p = qvr_test::run_probe("level1_dot", runnable, qvr_test::dispatch_env(r));
        std::string want = "sdot";
        for (const std::string& t : runnable)
            for (const std::string& c : sdot_class(r.member))
                if (t == c) want += " " + t;
        want += std::string("\ncdotc ") + r.member + "\ncdotu " + r.member + "\n";
        EXPECT_EQ(p.exit_code, 0) << p.err;
        EXPECT_EQ(p.out, want) << qvr_test::describe(r);
    }
}

}  // namespace
