// Axpy, y := alpha * x + y, for real and complex vectors: the bodies that
// several paths share, instantiated in each path unit that includes them.
//
// Every member fixes how an element is rounded: "fused" (alpha * x + y rounded
// once) or "separate" (the product rounded, then the sum); for complex data the
// order of the two additions into each part as well. Where a member has a
// unit-stride loop and a strided loop, both give every element the same
// rounding unless a member says otherwise, so the choice between them (which
// may depend on the alignment of the vectors) changes only the speed. Bodies
// that only one path uses live in that path's file.
//
// Addressing: element i (0 <= i < n) of a vector with increment inc is at
// i * inc for inc >= 0 and at (i - (n - 1)) * inc for inc < 0; a complex
// element is two values (real, imaginary) and increments count elements.
#pragma once
#include <cmath>
#include "blas/simd/simd.h"

namespace QVR_PATH_NS {
namespace l1ax {

using namespace simd;

// Real element updates: product rounded first, or fused.
template <class T> inline T upd_sep(T a, T x, T y) {
    const T p = a * x;
    return y + p;
}
#if defined(__FMA__)
template <class T> inline T upd_fused(T a, T x, T y) { return std::fma(a, x, y); }
#endif
template <bool Fused, class T> inline T upd(T a, T x, T y) {
    if constexpr (Fused) {
#if defined(__FMA__)
        return upd_fused(a, x, y);
#else
        static_assert(Fused && sizeof(T) == 0, "a fused update needs FMA");
#endif
    } else {
        return upd_sep(a, x, y);
    }
}

// ===========================================================================
// Real vectors.

// Strided loop in logical order, G elements per step (their x values read
// first). Each element reads y after the previous one stored its result, so
// incy = 0 gives n successive updates of y[0].
template <bool Fused, int G, class T>
inline void axpy_strided(qvr_int n, T a, const T* x, qvr_int incx, T* y, qvr_int incy) {
    const T* px = x + start_of(n, incx);
    T* py = y + start_of(n, incy);
    qvr_int i = 0;
    for (; n - i >= G; i += G) {
        T xv[G];
        #pragma GCC unroll 16
        for (int k = 0; k < G; ++k) xv[k] = ld(px + k * incx);
        #pragma GCC unroll 16
        for (int k = 0; k < G; ++k) st(py + k * incy, upd<Fused>(a, xv[k], ld(py + k * incy)));
        px += G * incx;
        py += G * incy;
    }
    for (; i < n; ++i) {
        st(py, upd<Fused>(a, ld(px), ld(py)));
        px += incx;
        py += incy;
    }
}

// K consecutive elements by one vector operation of the width that holds
// them (K = 1 scalar, 2/4 doubles as 128/256-bit, 4 floats as 128-bit ...).
template <bool Fused, class V>
inline void axpy_vec_op(typename V::V va, const typename V::T* x, typename V::T* y) {
    if constexpr (Fused) {
#if defined(__FMA__)
        V::store(y, V::fmadd(va, V::load(x), V::load(y)));
#endif
    } else {
        V::store(y, V::add(V::load(y), V::mul(va, V::load(x))));
    }
}

#if defined(__FMA__) && defined(__AVX__)
// Fused unit-stride daxpy with W doubles per vector (8: AVX-512, 4: AVX2).
// y is peeled to W*8-byte alignment by one element (to 16 bytes), two (to 32)
// and, for W = 8, four (to 64), each only while enough elements remain; then
// passes of 4W elements whose x values are loaded a pass ahead; then the rest
// by the bits of the remaining count, 2W down to 1.
template <class VW>
inline void daxpy_fused_unit(qvr_int n, double a, const double* x, double* y) {
    constexpr int W = VW::L;
    const __m128d a2 = _mm_set1_pd(a);
    const __m256d a4 = _mm256_set1_pd(a);
    const typename VW::V aw = VW::set1(a);
    qvr_int i = 0;
    if (addr(y) % 16) {
        st(y, std::fma(a, ld(x), ld(y)));
        if (++i == n) return;
    }
    if (n - i > 2) {
        if (addr(y + i) % 32) {
            axpy_vec_op<true, d2>(a2, x + i, y + i);
            if ((i += 2) == n) return;
        }
        if constexpr (W == 8) {
            if (n - i > 4 && addr(y + i) % 64) {
                axpy_vec_op<true, d4>(a4, x + i, y + i);
                if ((i += 4) == n) return;
            }
        }
    }
    qvr_int passes = (n - i) / (4 * W);
    if (passes > 0) {
        typename VW::V x0 = VW::load(x + i), x1 = VW::load(x + i + W), x2 = VW::load(x + i + 2 * W),
                       x3 = VW::load(x + i + 3 * W);
        for (;;) {
            double* yp = y + i;
            const typename VW::V r0 = VW::fmadd(aw, x0, VW::loada(yp));
            const typename VW::V r1 = VW::fmadd(aw, x1, VW::loada(yp + W));
            const typename VW::V r2 = VW::fmadd(aw, x2, VW::loada(yp + 2 * W));
            const typename VW::V r3 = VW::fmadd(aw, x3, VW::loada(yp + 3 * W));
            i += 4 * W;
            if (--passes > 0) {
                x0 = VW::load(x + i);
                x1 = VW::load(x + i + W);
                x2 = VW::load(x + i + 2 * W);
                x3 = VW::load(x + i + 3 * W);
            }
            VW::storea(yp, r0);
            VW::storea(yp + W, r1);
            VW::storea(yp + 2 * W, r2);
            VW::storea(yp + 3 * W, r3);
            if (passes == 0) break;
        }
    }
    const qvr_int r = n - i;
    if (r & (2 * W)) {
        axpy_vec_op<true, VW>(aw, x + i, y + i);
        axpy_vec_op<true, VW>(aw, x + i + W, y + i + W);
        i += 2 * W;
    }
    if (r & W) {
        axpy_vec_op<true, VW>(aw, x + i, y + i);
        i += W;
    }
    if constexpr (W == 8) {
        if (r & 4) {
            axpy_vec_op<true, d4>(a4, x + i, y + i);
            i += 4;
        }
    }
    if (r & 2) {
        axpy_vec_op<true, d2>(a2, x + i, y + i);
        i += 2;
    }
    if (r & 1) st(y + i, std::fma(a, ld(x + i), ld(y + i)));
}

// Fused unit-stride saxpy with masked head and tail (W = 16: AVX-512, 8:
// AVX2): the head takes y to a W*4-byte boundary, then passes of 64 elements
// (prefetching x and y 2560 bytes ahead into the second-level cache when
// `pf_from` or more elements remain after the head), then 32, 16 and (W = 8)
// 8 by the bits of the remaining count, then the last (count mod W) masked.
template <class VW, bool Prefetch>
inline void saxpy_fused_unit(qvr_int n, float a, const float* x, float* y, qvr_int pf_from) {
    constexpr int W = VW::L;
    constexpr uintptr_t vb = 4 * W;
    const typename VW::V aw = VW::set1(a);
    qvr_int i = 0;
    if (addr(y) % vb) {
        const qvr_int p = min_i(qvr_int((vb - addr(y) % vb) / 4), n);
        const typename VW::M m = VW::mask(p);
        VW::mstore(y, m, VW::fmadd(aw, VW::mload(x, m), VW::mload(y, m)));
        i = p;
    }
    auto pass = [&](const float* xp, float* yp) {
        typename VW::V r[64 / W];
        #pragma GCC unroll 16
        for (int k = 0; k < 64 / W; ++k) r[k] = VW::fmadd(aw, VW::load(xp + k * W), VW::loada(yp + k * W));
        #pragma GCC unroll 16
        for (int k = 0; k < 64 / W; ++k) VW::storea(yp + k * W, r[k]);
    };
    if (Prefetch && n - i >= pf_from) {
        for (; n - i >= 64; i += 64) {
            prefetch_lines<_MM_HINT_T1>(x + i + 640, 4);
            prefetch_lines<_MM_HINT_T1>(y + i + 640, 4);
            pass(x + i, y + i);
        }
    } else {
        for (; n - i >= 64; i += 64) pass(x + i, y + i);
    }
    const qvr_int r = n - i;
    #pragma GCC unroll 16
    for (int b = 32; b >= W; b /= 2) {
        if (r & b) {
            #pragma GCC unroll 16
            for (int k = 0; k < b / W; ++k) axpy_vec_op<true, VW>(aw, x + i + k * W, y + i + k * W);
            i += b;
        }
    }
    if (r % W) {
        const typename VW::M m = VW::mask(r % W);
        VW::mstore(y + i, m, VW::fmadd(aw, VW::mload(x + i, m), VW::mload(y + i, m)));
    }
}
#endif

// Separate unit-stride saxpy, four lanes (the AVX, SSE4.2 and SSSE3 body):
// single elements until y is 16-byte aligned, then passes of 64 and groups of
// 4 (x and y equally aligned) or passes of 64 and groups of 8 and 4 (x at
// another offset, read unaligned), then single elements.
inline void saxpy_sep4_unit(qvr_int n, float a, const float* x, float* y) {
    const __m128 va = _mm_set1_ps(a);
    qvr_int i = min_i(qvr_int((4 - (addr(y) % 16) / 4) % 4), n);
    for (qvr_int k = 0; k < i; ++k) st(y + k, upd_sep(a, ld(x + k), ld(y + k)));
    auto grp = [&](qvr_int at) {
        f4::storea(y + at, f4::add(f4::loada(y + at), f4::mul(va, f4::load(x + at))));
    };
    for (; n - i >= 64; i += 64)
        #pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) grp(i + 4 * k);
    if (addr(x) % 16 != addr(y) % 16) {
        for (; n - i >= 8; i += 8) {
            grp(i);
            grp(i + 4);
        }
    }
    for (; n - i >= 4; i += 4) grp(i);
    for (; i < n; ++i) st(y + i, upd_sep(a, ld(x + i), ld(y + i)));
}

// Separate unit-stride daxpy, two lanes (the SSE4.2 and SSSE3 body); x and y
// are 8-byte aligned. Same offset within 16 bytes: one element to align, passes
// of 64, one pass each of 32, 16 and 8, pairs, a last element. Other offsets:
// one element to align y, passes of 32, one each of 16, 8, 4 and 2, the rest.
inline void daxpy_sse42_unit(qvr_int n, double a, const double* x, double* y) {
    const __m128d va = _mm_set1_pd(a);
    qvr_int i = 0;
    auto one = [&] {
        st(y + i, upd_sep(a, ld(x + i), ld(y + i)));
        ++i;
    };
    auto run = [&](auto count_c) {
        constexpr int count = decltype(count_c)::value;
        repeat<count, 2>([&](int k) {
            double* yp = y + i + k;
            d2::storea(yp, d2::add(d2::loada(yp), d2::mul(va, d2::load(x + i + k))));
        });
        i += count;
    };
    if (addr(y) % 16) one();
    if (addr(x) % 16 == addr(y) % 16) {
        while (n - i >= 64) run(ic<64>{});
        if (n - i >= 32) run(ic<32>{});
        if (n - i >= 16) run(ic<16>{});
        if (n - i >= 8) run(ic<8>{});
        while (n - i >= 2) run(ic<2>{});
    } else {
        while (n - i >= 32) run(ic<32>{});
        if (n - i >= 16) run(ic<16>{});
        if (n - i >= 8) run(ic<8>{});
        if (n - i >= 4) run(ic<4>{});
        if (n - i >= 2) run(ic<2>{});
    }
    while (i < n) one();
}

// The SSE2 and reproducible-mode daxpy (one body). Unit stride when
// incx * incy = 1 (both vectors read forward). Every element is rounded the
// same way on every route, so the result does not depend on alignment.
inline void daxpy_sse2_body(qvr_int n, double a, const double* x, qvr_int incx, double* y, qvr_int incy) {
    if (!((incx == 1 && incy == 1) || (incx == -1 && incy == -1))) {
        if (incy < 0) axpy_strided<false, 2>(n, a, x, incx, y, incy);
        else axpy_strided<false, 1>(n, a, x, incx, y, incy);
        return;
    }
    const __m128d va = _mm_set1_pd(a);
    qvr_int i = 0;
    auto one = [&] {
        st(y + i, upd_sep(a, ld(x + i), ld(y + i)));
        ++i;
    };
    if (addr(x) % 16 == addr(y) % 16) {
        // x aligned after the single elements (never, when it is not 8-byte aligned).
        while (i < n && addr(x + i) % 16) one();
        auto run = [&](auto count_c) {
            constexpr int count = decltype(count_c)::value;
            repeat<count, 2>([&](int k) {
                d2::storea(y + i + k, d2::add(d2::loada(y + i + k), d2::mul(va, d2::loada(x + i + k))));
            });
            i += count;
        };
        while (n - i >= 16) run(ic<16>{});
        if (n - i >= 8) run(ic<8>{});
        while (n - i >= 2) run(ic<2>{});
    } else {
        while (i < n && addr(y + i) % 16) one();
        // x read in 8-byte halves.
        auto run = [&](auto count_c) {
            constexpr int count = decltype(count_c)::value;
            repeat<count, 2>([&](int k) {
                const __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + i + k)));
                const __m128d xv = _mm_loadh_pd(lo, x + i + k + 1);
                d2::storea(y + i + k, d2::add(d2::loada(y + i + k), d2::mul(va, xv)));
            });
            i += count;
        };
        while (n - i >= 8) run(ic<8>{});
        while (n - i >= 2) run(ic<2>{});
    }
    while (i < n) one();
}

