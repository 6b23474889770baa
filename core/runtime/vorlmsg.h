/* Verbosity messages.  A context belongs to one solver instance; it keeps
 * the address of the instance's verbosity setting (read at every call, so
 * a change takes effect with the next message) and an optional prefix that
 * it owns (a vorl_strdup text on the same manager).  A printed message is
 * one line on standard output, "[source] prefix : text\n", flushed at once;
 * a suppressed one allocates and writes nothing.
 *
 * vorl_msg is a function-like macro that makes the level test inline, before
 * any call, and calls the function only for a message that prints.  The
 * macro may evaluate `msg` and `level` twice; `filename`, the format and the
 * further arguments are evaluated once when the message prints and NOT AT
 * ALL when it is suppressed, so they must not carry side effects the caller
 * needs.  `(vorl_msg) (...)` (or the function's address) reaches the
 * function, which makes the same test itself. */
#ifndef VORLANE_CORE_RUNTIME_VORLMSG_H
#define VORLANE_CORE_RUNTIME_VORLMSG_H

#include <stdint.h>

#include "core/runtime/vorlmem.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VorlMsg VorlMsg;

struct VorlMsg
{
  VorlMemMgr *mm;     /* manager of the record and the source name copy */
  char *prefix;       /* printed after "[source] " with " : "; may be null */
  int32_t *verbosity; /* the instance's setting; never null, outlives the
                         context */
};

/* A zero-filled record from vorl_calloc holding `mm` and `verbosity` (both
 * non-null); the prefix starts null. */
VorlMsg *vorl_new_vorl_msg (VorlMemMgr *mm, int32_t *verbosity);
/* Releases the prefix with vorl_freestr, then the record. */
void vorl_delete_vorl_msg (VorlMsg *msg);

/* Prints one line when `level` is at most the current verbosity (signed
 * comparison).  The source name is the caller's file name: it is printed cut
 * at its last full stop, with every slash turned into a colon. */
#if defined(__GNUC__) || defined(__clang__)
__attribute__ ((format (printf, 4, 5)))
#endif
void
vorl_msg (
    VorlMsg *msg, const char *filename, int32_t level, const char *fmt, ...);

/* The format is the first of the variable arguments, so a message without
 * further arguments still passes one. */
#define vorl_msg(msg, filename, level, ...)                                   \
  ((int32_t)(level) > *(msg)->verbosity                                      \
       ? (void)0                                                              \
       : (vorl_msg) ((msg), (filename), (int32_t)(level), __VA_ARGS__))

#ifdef __cplusplus
}
#endif

#endif
