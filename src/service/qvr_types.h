// Basic types of the internal calling convention: every integer argument is a
// 64-bit signed value passed by address; the hidden length of an option
// character is passed by value after all other arguments.
#pragma once
#include <cstdint>

typedef int64_t qvr_int;
typedef int64_t qvr_len;