// The SSE2 and reproducible-mode saxpy (one body). incy = 0 accumulates the
// products in two sums by element parity; unit stride (both increments 1)
// aligns y by single elements when the vector is long enough, then passes of 8;
// other increments go in pairs. The rounding of every product and sum depends
// only on the element index.
inline void saxpy_sse2_body(qvr_int n, float a, const float* x, qvr_int incx, float* y, qvr_int incy) {
    if (incy == 0) {
        const float* px = x + start_of(n, incx);
        if (n >= 2) {
            float e = ld(y), o = +0.0f;
            for (qvr_int k = 0; k + 1 < n; k += 2) {
                const float p0 = a * ld(px + k * incx);
                const float p1 = a * ld(px + (k + 1) * incx);
                e = e + p0;
                o = o + p1;
            }
            st(y, e + o);
        }
        if (n % 2) st(y, upd_sep(a, ld(px + (n - 1) * incx), ld(y)));
        return;
    }
    if (incx != 1 || incy != 1) {
        axpy_strided<false, 2>(n, a, x, incx, y, incy);
        return;
    }
    qvr_int i = 0;
    if (n >= 8 && addr(y) % 4 == 0) {
        const qvr_int k = addr(y) % 16 ? qvr_int((16 - addr(y) % 16) / 4) : 0;
        if (n >= k + 8) {
            const __m128 va = _mm_set1_ps(a);
            for (; i < k; ++i) st(y + i, upd_sep(a, ld(x + i), ld(y + i)));
            #pragma GCC unroll 4
            for (; n - i >= 8; i += 8) {
                f4::storea(y + i, f4::add(f4::loada(y + i), f4::mul(va, f4::load(x + i))));
                f4::storea(y + i + 4, f4::add(f4::loada(y + i + 4), f4::mul(va, f4::load(x + i + 4))));
            }
        }
    }
    for (; i < n; ++i) st(y + i, upd_sep(a, ld(x + i), ld(y + i)));
}

