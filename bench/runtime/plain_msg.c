/* The peer of a suppressed vorl_msg: a plain variadic C function, out of
 * line in a unit of its own (so no caller can inline it), making the same
 * level test before it prints. */
#include "bench/runtime/plain_msg.h"

#include <stdarg.h>
#include <stdio.h>

void
plain_msg (
    VorlMsg *msg, const char *filename, int32_t level, const char *fmt, ...)
{
  va_list ap;
  if (level > *msg->verbosity) return;
  va_start (ap, fmt);
  printf ("[%s] ", filename);
  vprintf (fmt, ap);
  fputc ('\n', stdout);
  fflush (stdout);
  va_end (ap);
}
