/* A plain out-of-line variadic message function, the benchmark's peer of
 * vorl_msg: the same level test against the same context, then the line. */
#ifndef VORLANE_BENCH_RUNTIME_PLAIN_MSG_H
#define VORLANE_BENCH_RUNTIME_PLAIN_MSG_H

#include <stdint.h>

#include "core/runtime/vorlmsg.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) || defined(__clang__)
__attribute__ ((format (printf, 4, 5)))
#endif
void
plain_msg (
    VorlMsg *msg, const char *filename, int32_t level, const char *fmt, ...);

#ifdef __cplusplus
}
#endif

#endif
