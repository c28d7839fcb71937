#ifndef NODRIX_H
#define NODRIX_H
/* nodrix: the native engine's C boundary. */

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* NODRIX_H */
