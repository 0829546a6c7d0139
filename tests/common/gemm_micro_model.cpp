#include "common/gemm_micro_model.h"

#include <cmath>
#include <iterator>

namespace qvr_test {

std::vector<std::int64_t> micro_panels(std::int64_t extent, int block) {
    std::vector<std::int64_t> out;
    std::int64_t left = extent;
    for (; left >= block; left -= block) out.push_back(block);
    int top = 1;
    while (top * 2 < block) top *= 2;
    for (int h = top; h >= 1; h /= 2)
        if (left & h) out.push_back(h);
    return out;
}

int micro_partial_sums(micro_rule rule, int h, int w) {
    struct shape {
        int h, w, sums;
    };
    // The tiles that keep more than one sum; every other tile keeps one.
    static const shape avx2_double[] = {
        {8, 1, 4}, {4, 4, 2}, {4, 1, 4}, {2, 1, 2}, {1, 4, 2}, {1, 2, 2}, {1, 1, 2},
    };
    static const shape avx2_single[] = {
        {8, 4, 2}, {8, 1, 2}, {4, 4, 2}, {4, 1, 2}, {2, 4, 2}, {2, 1, 2}, {1, 1, 2},
    };
    const shape* first = nullptr;
    const shape* last = nullptr;
    if (rule == micro_rule::avx2_double) {
        first = std::begin(avx2_double);
        last = std::end(avx2_double);
    } else if (rule == micro_rule::avx2_single) {
        first = std::begin(avx2_single);
        last = std::end(avx2_single);
    }
    for (const shape* s = first; s != last; ++s)
        if (s->h == h && s->w == w) return s->sums;
    return 1;
}

template <class S>
std::vector<S> pack_micro_a(const S* a, std::int64_t lda, std::int64_t m, std::int64_t k, int mr) {
    std::vector<S> out;
    out.reserve(static_cast<std::size_t>(m * k));
    std::int64_t r0 = 0;
    for (std::int64_t h : micro_panels(m, mr)) {
        for (std::int64_t p = 0; p < k; ++p)
            for (std::int64_t i = 0; i < h; ++i) out.push_back(a[(r0 + i) + p * lda]);
        r0 += h;
    }
    return out;
}

template <class S>
std::vector<S> pack_micro_b(const S* b, std::int64_t ldb, std::int64_t k, std::int64_t n, int nr,
                            micro_layout layout) {
    std::vector<S> out;
    out.reserve(static_cast<std::size_t>(k * n));
    auto at = [&](std::int64_t p, std::int64_t j) { return b[p + j * ldb]; };
    std::int64_t c0 = 0;
    for (std::int64_t w : micro_panels(n, nr)) {
        if (layout == micro_layout::plain) {
            for (std::int64_t p = 0; p < k; ++p)
                for (std::int64_t j = 0; j < w; ++j) out.push_back(at(p, c0 + j));
        } else {
            const std::int64_t q = k / 4;
            for (std::int64_t g = 0; g < q; ++g)
                for (std::int64_t j = 0; j < w; ++j)
                    for (std::int64_t s = 0; s < 4; ++s) out.push_back(at(4 * g + s, c0 + j));
            std::int64_t p = 4 * q;
            if (k - p >= 2) {
                for (std::int64_t j = 0; j < w; ++j) {
                    out.push_back(at(p, c0 + j));
                    out.push_back(at(p + 1, c0 + j));
                }
                p += 2;
            }
            if (k - p == 1)
                for (std::int64_t j = 0; j < w; ++j) out.push_back(at(p, c0 + j));
        }
        c0 += w;
    }
    return out;
}

namespace {

// Position of value (p, j) inside a B panel of w columns (j counted in the
// panel), k steps deep.
std::int64_t b_position(micro_layout layout, std::int64_t k, std::int64_t w, std::int64_t p, std::int64_t j) {
    if (layout == micro_layout::plain) return p * w + j;
    const std::int64_t q = k / 4;
    if (p < 4 * q) return 4 * w * (p / 4) + 4 * j + p % 4;
    const std::int64_t rest = 4 * w * q;
    if (k - 4 * q >= 2 && p < 4 * q + 2) return rest + 2 * j + (p - 4 * q);
    return rest + ((k - 4 * q >= 2) ? 2 * w : 0) + j;
}

}  // namespace

template <class S>
void micro_model(micro_rule rule, int mr, int nr, micro_layout layout, bool beta0, std::int64_t m,
                 std::int64_t n, std::int64_t k, const S* pa, const S* pb, S* c, std::int64_t ldc) {
    const std::vector<std::int64_t> rows = micro_panels(m, mr), cols = micro_panels(n, nr);
    const std::int64_t q = k / 4;
    std::int64_t r0 = 0;
    for (std::int64_t h : rows) {
        const S* a = pa + r0 * k;
        std::int64_t c0 = 0;
        for (std::int64_t w : cols) {
            const S* b = pb + c0 * k;
            const int parts = micro_partial_sums(rule, static_cast<int>(h), static_cast<int>(w));
            for (std::int64_t j = 0; j < w; ++j)
                for (std::int64_t i = 0; i < h; ++i) {
                    auto prod_into = [&](std::int64_t p, S acc) {
                        return static_cast<S>(std::fma(a[p * h + i], b[b_position(layout, k, w, p, j)], acc));
                    };
                    S sum = S(0);
                    std::int64_t p = 0;
                    if (parts > 1 && q > 0) {
                        S s[4] = {S(0), S(0), S(0), S(0)};
                        for (; p < 4 * q; ++p) s[p % parts] = prod_into(p, s[p % parts]);
                        sum = parts == 2 ? static_cast<S>(s[0] + s[1])
                                         : static_cast<S>(static_cast<S>(s[0] + s[1]) + static_cast<S>(s[2] + s[3]));
                    }
                    for (; p < k; ++p) sum = prod_into(p, sum);
                    S& cij = c[(r0 + i) + (c0 + j) * ldc];
                    cij = beta0 ? sum : static_cast<S>(sum + cij);
                }
            c0 += w;
        }
        r0 += h;
    }
}

#define QVR_MICRO_MODEL_INSTANCES_(S)                                                                        \
    template std::vector<S> pack_micro_a<S>(const S*, std::int64_t, std::int64_t, std::int64_t, int);        \
    template std::vector<S> pack_micro_b<S>(const S*, std::int64_t, std::int64_t, std::int64_t, int,         \
                                            micro_layout);                                                   \
    template void micro_model<S>(micro_rule, int, int, micro_layout, bool, std::int64_t, std::int64_t,       \
                                 std::int64_t, const S*, const S*, S*, std::int64_t);
QVR_MICRO_MODEL_INSTANCES_(float)
QVR_MICRO_MODEL_INSTANCES_(double)
#undef QVR_MICRO_MODEL_INSTANCES_

}  // namespace qvr_test
