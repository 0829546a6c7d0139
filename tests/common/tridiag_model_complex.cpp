#include "common/tridiag_model_complex.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace qvr_test {
namespace {

struct z {
    float r, i;
};
z operator+(z a, z b) { return {a.r + b.r, a.i + b.i}; }

z at(const float* p, qvr_int k) { return {p[2 * k], p[2 * k + 1]}; }
void put(float* p, qvr_int k, z v) {
    p[2 * k] = v.r;
    p[2 * k + 1] = v.i;
}

bool fused_path(htrd_path p) { return p != htrd_path::sse && p != htrd_path::avx; }
bool wide_path(htrd_path p) { return p == htrd_path::avx512 || p == htrd_path::avx512m; }

// alpha * v (t = alpha*x and alpha*s).
z alpha_times(htrd_path p, z al, z v) {
    if (wide_path(p)) return {std::fma(v.r, al.r, -(al.i * v.i)), std::fma(v.i, al.r, al.i * v.r)};
    if (fused_path(p)) return {std::fma(al.r, v.r, -(al.i * v.i)), std::fma(al.r, v.i, al.i * v.r)};
    const float rr = al.r * v.r, ii = al.i * v.i, ri = al.r * v.i, ir = al.i * v.r;
    return {rr - ii, ri + ir};
}
// t * a: the axpy term.
z axpy(htrd_path p, z t, z a) {
    if (wide_path(p)) return {std::fma(a.r, t.r, -(a.i * t.i)), std::fma(a.r, t.i, a.i * t.r)};
    if (fused_path(p)) return {std::fma(t.r, a.r, -(t.i * a.i)), std::fma(t.r, a.i, t.i * a.r)};
    const float rr = t.r * a.r, ii = t.i * a.i, ri = t.r * a.i, ir = t.i * a.r;
    return {rr - ii, ri + ir};
}
// conj(a) * x: the dot term.
z dotc(htrd_path p, z a, z x) {
    if (wide_path(p)) {
        const z c{a.r, -a.i};  // x * conj(a), x the first factor
        return {std::fma(x.r, c.r, -(x.i * c.i)), std::fma(x.r, c.i, x.i * c.r)};
    }
    if (fused_path(p)) return {std::fma(a.r, x.r, a.i * x.i), std::fma(-a.i, x.r, a.r * x.i)};
    const float rr = a.r * x.r, ii = a.i * x.i, ri = a.r * x.i, ir = a.i * x.r;
    return {rr + ii, ri - ir};
}
// t * conj(a): the mirrored term of a diagonal block, never fused.
z mirror(z t, z a) {
    const float rr = t.r * a.r, ii = t.i * a.i, ir = t.i * a.r, ri = t.r * a.i;
    return {rr + ii, ir - ri};
}
// v + d*t, fused on the fused paths.
z plus_diag(htrd_path p, z v, float d, z t) {
    if (fused_path(p)) return {std::fma(d, t.r, v.r), std::fma(d, t.i, v.i)};
    const z e{d * t.r, d * t.i};
    return v + e;
}

int parts_of(htrd_path p) { return p == htrd_path::sse ? 2 : 4; }

// The dot sum of the terms `c` in the order of partial sums: `lead` terms
// taken singly as the start value, then steps of `step` rows dealt round-robin
// to `parts` sums (if one step fits), folded by halves, then one at a time.
z ordered_sum(const std::vector<z>& c, int parts, int step, bool lead) {
    const qvr_int L = static_cast<qvr_int>(c.size());
    const qvr_int from = (lead && L > 0) ? 1 : 0;
    const z start = from ? c[0] : z{0.0f, 0.0f};
    const qvr_int body = (L - from) / step * step;
    z s = start;
    if (body > 0) {
        std::vector<z> part(parts, z{0.0f, 0.0f});
        part[0] = start;
        for (qvr_int q = 0; q < body; ++q) part[q % parts] = part[q % parts] + c[from + q];
        for (int h = parts / 2; h > 0; h /= 2)
            for (int l = 0; l < h; ++l) part[l] = part[l] + part[l + h];
        s = part[0];
    }
    for (qvr_int q = from + body; q < L; ++q) s = s + c[q];
    return s;
}

// The AVX-512 lane sums.
z lane_sum(const std::vector<z>& c, bool two) {
    const qvr_int L = static_cast<qvr_int>(c.size());
    z first[8], second[8];
    for (int l = 0; l < 8; ++l) first[l] = second[l] = z{0.0f, 0.0f};
    for (qvr_int q = 0; q < L; ++q) {
        const bool in_second = two && q < L / 16 * 16 && q % 16 >= 8;
        z& slot = in_second ? second[q % 8] : first[q % 8];
        slot = slot + c[q];
    }
    if (two)
        for (int l = 0; l < 8; ++l) first[l] = first[l] + second[l];
    for (int l = 0; l < 4; ++l) first[l] = first[l] + first[l + 4];
    for (int l = 0; l < 2; ++l) first[l] = first[l] + first[l + 2];
    return first[0] + first[1];
}

struct problem {
    htrd_path path;
    bool upper;
    qvr_int m, lda;
    z al;
    const float *a, *x;
    float* y;
    z A(qvr_int r, qvr_int c) const { return at(a + 2 * c * lda, r); }
    z X(qvr_int r) const { return at(x, r); }
    z Y(qvr_int r) const { return at(y, r); }
};

// One column, single-column order; `lead`: the first off-diagonal row starts
// the sum.
void column(const problem& P, qvr_int j, bool lead) {
    const z t = alpha_times(P.path, P.al, P.X(j));
    const float d = P.A(j, j).r;
    const qvr_int lo = P.upper ? 0 : j + 1, hi = P.upper ? j : P.m;
    if (!P.upper) put(P.y, j, plus_diag(P.path, P.Y(j), d, t));
    std::vector<z> c;
    for (qvr_int r = lo; r < hi; ++r) {
        put(P.y, r, P.Y(r) + axpy(P.path, t, P.A(r, j)));
        c.push_back(dotc(P.path, P.A(r, j), P.X(r)));
    }
    z s;
    if (P.path == htrd_path::avx512) s = lane_sum(c, false);
    else if (P.path == htrd_path::avx512m) s = lane_sum(c, true);
    else s = ordered_sum(c, parts_of(P.path), 2 * parts_of(P.path), lead);
    const z u = alpha_times(P.path, P.al, s);
    if (P.upper) put(P.y, j, plus_diag(P.path, P.Y(j) + u, d, t));
    else put(P.y, j, P.Y(j) + u);
}

}  // namespace

