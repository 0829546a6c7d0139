/* Qevrant: the mark of a function the shared library exports.
 *
 * The library is compiled with hidden visibility; every public function is
 * declared with QVR_EXPORT so that it, and nothing else, is seen from outside. */
#ifndef QVR_EXPORT_H
#define QVR_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define QVR_EXPORT __attribute__((visibility("default")))
#else
#define QVR_EXPORT
#endif

#endif /* QVR_EXPORT_H */
