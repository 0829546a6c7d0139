// The real GEMM micro-kernels of the AVX2 path: one template for the double
// pair (register block 12 x 4) and the single pair (24 x 4). Both walk the
// same plan with 256-bit vectors of their element type: three vectors of rows
// by four columns in the main tile, twelve accumulators, three A vectors and
// one broadcast B value, all sixteen vector registers.
//
// Rows that do not fill a main tile go to narrower tiles of exact height (the
// set bits of the rest, largest first), columns to tiles of 2 and 1 columns.
// A tile of 2 or more rows keeps each column in vectors of rows (256-bit
// vectors, a 128-bit one, or for 2 single rows the low 64 bits of one); a
// 1-row tile keeps its row in one vector of columns (column j in lane j) and
// broadcasts A instead of B.
//
// The order of the arithmetic is the result (gemm_microkernel_generic.h
// states it): every element of a tile starts from +0.0 and takes one fused
// multiply-add per k step. Some tiles keep two or four partial sums over the
// unrolled steps (four k steps per batch, step u of a batch into sum u mod P),
// joined as s0 + s1 or (s0 + s1) + (s2 + s3) after the last batch, before the
// k mod 4 single steps fuse into the joined sum; which tiles do is fixed per
// precision (double_plan / single_plan below) and makes an element's bits
// depend on the tile it falls in. C is then added (sum first) or, in the
// beta-zero twin, overwritten without being read.
//
// Loads never run past the data a tile uses, so the kernels need no readable
// slack behind the packed panels; prefetches (which never fault) follow the
// fixed byte leads of each tile's plan: A and B lines ahead of every batch,
// the C lines of a tile when it starts, and a few lines of the next row
// panel of packed A, T2, from every column tile.
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

#include "blas/level3/kernels/gemm_microkernel.h"
#include "blas/simd/vec.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace gemm_avx2 {

// The K loop's lambdas must be inlined, so that the accumulators stay in
// registers.
#define QVR_K_INLINE __attribute__((always_inline))

// ---------------------------------------------------------------------------
// Vectors of 1, 2, 4 or 8 elements, all with the same members.

struct f1 : simd::f1 {
    static V zero() { return _mm_setzero_ps(); }
};
struct d1 : simd::d1 {
    static V zero() { return _mm_setzero_pd(); }
};
// Two floats in the low half of a 128-bit register (8-byte loads and stores);
// a broadcast fills all four lanes.
struct f2 : simd::f4 {
    static constexpr int L = 2;
    static V load(const T* p) { return load_elem(p); }
    static void store(T* p, V v) { store_elem(p, v); }
};

template <class T, int N> struct chunk_;
template <> struct chunk_<float, 1> { using type = f1; };
template <> struct chunk_<float, 2> { using type = f2; };
template <> struct chunk_<float, 4> { using type = simd::f4; };
template <> struct chunk_<float, 8> { using type = simd::f8; };
template <> struct chunk_<double, 1> { using type = d1; };
template <> struct chunk_<double, 2> { using type = simd::d2; };
template <> struct chunk_<double, 4> { using type = simd::d4; };
template <class T, int N> using chunk = typename chunk_<T, N>::type;

// Element j of a vector of N elements.
template <class C> inline typename C::T lane(typename C::V v, int j) {
    alignas(32) typename C::T t[sizeof(typename C::V) / sizeof(typename C::T)];
    std::memcpy(t, &v, sizeof v);
    return t[j];
}

// ---------------------------------------------------------------------------
// Per-tile plan: partial sums and prefetches. Offsets count bytes; A and B
// offsets from the first value of the current batch, C entries name a row of
// every column of the tile, next-panel offsets count from the cursor into the
// following row panel of packed A.

struct tile_plan {
    int parts = 1;                // partial sums per element
    int a[6] = {}, na = 0;        // A lines per batch (T0)
    int b[2] = {}, nb = 0;        // B lines per batch (T0)
    int c[2] = {}, nc = 0;        // C rows at tile start (T0)
    int c2[2] = {}, nc2 = 0;      // C rows again between the two K-loop phases
    bool phases = false;          // the main tile's K loop in two phases
    bool next = false;            // next-panel line 0 at tile start (T2)
    int nm[2] = {}, nnm = 0;      // next-panel lines between the phases, or after the batches
    int nu[4] = {}, nnu = 0;      // next-panel lines during the C update
    int advance = 0;              // cursor advance per tile, bytes
};

// Batches run in the first K-loop phase of the main tile: all but the last 34.
constexpr qvr_int second_phase_batches = 34;

