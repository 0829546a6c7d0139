// The code paths whose level-3 families run through the strategy layer, for
// headers that declare one member per path:
//
//   #define DECLARE_(tag) void QVR_L3_NAME(dgemm_thing, tag)(...);
//   QVR_L3_STRATEGY_PATHS(DECLARE_)
//   #undef DECLARE_
#pragma once

#define QVR_L3_STRATEGY_PATHS(X) X(avx512) X(avx512m) X(avx2)
#define QVR_L3_NAME_(base, tag) base##_##tag
#define QVR_L3_NAME(base, tag) QVR_L3_NAME_(base, tag)
