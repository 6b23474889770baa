/* The byte source of the VORL reader: a view into the bytes that a stdio
 * input stream already holds in its buffer, the pattern portability
 * libraries use to read stdio buffers.  The viewed bytes are exactly those
 * that the next getc calls would return, in order; consuming n of them
 * takes from the stream just what n getc calls would, so the stream stands
 * where byte-by-byte reading would leave it.  This unit alone knows the C
 * library's stream internals; where it knows none, the view is always empty
 * and every byte comes from the getc family.  The caller holds the stream's
 * lock (flockfile) across a view and its consumption and does nothing else
 * with the stream in between. */
#ifndef VORLANE_CORE_INPUT_VORLFMT_SOURCE_HPP
#define VORLANE_CORE_INPUT_VORLFMT_SOURCE_HPP

#include <cstddef>
#include <cstdio>

/* Points *bytes at the bytes buffered for reading in `file` and returns
 * their number; 0 (and a null *bytes) when none are buffered or the C
 * library offers no view.  Nothing is read from the file. */
size_t vorl_source_buffered (FILE *file, const char **bytes);

/* Consumes the first n viewed bytes; n is at most what the last
 * vorl_source_buffered call returned. */
void vorl_source_consume (FILE *file, size_t n);

#endif
