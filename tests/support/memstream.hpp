// Test support: everything a function writes to a stdio stream, as one
// string.  The stream is an in-memory one (open_memstream), opened before
// `write` runs and closed after it, so what `write` leaves buffered is
// included.
#ifndef VORLANE_TESTS_SUPPORT_MEMSTREAM_HPP
#define VORLANE_TESTS_SUPPORT_MEMSTREAM_HPP

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vorlane_test {

template <typename F>
std::string
written_by (F write)
{
  char *buf   = nullptr;
  size_t size = 0;
  FILE *f     = open_memstream (&buf, &size);
  write (f);
  std::fclose (f);
  std::string text (buf, size);
  std::free (buf);
  return text;
}

} // namespace vorlane_test

#endif
