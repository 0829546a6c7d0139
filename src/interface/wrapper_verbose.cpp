// Verbose state and forwarding routines of the Fortran-convention wrappers.
#include "interface/wrapper_verbose.h"

#include "dispatch/cbwr.h"
#include "dispatch/cpu_queries.h"
#include "service/crt_bridge.h"
#include "service/env.h"
#include "service/timer.h"
#include "service/verbose.h"
#include "service/work_buffers.h"

namespace qvr {

double qvr_seconds_thunk() { return qvr_seconds(); }

void qvr_verbose_report_thunk(int32_t iface, const char* text, double seconds) {
    // The log shows the branch and the processor as the dispatch layer has
    // decided them.
    const int32_t branch = qvr_cbwr_query(1);
    const int32_t processor = qvr_version_processor();
    qvr_verbose_report(iface, text, seconds, branch, processor);
}

const std::atomic<int32_t>* qvr_verbose_flag_thunk() { return qvr_verbose_flag(); }

void* qvr_buffer_alloc_thunk(uint64_t size, int32_t alignment) { return qvr_buffer_alloc(size, alignment); }

void qvr_format_call_line(char* line, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    qvr_vsnprintf_count(line, qvr_call_line_size, qvr_call_line_size - 1, format, ap);
    va_end(ap);
    line[qvr_call_line_size - 1] = '\0';
}

}  // namespace qvr
