// The two calls a parser makes to build a located error message, as
// variadic functions the tests and the fuzz target call with literal
// arguments: the sizing over one argument list, the builder over a fresh
// list at a size the caller chose, and the two in a row as a parser makes
// them.
#ifndef VORLANE_TESTS_SUPPORT_PARSE_ERROR_CALLS_HPP
#define VORLANE_TESTS_SUPPORT_PARSE_ERROR_CALLS_HPP

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/runtime/vorlmem.h"

namespace vorlane_test {

inline size_t
sizing (const char *name, const char *fmt, ...)
{
  va_list ap;
  va_start (ap, fmt);
  size_t bytes = vorl_parse_error_message_length (name, fmt, ap);
  va_end (ap);
  return bytes;
}

inline char *
build_sized (VorlMemMgr *mm,
             size_t bytes,
             const char *name,
             int32_t line,
             int32_t column,
             const char *fmt,
             ...)
{
  va_list ap;
  va_start (ap, fmt);
  char *res = vorl_parse_error_message (mm, name, line, column, fmt, ap, bytes);
  va_end (ap);
  return res;
}

// What a parser does: size with one list, build with a copy made before.
inline char *
build (VorlMemMgr *mm,
       const char *name,
       int32_t line,
       int32_t column,
       const char *fmt,
       ...)
{
  va_list ap, again;
  va_start (ap, fmt);
  va_copy (again, ap);
  size_t bytes = vorl_parse_error_message_length (name, fmt, ap);
  char *res
      = vorl_parse_error_message (mm, name, line, column, fmt, again, bytes);
  va_end (again);
  va_end (ap);
  return res;
}

}  // namespace vorlane_test

#endif