// A short list of byte offsets or rows, o(704, 768) or o().
struct o {
    int v[6] = {};
    int n = 0;
    template <class... I> constexpr explicit o(I... x) : v{x...}, n(sizeof...(x)) {}
};

template <int N> constexpr void copy_offsets(int (&to)[N], int& count, const o& from) {
    for (int i = 0; i < from.n; ++i) to[i] = from.v[i];
    count = from.n;
}

// plan_(partial sums, A lines, B lines, C rows at the start, C rows between
//       the phases (the main tile only), next-panel line 0 at the start?,
//       next-panel lines between the phases or after the batches, next-panel
//       lines during the C update, cursor advance)
constexpr tile_plan plan_(int parts, o a, o b, o c, o c2, bool next, o nm, o nu, int advance) {
    tile_plan p;
    p.parts = parts;
    copy_offsets(p.a, p.na, a);
    copy_offsets(p.b, p.nb, b);
    copy_offsets(p.c, p.nc, c);
    copy_offsets(p.c2, p.nc2, c2);
    p.phases = c2.n != 0;
    p.next = next;
    copy_offsets(p.nm, p.nnm, nm);
    copy_offsets(p.nu, p.nnu, nu);
    p.advance = advance;
    return p;
}

// Double, 12 x 4: the 8 x 1 and 4 x 1 tiles keep four partial sums, the
// 4 x 4, 2 x 1 and every 1-row tile two, all others one. B is prefetched 640
// (and 704) bytes ahead, A from 704; the 12 x 4 and 8 x 4 tiles walk the next
// row panel six and four lines at a time.
struct double_plan {
    using T = double;
    static constexpr int MR = 12;
    static constexpr tile_plan plan(int h, int w) {
        switch (h * 8 + w) {
        case 12 * 8 + 4:
            return plan_(1, o(704, 768, 832, 896, 960, 1024), o(640, 704), o(3), o(3, 11),
                         true, o(64, 128), o(192, 256, 320), 384);
        case 12 * 8 + 2:
            return plan_(1, o(704, 768, 832, 896, 960, 1024), o(640), o(3, 11), o(),
                         false, o(), o(), 0);
        case 12 * 8 + 1:
            return plan_(1, o(), o(640), o(3, 11), o(),
                         false, o(), o(), 0);
        case 8 * 8 + 4:
            return plan_(1, o(704, 768, 832, 896), o(640, 704), o(7), o(),
                         true, o(64), o(128, 192), 256);
        case 8 * 8 + 2:
            return plan_(1, o(), o(640), o(7), o(),
                         false, o(), o(), 0);
        case 8 * 8 + 1:
            return plan_(4, o(), o(640), o(7), o(),
                         false, o(), o(), 0);
        case 4 * 8 + 4:
            return plan_(2, o(704, 768), o(640, 704), o(3), o(),
                         false, o(), o(), 0);
        case 4 * 8 + 2:
            return plan_(1, o(), o(640), o(3), o(),
                         false, o(), o(), 0);
        case 4 * 8 + 1:
            return plan_(4, o(), o(640), o(3), o(),
                         false, o(), o(), 0);
        case 2 * 8 + 4:
            return plan_(1, o(704), o(640, 704), o(1), o(),
                         false, o(), o(), 0);
        case 2 * 8 + 2:
            return plan_(1, o(704), o(640), o(), o(),
                         false, o(), o(), 0);
        case 2 * 8 + 1:
            return plan_(2, o(), o(640), o(), o(),
                         false, o(), o(), 0);
        case 1 * 8 + 4:
            return plan_(2, o(), o(640, 704), o(0), o(),
                         false, o(), o(), 0);
        case 1 * 8 + 2:
            return plan_(2, o(), o(640), o(), o(),
                         false, o(), o(), 0);
        default:
            return plan_(2, o(), o(640), o(), o(),
                         false, o(), o(), 0);  // 1 x 1
        }
    }
};

