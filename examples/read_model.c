/* The VORL model reader on the files named on the command line, one reader
 * for all of them: each read releases what the one before it left.  The
 * reader checks a model and stores no line records, so a successful read
 * returns an array holding only its closing null.  Prints one line per
 * file; exits 0 when every result has the form the reader promises. */
#include <stdio.h>

#include "core/input/vorlfmt.h"

/* Reads one model; 1 when the result and the error text agree. */
static int
check (VorlFormatReader *reader, FILE *model, const char *name)
{
  VorlFormatLine **lines = read_vorl_format_lines (reader, model);
  if (lines) /* accepted: no line record, only the closing null */
  {
    printf ("%s: accepted\n", name);
    return lines[0] == NULL && error_vorl_format_reader (reader) == NULL;
  }
  /* rejected: the text is the reader's, valid until its next read */
  printf ("%s: %s\n", name, error_vorl_format_reader (reader));
  return error_vorl_format_reader (reader) != NULL;
}

int
main (int argc, char **argv)
{
  VorlFormatReader *reader = new_vorl_format_reader ();
  if (!reader) return 1; /* no memory even for the reader */
  int ok = argc > 1;
  for (int i = 1; i < argc; i++)
  {
    FILE *model = fopen (argv[i], "r");
    if (!model) return 1;
    ok = check (reader, model, argv[i]) && ok;
    fclose (model); /* the stream stays the caller's */
  }
  delete_vorl_format_reader (reader);
  printf ("%s\n", ok ? "every result as promised" : "FAILED");
  return ok ? 0 : 1;
}
