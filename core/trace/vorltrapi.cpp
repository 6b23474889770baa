/* API trace.  The module owns nothing past a call: the trace stream belongs
 * to the instance, and the shell command text for gzip lives in a buffer
 * on the instance's manager only while popen runs.  The file name reaches
 * the shell inside single quotes, where no character but the quote itself
 * is special, so the name can hold anything without the shell acting on
 * it; each quote is written as '\'' (close, escaped quote, reopen). */
#include "core/trace/vorltrapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char GZIP_CMD[]      = "gzip -c > '"; /* the name and "'" follow */
const char QUOTE_ESCAPE[]  = "'\\''";
const size_t PREFIX_LENGTH = sizeof "vorlane_" - 1;

bool
is_compressed_name (const char *name)
{
  size_t len = std::strlen (name);
  return len >= 3 && std::strcmp (name + len - 3, ".gz") == 0;
}

void
warn_unwritable (const char *name)
{
  std::printf ("[vorlane] WARNING failed to write API trace file to '%s'",
               name);
}

/* Bytes of the gzip command for `name`, its NUL included. */
size_t
gzip_cmd_bytes (const char *name)
{
  size_t bytes = sizeof GZIP_CMD - 1 + 2; /* closing quote and NUL */
  for (const char *p = name; *p; p++)
    bytes += *p == '\'' ? sizeof QUOTE_ESCAPE - 1 : 1;
  return bytes;
}

void
write_gzip_cmd (char *buf, const char *name)
{
  char *q = buf;
  std::memcpy (q, GZIP_CMD, sizeof GZIP_CMD - 1);
  q += sizeof GZIP_CMD - 1;
  for (const char *p = name; *p; p++) {
    if (*p == '\'') {
      std::memcpy (q, QUOTE_ESCAPE, sizeof QUOTE_ESCAPE - 1);
      q += sizeof QUOTE_ESCAPE - 1;
    } else {
      *q++ = *p;
    }
  }
  *q++ = '\'';
  *q   = '\0';
}

/* Whether `name` can be created or truncated for writing.  The shell's
 * redirection would fail on the same names, but only after popen has
 * succeeded: the first trace line would then hit a closed pipe and the
 * process would die of SIGPIPE.  Truncating here is harmless, the
 * redirection truncates the file again. */
bool
can_write (const char *name)
{
  std::FILE *f = std::fopen (name, "w");
  if (!f) return false;
  std::fclose (f);
  return true;
}

void
open_compressed (Vorl *vorl, const char *name)
{
  if (!can_write (name)) {
    warn_unwritable (name);
    return;
  }
  size_t bytes = gzip_cmd_bytes (name);
  char *cmd    = static_cast<char *> (vorl_malloc (vorl->mm, bytes));
  write_gzip_cmd (cmd, name);
  std::FILE *pipe = popen (cmd, "w");
  vorl_free (vorl->mm, cmd, bytes);
  if (!pipe) {
    warn_unwritable (name);
    return;
  }
  vorl->apitrace_mode = 2;
  vorl->apitrace      = pipe;
}

void
open_plain (Vorl *vorl, const char *name)
{
  std::FILE *f = std::fopen (name, "w");
  if (!f) {
    warn_unwritable (name);
    return;
  }
  vorl->apitrace_mode = 1;
  vorl->apitrace      = f;
}

/* The name without its "vorlane_" prefix.  The prefix is skipped by its
 * length, not compared; a shorter name gives an empty rest rather than a
 * read past its end. */
const char *
short_name (const char *name)
{
  size_t skip = 0;
  while (skip < PREFIX_LENGTH && name[skip])
    skip++;
  return name + skip;
}

bool
carries_address (const char *name)
{
  return std::strcmp (name, "vorlane_new") != 0
         && std::strcmp (name, "vorlane_get_vorl") != 0;
}

} // namespace

extern "C" {

void
vorl_open_apitrace (Vorl *vorl, const char *name)
{
  if (is_compressed_name (name))
    open_compressed (vorl, name);
  else
    open_plain (vorl, name);
}

void
vorl_trapi (Vorl *vorl, const char *name, const char *fmt, ...)
{
  std::FILE *f = vorl->apitrace;
  if (name) {
    std::fputs (short_name (name), f);
    if (carries_address (name))
      std::fprintf (f, " %p", static_cast<void *> (vorl));
  } else {
    std::fputs ("return", f);
  }
  if (fmt && *fmt) {
    std::fputc (' ', f);
    va_list ap;
    va_start (ap, fmt);
    std::vfprintf (f, fmt, ap);
    va_end (ap);
  }
  std::fputc ('\n', f);
  std::fflush (f);
}

} // extern "C"