// Single, 24 x 4: the 8-, 4- and 2-row tiles of 4 and of 1 column and the
// 1 x 1 tile keep two partial sums (even and odd steps), all others one. B is
// prefetched 384 bytes ahead, A from 704; every tile prefetches lines of the
// next row panel.
struct single_plan {
    using T = float;
    static constexpr int MR = 24;
    static constexpr tile_plan plan(int h, int w) {
        switch (h * 8 + w) {
        case 24 * 8 + 4:
            return plan_(1, o(704, 768, 832, 896, 960, 1024), o(384), o(7), o(7, 23),
                         true, o(64, 128), o(192, 256, 320), 192);
        case 24 * 8 + 2:
            return plan_(1, o(704, 832, 896, 960, 1024), o(384), o(7), o(),
                         true, o(), o(192, 256), 64);
        case 24 * 8 + 1:
            return plan_(1, o(704, 768, 832, 896, 960, 1024), o(384), o(7, 23), o(),
                         true, o(), o(192, 256), 64);
        case 16 * 8 + 4:
            return plan_(1, o(704, 768, 832, 896), o(384, 448), o(15), o(),
                         true, o(64), o(128, 192, 256), 192);
        case 16 * 8 + 2:
            return plan_(1, o(), o(384), o(15), o(),
                         true, o(), o(192, 256), 128);
        case 16 * 8 + 1:
            return plan_(1, o(), o(384), o(15), o(),
                         true, o(), o(256), 128);
        case 8 * 8 + 4:
            return plan_(2, o(704, 768), o(384), o(7), o(),
                         true, o(64), o(128, 192, 256, 320), 192);
        case 8 * 8 + 2:
            return plan_(1, o(), o(384), o(7), o(),
                         true, o(), o(192, 256), 128);
        case 8 * 8 + 1:
            return plan_(2, o(), o(384), o(7), o(),
                         true, o(), o(256), 128);
        case 4 * 8 + 4:
            return plan_(2, o(704), o(384), o(3), o(),
                         true, o(), o(192, 256, 320), 128);
        case 4 * 8 + 2:
            return plan_(1, o(), o(384), o(3), o(),
                         true, o(), o(192), 128);
        case 4 * 8 + 1:
            return plan_(2, o(), o(384), o(3), o(),
                         true, o(), o(), 128);
        case 2 * 8 + 4:
            return plan_(2, o(704), o(384), o(1), o(),
                         true, o(), o(192, 256, 320), 128);
        case 2 * 8 + 2:
            return plan_(1, o(), o(384), o(1), o(),
                         true, o(), o(192), 128);
        case 2 * 8 + 1:
            return plan_(2, o(), o(384), o(1), o(),
                         true, o(), o(), 128);
        case 1 * 8 + 4:
            return plan_(1, o(704), o(384), o(0), o(),
                         true, o(), o(192, 256, 320), 128);
        case 1 * 8 + 2:
            return plan_(1, o(), o(384), o(0), o(),
                         true, o(), o(192), 128);
        default:
            return plan_(2, o(), o(384), o(0), o(),
                         true, o(), o(), 128);  // 1 x 1
        }
    }
};

// Prefetches written in place: a helper function around them would count as
// free of side effects and could be dropped before it is inlined.
#define QVR_PF_T0(p) _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0)
#define QVR_PF_T2(p) _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T2)

// The sums of P partial sums into sum 0: s0 + s1, or (s0 + s1) + (s2 + s3).
template <class C, int P> inline typename C::V joined(const typename C::V (&s)[P]) {
    if constexpr (P == 1) {
        return s[0];
    } else if constexpr (P == 2) {
        return C::add(s[0], s[1]);
    } else {
        return C::add(C::add(s[0], s[1]), C::add(s[2], s[3]));
    }
}