// ===========================================================================
// Complex vectors. V is a vector type of L lanes holding L/2 elements; ar is
// the real part of alpha in every lane and pat the pair (-ai, ai) in every
// element (its -ai formed as the member says).

// Form F: y' = fma((-ai, ai), swap(x), fma(ar, x, y)).
#if defined(__FMA__)
template <class V> inline typename V::V cx_f(typename V::V ar, typename V::V pat, typename V::V x, typename V::V y) {
    return V::fmadd(pat, V::swap_pairs(x), V::fmadd(ar, x, y));
}
#endif
// Form V: y' = (y + ar*x) + (-ai, ai)*swap(x).
template <class V> inline typename V::V cx_v(typename V::V ar, typename V::V pat, typename V::V x, typename V::V y) {
    return V::add(V::add(y, V::mul(ar, x)), V::mul(pat, V::swap_pairs(x)));
}
// Form S: y' = y + (ar*x + (-ai, ai)*swap(x)): the product completed first.
template <class V> inline typename V::V cx_s(typename V::V ar, typename V::V pat, typename V::V x, typename V::V y) {
    return V::add(y, V::add(V::mul(ar, x), V::mul(pat, V::swap_pairs(x))));
}

// Strided complex loop in logical order, G elements per step, each element
// by `form` on one 2-lane element vector E (f4 for single, d2 for double).
template <class E, int G, class Form>
inline void cx_strided(qvr_int n, const typename E::T* x, qvr_int incx, typename E::T* y, qvr_int incy, Form form) {
    using T = typename E::T;
    const T* px = x + 2 * start_of(n, incx);
    T* py = y + 2 * start_of(n, incy);
    const qvr_int sx = 2 * incx, sy = 2 * incy;
    qvr_int i = 0;
    for (; n - i >= G; i += G) {
        #pragma GCC unroll 16
        for (int k = 0; k < G; ++k) E::store_elem(py + k * sy, form(E::load_elem(px + k * sx), E::load_elem(py + k * sy)));
        px += G * sx;
        py += G * sy;
    }
    for (; i < n; ++i) {
        E::store_elem(py, form(E::load_elem(px), E::load_elem(py)));
        px += sx;
        py += sy;
    }
}

