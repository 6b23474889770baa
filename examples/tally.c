/* Verbosity messages from a message context: the context reads the
 * instance's verbosity through its address at every message, owns its
 * prefix, and names each message's source by the text passed for it.  The
 * program prints its messages on standard output; its test compares them.
 * Exits 0 when every byte came back to the memory manager. */
#include <stdint.h>
#include <stdio.h>

#include "core/runtime/vorlmem.h"
#include "core/runtime/vorlmsg.h"

/* The file's name without its folders, which the compiler gives as
 * __FILE_NAME__ (gcc 12 and clang 9 onwards); this program's name where it
 * does not. */
#ifdef __FILE_NAME__
#define SOURCE_NAME __FILE_NAME__
#else
#define SOURCE_NAME "tally.c"
#endif

int
main (void)
{
  VorlMemMgr *mm    = vorl_new_mem_mgr ();
  int32_t verbosity = 1; /* the instance's setting, which outlives msg */
  VorlMsg *msg      = vorl_new_vorl_msg (mm, &verbosity);

  /* The source name is the text passed: cut at its last full stop, with
   * every slash turned into a colon.  CMake compiles a file by its absolute
   * path, so __FILE__ gives "[:home:me:src:tally] " and the like. */
  vorl_msg (msg, __FILE__, 1, "counting %d words", 3);
  vorl_msg (msg, SOURCE_NAME, 1, "counted %d words", 3); /* "[tally] " */

  /* The context owns its prefix: a vorl_strdup text on its manager. */
  msg->prefix = vorl_strdup (mm, "run 1");
  vorl_msg (msg, SOURCE_NAME, 2, "not printed: %d is above the verbosity", 2);
  verbosity = 2; /* read at the next message, with no call on msg */
  vorl_msg (msg, SOURCE_NAME, 2, "printed at verbosity %d", verbosity);

  vorl_delete_vorl_msg (msg); /* releases the prefix, then the record */
  int ok = mm->allocated == 0;
  printf ("%s\n", ok ? "all blocks returned" : "FAILED");
  vorl_delete_mem_mgr (mm);
  return ok ? 0 : 1;
}
