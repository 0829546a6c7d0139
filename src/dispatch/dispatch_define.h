// Definition of one dispatcher; used by dispatch_table.cpp for every line of
// the table (and by the dispatcher tests for families of their own). Expands
// inside namespace qvr, after the members are declared.
#pragma once
#include "dispatch/dispatch.h"

#define QVR_DISPATCH_MEMBER_(f) reinterpret_cast<::qvr::any_fn>(&f)

// The slot lives beside the dispatcher as `<family>_slot`. The choice is made
// out of line, in a function without arguments, so that after the first call
// the dispatcher is one load, one test and a tail jump to the member: no frame
// of its own and no argument copied.
#define QVR_DISPATCH_DEFINE_LIST_(family, ret, params, member_params, args, m512, m512m, m2, m1, m42, m3, m0, cnr) \
    namespace {                                                                                         \
    ::qvr::qvr_dispatch_slot family##_slot{nullptr};                                                    \
    [[gnu::noinline, gnu::cold]] ::qvr::any_fn family##_resolve() {                                     \
        return ::qvr::dispatch_fill(                                                                    \
            family##_slot,                                                                              \
            {QVR_DISPATCH_MEMBER_(m512), QVR_DISPATCH_MEMBER_(m512m), QVR_DISPATCH_MEMBER_(m2),         \
             QVR_DISPATCH_MEMBER_(m1), QVR_DISPATCH_MEMBER_(m42), QVR_DISPATCH_MEMBER_(m3),             \
             QVR_DISPATCH_MEMBER_(m0), cnr});                                                           \
    }                                                                                                   \
    }                                                                                                   \
    ret family##_dispatch params {                                                                      \
        using fn_t = ret(*) member_params;                                                              \
        ::qvr::any_fn f = family##_slot.load(std::memory_order_acquire);                                \
        if (__builtin_expect(f == nullptr, 0)) f = family##_resolve();                                  \
        return reinterpret_cast<fn_t>(f) args;                                                          \
    }
#define QVR_DISPATCH_DEFINE_(family, ret, params, member_params, args, cnr)                             \
    QVR_DISPATCH_DEFINE_LIST_(family, ret, params, member_params, args, family##_avx512, family##_avx512m, \
                              family##_avx2, family##_avx, family##_sse42, family##_ssse3, family##_sse2, cnr)

#define QVR_DISPATCH_DEFINE_CNR(family, ret, params, args) \
    QVR_DISPATCH_DEFINE_(family, ret, params, params, args, QVR_DISPATCH_MEMBER_(family##_cnr))
#define QVR_DISPATCH_DEFINE_NOCNR(family, ret, params, args) \
    QVR_DISPATCH_DEFINE_(family, ret, params, params, args, nullptr)
#define QVR_DISPATCH_DEFINE_NOCNR_FWD(family, ret, params, member_params, args) \
    QVR_DISPATCH_DEFINE_(family, ret, params, member_params, args, nullptr)
#define QVR_DISPATCH_DEFINE_LIST_NOCNR(family, ret, params, args, members) \
    QVR_DISPATCH_DEFINE_LIST_NOCNR_X_(family, ret, params, args, QVR_DISPATCH_UNPAREN_ members)
#define QVR_DISPATCH_UNPAREN_(...) __VA_ARGS__
#define QVR_DISPATCH_DEFINE_LIST_NOCNR_X_(...) QVR_DISPATCH_DEFINE_LIST_NOCNR_Y_(__VA_ARGS__)
#define QVR_DISPATCH_DEFINE_LIST_NOCNR_Y_(family, ret, params, args, m512, m512m, m2, m1, m42, m3, m0) \
    QVR_DISPATCH_DEFINE_LIST_(family, ret, params, params, args, m512, m512m, m2, m1, m42, m3, m0, nullptr)
