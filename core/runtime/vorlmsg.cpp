/* Verbosity messages: the level test comes first and is all a suppressed
 * message costs; the shortened source name is built in a counted scratch
 * copy that is released before the message text is written.  The printing
 * lives in a function of its own so that vorl_msg itself needs no saved
 * registers and no stack frame beyond its argument save area. */
#include "core/runtime/vorlmsg.h"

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

/* The variadic body.  On x86-64 ELF, vorl_msg is a four-instruction entry
 * (below) that makes the level test and jumps here with every argument
 * register untouched, so a suppressed message does not even pay the
 * variadic register save; elsewhere this is vorl_msg itself. */
#if defined(__x86_64__) && defined(__ELF__)
#define VORL_MSG_BODY vorl_msg_emit
[[gnu::visibility ("hidden"), gnu::used]]
#else
#define VORL_MSG_BODY vorl_msg
#endif
void
VORL_MSG_BODY (
    VorlMsg *msg, const char *filename, int32_t level, const char *fmt, ...)
{
  if (level > *msg->verbosity) return;
  va_list ap;
  va_start (ap, fmt);
  print_line (msg, filename, fmt, ap);
  va_end (ap);
}

} // extern "C"

#if defined(__x86_64__) && defined(__ELF__)
/* vorl_msg (msg, filename, level, fmt, ...): load msg->verbosity, compare
 * with level (edx), return when level is greater, else tail-jump to the
 * body.  r10 is a scratch register that carries no argument. */
static_assert (offsetof (VorlMsg, verbosity) == 16, "entry reads offset 16");
asm(".text\n"
    ".globl vorl_msg\n"
    ".type vorl_msg, @function\n"
    ".p2align 4\n"
    "vorl_msg:\n"
    ".cfi_startproc\n"
#ifdef __CET__
    "endbr64\n"
#endif
    "movq 16(%rdi), %r10\n"
    "cmpl (%r10), %edx\n"
    "jg 1f\n"
    "jmp vorl_msg_emit\n"
    "1:\n"
    "ret\n"
    ".cfi_endproc\n"
    ".size vorl_msg, .-vorl_msg\n");
#endif
