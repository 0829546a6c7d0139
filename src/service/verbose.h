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

// Fills `record`; a null record is ignored.
void qvr_version_info(qvr_version_record* record);

// Appends formatted text at `buffer`, which has room for *remaining characters
// plus a terminator; subtracts what was written from *remaining and returns
// where the next text goes. Text that does not fit is cut.
char* qvr_append_format(char* buffer, size_t* remaining, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Prints the verbose header once per process, then the line
// "QVR_VERBOSE <text> <time> CNR:.. Dyn:1 FastMM:.. TID:0  NThr:1".
// `text` is the routine and its arguments; `seconds` the time the call took
// (0 when it did not run). Call only when *qvr_verbose_flag() == 1.
void qvr_verbose_report(int32_t iface, const char* text, double seconds);

// The header line (without its newline) for the interface word `iface` and
// the clock frequency `ghz`, into `buffer` of `size` bytes.
void qvr_verbose_header(char* buffer, size_t size, int32_t iface, double ghz);

// The suffix of a call line (time, branch and settings) for the given values,
// into `buffer` of `size` bytes (at most size - 1 characters). Exposed for the
// line's tests.
void qvr_verbose_suffix(char* buffer, size_t size, double seconds, int32_t cbwr_branch, int32_t fast_mm_on);

}  // namespace qvr
