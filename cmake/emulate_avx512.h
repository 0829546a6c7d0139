// Emulated AVX-512 for the members of the avx512 and avx512m path directories,
// forced into each of their sources with -include when the build is configured
// with QVR_EMULATE_AVX512=ON (tests only; the speed of such a build means
// nothing). Those sources are then compiled with the AVX2 flags: the 128- and
// 256-bit intrinsics stay native, and the AVX-512 ones (_mm512_*, __m512*,
// __mmask*, the masked 128/256-bit forms) come from SIMDe, a portable
// implementation of the x86 intrinsics, or from the helpers below for what SIMDe
// lacks or does not do as the hardware does:
//   - every fused multiply-add is a native 256/128-bit FMA (one rounding per
//     lane), never a product and a sum, whatever SIMDe would pick;
//   - masked loads and stores touch only the enabled lanes, as the hardware
//     does, so that a masked tail against an inaccessible page stays legal;
//     the 512-bit aligned loads and stores stop on a misaligned address;
//   - the horizontal reductions run in the order of the compiler's own
//     sequences;
//   - compares, gathers, scatters, conversions and permutes go lane by lane
//     from their definitions.
// The intrinsic names are bound to these helpers by emulate_avx512_aliases.h,
// which cmake/emulate_avx512.py generates at configure time from the compiler's
// own AVX-512 headers and which is forced in after this file. An AVX-512
// intrinsic that neither SIMDe nor the aliases provide still reaches the
// compiler's definition and fails to build ("inlining failed in call to
// 'always_inline' ...: target specific option mismatch"): give it an alias in
// emulate_avx512.py (and a helper here if it needs one); it never runs natively.
#pragma once

#include <immintrin.h>
#ifndef SIMDE_ENABLE_NATIVE_ALIASES
#define SIMDE_ENABLE_NATIVE_ALIASES
#endif
#include <simde/x86/avx512.h>

// Shared per-path code selects its 512-bit bodies with these; SIMDe has read
// the real ones already (none), so defining them now changes nothing in it.
// Per-path code that must not hand emulated vector types to inline assembly
// tests this.
#define QVR_AVX512_EMULATED 1
#define __AVX512F__ 1
#define __AVX512CD__ 1
#ifdef QVR_EMULATE_AVX512_VL_BW_DQ
#define __AVX512VL__ 1
#define __AVX512BW__ 1
#define __AVX512DQ__ 1
#endif

