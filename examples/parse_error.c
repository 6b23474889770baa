/* A located parse error message, as a parser builds it: size the text,
 * build it on the solver's memory manager, use it, give it back with
 * vorl_freestr.  Exits 0 when both texts and the byte counts are right. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/runtime/vorlmem.h"

/* "name:line:column: message"; a column of 0 or less leaves it out. */
static char *
located_error (VorlMemMgr *mm,
               const char *name,
               int32_t line,
               int32_t column,
               const char *fmt,
               ...)
{
  va_list ap;
  va_start (ap, fmt);
  size_t bytes = vorl_parse_error_message_length (name, fmt, ap);
  va_end (ap);
  va_start (ap, fmt); /* the sizing used the list up: start it again */
  char *text = vorl_parse_error_message (mm, name, line, column, fmt, ap, bytes);
  va_end (ap);
  return text;
}

int
main (void)
{
  VorlMemMgr *mm = vorl_new_mem_mgr ();

  char *text = located_error (mm, "input.smt2", 3, 7,
                              "unexpected '%s' after %d arguments", "assert", 2);
  puts (text);
  int ok = strcmp (text, "input.smt2:3:7: unexpected 'assert' after 2 arguments") == 0
           && mm->allocated == strlen (text) + 1;
  vorl_freestr (mm, text);

  text = located_error (mm, "input.smt2", 12, 0, "missing '%c'", ')');
  puts (text);
  ok = ok && strcmp (text, "input.smt2:12: missing ')'") == 0;
  vorl_freestr (mm, text);

  ok = ok && mm->allocated == 0;
  printf ("%s\n", ok ? "all blocks returned" : "FAILED");
  vorl_delete_mem_mgr (mm);
  return ok ? 0 : 1;
}
