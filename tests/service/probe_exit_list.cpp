// Exit-callback lists in a process of their own.
//   order     registers A, B, C (C registers D while the list runs), runs the
//             list twice and prints the order the callbacks ran in
//   overflow  registers until the process ends; prints each count first
#include <cstdio>
#include <cstring>
#include <string>
#include "service/env.h"

namespace {

std::string g_ran;

int32_t record(void* arg) {
    g_ran += static_cast<const char*>(arg);
    return 0;
}

int32_t record_and_register(void* arg) {
    g_ran += static_cast<const char*>(arg);
    static char d[] = "D";
    qvr::qvr_register_exit_callback(&record, d);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "order") == 0) {
        static char a[] = "A", b[] = "B", c[] = "C";
        qvr::qvr_register_exit_callback(&record, a);
        qvr::qvr_register_exit_callback(&record, b);
        qvr::qvr_register_exit_callback(&record_and_register, c);
        qvr::qvr_run_exit_callbacks();
        std::printf("first:%s\n", g_ran.c_str());
        g_ran.clear();
        qvr::qvr_run_exit_callbacks();
        qvr::qvr_run_exit_callbacks_2();
        std::printf("second:%s\n", g_ran.c_str());
        return 0;
    }
    if (std::strcmp(mode, "overflow") == 0) {
        static char x[] = "x";
        for (int i = 1; i <= 40; ++i) {
            std::printf("registering %d\n", i);
            std::fflush(stdout);
            qvr::qvr_register_exit_callback(&record, x);
        }
        std::printf("not ended\n");
        return 0;
    }
    return 2;
}