// ---------------------------------------------------------------------------
// One tile: H rows (a row panel of packed A at `a`), W columns (a column
// panel of packed B at `b`), C at `c`; `next` is the cursor into the following
// row panel of packed A.
template <class Plan, int H, int W, bool B0>
inline void tile(qvr_int k, const typename Plan::T* a, const typename Plan::T* b, typename Plan::T* c,
                 qvr_int ldc, const char*& next) {
    using T = typename Plan::T;
    static constexpr tile_plan pl = Plan::plan(H, W);
    constexpr int P = pl.parts;
    constexpr int L = 32 / int(sizeof(T));
    // A tile of several rows: vectors of CH rows, NV of them per column. A
    // 1-row tile: one vector of the W columns.
    constexpr bool ROW = H == 1;
    constexpr int CH = ROW ? W : (H >= L ? L : H);
    constexpr int NV = ROW ? 1 : H / CH;
    constexpr int NC = ROW ? 1 : W;
    using C = chunk<T, CH>;
    using R = typename C::V;

    // Start of the tile: C lines, the first line at the next-panel cursor.
#pragma GCC unroll 4
    for (int j = 0; j < W; ++j)
#pragma GCC unroll 2
        for (int i = 0; i < pl.nc; ++i) QVR_PF_T0(c + j * ldc + pl.c[i]);
    if constexpr (pl.next) QVR_PF_T2(next);

    R acc[P][NV][NC];
#pragma GCC unroll 4
    for (int s = 0; s < P; ++s)
#pragma GCC unroll 3
        for (int v = 0; v < NV; ++v)
#pragma GCC unroll 4
            for (int j = 0; j < NC; ++j) acc[s][v][j] = C::zero();

    // One k step into partial sum S: A values at ap, B values at bp.
    auto step = [&](auto s_, const T* ap, const T* bp) QVR_K_INLINE {
        constexpr int S = decltype(s_)::value;
        if constexpr (ROW) {
            acc[S][0][0] = C::fmadd(C::set1(ap[0]), C::load(bp), acc[S][0][0]);
        } else {
            R av[NV];
#pragma GCC unroll 3
            for (int v = 0; v < NV; ++v) av[v] = C::load(ap + v * CH);
#pragma GCC unroll 4
            for (int j = 0; j < W; ++j) {
                const R bj = C::set1(bp[j]);
#pragma GCC unroll 3
                for (int v = 0; v < NV; ++v) acc[S][v][j] = C::fmadd(av[v], bj, acc[S][v][j]);
            }
        }
    };

    // `count` batches of four steps, with the A and B lines of each. In a
    // one-sum tile the four steps are one short loop: g++ allocates the
    // registers of the fully unrolled batch badly (accumulators moving
    // between registers, A reloaded, spills), which costs the main tile about
    // a tenth of its speed; the rolled step keeps all sixteen registers in
    // place. Tiles with partial sums name each step's sum, so they unroll.
    auto batches = [&](qvr_int count) QVR_K_INLINE {
        for (qvr_int g = 0; g < count; ++g) {
#pragma GCC unroll 6
            for (int i = 0; i < pl.na; ++i) QVR_PF_T0(reinterpret_cast<const char*>(a) + pl.a[i]);
#pragma GCC unroll 2
            for (int i = 0; i < pl.nb; ++i) QVR_PF_T0(reinterpret_cast<const char*>(b) + pl.b[i]);
            if constexpr (P == 1) {
#pragma GCC unroll 1
                for (int u = 0; u < 4; ++u) {
                    step(std::integral_constant<int, 0>{}, a, b);
                    a += H;
                    b += W;
                }
            } else {
                step(std::integral_constant<int, 0>{}, a, b);
                step(std::integral_constant<int, 1 % P>{}, a + H, b + W);
                step(std::integral_constant<int, 2 % P>{}, a + 2 * H, b + 2 * W);
                step(std::integral_constant<int, 3 % P>{}, a + 3 * H, b + 3 * W);
                a += 4 * H;
                b += 4 * W;
            }
        }
    };

    const qvr_int q = k >> 2;
    if constexpr (pl.phases) {
        batches(q > second_phase_batches ? q - second_phase_batches : 0);
        if (q > 0) {
#pragma GCC unroll 4
            for (int j = 0; j < W; ++j)
#pragma GCC unroll 2
                for (int i = 0; i < pl.nc2; ++i) QVR_PF_T0(c + j * ldc + pl.c2[i]);
#pragma GCC unroll 2
            for (int i = 0; i < pl.nnm; ++i) QVR_PF_T2(next + pl.nm[i]);
        }
        batches(q < second_phase_batches ? q : second_phase_batches);
    } else {
        batches(q);
        if constexpr (pl.nnm > 0) {
            if (q > 0)
#pragma GCC unroll 2
                for (int i = 0; i < pl.nnm; ++i) QVR_PF_T2(next + pl.nm[i]);
        }
    }
    if constexpr (P > 1) {
        if (q > 0) {
#pragma GCC unroll 3
            for (int v = 0; v < NV; ++v)
#pragma GCC unroll 4
                for (int j = 0; j < NC; ++j) {
                    R s[P];
#pragma GCC unroll 4
                    for (int u = 0; u < P; ++u) s[u] = acc[u][v][j];
                    acc[0][v][j] = joined<C, P>(s);
                }
        }
    }
    for (qvr_int r = k & 3; r > 0; --r) {
        step(std::integral_constant<int, 0>{}, a, b);
        a += H;
        b += W;
    }

    // C update, columns in order.
#pragma GCC unroll 4
    for (int i = 0; i < pl.nnu; ++i) QVR_PF_T2(next + pl.nu[i]);
    next += pl.advance;
    if constexpr (ROW) {
        using E = chunk<T, 1>;
        const R sum = acc[0][0][0];
#pragma GCC unroll 4
        for (int j = 0; j < W; ++j) {
            T* cj = c + j * ldc;
            typename E::V v = E::set1(lane<C>(sum, j));
            if constexpr (!B0) v = E::add(v, E::load(cj));
            E::store(cj, v);
        }
    } else {
#pragma GCC unroll 4
        for (int j = 0; j < W; ++j) {
            T* cj = c + j * ldc;
#pragma GCC unroll 3
            for (int v = 0; v < NV; ++v) {
                R x = acc[0][v][j];
                if constexpr (!B0) x = C::add(x, C::load(cj + v * CH));
                C::store(cj + v * CH, x);
            }
        }
    }
}

