// The run of one level-1 wrapper: with the log off, one load of the
// wrapper's verbose state, the widening of its integers and the call of its
// routing stub; with the log on (or not known yet), out of line, the timed
// call and its call line.
//
// R describes one wrapper:
//   R::state                its qvr_verbose_state;
//   R::call(args...)        copies the 32-bit integers into 64-bit locals and
//                           calls the routing stub, returning its result;
//   R::line(text, args...)  formats the call line into a qvr_call_line_size
//                           buffer.
// The arguments are the wrapper's own (by address), passed on untouched.
#pragma once
#include <type_traits>

#include "interface/wrapper_verbose.h"
#include "service/verbose.h"

namespace qvr {

template <class R, class... Args>
[[gnu::noinline, gnu::cold]] auto run_wrapper_logged(Args... args) -> decltype(R::call(args...)) {
    using result_t = decltype(R::call(args...));
    const int32_t s = qvr_verbose_resolve(R::state);
    double t = s == 1 ? -qvr_seconds_thunk() : 0.0;
    auto finish = [&] {
        if (t != 0.0) t += qvr_seconds_thunk();
        char text[qvr_call_line_size];
        R::line(text, args...);
        qvr_verbose_report_thunk(qvr_iface_cdecl, text, t);
    };
    if constexpr (std::is_void_v<result_t>) {
        R::call(args...);
        if (s != 0) finish();
    } else {
        result_t r = R::call(args...);
        if (s != 0) finish();
        return r;
    }
}

template <class R, class... Args>
[[gnu::always_inline]] inline auto run_wrapper(Args... args) -> decltype(R::call(args...)) {
    if (__builtin_expect(qvr_verbose_read(R::state) == 0, 1)) return R::call(args...);
    return run_wrapper_logged<R>(args...);
}

}  // namespace qvr
