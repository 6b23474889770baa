/* Verbosity messages.  A context belongs to one solver instance; it keeps
 * the address of the instance's verbosity setting (read at every call, so
 * a change takes effect with the next message) and an optional prefix that
 * it owns (a vorl_strdup text on the same manager).  A printed message is
 * one line on standard output, "[source] prefix : text\n", flushed at once;
 * a suppressed one costs one comparison and allocates nothing. */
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
  int32_t *verbosity; /* the instance's setting; outlives the context */
};

VorlMsg *vorl_new_vorl_msg (VorlMemMgr *mm, int32_t *verbosity);
void vorl_delete_vorl_msg (VorlMsg *msg);

/* The source name is the caller's file name: it is printed cut at its last
 * full stop, with every slash turned into a colon. */
#if defined(__GNUC__) || defined(__clang__)
__attribute__ ((format (printf, 4, 5)))
#endif
void
vorl_msg (
    VorlMsg *msg, const char *filename, int32_t level, const char *fmt, ...);

#ifdef __cplusplus
}
#endif

#endif
