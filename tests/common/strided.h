// Addressing of a strided vector as the BLAS routines walk it: n logical
// elements with increment inc; a negative increment starts the walk at the
// far end of the storage, so logical element 0 sits at the highest index.
// Indexes count elements (a complex element is one element); multiply by the
// element's width in values where the storage is counted in reals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/qvr_types.h"

namespace qvr_test {

// Elements the vector occupies: 1 + (n - 1) |inc|, and none for n < 1 (a
// vector of no elements addresses no storage).
inline qvr_int span(qvr_int n, qvr_int inc) { return n < 1 ? 0 : 1 + (n - 1) * (inc < 0 ? -inc : inc); }

// Storage index of logical element i of the vector (n, inc). Kept as one
// product: with the equal sum (inc < 0 ? (1 - n) inc : 0) + i inc, GCC 12's
// loop vectorizer turns a model's walk over complex elements into loads that
// read the element after the last one (past a guard page).
inline qvr_int at(qvr_int n, qvr_int inc, qvr_int i) { return (inc < 0 ? i + 1 - n : i) * inc; }

// The address as a number, for alignment arithmetic.
inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// "n=5 incx=1 incy=-2 x+4 y+0": a call on two vectors at byte offsets, for
// failure messages.
inline std::string walk_text(qvr_int n, qvr_int incx, qvr_int incy, std::size_t offx, std::size_t offy) {
    return "n=" + std::to_string(n) + " incx=" + std::to_string(incx) + " incy=" + std::to_string(incy) + " x+" +
           std::to_string(offx) + " y+" + std::to_string(offy);
}

}  // namespace qvr_test
