// Scalar model of the register-blocked real GEMM micro-kernels, over their
// packed layouts, and a plain packer of those layouts. Every kernel of the
// avx512, avx512m and avx2 paths is checked against it bit for bit.
//
//   micro_panels(extent, block)       the panel sizes of an extent: as many
//                                     `block`s as fit, then one panel per set
//                                     bit of the rest, largest first
//   pack_micro_a(a, lda, m, k, mr)    A (m x k, column-major) in row panels:
//                                     panel of h rows = k steps of h values
//   pack_micro_b(b, ldb, k, n, nr, layout)
//                                     B (k x n, column-major) in column panels:
//                                     plain = k steps of w values; grouped4 =
//                                     groups of four steps (column j's four
//                                     values side by side), then a pair block
//                                     and a single block for k mod 4
//   micro_partial_sums(rule, h, w)    how many partial sums the tile h x w keeps
//   micro_model(...)                  C block after the kernel: every element
//                                     from +0.0, one std::fma per k step in
//                                     increasing k; a tile with P partial sums
//                                     deals steps 0 .. 4*floor(k/4)-1 into sum
//                                     p mod P, joins s0 + s1 or (s0 + s1) +
//                                     (s2 + s3) (when there was a step of four)
//                                     and fuses the last k mod 4 steps into the
//                                     joined sum; then sum + C (general) or the
//                                     sum alone (beta zero: C not read)
//
// The model reads the packed values at their layout positions only, so that a
// packer and a kernel can be checked against it separately.
#pragma once
#include <cstdint>
#include <vector>

namespace qvr_test {

enum class micro_rule {
    one_chain,    // every tile one chain (AVX-512 and many-core kernels)
    avx2_double,  // the AVX2 double kernel's partial sums by tile
    avx2_single,  // the AVX2 single kernel's partial sums by tile
};

enum class micro_layout { plain, grouped4 };

std::vector<std::int64_t> micro_panels(std::int64_t extent, int block);

int micro_partial_sums(micro_rule rule, int h, int w);

template <class S>
std::vector<S> pack_micro_a(const S* a, std::int64_t lda, std::int64_t m, std::int64_t k, int mr);

template <class S>
std::vector<S> pack_micro_b(const S* b, std::int64_t ldb, std::int64_t k, std::int64_t n, int nr,
                            micro_layout layout);

template <class S>
void micro_model(micro_rule rule, int mr, int nr, micro_layout layout, bool beta0, std::int64_t m,
                 std::int64_t n, std::int64_t k, const S* pa, const S* pb, S* c, std::int64_t ldc);

}  // namespace qvr_test
