// The member a dispatcher runs on this process's code path.
#include "dispatch/dispatch.h"
#include "dispatch/cbwr.h"
#include "dispatch/cpu_type.h"
#include "dispatch/path_index.h"
#include "service/errors.h"
#include "service/messages.h"

namespace qvr {

any_fn dispatch_select(const dispatch_members& m) {
    switch (qvr_cpu_type()) {
    case path_index_avx512: return m.avx512;
    case path_index_avx512m: return m.avx512m;
    case path_index_avx2: return m.avx2;
    case path_index_avx: return m.avx;
    case path_index_sse42: return m.sse42;
    // The reproducibility branch is asked only for the two baseline indexes.
    case path_index_ssse3: return (m.cnr && qvr_cbwr_query(1) != qvr_cbwr_off) ? m.cnr : m.ssse3;
    case path_index_sse2: return (m.cnr && qvr_cbwr_query(1) != qvr_cbwr_off) ? m.cnr : m.sse2;
    default:
        // Index 1 (only the debug override produces it) or anything else
        // names no path.
        qvr_print_message(0, 1213, 1, qvr_cpu_type());
        qvr_fatal_exit(1);
    }
}

any_fn dispatch_fill(qvr_dispatch_slot& slot, const dispatch_members& m) {
    any_fn f = dispatch_select(m);
    slot.store(f, std::memory_order_release);
    return f;
}

}  // namespace qvr