const char* htrd_path_name(htrd_path p) {
    switch (p) {
        case htrd_path::sse: return "sse";
        case htrd_path::avx: return "avx";
        case htrd_path::avx2: return "avx2";
        case htrd_path::avx512: return "avx512";
        case htrd_path::avx512m: return "avx512m";
    }
    return "?";
}
const char* htrd_variant_name(htrd_variant v) {
    return v == htrd_variant::aligned ? "aligned" : v == htrd_variant::offset ? "offset" : "general";
}

void htrd_scale(htrd_path path, qvr_int m, const float* beta, float* y) {
    const float br = beta[0], bi = beta[1];
    if (br == 1.0f && bi == 0.0f) return;
    for (qvr_int r = 0; r < m; ++r) {
        const z v = at(y, r);
        z w;
        if (br == 0.0f && bi == 0.0f) w = {0.0f, 0.0f};
        else if (wide_path(path)) w = {std::fma(v.r, br, -(v.i * bi)), std::fma(v.r, bi, v.i * br)};
        else if (path == htrd_path::avx2)
            w = {std::fma(br, v.r, -(bi * v.i)), r < m / 8 * 8 ? std::fma(br, v.i, bi * v.r) : std::fma(v.r, bi, v.i * br)};
        else {
            const float rr = br * v.r, ii = bi * v.i, ri = br * v.i, ir = bi * v.r;
            w = {rr - ii, ri + ir};
        }
        put(y, r, w);
    }
}

