// Parameter-error handler, fatal exit and small shared helpers.
#pragma once
#include <cstdint>
#include "service/qvr_types.h"

namespace qvr {

// Ends the process with `code`; never returns. Codes used: 1 (unsupported
// processor, unusable code-path settings, offload start-up failure) and 3
// (no memory for a thread record, exit list overflow). Any message is printed
// by the caller first.
[[noreturn]] void qvr_fatal_exit(uint32_t code);

// A parameter-error handler: routine name (not necessarily terminated within
// `length`), address of the code, length of the name.
// Codes: > 0 position of the bad argument; <= 0 internal condition -code;
// 1000 insufficient workspace; 1001 incompatible optional parameters;
// 1089 not enough work memory; 1212 coprocessor not accessible.
using qvr_xerbla_fn = void (*)(const char* name, const int32_t* code, qvr_len length);

constexpr int32_t qvr_code_no_workspace = 1000;
constexpr int32_t qvr_code_incompatible_options = 1001;
constexpr int32_t qvr_code_no_work_memory = 1089;
constexpr int32_t qvr_code_coprocessor = 1212;

// Reports through the installed handler, or prints as qvr_xerbla_print when
// none is installed. A null name or code pointer reports nothing.
void qvr_xerbla(const char* name, const int32_t* code, qvr_len length);

// Installs `handler` when no handler is installed yet; otherwise does nothing.
void qvr_set_xerbla_once(qvr_xerbla_fn handler);

// The default handler (forwards to qvr_xerbla_print).
void qvr_xerbla_default(const char* name, const int32_t* code, qvr_len length);

// Prints an empty line, then the message for the code with the first
// min(length, 20) characters of the name.
void qvr_xerbla_print(const char* name, const int32_t* code, qvr_len length);

// 0 when `pointer` is non-null; otherwise reports "not enough work memory"
// (code 1089) for `name` and returns 1.
int32_t qvr_check_alloc(const void* pointer, const char* name);

// 1 when `pointer` is null, else 0.
int32_t qvr_is_null(const void* pointer);

// 1 when the characters at a and b are the same ASCII letter ignoring case (or
// the same byte); 0 otherwise or when either pointer is null.
int32_t lsame(const char* a, const char* b);

// Always 1: the thread-count queries of this sequential library.
int32_t qvr_return_one();

}  // namespace qvr
