/* The shortened source name is built in a counted scratch copy that is
 * released before the message text is written.  The printing lives in a
 * function of its own so that a suppressed call of the function returns
 * before any work. */
#include "core/runtime/vorlmsg.h"

#include <cassert>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

/* Writes "[name] " with the name cut at its last full stop and slashes
 * turned into colons. */
void
print_source (VorlMemMgr *mm, const char *filename)
{
  size_t bytes = std::strlen (filename) + 1;
  char *name   = static_cast<char *> (vorl_malloc (mm, bytes));
  std::memcpy (name, filename, bytes);
  if (char *dot = std::strrchr (name, '.')) *dot = '\0';
  for (char *c = name; *c; c++)
    if (*c == '/') *c = ':';
  std::printf ("[%s] ", name);
  vorl_free (mm, name, bytes);
}

/* Everything after the level test: the whole line, then the flush. */
[[gnu::noinline, gnu::cold]] void
print_line (VorlMsg *msg, const char *filename, const char *fmt, va_list ap)
{
  assert (msg->mm && "a message context without a memory manager");
  print_source (msg->mm, filename);
  if (msg->prefix) std::printf ("%s : ", msg->prefix);
  std::vprintf (fmt, ap);
  std::fputc ('\n', stdout);
  std::fflush (stdout);
}

} // namespace

extern "C" {

VorlMsg *
vorl_new_vorl_msg (VorlMemMgr *mm, int32_t *verbosity)
{
  assert (mm && "a message context needs a memory manager");
  assert (verbosity && "a message context needs a verbosity setting");
  VorlMsg *msg   = static_cast<VorlMsg *> (vorl_calloc (mm, 1, sizeof *msg));
  msg->mm        = mm;
  msg->verbosity = verbosity;
  return msg;
}

void
vorl_delete_vorl_msg (VorlMsg *msg)
{
  VorlMemMgr *mm = msg->mm;
  vorl_freestr (mm, msg->prefix);
  vorl_free (mm, msg, sizeof *msg);
}

/* The name in parentheses is not expanded as the macro. */
void (vorl_msg) (
    VorlMsg *msg, const char *filename, int32_t level, const char *fmt, ...)
{
  assert (msg && msg->verbosity && "a message needs a context");
  if (level > *msg->verbosity) return;
  va_list ap;
  va_start (ap, fmt);
  print_line (msg, filename, fmt, ap);
  va_end (ap);
}

} // extern "C"
