// Addressing and element moves shared by the per-path kernels: where logical
// element 0 of a strided vector lies, scalar loads and stores that accept any
// alignment, moves and exchanges of bit patterns, and the small compile-time
// loop helpers. Compiled into every path unit that includes it, so all of it
// lives in that path's namespace.
#pragma once
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace simd {

inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline qvr_int min_i(qvr_int a, qvr_int b) { return a < b ? a : b; }

// Offset of logical element 0 of a vector walked with increment inc: the far
// end for a negative increment (element i at (i - (n - 1)) * inc).
inline qvr_int start_of(qvr_int n, qvr_int inc) { return inc < 0 ? (1 - n) * inc : 0; }

// Scalar access that accepts any alignment of the element (callers may pass
// vectors that are not aligned to their element size); a plain move.
template <class T> inline T ld(const T* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T> inline void st(T* p, T v) { std::memcpy(p, &v, sizeof(T)); }

// The unsigned integer of a size.
template <std::size_t B> struct uint_of;
template <> struct uint_of<4> { using type = uint32_t; };
template <> struct uint_of<8> { using type = uint64_t; };

// Moves B bytes as one integer (B = 4, 8) or one 16-byte vector (B = 16): the
// value never passes through floating-point arithmetic, so NaN payloads,
// signalling NaNs and denormals arrive unchanged.
template <std::size_t B> inline void move_bytes(void* d, const void* s) {
    if constexpr (B == 16) {
        _mm_storeu_si128(static_cast<__m128i*>(d), _mm_loadu_si128(static_cast<const __m128i*>(s)));
    } else {
        typename uint_of<B>::type t;
        std::memcpy(&t, s, B);
        std::memcpy(d, &t, B);
    }
}
// One element moved as an integer of its size.
template <class E> inline void mv1(E* d, const E* s) { move_bytes<sizeof(E)>(d, s); }

// One element of each side exchanged: both loads before both stores.
template <std::size_t B> inline void xch_bytes(void* a, void* b) {
    typename uint_of<B>::type ta, tb;
    std::memcpy(&ta, a, B);
    std::memcpy(&tb, b, B);
    std::memcpy(b, &ta, B);
    std::memcpy(a, &tb, B);
}
template <class E> inline void xch1(E* a, E* b) { xch_bytes<sizeof(E)>(a, b); }

// The sign bit of v flipped: exact, a NaN keeps its payload.
template <class T> inline T flip_sign(T v) {
    using U = typename uint_of<sizeof(T)>::type;
    U u;
    std::memcpy(&u, &v, sizeof u);
    u ^= U{1} << (8 * sizeof(T) - 1);
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// The processor's repeated string move in 4-byte units, forward.
inline void rep_movsd(void* dst, const void* src, std::size_t dwords) {
    __asm__ __volatile__("rep movsl" : "+D"(dst), "+S"(src), "+c"(dwords) : : "memory");
}

// Calls f(0), f(S), ..., f(C - S) in that order, unrolled.
template <int C, int S = 1, class F> inline void repeat(F&& f) {
    if constexpr (C > 0) {
        repeat<C - S, S>(f);
        f(C - S);
    }
}
template <int C> using ic = std::integral_constant<int, C>;

// Prefetch of `lines` consecutive 64-byte lines from p.
template <int Hint> inline void prefetch_lines(const void* p, int lines) {
    const char* c = static_cast<const char*>(p);
    for (int l = 0; l < lines; ++l) _mm_prefetch(c + 64 * l, static_cast<_mm_hint>(Hint));
}

// Prefetches that are always issued where they are written. The compiler
// treats its prefetch built-in as free of effects and may drop it from loops
// whose other code it schedules freely (and turns the write hint into a
// plain prefetch unless told about the instruction); the register-blocked
// GEMM kernels, whose prefetch plans are part of their speed, use these.
// Prefetch with intent to write is a hint on every processor that runs a
// path with such kernels.
inline __attribute__((always_inline)) void issue_prefetch_t0(const char* p) {
    __asm__ volatile("prefetcht0 %0" ::"m"(*p));
}
inline __attribute__((always_inline)) void issue_prefetch_t2(const char* p) {
    __asm__ volatile("prefetcht2 %0" ::"m"(*p));
}
inline __attribute__((always_inline)) void issue_prefetch_w(const char* p) {
    __asm__ volatile("prefetchw %0" ::"m"(*p));
}

}  // namespace simd
}  // namespace QVR_PATH_NS
