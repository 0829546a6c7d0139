// Definitions of every dispatcher of the table.
#include "dispatch/dispatch.h"

#define QVR_DISPATCH_MEMBERS_(family)                                                              \
    reinterpret_cast<any_fn>(&family##_avx512), reinterpret_cast<any_fn>(&family##_avx512m),       \
        reinterpret_cast<any_fn>(&family##_avx2), reinterpret_cast<any_fn>(&family##_avx),         \
        reinterpret_cast<any_fn>(&family##_sse42), reinterpret_cast<any_fn>(&family##_ssse3),      \
        reinterpret_cast<any_fn>(&family##_sse2)

#define QVR_DISPATCH_DEFINE_(family, ret, params, args, cnr)                                       \
    namespace {                                                                                    \
    std::atomic<ret(*) params> family##_slot{nullptr};                                             \
    }                                                                                              \
    ret family##_dispatch params {                                                                 \
        using fn_t = ret(*) params;                                                                \
        fn_t f = family##_slot.load(std::memory_order_acquire);                                    \
        if (__builtin_expect(f == nullptr, 0)) {                                                   \
            f = reinterpret_cast<fn_t>(dispatch_select({QVR_DISPATCH_MEMBERS_(family), cnr}));     \
            family##_slot.store(f, std::memory_order_release);                                     \
        }                                                                                          \
        return f args;                                                                             \
    }

#define QVR_DISPATCH_CNR(family, ret, params, args) \
    QVR_DISPATCH_DEFINE_(family, ret, params, args, reinterpret_cast<any_fn>(&family##_cnr))
#define QVR_DISPATCH_NOCNR(family, ret, params, args) QVR_DISPATCH_DEFINE_(family, ret, params, args, nullptr)

namespace qvr {
#include "dispatch/dispatch_table.def"
}  // namespace qvr
