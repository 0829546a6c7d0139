/* Qevrant: every public interface of the library. */
#ifndef QEVRANT_H
#define QEVRANT_H

#include "qvr_cblas.h"

#endif /* QEVRANT_H */
