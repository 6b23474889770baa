/* The exported functions wrap the header's inline paths, and no list of
 * blocks is kept.  Counters change only after the platform call succeeded,
 * so an exhausted process exits with its counters untouched. */
#include "core/runtime/vorlmem.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* The exhaustion lines, indexed by VorlMemOp. */
const char *const OUT_OF_MEMORY_LINES[] = {
  "[vorlmem] out of memory in 'vorl_new_mem_mgr'\n",
  "[vorlmem] out of memory in 'vorl_malloc'\n",
  "[vorlmem] out of memory in 'vorl_calloc'\n",
  "[vorlmem] out of memory in 'vorl_realloc'\n",
  "[vorlmem] out of memory in 'vorl_sat_malloc'\n",
  "[vorlmem] out of memory in 'vorl_sat_realloc'\n",
};
constexpr size_t NUM_OPS
    = sizeof OUT_OF_MEMORY_LINES / sizeof *OUT_OF_MEMORY_LINES;
static_assert (NUM_OPS == VORL_MEM_OP_SAT_REALLOC + 1,
               "one line per operation");

} // namespace

extern "C" {

void
vorl_out_of_memory (VorlMemOp op)
{
  size_t i = static_cast<size_t> (op);
  assert (i < NUM_OPS && "exhaustion of an unknown operation");
  std::fputs (
      OUT_OF_MEMORY_LINES[i < NUM_OPS ? i : size_t{ VORL_MEM_OP_MALLOC }],
      stdout);
  std::exit (1); /* exit flushes standard output */
}

VorlMemMgr *
vorl_new_mem_mgr (void)
{
  VorlMemMgr *mm = static_cast<VorlMemMgr *> (std::malloc (sizeof *mm));
  if (!mm) vorl_out_of_memory (VORL_MEM_OP_NEW_MEM_MGR);
  std::memset (mm, 0, sizeof *mm);
  return mm;
}

void
vorl_delete_mem_mgr (VorlMemMgr *mm)
{
  std::free (mm);
}

/* The names in parentheses are not expanded as the macros. */
void *(vorl_malloc)(VorlMemMgr *mm, size_t size)
{
  return vorl_malloc_inline (mm, size);
}

void *(vorl_calloc)(VorlMemMgr *mm, size_t nobj, size_t size)
{
  return vorl_calloc_inline (mm, nobj, size);
}

void *(vorl_realloc)(VorlMemMgr *mm, void *p, size_t old_size, size_t new_size)
{
  return vorl_realloc_inline (mm, p, old_size, new_size);
}

void (vorl_free) (VorlMemMgr *mm, void *p, size_t size)
{
  vorl_free_inline (mm, p, size);
}

char *
vorl_strdup (VorlMemMgr *mm, const char *str)
{
  if (!str) return nullptr;
  size_t bytes = std::strlen (str) + 1;
  char *res    = static_cast<char *> (vorl_malloc (mm, bytes));
  std::memcpy (res, str, bytes);
  return res;
}

void
vorl_freestr (VorlMemMgr *mm, char *str)
{
  if (!str) return;
  vorl_free (mm, str, std::strlen (str) + 1);
}

void *(vorl_sat_malloc)(VorlMemMgr *mm, size_t size)
{
  return vorl_sat_malloc_inline (mm, size);
}

void *(vorl_sat_realloc)(VorlMemMgr *mm,
                         void *p,
                         size_t old_size,
                         size_t new_size)
{
  return vorl_sat_realloc_inline (mm, p, old_size, new_size);
}

void (vorl_sat_free) (VorlMemMgr *mm, void *p, size_t size)
{
  vorl_sat_free_inline (mm, p, size);
}

} // extern "C"

/* Located parse error messages.  The sizing follows the four conversions the
 * parsers use; the builder never trusts it blindly: a negative line is one
 * character longer than the room the sizing keeps for it, so the text is
 * formatted bounded by the buffer and rebuilt at its real size when the
 * buffer was short.  Either way `allocated` ends up higher by exactly the
 * result's length + 1. */
namespace {

/* What vsprintf prints for a null text. */
const char *
printed_text (const char *s)
{
  return s ? s : "(null)";
}

/* The room every sizing starts from: the name, then 25 bytes for the line,
 * the column, their separators and the terminator.  No sizing is smaller,
 * so the builder's check of its size uses the same figure. */
size_t
sizing_floor (const char *name)
{
  return std::strlen (printed_text (name)) + 25;
}

/* Formats "name:line[:column]: " and the message into buf (size bytes, at
 * least one), never writing past it.  Returns the length of
 * the whole text, which may exceed size - 1 when the buffer is short. */
size_t
format_message (char *buf,
                size_t size,
                const char *name,
                int32_t line,
                int32_t column,
                const char *fmt,
                va_list ap)
{
  int prefix;
  if (column > 0)
    prefix = std::snprintf (buf, size, "%s:%d:%d: ", name, line, column);
  else
    prefix = std::snprintf (buf, size, "%s:%d: ", name, line);
  size_t used = (size_t)prefix < size ? (size_t)prefix : size;
  int body    = std::vsnprintf (buf + used, size - used, fmt, ap);
  if (body < 0) body = 0;
  return (size_t)prefix + (size_t)body;
}

} // namespace

extern "C" {

size_t
vorl_parse_error_message_length (const char *name, const char *fmt, va_list ap)
{
  size_t bytes = sizing_floor (name);
  for (const char *p = fmt; *p; p++) {
    if (*p != '%' || !p[1]) {
      bytes++; /* a trailing '%' is never given; room for it costs nothing */
      continue;
    }
    switch (*++p) {
    case 'c':
      (void)va_arg (ap, int);
      bytes++;
      break;
    case 'd':
    case 'u':
      (void)va_arg (ap, int);
      bytes += 12;
      break;
    case '%': /* prints one '%' and takes nothing */
      bytes++;
      break;
    default:
      bytes += std::strlen (printed_text (va_arg (ap, const char *)));
      break;
    }
  }
  return bytes;
}

char *
vorl_parse_error_message (VorlMemMgr *mm,
                          const char *name,
                          int32_t line,
                          int32_t column,
                          const char *fmt,
                          va_list ap,
                          size_t bytes)
{
  assert (bytes >= sizing_floor (name)
          && "the buffer size must come from vorl_parse_error_message_length");
  va_list again;
  va_copy (again, ap);
  if (!bytes) bytes = 1; // defensive: a size below the sizing floor
  char *buf  = static_cast<char *> (vorl_malloc (mm, bytes));
  size_t len = format_message (buf, bytes, name, line, column, fmt, ap);
  if (len >= bytes) {
    vorl_free (mm, buf, bytes);
    bytes = len + 1;
    buf   = static_cast<char *> (vorl_malloc (mm, bytes));
    format_message (buf, bytes, name, line, column, fmt, again);
  }
  va_end (again);
  char *res = vorl_strdup (mm, buf);
  vorl_free (mm, buf, bytes);
  return res;
}

} // extern "C"
