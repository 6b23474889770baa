/* The API trace of a solver instance: one line per traced call and per
 * returned value, written plain or, for a name ending in ".gz", through
 * gzip.  The instance's owner opens the trace and closes it with
 * vorl_close_apitrace, which also reports a gzip that failed.
 * Usage: api_trace <file>; prints the trace read back and exits 0 when it
 * holds exactly the expected lines. */
#define _POSIX_C_SOURCE 200809L /* popen, pclose */

#include <stdio.h>
#include <string.h>

#include "core/runtime/vorlmem.h"
#include "core/trace/vorltrapi.h"

/* The whole trace file as text, decompressed when it is gzip's. */
static size_t
read_back (const char *name, int compressed, char *buf, size_t size)
{
  char command[512];
  FILE *in;
  if (compressed)
  {
    snprintf (command, sizeof command, "gzip -dc < '%s'", name);
    in = popen (command, "r");
  }
  else
    in = fopen (name, "r");
  if (!in) return 0;
  size_t n = fread (buf, 1, size - 1, in);
  buf[n]   = '\0';
  if (compressed)
    pclose (in);
  else
    fclose (in);
  return n;
}

int
main (int argc, char **argv)
{
  if (argc != 2 || strchr (argv[1], '\''))
  {
    fprintf (stderr, "usage: api_trace <file without single quotes>\n");
    return 2;
  }
  const char *name = argv[1];

  /* The instance's fields that the trace uses; a core owns the rest. */
  Vorl vorl;
  memset (&vorl, 0, sizeof vorl);
  vorl.mm = vorl_new_mem_mgr ();

  vorl_open_apitrace (&vorl, name);
  if (!vorl.apitrace) return 1; /* the warning is already printed */
  int compressed = vorl.apitrace_mode == 2;
  vorl_trapi (&vorl, "vorlane_new", "");
  vorl_trapi (&vorl, "vorlane_set_opt", "%s %d", "verbosity", 2);
  vorl_trapi (&vorl, "vorlane_sat", "");
  vorl_trapi (&vorl, NULL, "%d", 10);
  if (vorl_close_apitrace (&vorl) != 0) return 1; /* warning printed */

  char expected[256], got[1024];
  snprintf (expected, sizeof expected,
            "new\nset_opt %p verbosity 2\nsat %p\nreturn 10\n",
            (void *) &vorl, (void *) &vorl);
  read_back (name, compressed, got, sizeof got);
  fputs (got, stdout);

  int ok = strcmp (got, expected) == 0 && vorl.mm->allocated == 0;
  printf ("%s (%s)\n", ok ? "trace as expected" : "FAILED",
          compressed ? "through gzip" : "plain");
  vorl_delete_mem_mgr (vorl.mm);
  return ok ? 0 : 1;
}
