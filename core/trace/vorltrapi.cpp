/* The shell command text for gzip lives in a buffer on the instance's
 * manager only while popen runs.  The file name reaches the shell inside
 * single quotes, where no character but the quote itself is special, so the
 * name can hold anything without the shell acting on it; each quote is
 * written as '\'' (close, escaped quote, reopen).  SIGPIPE is blocked while
 * writing and closing so that a reader that went away gives EPIPE instead
 * of killing the host. */
#include "core/trace/vorltrapi.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char GZIP_CMD[]      = "gzip -c > '"; /* the name and "'" follow */
const char QUOTE_ESCAPE[]  = "'\\''";
const size_t PREFIX_LENGTH = sizeof "vorlane_" - 1;
/* Values of apitrace_mode. */
const int32_t MODE_PLAIN = 1;
const int32_t MODE_GZIP  = 2;
/* Shown in a warning when no copy of the name could be kept. */
const char UNKNOWN_NAME[] = "?";

/* --- file names of the open traces ------------------------------------- */

/* One open trace, on the list from g_trace_names.  Records are in plain
 * process memory because an owner that closes the stream itself leaves its
 * record behind, and that record must stay freeable after the owner's
 * manager is gone. */
struct TraceName
{
  TraceName *next;      /* next record, or null at the list's end */
  const Vorl *vorl;     /* the instance whose trace this is */
  std::FILE *stream;    /* its apitrace when the trace was opened */
  char *name;           /* the file name, malloc'd, owned by the record */
};

TraceName *g_trace_names = nullptr;

/* Unlinks and frees every record of `vorl` or of `stream` (null: of `vorl`
 * alone, since every record holds a stream). */
void
forget_trace (const Vorl *vorl, const std::FILE *stream)
{
  for (TraceName **at = &g_trace_names; *at;) {
    TraceName *rec = *at;
    if (rec->vorl == vorl || rec->stream == stream) {
      *at = rec->next;
      std::free (rec->name);
      std::free (rec);
    } else {
      at = &rec->next;
    }
  }
}

/* Records the name of a trace that has just opened.  Without memory for
 * the record the trace still works; only its warnings lack the name. */
void
remember_trace (const Vorl *vorl, std::FILE *stream, const char *name)
{
  forget_trace (vorl, stream);
  TraceName *rec = static_cast<TraceName *> (std::malloc (sizeof *rec));
  char *copy     = rec ? strdup (name) : nullptr;
  if (!copy) {
    std::free (rec);
    return;
  }
  *rec          = TraceName{ g_trace_names, vorl, stream, copy };
  g_trace_names = rec;
}

const char *
trace_name (const Vorl *vorl, const std::FILE *stream)
{
  for (const TraceName *rec = g_trace_names; rec; rec = rec->next)
    if (rec->vorl == vorl && rec->stream == stream) return rec->name;
  return UNKNOWN_NAME;
}

/* --- SIGPIPE held back in the calling thread ---------------------------- */

/* The calling thread's mask before SIGPIPE was blocked, and whether a
 * SIGPIPE was pending already then (it is the host's and stays pending). */
struct SigpipeBlock
{
  sigset_t old_mask;   /* restored as it was */
  bool pending_before; /* a SIGPIPE was pending before the block */
};

sigset_t
sigpipe_set()
{
  sigset_t set;
  sigemptyset (&set);
  sigaddset (&set, SIGPIPE);
  return set;
}

bool
sigpipe_pending()
{
  sigset_t pending;
  return sigpending (&pending) == 0 && sigismember (&pending, SIGPIPE) == 1;
}

SigpipeBlock
block_sigpipe()
{
  SigpipeBlock b;
  sigset_t set = sigpipe_set();
  pthread_sigmask (SIG_BLOCK, &set, &b.old_mask);
  b.pending_before = sigpipe_pending();
  return b;
}

/* Restores the mask.  When the guarded code may have raised SIGPIPE (a
 * write or close failed), a SIGPIPE that became pending meanwhile is ours
 * and is taken with a zero timeout first, so it never reaches the host.
 * errno is kept for the caller. */
