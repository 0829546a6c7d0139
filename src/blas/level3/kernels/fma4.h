// The fused multiply-add of the FMA4 kernels, acc := a * b + c rounded once.
//
// The kernels that the GEMM drivers run on the other vendor's FMA4 processors
// are written against this one macro and the target string below, never
// against a particular instruction. The four-operand FMA4 form (vfmaddpd with
// a separate destination) and the three-operand FMA form (vfmadd231pd, which
// overwrites one source) compute the same thing: the exact product plus the
// addend, rounded once. So on a processor without FMA4 (every machine we build
// and test on) the kernels are compiled with the three-operand form and give
// the bits an FMA4 processor gives.
//
// A build meant for a real FMA4 processor defines QVR_FMA4_NATIVE; the macro
// then maps back to the four-operand intrinsics (<x86intrin.h>, -mfma4) and
// the kernels are compiled for avx,fma4.
//
//   QVR_FMA4_MADD(pfx, t, a, b, c)
//     pfx   the intrinsic prefix of the width: _mm (128 bits) or _mm256
//     t     the element kind: pd (double) or ps (float)
//     a, b  the factors; c the addend
//   e.g. acc = QVR_FMA4_MADD(_mm256, pd, a, bj, acc);
//
//   QVR_FMA4_TARGET, the target string for the functions that hold these
//   kernels: __attribute__((target(QVR_FMA4_TARGET))). The units that hold them
//   are built for the baseline; only those functions get the wider
//   instructions, and only a caller that has established the processor runs
//   them. Every helper such a function calls must carry the same attribute
//   and live in an anonymous namespace or the path's namespace.
//
// So a build without QVR_FMA4_NATIVE must not send a call down the FMA4 road
// on an FMA4 processor that lacks the three-operand form (the first such
// generation has FMA4 and AVX only): the kernels would stop on an illegal
// instruction. qvr_fma4_kernels_run() says whether this build's FMA4 kernels
// can run on the processor; the drivers ask it beside the FMA4 answer.
#pragma once
#include <cstdint>
#include <immintrin.h>

namespace qvr {
int32_t qvr_fma4_kernels_run();
}  // namespace qvr

#if defined(QVR_FMA4_NATIVE)
#include <x86intrin.h>
#define QVR_FMA4_MADD(pfx, t, a, b, c) pfx##_macc_##t((a), (b), (c))
#define QVR_FMA4_TARGET "avx,fma4"
#else
#define QVR_FMA4_MADD(pfx, t, a, b, c) pfx##_fmadd_##t((a), (b), (c))
#define QVR_FMA4_TARGET "avx,fma"
#endif