#if defined(__FMA__) && defined(__AVX__)
// Fused unit-stride complex axpy with masked head and tail (caxpy and zaxpy
// of the AVX-512 and AVX2 paths). VW holds W = L/2 elements. The head takes y
// to an L*sizeof(T)-byte boundary; then passes of Main elements (with
// second-level prefetches of x and y 2560 bytes ahead when Prefetch and at
// least pf_from elements remain after the head); then Main/2 down to W by the
// bits of the remaining count; then the last (count mod W) elements masked.
template <class VW, int Main, bool Prefetch>
inline void cx_fused_unit(qvr_int n, typename VW::T ar, typename VW::T pai, const typename VW::T* x,
                          typename VW::T* y, qvr_int pf_from) {
    using T = typename VW::T;
    constexpr int W = VW::L / 2;
    constexpr uintptr_t vb = VW::L * sizeof(T);
    const typename VW::V var = VW::set1(ar), vpat = VW::pair(-pai, pai);
    auto masked = [&](qvr_int at, qvr_int elems) {
        const typename VW::M m = VW::mask(2 * elems);
        VW::mstore(y + 2 * at, m, cx_f<VW>(var, vpat, VW::mload(x + 2 * at, m), VW::mload(y + 2 * at, m)));
    };
    auto vec = [&](qvr_int at) {
        VW::store(y + 2 * at, cx_f<VW>(var, vpat, VW::load(x + 2 * at), VW::load(y + 2 * at)));
    };
    qvr_int i = 0;
    if (addr(y) % vb) {
        i = min_i(qvr_int((vb - addr(y) % vb) / (2 * sizeof(T))), n);
        masked(0, i);
    }
    const qvr_int m = n - i;
    auto pass = [&](qvr_int at) {
        typename VW::V r[Main / W];
        #pragma GCC unroll 16
        for (int k = 0; k < Main / W; ++k) {
            const T* xp = x + 2 * (at + k * W);
            r[k] = cx_f<VW>(var, vpat, VW::load(xp), VW::loada(y + 2 * (at + k * W)));
        }
        #pragma GCC unroll 16
        for (int k = 0; k < Main / W; ++k) VW::storea(y + 2 * (at + k * W), r[k]);
    };
    const qvr_int end = i + m / Main * Main;
    if (Prefetch && m >= pf_from) {
        constexpr int lines = Main * 2 * sizeof(T) / 64;
        for (; i < end; i += Main) {
            prefetch_lines<_MM_HINT_T1>(reinterpret_cast<const char*>(x + 2 * i) + 2560, lines);
            prefetch_lines<_MM_HINT_T1>(reinterpret_cast<const char*>(y + 2 * i) + 2560, lines);
            pass(i);
        }
    } else {
        for (; i < end; i += Main) pass(i);
    }
    #pragma GCC unroll 16
    for (int b = Main / 2; b >= W; b /= 2) {
        if (m & b) {
            #pragma GCC unroll 16
            for (int k = 0; k < b / W; ++k) vec(i + k * W);
            i += b;
        }
    }
    if (m % W) masked(i, m % W);
}
#endif