void htrd_columns(htrd_path path, bool upper, qvr_int m, qvr_int n, const float* alpha, const float* a, qvr_int lda,
                  const float* x, float* y) {
    const problem P{path, upper, m, lda, {alpha[0], alpha[1]}, a, x, y};
    for (qvr_int q = 0; q < n; ++q) column(P, upper ? m - 1 - q : q, false);
}

htrd_variant htrd_variant_of(const float* a, qvr_int lda, const float* x, const float* y) {
    auto cls = [](const float* p) {
        const auto b = reinterpret_cast<std::uintptr_t>(p) & 15u;
        return b == 0 ? 0 : b == 8 ? 1 : -1;
    };
    if (lda & 1) return htrd_variant::general;
    const int ca = cls(a), cx = cls(x), cy = cls(y);
    if (ca == cx && cx == cy && ca == 0) return htrd_variant::aligned;
    if (ca == cx && cx == cy && ca == 1) return htrd_variant::offset;
    return htrd_variant::general;
}

void htrd_blocked(htrd_path path, htrd_variant v, bool upper, qvr_int m, qvr_int n, const float* alpha, const float* a,
                  qvr_int lda, const float* x, float* y) {
    const problem P{path, upper, m, lda, {alpha[0], alpha[1]}, a, x, y};
    const int parts = parts_of(path);
    const bool off = v == htrd_variant::offset;
    const qvr_int passes = n / 4;
    for (qvr_int b = 0; b < passes; ++b) {
        const qvr_int c0 = upper ? m - 4 * (b + 1) : 4 * b;
        z t[4];
        float d[4];
        for (int i = 0; i < 4; ++i) {
            t[i] = alpha_times(path, P.al, P.X(c0 + i));
            d[i] = P.A(c0 + i, c0 + i).r;
        }
        auto p = [&](qvr_int r, int i) { return axpy(path, t[i], P.A(r, c0 + i)); };
        auto q = [&](int i, int k) { return mirror(t[i], P.A(c0 + i, c0 + k)); };
        auto yv = [&](int i) { return P.Y(c0 + i); };
        // The rows outside the block and the four dot sums.
        z u[4];
        auto rows = [&]() {
            const qvr_int lo = upper ? 0 : c0 + 4, hi = upper ? c0 : m;
            std::vector<z> c[4];
            for (qvr_int r = lo; r < hi; ++r) {
                const bool alone = off && r == lo && upper;
                const z sum4 = ((p(r, 0) + p(r, 1)) + p(r, 2)) + p(r, 3);
                put(y, r, alone ? sum4 + P.Y(r) : (((P.Y(r) + p(r, 0)) + p(r, 1)) + p(r, 2)) + p(r, 3));
                for (int i = 0; i < 4; ++i) c[i].push_back(dotc(path, P.A(r, c0 + i), P.X(r)));
            }
            for (int i = 0; i < 4; ++i) u[i] = alpha_times(path, P.al, ordered_sum(c[i], parts, parts, off));
        };
        z w[4];
        if (upper) {
            rows();
            if (v == htrd_variant::aligned) {
                w[0] = plus_diag(path, (p(c0, 1) + p(c0, 2)) + p(c0, 3), d[0], t[0]) + (yv(0) + u[0]);
                w[1] = ((plus_diag(path, yv(1) + u[1], d[1], t[1]) + p(c0 + 1, 2)) + p(c0 + 1, 3)) + q(0, 1);
                w[2] = (plus_diag(path, (yv(2) + u[2]) + q(1, 2), d[2], t[2]) + p(c0 + 2, 3)) + q(0, 2);
                w[3] = plus_diag(path, ((yv(3) + u[3]) + q(1, 3)) + q(2, 3), d[3], t[3]) + q(0, 3);
            } else {
                w[0] = ((plus_diag(path, p(c0, 1), d[0], t[0]) + p(c0, 2)) + p(c0, 3)) + (yv(0) + u[0]);
                w[1] = (plus_diag(path, (yv(1) + u[1]) + q(0, 1), d[1], t[1]) + p(c0 + 1, 2)) + p(c0 + 1, 3);
                w[2] = plus_diag(path, ((yv(2) + u[2]) + q(0, 2)) + q(1, 2), d[2], t[2]) + p(c0 + 2, 3);
                w[3] = plus_diag(path, (((yv(3) + u[3]) + q(0, 3)) + q(1, 3)) + q(2, 3), d[3], t[3]);
            }
            for (int i = 0; i < 4; ++i) put(y, c0 + i, w[i]);
        } else {
            w[0] = ((plus_diag(path, yv(0), d[0], t[0]) + q(1, 0)) + q(2, 0)) + q(3, 0);
            w[1] = (plus_diag(path, yv(1) + p(c0 + 1, 0), d[1], t[1]) + q(2, 1)) + q(3, 1);
            w[2] = plus_diag(path, (yv(2) + p(c0 + 2, 0)) + p(c0 + 2, 1), d[2], t[2]) + q(3, 2);
            w[3] = plus_diag(path, ((yv(3) + p(c0 + 3, 0)) + p(c0 + 3, 1)) + p(c0 + 3, 2), d[3], t[3]);
            for (int i = 0; i < 4; ++i) put(y, c0 + i, w[i]);
            rows();
            for (int i = 0; i < 4; ++i) put(y, c0 + i, yv(i) + u[i]);
        }
    }
    for (qvr_int k = 4 * passes; k < n; ++k) {
        const qvr_int j = upper ? m - 1 - k : k;
        bool lead = false;
        if (upper) lead = off;
        else lead = (v == htrd_variant::aligned && j % 2 == 0) || (off && j % 2 == 1);
        column(P, j, lead);
    }
}

