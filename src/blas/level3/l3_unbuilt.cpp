#include "blas/level3/l3_unbuilt.h"

#include "service/crt_bridge.h"
#include "service/errors.h"

namespace qvr {
namespace {

// Exit code of a fatal stop (as for an unusable code-path setting).
constexpr uint32_t unbuilt_exit_code = 1;

[[noreturn]] void stop_operation(const char* name, uint32_t kernel_type) {
    if (kernel_type == l3_kernel_type4)
        qvr_printf("Qevrant fatal error: the level-3 operation %s has no blocked driver for kernel type 4 yet\n", name);
    else
        qvr_printf("Qevrant fatal error: the level-3 operation %s has no blocked driver yet\n", name);
    qvr_fatal_exit(unbuilt_exit_code);
}

[[noreturn]] void stop_slot(const char* slot) {
    qvr_printf("Qevrant fatal error: a level-3 operation without a blocked driver reached its %s\n", slot);
    qvr_fatal_exit(unbuilt_exit_code);
}

}  // namespace

template <class S> const char* l3_unbuilt_op_name(int32_t op_code) {
    static const char* const single_names[] = {"SGEMM", "SSYMM", "SHEMM", "SSYRK",  "SHERK",
                                               "SSYR2K", "SHER2K", "STRMM", "STRSM", "SGEMMT"};
    static const char* const double_names[] = {"DGEMM", "DSYMM", "DHEMM", "DSYRK",  "DHERK",
                                               "DSYR2K", "DHER2K", "DTRMM", "DTRSM", "DGEMMT"};
    if (op_code < 0 || op_code > 9) return "?";
    return sizeof(S) == sizeof(float) ? single_names[op_code] : double_names[op_code];
}

template <class S>
int32_t l3_unbuilt_block_driver(l3_operation<S>* op, const l3_matrix_desc*, const l3_matrix_desc*,
                                const l3_matrix_desc*, l3_block_ctx*, const l3_strategy<S>* strategy) {
    stop_operation(l3_unbuilt_op_name<S>(op ? op->op : -1), strategy ? strategy->kernel_info.kernel_type : 0);
}

template <class S>
int32_t l3_unbuilt_rankk_driver(l3_operation<S>* op, const l3_matrix_desc*, const l3_matrix_desc*,
                                const l3_matrix_desc*, const qvr_int*, l3_block_ctx*, const l3_strategy<S>*) {
    stop_operation(l3_unbuilt_op_name<S>(op ? op->op : -1), 0);
}

template <class S> void l3_unbuilt_pack(const l3_matrix_desc*, l3_matrix_desc*, const S*, const qvr_int*) {
    stop_slot("symmetric or triangular packing");
}

void l3_unbuilt_tri_diag(l3_matrix_desc*, qvr_int) { stop_slot("diagonal fix-up of a packed triangle"); }

template <class S>
void l3_unbuilt_kernel(const S*, const l3_matrix_desc*, const l3_matrix_desc*, const S*, const l3_matrix_desc*,
                       const qvr_int*) {
    stop_slot("triangle kernel");
}

template <class S>
void l3_unbuilt_tri_kernel(const S*, const l3_matrix_desc*, const l3_matrix_desc*, const S*, const l3_matrix_desc*,
                           const qvr_int*) {
    stop_slot("triangular solve or multiply kernel");
}

template <class S> void l3_unbuilt_diag_update(const l3_matrix_desc*, const S*, const qvr_int*) {
    stop_slot("diagonal-block update");
}

template <class S>
int32_t l3_unbuilt_aux_pack(int32_t request, const char*, const void*, const void*, const void*, const qvr_int*,
                            const qvr_int*, const S*, const qvr_int*, S* const*, const qvr_int*) {
    if (request != 4096) return 1;
    stop_slot("kernel-set copy routine for request 4096");
}

template <class S>
int32_t l3_unbuilt_aux_pack_complex(int32_t request, const char*, const void*, const void*, const void*,
                                    const qvr_int*, const qvr_int*, const S*, const qvr_int*, S* const*,
                                    const qvr_int*, const S*) {
    if (request != 4096) return 1;
    stop_slot("kernel-set copy routine with a complex factor for request 4096");
}

#define QVR_UNBUILT_INSTANTIATE_(S)                                                                             \
    template const char* l3_unbuilt_op_name<S>(int32_t);                                                        \
    template int32_t l3_unbuilt_block_driver<S>(l3_operation<S>*, const l3_matrix_desc*, const l3_matrix_desc*, \
                                                const l3_matrix_desc*, l3_block_ctx*, const l3_strategy<S>*);   \
    template int32_t l3_unbuilt_rankk_driver<S>(l3_operation<S>*, const l3_matrix_desc*, const l3_matrix_desc*, \
                                                const l3_matrix_desc*, const qvr_int*, l3_block_ctx*,          \
                                                const l3_strategy<S>*);                                         \
    template void l3_unbuilt_pack<S>(const l3_matrix_desc*, l3_matrix_desc*, const S*, const qvr_int*);         \
    template void l3_unbuilt_kernel<S>(const S*, const l3_matrix_desc*, const l3_matrix_desc*, const S*,        \
                                       const l3_matrix_desc*, const qvr_int*);                                  \
    template void l3_unbuilt_tri_kernel<S>(const S*, const l3_matrix_desc*, const l3_matrix_desc*, const S*,    \
                                           const l3_matrix_desc*, const qvr_int*);                              \
    template void l3_unbuilt_diag_update<S>(const l3_matrix_desc*, const S*, const qvr_int*);                 \
    template int32_t l3_unbuilt_aux_pack<S>(int32_t, const char*, const void*, const void*, const void*,         \
                                            const qvr_int*, const qvr_int*, const S*, const qvr_int*, S* const*, \
                                            const qvr_int*);                                                    \
    template int32_t l3_unbuilt_aux_pack_complex<S>(int32_t, const char*, const void*, const void*, const void*, \
                                                    const qvr_int*, const qvr_int*, const S*, const qvr_int*,    \
                                                    S* const*, const qvr_int*, const S*);
QVR_UNBUILT_INSTANTIATE_(float)
QVR_UNBUILT_INSTANTIATE_(double)
#undef QVR_UNBUILT_INSTANTIATE_

}  // namespace qvr
