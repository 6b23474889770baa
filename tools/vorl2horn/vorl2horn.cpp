/* vorl2horn: checks one VORL model, named on the command line or read from
 * standard input.  Silent with status 0 when the whole input is accepted;
 * otherwise exactly one message on standard error and status 1.  Arguments
 * are acted on from first to last, so the first one that ends the process
 * decides; a stream whose error indicator is set after the read was not read
 * completely, which is never reported as a valid model, and a usage line
 * that could not be written is an error too. */
#include "core/input/vorlfmt.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

const char USAGE[] = "usage: vorl2horn [-h] [<vorl>]";

/* The model stream's buffer.  The C library's default is a few kilobytes,
 * which costs one read call per few kilobytes; a buffer supplied before
 * the first read is used at its full size (a null one would not be). */
constexpr size_t STREAM_BUFFER_SIZE = 128 * 1024;
char stream_buffer[STREAM_BUFFER_SIZE];

[[noreturn]] void
fail (const char *fmt, const char *arg)
{
  std::fprintf (stderr, fmt, arg);
  std::exit (1);
}

/* Prints the usage line and ends the process: status 0 only when the line
 * reached standard output (not on a full device, a closed descriptor or a
 * pipe whose reader is gone).  SIGPIPE is ignored first, so that a pipe
 * without a reader fails the write like any other unwritable output,
 * instead of ending the process by the signal. */
[[noreturn]] void
usage()
{
#ifdef SIGPIPE
  std::signal (SIGPIPE, SIG_IGN);
#endif
  if (std::puts (USAGE) == EOF || std::fflush (stdout) == EOF)
    fail ("*** vorl2horn: can not write to standard output%s\n", "");
  std::exit (0);
}

/* Walks the arguments; returns the one file name, or null for none. */
const char *
parse_command_line (int argc, char **argv)
{
  const char *name = nullptr;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (arg[0] == '-') {
      if (arg[1] == 'h' && !arg[2]) usage();
      fail ("*** vorl2horn: invalid command line option '%s' (try '-h')\n",
            arg);
    }
    if (name) fail ("*** vorl2horn: multiple VORL files (try '-h')\n", "");
    name = arg;
  }
  return name;
}

} // namespace

int
main (int argc, char **argv)
{
  const char *name = parse_command_line (argc, argv);
  FILE *file       = stdin;
  if (name && !(file = std::fopen (name, "r")))
    fail ("*** vorl2horn: can not read '%s'\n", name);
  std::setvbuf (file, stream_buffer, _IOFBF, sizeof stream_buffer);

  VorlFormatReader *reader = new_vorl_format_reader();
  if (!reader) fail ("*** vorl2horn: %s\n", "out of memory");
  VorlFormatLine **lines = read_vorl_format_lines (reader, file);
  int read_failed        = std::ferror (file);
  if (read_failed || !lines) {
    /* The message is printed before the reader (which owns the error text)
     * goes, so that a leak checker at exit sees nothing left behind. */
    if (read_failed)
      std::fprintf (stderr, "*** vorl2horn: can not read '%s'\n",
                    name ? name : "<stdin>");
    else
      std::fprintf (stderr, "*** vorl2horn: parser error at %s\n",
                    error_vorl_format_reader (reader));
    delete_vorl_format_reader (reader);
    if (name) std::fclose (file);
    return 1;
  }

  if (name) std::fclose (file);
  delete_vorl_format_reader (reader);
  return 0;
}
