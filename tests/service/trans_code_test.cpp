// The transposition option decoder: exactly six characters have a code, the
// case bit is the only one ignored, and only the first character is read.
#include <gtest/gtest.h>

#include <cstring>

#include "service/trans_code.h"

namespace {

using qvr::trans_code;
using qvr::trans_kind;

// Every byte value as the first character: N/n, T/t, C/c have their codes;
// everything else, including the bytes that differ from a letter in another
// bit than the case bit (and the letters with the high bit set), is invalid.
TEST(TransCode, EveryFirstByte) {
    for (int v = 0; v < 256; ++v) {
        const char option[2] = {static_cast<char>(v), 0};
        trans_kind want = qvr::trans_invalid;
        if (v == 'N' || v == 'n') want = qvr::trans_none;
        if (v == 'T' || v == 't') want = qvr::trans_transpose;
        if (v == 'C' || v == 'c') want = qvr::trans_conjugate;
        EXPECT_EQ(trans_code(option), want) << "byte " << v;
    }
}

TEST(TransCode, OnlyTheFirstCharacterCounts) {
    EXPECT_EQ(trans_code("Normal"), qvr::trans_none);
    EXPECT_EQ(trans_code("transpose"), qvr::trans_transpose);
    EXPECT_EQ(trans_code("cN"), qvr::trans_conjugate);
    EXPECT_EQ(trans_code("xN"), qvr::trans_invalid);
    EXPECT_EQ(trans_code(""), qvr::trans_invalid);
    EXPECT_EQ(trans_code(nullptr), qvr::trans_invalid);
}

TEST(TransCode, LettersRoundTrip) {
    for (trans_kind k : {qvr::trans_none, qvr::trans_transpose, qvr::trans_conjugate}) {
        const char* letter = qvr::trans_letter(k);
        EXPECT_EQ(std::strlen(letter), 1u);
        EXPECT_EQ(trans_code(letter), k) << letter;
    }
}

}  // namespace