// The SSE2 and reproducible-mode caxpy (Peel selects the SSE2 member). -ai is
// formed as 0 - ai. Unit stride when both increments are 1 or both -1 (read
// forward): the SSE2 member first takes single elements by form S until y is
// 16-byte aligned; of the m elements left, all go by form S when m <= 16,
// otherwise passes of 16 and then pairs by form V while more than 16 (2)
// remain, and the last 1 or 2 by form S. Other increments: form S.
template <bool Peel>
inline void caxpy_sse2_family(qvr_int n, const float* alpha, const float* x, qvr_int incx, float* y, qvr_int incy) {
    const float ar = alpha[0], ai = alpha[1];
    if (n < 1 || (ar == 0.0f && ai == 0.0f)) return;
    const float nai = 0.0f - ai;
    const __m128 var = _mm_set1_ps(ar), vpat = f4::pair(nai, ai);
    auto s_form = [&](__m128 xv, __m128 yv) { return cx_s<f4>(var, vpat, xv, yv); };
    if (!((incx == 1 && incy == 1) || (incx == -1 && incy == -1))) {
        cx_strided<f4, 4>(n, x, incx, y, incy, s_form);
        return;
    }
    qvr_int i = 0;
    auto single = [&] {
        f4::store_elem(y + 2 * i, s_form(f4::load_elem(x + 2 * i), f4::load_elem(y + 2 * i)));
        ++i;
    };
    if (Peel)
        while (i < n && addr(y + 2 * i) % 16) single();
    if (n - i > 16) {
        auto pair_v = [&] {
            f4::store(y + 2 * i, cx_v<f4>(var, vpat, f4::load(x + 2 * i), f4::load(y + 2 * i)));
            i += 2;
        };
        while (n - i > 16)
            #pragma GCC unroll 16
            for (int k = 0; k < 8; ++k) pair_v();
        while (n - i > 2) pair_v();
    }
    while (i < n) single();
}

