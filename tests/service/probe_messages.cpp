// Prints a few catalogue messages; with an argument, changes to that directory
// first (a message library must never be looked for relative to it).
#include <cstdio>
#include <unistd.h>
#include "service/messages.h"

int main(int argc, char** argv) {
    if (argc > 1 && chdir(argv[1]) != 0) return 2;
    qvr::qvr_print_message(0, 6, 2, 3, "DGEMM ");
    qvr::qvr_print_message(0, 1213, 1, 7);
    qvr::qvr_print_message(0, 760, 0);
    qvr::qvr_print_message(0, 1089, 1, "DGETRF");
    return 0;
}
