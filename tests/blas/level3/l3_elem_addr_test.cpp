#include <gtest/gtest.h>
#include "blas/level3/l3_types.h"

namespace {

// A transposed operand: element (a, b) of op(A) is element (b, a) of the stored
// column-major matrix.
TEST(L3ElemAddr, TransposedOperandAddresses) {
    double stored[5 * 3];
    for (int i = 0; i < 15; ++i) stored[i] = i;
    qvr::l3_matrix_desc d{};
    d.base = reinterpret_cast<char*>(stored);
    d.ld = 5;
    d.elem_size = sizeof(double);
    struct { qvr_int a, b; double want; } cases[] = {{0, 0, 0}, {0, 4, 4}, {1, 0, 5}, {2, 3, 13}};
    for (auto c : cases)
        EXPECT_EQ(*reinterpret_cast<double*>(qvr::l3_elem_addr_t(c.a, c.b, &d)), c.want) << c.a << "," << c.b;
    // Element sizes other than the stored type's (complex single, 8 bytes).
    d.elem_size = 8;
    d.ld = 2;
    EXPECT_EQ(qvr::l3_elem_addr_t(3, 1, &d), d.base + (1 + 3 * 2) * 8);
}

}  // namespace
