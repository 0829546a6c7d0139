// Verbose call log and the version record.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qvr {

// Interface argument of qvr_verbose_report.
constexpr int32_t qvr_iface_none = 0;
constexpr int32_t qvr_iface_lp64 = 1;
constexpr int32_t qvr_iface_ilp64 = 2;
constexpr int32_t qvr_iface_cdecl = -1;    // Fortran-convention wrappers and CBLAS
constexpr int32_t qvr_iface_stdcall = -2;

struct qvr_version_record {
    int32_t major;
    int32_t minor;
    int32_t update;
    const char* product_status;
    const char* build;
    const char* processor;
    const char* platform;
};

// The processor the version record describes, as the caller has it from the
// dispatch layer: the code-path index on the maker's own processor (0 ... 7,
// and 8 for the many-core part with 4FMAPS and 4VNNIW), or
// qvr_processor_generic for any other processor.
constexpr int32_t qvr_processor_generic = -1;

// Fills `record` for `processor`; a null record is ignored.
void qvr_version_info(qvr_version_record* record, int32_t processor);

// Appends formatted text at `buffer`, which has room for *remaining characters
// plus a terminator; subtracts what was written from *remaining and returns
// where the next text goes. Text that does not fit is cut.
char* qvr_append_format(char* buffer, size_t* remaining, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Prints the verbose header once per process, then the line
// "QVR_VERBOSE <text> <time> CNR:.. Dyn:1 FastMM:.. TID:0  NThr:1".
// `text` is the routine and its arguments; `seconds` the time the call took
// (0 when it did not run). The caller passes what the dispatch layer decided:
// the reproducibility branch (its query with 1) and the processor of the
// version record. Call only when *qvr_verbose_flag() == 1.
void qvr_verbose_report(int32_t iface, const char* text, double seconds, int32_t cbwr_branch, int32_t processor);

// The header line (without its newline) for the interface word `iface`, the
// clock frequency `ghz` and the version record's `processor`, into `buffer`
// of `size` bytes.
void qvr_verbose_header(char* buffer, size_t size, int32_t iface, double ghz, int32_t processor);

// The suffix of a call line (time, branch and settings) for the given values,
// into `buffer` of `size` bytes (at most size - 1 characters). Exposed for the
// line's tests.
void qvr_verbose_suffix(char* buffer, size_t size, double seconds, int32_t cbwr_branch, int32_t fast_mm_on);

}  // namespace qvr