void htrd_reference(bool upper, qvr_int m, qvr_int n, const float* alpha, const float* a, qvr_int lda, const float* x,
                    const float* y0, long double* out, long double* bound) {
    using ld = long double;
    std::vector<ld> sr(m, 0), si(m, 0), mag(m, 0);
    auto add = [&](qvr_int r, ld ar, ld ai, qvr_int k) {  // (ar + i ai) * x[k] into row r
        const ld xr = x[2 * k], xi = x[2 * k + 1];
        sr[r] += ar * xr - ai * xi;
        si[r] += ar * xi + ai * xr;
        mag[r] += std::sqrt(ar * ar + ai * ai) * std::sqrt(xr * xr + xi * xi);
    };
    for (qvr_int q = 0; q < n; ++q) {
        const qvr_int j = upper ? m - 1 - q : q;
        const float* col = a + 2 * j * lda;
        add(j, col[2 * j], 0, j);
        const qvr_int lo = upper ? 0 : j + 1, hi = upper ? j : m;
        for (qvr_int r = lo; r < hi; ++r) {
            add(r, col[2 * r], col[2 * r + 1], j);
            add(j, col[2 * r], -ld(col[2 * r + 1]), r);
        }
    }
    const ld alr = alpha[0], ali = alpha[1], alm = std::sqrt(alr * alr + ali * ali);
    for (qvr_int r = 0; r < m; ++r) {
        out[2 * r] = alr * sr[r] - ali * si[r] + y0[2 * r];
        out[2 * r + 1] = alr * si[r] + ali * sr[r] + y0[2 * r + 1];
        bound[r] = alm * mag[r] + std::sqrt(ld(y0[2 * r]) * y0[2 * r] + ld(y0[2 * r + 1]) * y0[2 * r + 1]);
    }
}

}  // namespace qvr_test
