// The transposition option of the matrix routines ("N", "T" or "C" in either
// case) as a code, decoded the same way in every layer.
//
// Only the first character is read. Its case bit is cleared, so "n" is "N";
// "N", "T", "C" and their lower-case forms have a code, every other character
// (and a null option) is trans_invalid. The argument checks of the exported
// routines reject trans_invalid; the routines below them decide what they do
// with it where they can be called directly:
//   - the real routines take every code but trans_none as the transpose;
//   - the complex GEMM and GEMV take it as the transpose without conjugation;
//   - the complex rank-one update conjugates for every code but trans_none and
//     trans_transpose.
#pragma once
#include <cstdint>

namespace qvr {

enum trans_kind : int32_t {
    trans_invalid = -1,
    trans_none = 0,       // "N": the operand itself
    trans_transpose = 1,  // "T"
    trans_conjugate = 2,  // "C": conjugate transpose (the transpose for real data)
};

// The option string of each valid code.
inline constexpr const char* trans_letters[3] = {"N", "T", "C"};

// Internal linkage: the decoder is compiled into path units too, and each
// unit keeps its own copy (no copy built for a wider path can stand in).
namespace {

constexpr trans_kind trans_code(const char* option) {
    if (!option) return trans_invalid;
    switch (*option & ~0x20) {
    case 'N': return trans_none;
    case 'T': return trans_transpose;
    case 'C': return trans_conjugate;
    default: return trans_invalid;
    }
}

// The option string of a valid code.
constexpr const char* trans_letter(trans_kind code) { return trans_letters[code]; }

}  // namespace
}  // namespace qvr
