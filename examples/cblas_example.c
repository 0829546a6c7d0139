/* A small program that uses the library as an application would: a matrix
 * product with cblas_dgemm and a dot product with cblas_sdot.
 *
 *   C = A * B with A 2x3 and B 3x2, stored by rows;
 *   x . y with x = (1, 2, 3, 4) and y = (4, 3, 2, 1). */
#include <stdio.h>

#include "qvr_cblas.h"

int main(void) {
    const double a[2 * 3] = {1, 2, 3,
                             4, 5, 6};
    const double b[3 * 2] = {7, 8,
                             9, 10,
                             11, 12};
    double c[2 * 2] = {0, 0, 0, 0};
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 2, 2, 3, 1.0, a, 3, b, 2, 0.0, c, 2);
    printf("C = [%g %g; %g %g]\n", c[0], c[1], c[2], c[3]);

    const float x[4] = {1, 2, 3, 4};
    const float y[4] = {4, 3, 2, 1};
    const float dot = cblas_sdot(4, x, 1, y, 1);
    printf("x . y = %g\n", dot);

    /* Expected: C = [58 64; 139 154], x . y = 20. */
    return (c[0] == 58 && c[1] == 64 && c[2] == 139 && c[3] == 154 && dot == 20.0f) ? 0 : 1;
}