void
unblock_sigpipe (const SigpipeBlock &b, bool may_have_raised)
{
  int saved_errno = errno;
  if (may_have_raised && !b.pending_before && sigpipe_pending()) {
    sigset_t set = sigpipe_set();
    const struct timespec zero = { 0, 0 };
    while (sigtimedwait (&set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask (SIG_SETMASK, &b.old_mask, nullptr);
  errno = saved_errno;
}

/* --- warnings ----------------------------------------------------------- */

bool
is_compressed_name (const char *name)
{
  size_t len = std::strlen (name);
  return len >= 3 && std::strcmp (name + len - 3, ".gz") == 0;
}

/* The warning of a trace that cannot be opened: no line end, no flush. */
void
warn_unwritable (const char *name)
{
  std::printf ("[vorlane] WARNING failed to write API trace file to '%s'",
               name);
}

/* The warnings of an open trace are whole lines, flushed at once: the
 * host may be about to end. */
void
warn_write_failed (const char *name, int err)
{
  std::printf ("[vorlane] WARNING failed to write API trace file to '%s': "
               "%s; trace closed\n",
               name, std::strerror (err));
  std::fflush (stdout);
}

/* Warns when gzip did not end with status 0, or the pipe could not be
 * closed; the file is then incomplete or empty. */
void
warn_gzip_status (const char *name, int status, int err)
{
  if (status == -1)
    std::printf ("[vorlane] WARNING failed to close API trace file '%s': "
                 "%s\n",
                 name, std::strerror (err));
  else if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
    std::printf ("[vorlane] WARNING gzip for API trace file '%s' exited "
                 "with status %d\n",
                 name, WEXITSTATUS (status));
  else if (WIFSIGNALED (status))
    std::printf ("[vorlane] WARNING gzip for API trace file '%s' was ended "
                 "by signal %d\n",
                 name, WTERMSIG (status));
  else
    return;
  std::fflush (stdout);
}

/* --- opening ------------------------------------------------------------ */

/* The standard descriptors (0 to 2) that were closed when a trace opened,
 * each held on /dev/null meanwhile.  The trace's file or pipe would take
 * the lowest free slot; in a standard one, the process's own standard
 * stream, and so the warnings here, would write into the trace. */
struct StdSlots
{
  bool held[3]; /* slot i was closed and is held now */
};

StdSlots
hold_closed_std_slots()
{
  StdSlots s = { { false, false, false } };
  for (int fd = 0; fd < 3; fd++) {
    if (fcntl (fd, F_GETFD) != -1) continue; /* open */
    /* The slots below are taken, so the open lands on fd itself (or
     * fails, and the slot stays as it was). */
    s.held[fd] = open ("/dev/null", O_RDWR | O_CLOEXEC) == fd;
  }
  return s;
}

void
release_std_slots (const StdSlots &s)
{
  for (int fd = 0; fd < 3; fd++)
    if (s.held[fd]) close (fd);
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
 * succeeded, and the trace would fail at its first line.  Truncating here
 * is harmless, the redirection truncates the file again. */
bool
can_write (const char *name)
{
  std::FILE *f = std::fopen (name, "w");
  if (!f) return false;
  std::fclose (f);
  return true;
}

void
set_trace (Vorl *vorl, std::FILE *stream, int32_t mode, const char *name)
{
  remember_trace (vorl, stream, name);
  vorl->apitrace_mode = mode;
  vorl->apitrace      = stream;
}

void
open_compressed (Vorl *vorl, const char *name)
{
  if (!can_write (name)) {
    warn_unwritable (name);
    return;
  }
  assert (vorl->mm && "tracing an instance without a memory manager");
  size_t bytes = gzip_cmd_bytes (name);
  char *cmd    = static_cast<char *> (vorl_malloc (vorl->mm, bytes));
  write_gzip_cmd (cmd, name);
  std::FILE *pipe = popen (cmd, "w");
  vorl_free (vorl->mm, cmd, bytes);
  if (!pipe) {
    warn_unwritable (name);
    return;
  }
  set_trace (vorl, pipe, MODE_GZIP, name);
}

void
open_plain (Vorl *vorl, const char *name)
{
  std::FILE *f = std::fopen (name, "w");
  if (!f) {
    warn_unwritable (name);
    return;
  }
  set_trace (vorl, f, MODE_PLAIN, name);
}

/* --- writing and closing ------------------------------------------------ */

/* Closes the stream by its mode and returns the status: for a pipe the
 * wait status of the shell that ran gzip, for a file 0 or EOF. */
int
close_stream (std::FILE *stream, int32_t mode)
{
  assert ((mode == MODE_PLAIN || mode == MODE_GZIP)
          && "open API trace with an unknown mode");
  return mode == MODE_GZIP ? pclose (stream) : std::fclose (stream);
}

/* Drops the trace of `vorl` once its stream is closed: the fields are
 * cleared and the name forgotten, so later calls trace nothing. */
void
drop_trace (Vorl *vorl)
{
  forget_trace (vorl, vorl->apitrace);
  vorl->apitrace      = nullptr;
  vorl->apitrace_mode = 0;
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

/* Writes one line and flushes it; false when any part of it failed. */
bool
write_line (Vorl *vorl, std::FILE *f, const char *name, const char *fmt,
            va_list ap)
{
  bool ok = true;
  if (name) {
    ok = std::fputs (short_name (name), f) >= 0;
    if (ok && carries_address (name))
      ok = std::fprintf (f, " %p", static_cast<void *> (vorl)) >= 0;
  } else {
    ok = std::fputs ("return", f) >= 0;
  }
  if (ok && fmt && *fmt)
    ok = std::fputc (' ', f) != EOF && std::vfprintf (f, fmt, ap) >= 0;
  if (ok) ok = std::fputc ('\n', f) != EOF;
  /* The flush runs even after a failed part, so that errno is the write's. */
  return std::fflush (f) == 0 && ok && !std::ferror (f);
}

} // namespace

extern "C" {

void
vorl_open_apitrace (Vorl *vorl, const char *name)
{
  StdSlots slots = hold_closed_std_slots();
  if (is_compressed_name (name))
    open_compressed (vorl, name);
  else
    open_plain (vorl, name);
  release_std_slots (slots);
}

void
vorl_trapi (Vorl *vorl, const char *name, const char *fmt, ...)
{
  std::FILE *f = vorl->apitrace;
  if (!f) return; /* closed after a failure: nothing more is traced */
  assert ((vorl->apitrace_mode == MODE_PLAIN || vorl->apitrace_mode == MODE_GZIP)
          && "open API trace with an unknown mode");
  SigpipeBlock block = block_sigpipe();
  va_list ap;
  va_start (ap, fmt);
  errno   = 0;
  bool ok = write_line (vorl, f, name, fmt, ap);
  va_end (ap);
  if (!ok) {
    int err = errno ? errno : EIO;
    warn_write_failed (trace_name (vorl, f), err);
    close_stream (f, vorl->apitrace_mode);
    drop_trace (vorl);
  }
  unblock_sigpipe (block, !ok);
}

int
vorl_close_apitrace (Vorl *vorl)
{
  std::FILE *f = vorl->apitrace;
  if (!f) {
    /* An owner that closed its stream itself left the record. */
    forget_trace (vorl, nullptr);
    return 0;
  }
  int32_t mode       = vorl->apitrace_mode;
  SigpipeBlock block = block_sigpipe();
  errno              = 0;
  bool flushed       = std::fflush (f) == 0;
  int flush_err      = errno;
  errno              = 0;
  int status         = close_stream (f, mode);
  int close_err      = errno;
  bool failed        = !flushed || status != 0;
  /* The record still names the file: it goes only with drop_trace. */
  const char *name = trace_name (vorl, f);
  if (!flushed)
    warn_write_failed (name, flush_err ? flush_err : EIO);
  else if (mode == MODE_GZIP)
    warn_gzip_status (name, status, close_err);
  else if (status != 0)
    warn_write_failed (name, close_err ? close_err : EIO);
  drop_trace (vorl);
  unblock_sigpipe (block, failed);
  return failed ? -1 : 0;
}

} // extern "C"
