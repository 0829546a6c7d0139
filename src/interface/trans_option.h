// The transposition option of the matrix routines, decoded once per call.
//
// A Fortran-convention caller passes a one-character string; the GEMM
// wrappers decode it once, and their argument check and the GEMM front both
// work on the code. A CBLAS caller passes 111, 112 or 113, which the export
// turns into the code and the letter at once, so nothing is decoded twice.
#pragma once
#include <cstdint>

namespace qvr {

enum trans_kind : int32_t {
    trans_invalid = -1,
    trans_none = 0,       // "N"
    trans_transpose = 1,  // "T"
    trans_conjugate = 2,  // "C"
};

// The first character with its case bit cleared, so "n" is "N": only "N",
// "T", "C" and their lower-case forms have a code. A null option has none.
inline trans_kind decode_trans(const char* option) {
    if (!option) return trans_invalid;
    switch (*option & ~0x20) {
    case 'N': return trans_none;
    case 'T': return trans_transpose;
    case 'C': return trans_conjugate;
    default: return trans_invalid;
    }
}

// The option string of each code, as the routines below the wrappers expect.
inline constexpr const char* k_trans_letters[3] = {"N", "T", "C"};
inline const char* trans_letter(trans_kind code) { return k_trans_letters[code]; }

}  // namespace qvr
