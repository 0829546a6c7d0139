#include "blas/level3/trsm/strsm_baseline_model.h"

#include <cstring>

#include "blas/level3/baseline_gemm_model.h"

namespace qvr_test {

aligned_like::aligned_like(const float* like, int64_t count) : store_(static_cast<size_t>(count) + 32) {
    const uintptr_t want = reinterpret_cast<uintptr_t>(like) & 63;
    unsigned char* base = reinterpret_cast<unsigned char*>(store_.data());
    const uintptr_t at = reinterpret_cast<uintptr_t>(base);
    p_ = reinterpret_cast<float*>(base + ((want - (at & 63)) & 63));
}

namespace {

// Single elements from p up to its next 16-byte boundary; -1 when p is not
// 4-byte aligned.
int64_t to_boundary(const void* p) {
    const uintptr_t ad = reinterpret_cast<uintptr_t>(p);
    if ((ad & 3) != 0) return -1;
    return static_cast<int64_t>(((16 - (ad & 15)) & 15) / 4);
}

// x := (x - s) times the reciprocal of the diagonal (none when unit).
float finish(float x, float s, bool unit, float d) {
    const float v = x - s;
    return unit ? v : v * (1.0f / d);
}

// A sum of terms a[t] * x[t], t = 0 .. terms - 1: one scalar (head < 0), or a
// head of single terms into lane 0, four-lane partials over groups of
// `group` (4 or 8; with 8 and `two`, the second half into a second partial),
// the reduction (0 + 2) + (1 + 3) and then the terms after the last group.
float grouped_sum(const float* a, const float* x, int64_t terms, int64_t head, int group, bool two) {
    if (head < 0) {
        float s = 0.0f;
        for (int64_t t = 0; t < terms; ++t) s = s + a[t] * x[t];
        return s;
    }
    float h = 0.0f;
    for (int64_t t = 0; t < head; ++t) h = h + a[t] * x[t];
    float p[4] = {h, 0.0f, 0.0f, 0.0f}, q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int64_t t = head;
    for (; t + group <= terms; t += group) {
        for (int l = 0; l < 4; ++l) p[l] = p[l] + a[t + l] * x[t + l];
        if (group == 8)
            for (int l = 0; l < 4; ++l) {
                float& acc = two ? q[l] : p[l];
                acc = acc + a[t + 4 + l] * x[t + 4 + l];
            }
    }
    if (two)
        for (int l = 0; l < 4; ++l) p[l] = p[l] + q[l];
    float r = (p[0] + p[2]) + (p[1] + p[3]);
    for (; t < terms; ++t) r = r + a[t] * x[t];
    return r;
}

}  // namespace

void model_solve_left_notrans(bool upper, bool unit, int64_t m, int64_t n, const float* a, int64_t lda, float* b,
                              int64_t ldb) {
    auto A = [&](int64_t i, int64_t k) { return a[i + k * lda]; };
    auto row = [&](int64_t pos) { return upper ? m - 1 - pos : pos; };
    const int64_t m4 = m / 4 * 4, rem = m % 4;
    for (int64_t j = 0; j < n; ++j) {
        float* x = b + j * ldb;
        auto fin = [&](int64_t r, float s) { x[r] = finish(x[r], s, unit, unit ? 1.0f : A(r, r)); };
        for (int64_t bs = 0; bs < m4; bs += 4) {
            int64_t r[4];
            float s[4];
            for (int i = 0; i < 4; ++i) r[i] = row(bs + i), s[i] = 0.0f;
            const int64_t k0 = upper ? r[0] + 1 : 0, k1 = upper ? m : r[0];
            for (int64_t k = k0; k < k1; ++k)
                for (int i = 0; i < 4; ++i) s[i] = s[i] + A(r[i], k) * x[k];
            for (int i = 0; i < 4; ++i) {
                for (int p = 0; p < i; ++p) s[i] = s[i] + A(r[i], r[p]) * x[r[p]];
                fin(r[i], s[i]);
            }
        }
        if (rem >= 2) {
            const int64_t r0 = row(m4), r1 = row(m4 + 1);
            const int64_t k0 = upper ? r0 + 1 : 0, k1 = upper ? m : r0;
            float e[2] = {0.0f, 0.0f}, o[2] = {0.0f, 0.0f};
            for (int64_t k = k0; k < k1; ++k) {
                float* acc = (k - k0) % 2 == 0 ? e : o;
                acc[0] = acc[0] + A(r0, k) * x[k];
                acc[1] = acc[1] + A(r1, k) * x[k];
            }
            fin(r0, e[0] + o[0]);
            fin(r1, (e[1] + o[1]) + A(r1, r0) * x[r0]);
        }
        if (rem % 2 == 1) {
            const int64_t r = row(m - 1), k0 = upper ? 1 : 0, terms = m - 1, g8 = terms / 8 * 8;
            float acc[8] = {};
            for (int64_t t = 0; t < g8; ++t) acc[t % 8] = acc[t % 8] + A(r, k0 + t) * x[k0 + t];
            float s = acc[0];
            for (int t = 1; t < 8; ++t) s = s + acc[t];
            for (int64_t t = terms - 1; t >= g8; --t) s = s + A(r, k0 + t) * x[k0 + t];
            fin(r, s);
        }
    }
}

void model_solve_left_trans(bool peel, bool upper, bool unit, int64_t m, int64_t n, const float* a, int64_t lda,
                            float* b, int64_t ldb) {
    auto A = [&](int64_t k, int64_t r) -> const float& { return a[k + r * lda]; };
    auto row = [&](int64_t pos) { return upper ? pos : m - 1 - pos; };
    // The head of a sum whose aligned column starts at `col`.
    auto head_of = [&](bool peeled, const float* col, int64_t terms, int group) -> int64_t {
        if (!peeled) return terms >= group ? 0 : -1;
        const int64_t p = to_boundary(col);
        if (p < 0 || terms < group || terms < p + group) return -1;
        return p;
    };
    const int64_t m4 = m / 4 * 4, rem = m % 4;
    for (int64_t j = 0; j < n; ++j) {
        float* x = b + j * ldb;
        auto solve_rows = [&](const int64_t* r, int count, float* s) {
            for (int i = 0; i < count; ++i) {
                for (int p = 0; p < i; ++p) s[i] = s[i] + A(r[p], r[i]) * x[r[p]];
                x[r[i]] = finish(x[r[i]], s[i], unit, unit ? 1.0f : A(r[i], r[i]));
            }
        };
        for (int64_t bs = 0; bs < m4; bs += 4) {
            int64_t r[4];
            for (int i = 0; i < 4; ++i) r[i] = row(bs + i);
            const int64_t lo = upper ? r[0] : r[3], hi = upper ? r[3] : r[0];
            const int64_t k0 = upper ? 0 : hi + 1, terms = upper ? lo : m - hi - 1;
            const int64_t head = head_of(peel && unit, &A(k0, hi), terms, 4);
            float s[4];
            for (int i = 0; i < 4; ++i) s[i] = grouped_sum(&A(k0, r[i]), x + k0, terms, head, 4, false);
            solve_rows(r, 4, s);
        }
        if (rem >= 2) {
            const int64_t r[2] = {row(m4), row(m4 + 1)};
            const int64_t lo = upper ? r[0] : r[1], hi = upper ? r[1] : r[0];
            const int64_t k0 = upper ? 0 : hi + 1, terms = m4;
            const int64_t head = head_of(peel, &A(k0, hi), terms, 8);
            float s[2];
            for (int i = 0; i < 2; ++i) s[i] = grouped_sum(&A(k0, r[i]), x + k0, terms, head, 8, r[i] == lo);
            solve_rows(r, 2, s);
        }
        if (rem % 2 == 1) {
            const int64_t r[1] = {row(m - 1)};
            const int64_t k0 = upper ? 0 : 1, terms = m - 1;
            const int64_t head = head_of(peel, &A(k0, r[0]), terms, 8);
            float s[1] = {grouped_sum(&A(k0, r[0]), x + k0, terms, head, 8, true)};
            solve_rows(r, 1, s);
        }
    }
}

void model_solve_right(const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda, float* b,
                       int64_t ldb) {
    auto A = [&](int64_t i, int64_t k) { return a[i + k * lda]; };
    auto col = [&](int64_t j) { return b + j * ldb; };
    auto scale = [&](int64_t j, float t) {
        for (int64_t i = 0; i < m; ++i) col(j)[i] = t * col(j)[i];
    };
    auto update = [&](int64_t j, int64_t k, float f) {
        for (int64_t i = 0; i < m; ++i) col(j)[i] = col(j)[i] - f * col(k)[i];
    };
    const bool unit = c.unit();
    if (c.no_transpose()) {
        for (int64_t s = 0; s < n; ++s) {
            const int64_t j = c.upper() ? s : n - 1 - s;
            if (alpha != 1.0f) scale(j, alpha);
            if (c.upper())
                for (int64_t k = 0; k < j; ++k) update(j, k, A(k, j));
            else
                for (int64_t k = j + 1; k < n; ++k) update(j, k, A(k, j));
            if (!unit) scale(j, 1.0f / A(j, j));
        }
        return;
    }
    for (int64_t s = 0; s < n; ++s) {
        const int64_t k = c.upper() ? n - 1 - s : s;
        if (!unit) scale(k, 1.0f / A(k, k));
        if (c.upper())
            for (int64_t j = 0; j < k; ++j) update(j, k, A(j, k));
        else
            for (int64_t j = k + 1; j < n; ++j) update(j, k, A(j, k));
        if (alpha != 1.0f) scale(k, alpha);
    }
}

namespace {

int64_t careful_peel(const float* first_b, int64_t q) {
    const int64_t h = to_boundary(first_b);
    return h < 0 ? q : h;
}

bool subnormal(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return (u & 0x7F800000u) == 0 && (u & 0x007FFFFFu) != 0;
}

void model_update(bool peel, char ta, char tb, int64_t m, int64_t n, int64_t k, const float* a, int64_t lda,
                  const float* b, int64_t ldb, float* c, int64_t ldc) {
    if (m < 1 || n < 1) return;
    gemm_args<float> g;
    g.transa = ta;
    g.transb = tb;
    g.m = m;
    g.n = n;
    g.k = k;
    g.alpha = -1.0f;
    g.a = a;
    g.lda = lda;
    g.b = b;
    g.ldb = ldb;
    g.beta = 1.0f;
    g.c = c;
    g.ldc = ldc;
    baseline_gemm_model<float>::driver(g, c, peel, false);
}

// One level of the sweep: blocks of `block` in solve order, chunks of the
// other dimension, solve then one update per pair.
template <class Solve>
void model_sweep(bool peel, const trsm_case& c, int64_t m, int64_t n, const float* a, int64_t lda, float* b,
                 int64_t ldb, int64_t block, int64_t chunk, Solve solve) {
    const int64_t order = c.left() ? m : n, other = c.left() ? n : m;
    const bool fwd = c.forward();
    const char ta = c.no_transpose() ? 'N' : 'T';
    std::vector<std::pair<int64_t, int64_t>> blocks;
    if (fwd)
        for (int64_t p = 0; p < order; p += block) blocks.push_back({p, std::min(block, order - p)});
    else
        for (int64_t e = order; e > 0; e -= block) blocks.push_back({e - std::min(block, e), std::min(block, e)});
    for (auto [p, w] : blocks) {
        const int64_t r0 = fwd ? p + w : 0, rl = fwd ? order - p - w : p;
        for (int64_t q = 0; q < other; q += chunk) {
            const int64_t cn = std::min(chunk, other - q);
            solve(p, w, q, cn);
            if (c.left()) {
                const float* first = c.no_transpose() ? a + r0 + p * lda : a + p + r0 * lda;
                model_update(peel, ta, 'N', rl, cn, w, first, lda, b + p + q * ldb, ldb, b + r0 + q * ldb, ldb);
            } else {
                const float* second = c.no_transpose() ? a + p + r0 * lda : a + r0 + p * lda;
                model_update(peel, 'N', ta, cn, rl, w, b + q + p * ldb, ldb, second, lda, b + q + r0 * ldb, ldb);
            }
        }
    }
}

}  // namespace

void model_part_02(bool peel, const trsm_case& c, int64_t m, int64_t n, const float* a, int64_t lda, float* b,
                   int64_t ldb) {
    const int64_t chunk = c.left() ? (c.no_transpose() && c.upper() ? 1024 : 2048) : 256;
    model_sweep(peel, c, m, n, a, lda, b, ldb, 64, chunk, [&](int64_t p, int64_t w, int64_t q, int64_t cn) {
        const float* ad = a + p + p * lda;
        if (!c.left())
            model_solve_right(c, cn, w, 1.0f, ad, lda, b + q + p * ldb, ldb);
        else if (c.no_transpose())
            model_solve_left_notrans(c.upper(), c.unit(), w, cn, ad, lda, b + p + q * ldb, ldb);
        else
            model_solve_left_trans(peel, c.upper(), c.unit(), w, cn, ad, lda, b + p + q * ldb, ldb);
    });
}

void model_part_03(bool peel, const trsm_case& c, int64_t m, int64_t n, const float* a, int64_t lda, float* b,
                   int64_t ldb) {
    model_sweep(peel, c, m, n, a, lda, b, ldb, 128, 1024, [&](int64_t p, int64_t w, int64_t q, int64_t cn) {
        model_part_02(peel, c, cn, w, a + p + p * lda, lda, b + q + p * ldb, ldb);
    });
}

void model_careful(bool peel, const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda,
                   float* b, int64_t ldb) {
    trsm_model_options o;
    o.reciprocal = false;
    o.fused = false;
    o.lanes = 4;
    o.peel = peel ? careful_peel : nullptr;
    trsm_model(c, m, n, alpha, a, lda, b, ldb, o);
}

void model_entry(bool peel, const trsm_case& c, int64_t m, int64_t n, float alpha, const float* a, int64_t lda,
                 float* b, int64_t ldb) {
    if (m < 1 || n < 1) return;
    const int64_t order = c.left() ? m : n;
    if (!c.unit())
        for (int64_t i = 0; i < order; ++i)
            if (subnormal(a[i + i * lda])) {
                model_careful(peel, c, m, n, alpha, a, lda, b, ldb);
                return;
            }
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) {
            float& e = b[i + j * ldb];
            if (alpha == 0.0f)
                e = 0.0f;
            else if (alpha != 1.0f)
                e = alpha * e;
        }
    if (alpha == 0.0f) return;
    if (c.left()) {
        const int64_t chunk = c.no_transpose() && c.upper() ? 1024 : 2048;
        model_sweep(peel, c, m, n, a, lda, b, ldb, 256, chunk, [&](int64_t p, int64_t w, int64_t q, int64_t cn) {
            model_part_02(peel, c, w, cn, a + p + p * lda, lda, b + p + q * ldb, ldb);
        });
    } else {
        model_sweep(peel, c, m, n, a, lda, b, ldb, 256, 1024, [&](int64_t p, int64_t w, int64_t q, int64_t cn) {
            model_part_03(peel, c, cn, w, a + p + p * lda, lda, b + q + p * ldb, ldb);
        });
    }
}

}  // namespace qvr_test