// All column tiles of one row panel of H rows: 4-column tiles, then one of 2
// and one of 1 column as the set bits of n ask. Every tile reads the row
// panel from its start; B runs on from panel to panel.
template <class Plan, int H, bool B0>
inline void row_panel(qvr_int n, qvr_int k, const typename Plan::T* a, const typename Plan::T* b,
                      typename Plan::T* c, qvr_int ldc) {
    const char* next = reinterpret_cast<const char*>(a + H * k);
    qvr_int cols = n;
    for (; cols >= 4; cols -= 4) {
        tile<Plan, H, 4, B0>(k, a, b, c, ldc, next);
        b += 4 * k;
        c += 4 * ldc;
    }
    if (cols & 2) {
        tile<Plan, H, 2, B0>(k, a, b, c, ldc, next);
        b += 2 * k;
        c += 2 * ldc;
    }
    if (cols & 1) tile<Plan, H, 1, B0>(k, a, b, c, ldc, next);
}

// The remainder row panels, H and every smaller power of two that the rows
// left over ask for, largest first.
template <class Plan, int H, bool B0>
inline void row_rest(qvr_int rows, qvr_int n, qvr_int k, const typename Plan::T* a, const typename Plan::T* b,
                     typename Plan::T* c, qvr_int ldc) {
    if (rows & H) {
        row_panel<Plan, H, B0>(n, k, a, b, c, ldc);
        a += H * k;
        c += H;
    }
    if constexpr (H > 1) row_rest<Plan, H / 2, B0>(rows, n, k, a, b, c, ldc);
}

template <class Plan, bool B0>
inline void kernel(const qvr_int* mp, const qvr_int* np, const qvr_int* kp, const typename Plan::T* a,
                   const typename Plan::T* b, typename Plan::T* c, qvr_int ldc) {
    constexpr int MR = Plan::MR;
    const qvr_int m = *mp, n = *np;
    const qvr_int k = *kp > 0 ? *kp : 0;
    if (m <= 0 || n <= 0) return;
    qvr_int rows = m;
    for (; rows >= MR; rows -= MR) {
        row_panel<Plan, MR, B0>(n, k, a, b, c, ldc);
        a += MR * k;
        c += MR;
    }
    // MR is 12 or 24: the remainder panels start at 8 or 16.
    row_rest<Plan, (MR / 3) * 2, B0>(rows, n, k, a, b, c, ldc);
}

#undef QVR_K_INLINE
#undef QVR_PF_T0
#undef QVR_PF_T2

}  // namespace gemm_avx2
}  // namespace QVR_PATH_NS

namespace qvr {

namespace avx2_ = QVR_PATH_NS::gemm_avx2;

void dgemm_kernel_avx2(const qvr_int* m, const qvr_int* n, const qvr_int* k, const double*, const double* pa,
                           const double* pb, double* c, qvr_int ldc) {
    avx2_::kernel<avx2_::double_plan, false>(m, n, k, pa, pb, c, ldc);
}
void dgemm_kernel_b0_avx2(const qvr_int* m, const qvr_int* n, const qvr_int* k, const double*,
                              const double* pa, const double* pb, double* c, qvr_int ldc) {
    avx2_::kernel<avx2_::double_plan, true>(m, n, k, pa, pb, c, ldc);
}
void sgemm_kernel_avx2(const qvr_int* m, const qvr_int* n, const qvr_int* k, const float*, const float* pa,
                           const float* pb, float* c, qvr_int ldc) {
    avx2_::kernel<avx2_::single_plan, false>(m, n, k, pa, pb, c, ldc);
}
void sgemm_kernel_b0_avx2(const qvr_int* m, const qvr_int* n, const qvr_int* k, const float*,
                              const float* pa, const float* pb, float* c, qvr_int ldc) {
    avx2_::kernel<avx2_::single_plan, true>(m, n, k, pa, pb, c, ldc);
}

}  // namespace qvr
