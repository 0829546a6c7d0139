#include "dispatch/dispatch.h"
#include "service/errors.h"
#include "service/messages.h"

namespace qvr {

any_fn dispatch_select(const dispatch_members& m) {
    switch (qvr_cpu_type()) {
    case 7: return m.avx512;
    case 6: return m.avx512m;
    case 5: return m.avx2;
    case 4: return m.avx;
    case 3: return m.sse42;
    // The reproducibility branch is asked only for the two baseline indexes.
    case 2: return (m.cnr && qvr_cbwr_query(1) != 1) ? m.cnr : m.ssse3;
    case 0: return (m.cnr && qvr_cbwr_query(1) != 1) ? m.cnr : m.sse2;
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