// The SSE4.2 zaxpy body (also the SSE4.1-class body of the SSSE3 path); -ai
// by an exact sign change. Both increments 1: every element by form V.
// incy = 0: the inner terms q_i of form S summed in four partial sums (real
// and imaginary, even and odd elements). Other increments: form S.
inline void zaxpy_sse42_body(qvr_int n, const double* alpha, const double* x, qvr_int incx, double* y, qvr_int incy) {
    const double ar = alpha[0], ai = alpha[1];
    if (n < 1 || (ar == 0.0 && ai == 0.0)) return;
    const __m128d var = _mm_set1_pd(ar), vpat = _mm_setr_pd(-ai, ai);
    if (incx == 1 && incy == 1) {
        auto el = [&](qvr_int at) {
            d2::store(y + 2 * at, cx_v<d2>(var, vpat, d2::load(x + 2 * at), d2::load(y + 2 * at)));
        };
        qvr_int i = 0;
        for (; n - i >= 16; i += 16)
            #pragma GCC unroll 16
            for (int k = 0; k < 16; ++k) el(i + k);
        for (; n - i >= 2; i += 2) {
            el(i);
            el(i + 1);
        }
        if (i < n) el(i);
        return;
    }
    if (incy == 0) {
        const double* px = x + 2 * start_of(n, incx);
        auto q = [&](qvr_int k) {
            const __m128d xv = d2::load(px + 2 * k * incx);
            return d2::add(d2::mul(var, xv), d2::mul(vpat, d2::swap_pairs(xv)));
        };
        if (n >= 2) {
            __m128d e = d2::load(y), o = _mm_setzero_pd();
            for (qvr_int k = 0; k + 1 < n; k += 2) {
                e = d2::add(e, q(k));
                o = d2::add(o, q(k + 1));
            }
            d2::store(y, d2::add(e, o));
        }
        if (n % 2) d2::store(y, d2::add(d2::load(y), q(n - 1)));
        return;
    }
    cx_strided<d2, 1>(n, x, incx, y, incy,
                      [&](__m128d xv, __m128d yv) { return cx_s<d2>(var, vpat, xv, yv); });
}

// ===========================================================================
// Members shared by several paths, with their quick returns and the choice
// between unit-stride and strided loops.

#if defined(__FMA__) && defined(__AVX__)
// daxpy of the AVX-512 (VW = d8) and AVX2 (d4) paths: fused, no test of alpha;
// unit stride when both increments are 1 and y is 8-byte aligned.
template <class VW>
inline void daxpy_fused_member(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                               const qvr_int* incy) {
    const qvr_int nn = *n;
    if (nn < 1) return;
    if (*incx == 1 && *incy == 1 && addr(y) % 8 == 0) daxpy_fused_unit<VW>(nn, *alpha, x, y);
    else axpy_strided<true, 4>(nn, *alpha, x, *incx, y, *incy);
}

