/* A small program that uses the library as an application would: a linear
 * system with sgesv_, the same matrix factorised with dgetrf_ and inverted
 * with dgetri_, and a Cholesky solve with sposv_.
 *
 *   A = [4 1 0; 1 3 1; 0 1 2] (symmetric positive definite), b = A * (1, 2, 3). */
#include <math.h>
#include <stdio.h>

#include "qvr_lapack.h"

int main(void) {
    const float spd[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2}; /* by columns */
    const float x_true[3] = {1, 2, 3};
    float a[9], b[3], c[9], d[3];
    double da[9], work[64];
    int ipiv[3], n = 3, nrhs = 1, lwork = 64, info = 0, failures = 0, i, j;

    for (i = 0; i < 9; ++i) a[i] = c[i] = spd[i], da[i] = spd[i];
    for (i = 0; i < 3; ++i) {
        b[i] = 0;
        for (j = 0; j < 3; ++j) b[i] += spd[i + 3 * j] * x_true[j];
        d[i] = b[i];
    }

    sgesv_(&n, &nrhs, a, &n, ipiv, b, &n, &info);
    printf("sgesv_: info %d, x = (%g, %g, %g)\n", info, b[0], b[1], b[2]);
    failures += info != 0;
    for (i = 0; i < 3; ++i) failures += fabsf(b[i] - x_true[i]) > 1e-5f;

    sposv_("L", &n, &nrhs, c, &n, d, &n, &info);
    printf("sposv_: info %d, x = (%g, %g, %g)\n", info, d[0], d[1], d[2]);
    failures += info != 0;
    for (i = 0; i < 3; ++i) failures += fabsf(d[i] - x_true[i]) > 1e-5f;

    dgetrf_(&n, &n, da, &n, ipiv, &info);
    failures += info != 0;
    dgetri_(&n, da, &n, ipiv, work, &lwork, &info);
    failures += info != 0;
    /* A * inv(A) = I. */
    for (i = 0; i < 3; ++i)
        for (j = 0; j < 3; ++j) {
            double s = 0;
            int k;
            for (k = 0; k < 3; ++k) s += spd[i + 3 * k] * da[k + 3 * j];
            failures += fabs(s - (i == j ? 1.0 : 0.0)) > 1e-12;
        }
    printf("dgetri_: info %d, inv(A)(1,1) = %g\n", info, da[0]);

    /* A bad argument: reported with the routine's name and position. */
    n = -1;
    dgetrf_(&n, &n, da, &n, ipiv, &info);
    failures += info != -1;

    printf("%s\n", failures == 0 ? "all as expected" : "FAILED");
    return failures == 0 ? 0 : 1;
}
