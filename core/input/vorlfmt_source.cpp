/* The byte source of the VORL reader over the C library's stream buffer;
 * see the header.  On the GNU C library a stream's buffered input lies
 * between two public fields, and a stream with output pending has none.
 * VORLFMT_SOURCE_GETC forces the empty view, so that the fallback can be
 * built and tested on any library. */
#include "core/input/vorlfmt_source.hpp"

#include <cassert>

#if defined(__GLIBC__) && !defined(VORLFMT_SOURCE_GETC)
#define VORLFMT_SOURCE_GLIBC 1
#endif

size_t
vorl_source_buffered (FILE *file, const char **bytes)
{
  *bytes = nullptr;
#ifdef VORLFMT_SOURCE_GLIBC
  if (file->_IO_write_ptr > file->_IO_write_base) return 0;
  if (file->_IO_read_ptr >= file->_IO_read_end) return 0;
  *bytes = file->_IO_read_ptr;
  return static_cast<size_t> (file->_IO_read_end - file->_IO_read_ptr);
#else
  (void)file;
  return 0;
#endif
}

void
vorl_source_consume (FILE *file, size_t n)
{
#ifdef VORLFMT_SOURCE_GLIBC
  assert (n <= static_cast<size_t> (file->_IO_read_end - file->_IO_read_ptr)
          && "consuming more bytes than the stream holds");
  file->_IO_read_ptr += n;
#else
  assert (n == 0 && "consuming bytes from an empty view");
  (void)file;
  (void)n;
#endif
}
