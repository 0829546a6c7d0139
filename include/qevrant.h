/* Qevrant: every public interface of the library. */
#ifndef QEVRANT_H
#define QEVRANT_H

#include "qvr_cblas.h"
#include "qvr_lapack.h"

#endif /* QEVRANT_H */
