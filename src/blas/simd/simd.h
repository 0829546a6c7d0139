// The per-path SIMD layer that the kernel families share: addressing helpers
// and element moves (addr.h), vector types with their masks, abs and addsub
// (vec.h). Everything lives in QVR_PATH_NS::simd, so each path unit gets its
// own copy compiled with its own flags.
#pragma once
#include "blas/simd/addr.h"
#include "blas/simd/vec.h"