// saxpy of the AVX-512 (f16) and AVX2 (f8) paths: fused; unit stride when both
// increments are 1 and x and y are 4-byte aligned.
template <class VW, bool Prefetch>
inline void saxpy_fused_member(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                               const qvr_int* incy, qvr_int pf_from) {
    const qvr_int nn = *n;
    const float a = *alpha;
    if (nn < 1 || a == 0.0f) return;
    if (*incx == 1 && *incy == 1 && addr(x) % 4 == 0 && addr(y) % 4 == 0)
        saxpy_fused_unit<VW, Prefetch>(nn, a, x, y, pf_from);
    else
        axpy_strided<true, 16>(nn, a, x, *incx, y, *incy);
}

// caxpy (VW = f16, f8; Main 32) and zaxpy (d8, d4; Main 16) of the AVX-512 and
// AVX2 paths: form F everywhere; unit stride when both increments are 1 and x
// and y are aligned to the size of a complex element (8 or 16 bytes);
// otherwise 16 elements per step in logical order.
template <class VW, int Main, bool Prefetch>
inline void cx_fused_member(const qvr_int* n, const typename VW::T* alpha, const typename VW::T* x, const qvr_int* incx,
                            typename VW::T* y, const qvr_int* incy, qvr_int pf_from) {
    using T = typename VW::T;
    using E = std::conditional_t<std::is_same_v<T, float>, f4, d2>;
    const qvr_int nn = *n;
    const T ar = alpha[0], ai = alpha[1];
    if (nn < 1 || (ar == T(0) && ai == T(0))) return;
    if (*incx == 1 && *incy == 1 && addr(x) % (2 * sizeof(T)) == 0 && addr(y) % (2 * sizeof(T)) == 0) {
        cx_fused_unit<VW, Main, Prefetch>(nn, ar, ai, x, y, pf_from);
        return;
    }
    const typename E::V var = E::set1(ar), vpat = E::pair(-ai, ai);
    cx_strided<E, 16>(nn, x, *incx, y, *incy,
                      [&](typename E::V xv, typename E::V yv) { return cx_f<E>(var, vpat, xv, yv); });
}
#endif

// daxpy of the SSE4.2 and SSSE3 paths (one body): separate; unit stride when
// incx * incy = 1 and x and y are 8-byte aligned; strided: incy = 0 one element
// at a time, otherwise groups of four.
inline void daxpy_sse42_member(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                               const qvr_int* incy) {
    const qvr_int nn = *n, ix = *incx, iy = *incy;
    const double a = *alpha;
    if (nn < 1 || a == 0.0) return;
    if (((ix == 1 && iy == 1) || (ix == -1 && iy == -1)) && addr(x) % 8 == 0 && addr(y) % 8 == 0)
        daxpy_sse42_unit(nn, a, x, y);
    else if (iy == 0)
        axpy_strided<false, 1>(nn, a, x, ix, y, iy);
    else
        axpy_strided<false, 4>(nn, a, x, ix, y, iy);
}

// saxpy of the AVX, SSE4.2 and SSSE3 paths (one body): separate; unit stride
// when both increments are 1 and x and y are 4-byte aligned; otherwise one
// element at a time.
inline void saxpy_sep4_member(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                              const qvr_int* incy) {
    const qvr_int nn = *n;
    const float a = *alpha;
    if (nn < 1 || a == 0.0f) return;
    if (*incx == 1 && *incy == 1 && addr(x) % 4 == 0 && addr(y) % 4 == 0) saxpy_sep4_unit(nn, a, x, y);
    else axpy_strided<false, 1>(nn, a, x, *incx, y, *incy);
}

// daxpy and saxpy of the SSE2 path and of reproducible mode.
inline void daxpy_sse2_member(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                              const qvr_int* incy) {
    const qvr_int nn = *n;
    const double a = *alpha;
    if (nn < 1 || a == 0.0) return;
    daxpy_sse2_body(nn, a, x, *incx, y, *incy);
}
inline void saxpy_sse2_member(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                              const qvr_int* incy) {
    const qvr_int nn = *n;
    const float a = *alpha;
    if (nn < 1 || a == 0.0f) return;
    saxpy_sse2_body(nn, a, x, *incx, y, *incy);
}

}  // namespace l1ax
}  // namespace QVR_PATH_NS