#ifdef __cplusplus
namespace {  // internal linkage: one private copy per translation unit
namespace qvr_emu {

typedef unsigned long long kmask;
typedef __INT32_TYPE__ i32;
typedef __UINT32_TYPE__ u32;
typedef __INT64_TYPE__ i64;
typedef __UINT64_TYPE__ u64;
typedef float f32;
typedef double f64;

template <class E, class V>
struct lanes {
    static constexpr int n = int(sizeof(V) / sizeof(E));
    E v[n];
};
template <class E, class V>
inline lanes<E, V> get(V x) {
    lanes<E, V> l;
    __builtin_memcpy(l.v, &x, sizeof x);
    return l;
}
template <class E, class V>
inline V put(const lanes<E, V>& l) {
    V x;
    __builtin_memcpy(&x, l.v, sizeof x);
    return x;
}
template <class V>
inline V zero() {
    V x;
    __builtin_memset(&x, 0, sizeof x);
    return x;
}
template <class H, class V>
inline H half(V x, int i) {
    H h;
    __builtin_memcpy(&h, reinterpret_cast<const char*>(&x) + i * sizeof(H), sizeof h);
    return h;
}
template <class V, class H>
inline V cat(H lo, H hi) {
    V x;
    __builtin_memcpy(&x, &lo, sizeof lo);
    __builtin_memcpy(reinterpret_cast<char*>(&x) + sizeof lo, &hi, sizeof hi);
    return x;
}
template <class T, class U>
inline T bits(U x) {
    static_assert(sizeof(T) == sizeof(U), "lane size");
    T t;
    __builtin_memcpy(&t, &x, sizeof t);
    return t;
}

// Lane i of `on` where bit i of k is set, else lane i of `off`.
template <class E, class V>
inline V blend(kmask k, V on, V off) {
    lanes<E, V> a = get<E>(on), b = get<E>(off);
    for (int i = 0; i < lanes<E, V>::n; ++i)
        if (!((k >> i) & 1)) a.v[i] = b.v[i];
    return put(a);
}
template <class E, class V>
inline V zmask(kmask k, V on) {
    return blend<E>(k, on, zero<V>());
}

// ---- memory: only the enabled lanes are read or written ----
template <class V>
inline const void* aligned(const void* p) {
    if (reinterpret_cast<__UINTPTR_TYPE__>(p) & (sizeof(V) - 1)) __builtin_trap();  // #GP on hardware
    return p;
}
template <class V>
inline void* aligned(void* p) {
    if (reinterpret_cast<__UINTPTR_TYPE__>(p) & (sizeof(V) - 1)) __builtin_trap();
    return p;
}
template <class V>
inline V load(const void* p) {
    V x;
    __builtin_memcpy(&x, p, sizeof x);
    return x;
}
template <class V>
inline void store(void* p, V x) {
    __builtin_memcpy(p, &x, sizeof x);
}
template <class E, class V>
inline V load_lanes(V src, kmask k, const void* p) {
    lanes<E, V> l = get<E>(src);
    for (int i = 0; i < lanes<E, V>::n; ++i)
        if ((k >> i) & 1) __builtin_memcpy(&l.v[i], static_cast<const char*>(p) + i * sizeof(E), sizeof(E));
    return put(l);
}
template <class E, class V>
inline void store_lanes(void* p, kmask k, V x) {
    lanes<E, V> l = get<E>(x);
    for (int i = 0; i < lanes<E, V>::n; ++i)
        if ((k >> i) & 1) __builtin_memcpy(static_cast<char*>(p) + i * sizeof(E), &l.v[i], sizeof(E));
}
template <class E, class V>
inline V expand_load(V src, kmask k, const void* p) {
    lanes<E, V> l = get<E>(src);
    int j = 0;
    for (int i = 0; i < lanes<E, V>::n; ++i)
        if ((k >> i) & 1) __builtin_memcpy(&l.v[i], static_cast<const char*>(p) + (j++) * sizeof(E), sizeof(E));
    return put(l);
}
template <class E, class V>
inline void compress_store(void* p, kmask k, V x) {
    lanes<E, V> l = get<E>(x);
    int j = 0;
    for (int i = 0; i < lanes<E, V>::n; ++i)
        if ((k >> i) & 1) __builtin_memcpy(static_cast<char*>(p) + (j++) * sizeof(E), &l.v[i], sizeof(E));
}
template <class E, class V>
inline V expand(V src, kmask k, V a) {
    lanes<E, V> l = get<E>(src), s = get<E>(a);
    int j = 0;
    for (int i = 0; i < lanes<E, V>::n; ++i)
        if ((k >> i) & 1) l.v[i] = s.v[j++];
    return put(l);
}
template <class E, class V>
inline V compress(V src, kmask k, V a) {
    lanes<E, V> l = get<E>(src), s = get<E>(a);
    int j = 0;
    for (int i = 0; i < lanes<E, V>::n; ++i)
        if ((k >> i) & 1) l.v[j++] = s.v[i];
    return put(l);
}

// ---- gathers and scatters: lanes in order, the later lane wins on overlap ----
template <class E, class I, class R, class X>
inline R gather(R src, kmask k, X idx, const void* base, int scale) {
    lanes<E, R> r = get<E>(src);
    lanes<I, X> ix = get<I>(idx);
    const int n = lanes<E, R>::n < lanes<I, X>::n ? lanes<E, R>::n : lanes<I, X>::n;
    for (int i = 0; i < lanes<E, R>::n; ++i) {
        if (i >= n)
            r.v[i] = 0;
        else if ((k >> i) & 1)
            __builtin_memcpy(&r.v[i], static_cast<const char*>(base) + i64(ix.v[i]) * scale, sizeof(E));
    }
    return put(r);
}
template <class E, class I, class R, class X>
inline void scatter(void* base, kmask k, X idx, R x, int scale) {
    lanes<E, R> r = get<E>(x);
    lanes<I, X> ix = get<I>(idx);
    const int n = lanes<E, R>::n < lanes<I, X>::n ? lanes<E, R>::n : lanes<I, X>::n;
    for (int i = 0; i < n; ++i)
        if ((k >> i) & 1) __builtin_memcpy(static_cast<char*>(base) + i64(ix.v[i]) * scale, &r.v[i], sizeof(E));
}

// ---- lane-wise maps ----
template <class E, class V, class F>
inline V map1(V a, F f) {
    lanes<E, V> x = get<E>(a);
    for (int i = 0; i < lanes<E, V>::n; ++i) x.v[i] = f(x.v[i]);
    return put(x);
}
template <class E, class V, class F>
inline V map2(V a, V b, F f) {
    lanes<E, V> x = get<E>(a), y = get<E>(b);
    for (int i = 0; i < lanes<E, V>::n; ++i) x.v[i] = f(x.v[i], y.v[i]);
    return put(x);
}
template <class E, class V, class F>
inline kmask test2(kmask k, V a, V b, F f) {
    lanes<E, V> x = get<E>(a), y = get<E>(b);
    kmask r = 0;
    for (int i = 0; i < lanes<E, V>::n; ++i)
        if (f(x.v[i], y.v[i])) r |= kmask(1) << i;
    return r & k;
}

// Floating compare predicates 0..31 (the signalling forms differ only in the
// exception flags, which nothing here reads).
inline bool fpred(f64 a, f64 b, int p) {
    const bool un = a != a || b != b;
    switch (p & 15) {
        case 0: return !un && a == b;
        case 1: return a < b;
        case 2: return a <= b;
        case 3: return un;
        case 4: return un || a != b;
        case 5: return un || !(a < b);
        case 6: return un || !(a <= b);
        case 7: return !un;
        case 8: return un || a == b;
        case 9: return un || !(a >= b);
        case 10: return un || !(a > b);
        case 11: return false;
        case 12: return !un && a != b;
        case 13: return a >= b;
        case 14: return a > b;
        default: return true;
    }
}
template <class F, class V>
inline kmask fcmp(kmask k, V a, V b, int p) {
    return test2<F>(k, a, b, [p](F x, F y) { return fpred(x, y, p); });
}
// Integer compare predicates of _MM_CMPINT_*.
template <class T>
inline bool ipred(T a, T b, int p) {
    switch (p & 7) {
        case 0: return a == b;
        case 1: return a < b;
        case 2: return a <= b;
        case 3: return false;
        case 4: return a != b;
        case 5: return !(a < b);
        case 6: return !(a <= b);
        default: return true;
    }
}
template <class T, class V>
inline kmask icmp(kmask k, V a, V b, int p) {
    return test2<T>(k, a, b, [p](T x, T y) { return ipred(x, y, p); });
}

// ---- conversions: lanes beyond the narrower operand are zero ----
template <class EO, class EI, class VO, class VI, class F>
inline VO convert(VO src, kmask k, VI a, F f) {
    lanes<EO, VO> r = get<EO>(src);
    lanes<EI, VI> x = get<EI>(a);
    const int n = lanes<EO, VO>::n < lanes<EI, VI>::n ? lanes<EO, VO>::n : lanes<EI, VI>::n;
    for (int i = 0; i < lanes<EO, VO>::n; ++i) {
        if (i >= n)
            r.v[i] = 0;
        else if ((k >> i) & 1)
            r.v[i] = f(x.v[i]);
    }
    return put(r);
}
// Float to integer in the current rounding mode (or truncated); NaN and values
// out of range give the integer indefinite: the lowest value for signed
// results, all ones for unsigned ones.
template <class T, bool trunc>
inline T to_int(f64 x) {
    const bool is_signed = T(-1) < T(0);
    const int bits = int(sizeof(T)) * 8;
    const f64 r = trunc ? __builtin_trunc(x) : __builtin_nearbyint(x);
    const f64 hi = __builtin_ldexp(1.0, is_signed ? bits - 1 : bits), lo = is_signed ? -hi : 0.0;
    if (!(r >= lo && r < hi)) return is_signed ? T(u64(1) << (bits - 1)) : T(~T(0));
    return T(r);
}
template <class T, bool trunc>
struct to_int_f {
    template <class F>
    T operator()(F x) const { return to_int<T, trunc>(f64(x)); }
};
template <class T, class S>
struct cast_f {
    template <class F>
    T operator()(F x) const { return T(S(x)); }
};

// ---- permutes ----
template <class V>
inline V permute_ps(V a, int imm) {
    lanes<f32, V> x = get<f32>(a), r;
    for (int i = 0; i < lanes<f32, V>::n; ++i) r.v[i] = x.v[(i & ~3) + ((imm >> (2 * (i & 3))) & 3)];
    return put(r);
}
template <class V>
inline V permute_pd(V a, int imm) {
    lanes<f64, V> x = get<f64>(a), r;
    for (int i = 0; i < lanes<f64, V>::n; ++i) r.v[i] = x.v[(i & ~1) + ((imm >> i) & 1)];
    return put(r);
}
template <class V, class C>
inline V permutevar_ps(V a, C c) {
    lanes<f32, V> x = get<f32>(a), r;
    lanes<u32, C> s = get<u32>(c);
    for (int i = 0; i < lanes<f32, V>::n; ++i) r.v[i] = x.v[(i & ~3) + (s.v[i] & 3)];
    return put(r);
}
template <class V, class C>
inline V permutevar_pd(V a, C c) {
    lanes<f64, V> x = get<f64>(a), r;
    lanes<u64, C> s = get<u64>(c);
    for (int i = 0; i < lanes<f64, V>::n; ++i) r.v[i] = x.v[(i & ~1) + ((s.v[i] >> 1) & 1)];
    return put(r);
}
// Four 64-bit lanes of each 256-bit half chosen by two bits of imm each.
template <class E, class V>
inline V permutex(V a, int imm) {
    lanes<E, V> x = get<E>(a), r;
    for (int i = 0; i < lanes<E, V>::n; ++i) r.v[i] = x.v[(i & ~3) + ((imm >> (2 * (i & 3))) & 3)];
    return put(r);
}
// Pairs: lane i takes lane (i & ~1) + sel of a.
template <class E, class V>
inline V dup(V a, int sel) {
    lanes<E, V> x = get<E>(a), r;
    for (int i = 0; i < lanes<E, V>::n; ++i) r.v[i] = x.v[(i & ~1) + sel];
    return put(r);
}
// Lanes of [b, a] (b low) shifted right by imm lanes.
template <class E, class V>
inline V alignr(V a, V b, int imm) {
    lanes<E, V> x = get<E>(a), y = get<E>(b), r;
    const int n = lanes<E, V>::n, s = imm & (n - 1);
    for (int i = 0; i < n; ++i) r.v[i] = i + s < n ? y.v[i + s] : x.v[i + s - n];
    return put(r);
}
// Lanes of the low part of a repeated to fill the vector (broadcast_*x*).
template <class R, class E, class V>
inline R repeat(V a) {
    lanes<E, R> r;
    lanes<E, V> x = get<E>(a);
    for (int i = 0; i < lanes<E, R>::n; ++i) r.v[i] = x.v[i % lanes<E, V>::n];
    return put(r);
}
template <class R, class V>
inline R extract(V a, int i) {
    const int parts = sizeof(V) / sizeof(R);
    return half<R>(a, i & (parts - 1));
}
template <class V, class H>
inline V insert(V a, H h, int i) {
    const int parts = sizeof(V) / sizeof(H);
    __builtin_memcpy(reinterpret_cast<char*>(&a) + (i & (parts - 1)) * sizeof(H), &h, sizeof h);
    return a;
}

// ---- fused multiply-adds: two native 256-bit halves, one rounding each ----
#define QVR_EMU_FMA512(op)                                                                                      \
    inline __m512 op##_ps(__m512 a, __m512 b, __m512 c) {                                                       \
        return cat<__m512>(_mm256_##op##_ps(half<__m256>(a, 0), half<__m256>(b, 0), half<__m256>(c, 0)),       \
                           _mm256_##op##_ps(half<__m256>(a, 1), half<__m256>(b, 1), half<__m256>(c, 1)));      \
    }                                                                                                           \
    inline __m512d op##_pd(__m512d a, __m512d b, __m512d c) {                                                   \
        return cat<__m512d>(_mm256_##op##_pd(half<__m256d>(a, 0), half<__m256d>(b, 0), half<__m256d>(c, 0)),   \
                            _mm256_##op##_pd(half<__m256d>(a, 1), half<__m256d>(b, 1), half<__m256d>(c, 1)));  \
    }
QVR_EMU_FMA512(fmadd)
QVR_EMU_FMA512(fmsub)
QVR_EMU_FMA512(fnmadd)
QVR_EMU_FMA512(fnmsub)
QVR_EMU_FMA512(fmaddsub)
QVR_EMU_FMA512(fmsubadd)
#undef QVR_EMU_FMA512

// ---- horizontal reductions in the order of the compiler's own sequences ----
inline f32 reduce_add_ps(__m512 a) {
    __m256 t3 = half<__m256>(a, 1) + half<__m256>(a, 0);
    __m128 t6 = _mm256_extractf128_ps(t3, 1) + _mm256_extractf128_ps(t3, 0);
    __m128 t7 = _mm_shuffle_ps(t6, t6, _MM_SHUFFLE(1, 0, 3, 2));
    __m128 t8 = t6 + t7;
    return t8[0] + t8[1];
}
inline f32 reduce_mul_ps(__m512 a) {
    __m256 t3 = half<__m256>(a, 1) * half<__m256>(a, 0);
    __m128 t6 = _mm256_extractf128_ps(t3, 1) * _mm256_extractf128_ps(t3, 0);
    __m128 t7 = _mm_shuffle_ps(t6, t6, _MM_SHUFFLE(1, 0, 3, 2));
    __m128 t8 = t6 * t7;
    return t8[0] * t8[1];
}
#define QVR_EMU_REDUCE_PS(name, op)                                                 \
    inline f32 name(__m512 a) {                                                     \
        __m256 t3 = _mm256_##op##_ps(half<__m256>(a, 1), half<__m256>(a, 0));      \
        __m128 t6 = _mm_##op##_ps(_mm256_extractf128_ps(t3, 1), _mm256_extractf128_ps(t3, 0)); \
        __m128 t8 = _mm_##op##_ps(t6, _mm_shuffle_ps(t6, t6, _MM_SHUFFLE(1, 0, 3, 2)));       \
        __m128 t10 = _mm_##op##_ps(t8, _mm_shuffle_ps(t8, t8, _MM_SHUFFLE(0, 1, 0, 1)));      \
        return t10[0];                                                              \
    }
QVR_EMU_REDUCE_PS(reduce_min_ps, min)
QVR_EMU_REDUCE_PS(reduce_max_ps, max)
#undef QVR_EMU_REDUCE_PS
inline f64 reduce_add_pd(__m512d a) {
    __m256d t3 = half<__m256d>(a, 1) + half<__m256d>(a, 0);
    __m128d t6 = _mm256_extractf128_pd(t3, 1) + _mm256_extractf128_pd(t3, 0);
    return t6[0] + t6[1];
}
inline f64 reduce_mul_pd(__m512d a) {
    __m256d t3 = half<__m256d>(a, 1) * half<__m256d>(a, 0);
    __m128d t6 = _mm256_extractf128_pd(t3, 1) * _mm256_extractf128_pd(t3, 0);
    return t6[0] * t6[1];
}
#define QVR_EMU_REDUCE_PD(name, op)                                                   \
    inline f64 name(__m512d a) {                                                      \
        __m256d t3 = _mm256_##op##_pd(half<__m256d>(a, 1), half<__m256d>(a, 0));     \
        __m128d t6 = _mm_##op##_pd(_mm256_extractf128_pd(t3, 1), _mm256_extractf128_pd(t3, 0)); \
        __m128d t8 = _mm_##op##_pd(t6, _mm_shuffle_pd(t6, t6, 1));                    \
        return t8[0];                                                                 \
    }
QVR_EMU_REDUCE_PD(reduce_min_pd, min)
QVR_EMU_REDUCE_PD(reduce_max_pd, max)
#undef QVR_EMU_REDUCE_PD
template <class E, class V, class F>
inline E reduce(V a, F f) {
    lanes<E, V> x = get<E>(a);
    E r = x.v[0];
    for (int i = 1; i < lanes<E, V>::n; ++i) r = f(r, x.v[i]);
    return r;
}

// ---- exponent and approximations ----
// getexp: floor(log2|x|) as a float; 0 gives -inf, inf gives +inf, NaN stays.
template <class F>
inline F getexp(F x) {
    if (x != x) return x + x;
    if (x == 0) return -__builtin_inf();
    if (__builtin_isinf(x)) return __builtin_inf();
    return F(__builtin_ilogb(f64(x)));
}
// rcp14/rsqrt14 have a relative error below 2^-14 on hardware with bits of
// their own; here they are the correctly rounded values, within that bound.
template <class F>
inline F rcp(F x) { return F(1) / x; }
template <class F>
inline F rsqrt(F x) { return F(1) / F(__builtin_sqrt(f64(x))); }


// ---- masked forms of an operation f on the lanes of its arguments ----
template <class E, class V, class F, class... A>
inline V op_mask(V s, kmask k, F f, A... a) {
    return blend<E>(k, V(f(a...)), s);
}
template <class E, class V, class F, class... A>
inline V op_maskz(kmask k, F f, A... a) {
    return zmask<E>(k, V(f(a...)));
}
template <class E, class V, class F>
inline V fma_mask(V a, kmask k, V b, V c, F f) { return blend<E>(k, f(a, b, c), a); }
template <class E, class V, class F>
inline V fma_maskz(kmask k, V a, V b, V c, F f) { return zmask<E>(k, f(a, b, c)); }
template <class E, class V, class F>
inline V fma_mask3(V a, V b, V c, kmask k, F f) { return blend<E>(k, f(a, b, c), c); }
// Scalar forms: lane 0 from r = f(a, b) where bit 0 of k is set, else from s;
// the upper lanes from a (from c for mask3).
template <class E, class V, class F>
inline V sop(V s, kmask k, V a, V b, F f) {
    lanes<E, V> x = get<E>(a);
    x.v[0] = (k & 1) ? get<E>(V(f(a, b))).v[0] : get<E>(s).v[0];
    return put(x);
}
template <class E, class V, class F>
inline V sfma_mask(V a, kmask k, V b, V c, F f) {
    lanes<E, V> x = get<E>(a);
    if (k & 1) x.v[0] = get<E>(f(a, b, c)).v[0];
    return put(x);
}
template <class E, class V, class F>
inline V sfma_maskz(kmask k, V a, V b, V c, F f) {
    lanes<E, V> x = get<E>(a);
    x.v[0] = (k & 1) ? get<E>(f(a, b, c)).v[0] : E(0);
    return put(x);
}
template <class E, class V, class F>
inline V sfma_mask3(V a, V b, V c, kmask k, F f) {
    lanes<E, V> x = get<E>(c);
    if (k & 1) x.v[0] = get<E>(f(a, b, c)).v[0];
    return put(x);
}
template <class E, class V>
inline V sload(V s, kmask k, const void* p) {
    lanes<E, V> x = get<E>(zero<V>());
    if (k & 1)
        __builtin_memcpy(&x.v[0], p, sizeof(E));
    else
        x.v[0] = get<E>(s).v[0];
    return put(x);
}
template <class E, class V>
inline void sstore(void* p, kmask k, V a) {
    if (k & 1) __builtin_memcpy(p, &get<E>(a).v[0], sizeof(E));
}

// ---- integer lanes ----
template <class T>
inline T shl(T x, u64 c) { return c >= sizeof(T) * 8 ? T(0) : T(x << c); }
template <class T>
inline T shr(T x, u64 c) { return c >= sizeof(T) * 8 ? T(0) : T(x >> c); }
template <class S>
inline S sar(S x, u64 c) { return x >> (c >= sizeof(S) * 8 ? sizeof(S) * 8 - 1 : c); }
template <class S, class U>
inline S iabs(S x) { return S(x < 0 ? U(0) - U(x) : U(x)); }
template <class V>
inline u64 count(V c) { return get<u64>(c).v[0]; }
template <class E, class V>
inline V permutexvar(V idx, V a) {
    lanes<E, V> i = get<E>(idx), x = get<E>(a), r;
    const int n = lanes<E, V>::n;
    for (int j = 0; j < n; ++j) r.v[j] = x.v[i.v[j] & (n - 1)];
    return put(r);
}
template <class E, class V>
inline V permutex2var(V a, V idx, V b) {
    lanes<E, V> i = get<E>(idx), x = get<E>(a), y = get<E>(b), r;
    const int n = lanes<E, V>::n;
    for (int j = 0; j < n; ++j) r.v[j] = (i.v[j] & n) ? y.v[i.v[j] & (n - 1)] : x.v[i.v[j] & (n - 1)];
    return put(r);
}
template <class V>
inline V shuffle_ps(V a, V b, int imm) {
    lanes<u32, V> x = get<u32>(a), y = get<u32>(b), r;
    for (int i = 0; i < lanes<u32, V>::n; ++i) {
        const int q = i & ~3, j = i & 3, s = (imm >> (2 * j)) & 3;
        r.v[i] = j < 2 ? x.v[q + s] : y.v[q + s];
    }
    return put(r);
}
template <class V>
inline V shuffle_pd(V a, V b, int imm) {
    lanes<u64, V> x = get<u64>(a), y = get<u64>(b), r;
    for (int i = 0; i < lanes<u64, V>::n; ++i) {
        const int q = i & ~1, s = (imm >> i) & 1;
        r.v[i] = (i & 1) ? y.v[q + s] : x.v[q + s];
    }
    return put(r);
}
// Lanes 0..N-1 of a repeated.
template <class R, class E, int N, class V>
inline R repeat_n(V a) {
    lanes<E, R> r;
    lanes<E, V> x = get<E>(a);
    for (int i = 0; i < lanes<E, R>::n; ++i) r.v[i] = x.v[i % N];
    return put(r);
}
template <class T, class V>
inline V from_mask(kmask k) {
    lanes<T, V> r;
    for (int i = 0; i < lanes<T, V>::n; ++i) r.v[i] = ((k >> i) & 1) ? T(~T(0)) : T(0);
    return put(r);
}
template <class M>
inline unsigned char kortest(M a, M b, unsigned char* all_ones) {
    *all_ones = M(a | b) == M(~M(0));
    return M(a | b) == 0;
}
template <class M>
inline unsigned char ktest(M a, M b, unsigned char* c) {
    *c = M(~a & b) == 0;
    return M(a & b) == 0;
}
template <class M>
inline M kshl(M a, unsigned n) { return n >= sizeof(M) * 8 ? M(0) : M(a << n); }
template <class M>
inline M kshr(M a, unsigned n) { return n >= sizeof(M) * 8 ? M(0) : M(a >> n); }

}  // namespace qvr_emu
}  // namespace
#endif  // __cplusplus
