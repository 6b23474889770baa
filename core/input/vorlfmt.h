/* VORL model reader.  A reader checks a model in the line-oriented VORL
 * format from a stdio stream and stops at the end of the input or at the
 * first error, with the stream standing right after the byte where it
 * stopped, exactly as reading one byte at a time with getc would leave it;
 * the stream is locked (flockfile) for the whole read.  The reader owns
 * its error text, its result array with every line record in it, and its
 * tag buffer; the stream stays the caller's and is never closed.  Only the
 * platform allocator is used (malloc/realloc/free), never the counting
 * memory manager.
 *
 * Invariants: num_lines <= size_lines, num_buf <= size_buf, and an error text
 * and a non-null result of the last read never exist together.  The tag
 * buffer lives as long as the reader: it only ever doubles (0, 1, 2, 4, ...)
 * and every read reuses it.
 *
 * Errors are texts of the form "line %d column %d: %s".  Besides the syntax
 * errors of the grammar, a read fails with "read error" when the stream
 * reports one (getc's end-of-file result with the error indicator set, for
 * example on a directory), and with "out of memory" when a buffer cannot
 * grow; when not even the error text can be allocated, the text is the
 * constant "out of memory", which the reader never writes or frees.  In no
 * case does a failed read return a result.
 *
 * Memory: a tag word is kept whole in the tag buffer, however long, so that
 * it can be read back; a run of letters where a tag stands therefore takes
 * memory in proportion to its length (the buffer, a power of two, holds
 * fewer than twice as many bytes as the run has letters).  The buffer's
 * 32-bit size stops at 2^30 bytes: a run that needs more (its letters, and
 * the zero byte after a tag) fails the read with "out of memory", if memory
 * has not run out before.  Nothing else the reader keeps grows with the
 * input. */
#ifndef VORLANE_CORE_INPUT_VORLFMT_H
#define VORLANE_CORE_INPUT_VORLFMT_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VorlFormatLine VorlFormatLine;
typedef struct VorlFormatReader VorlFormatReader;

/* One stored line.  The reading loop stores no line records; a record
 * found in `lines` is released (its `text` first, when not null) by the
 * next read or by the deletion, both with free(). */
struct VorlFormatLine
{
  int64_t id;     /* id of the line's entry */
  int32_t line;   /* line on which the entry begins */
  int32_t column; /* column at which the entry begins */
  char *text;     /* owned block (the entry's text), or null */
};

struct VorlFormatReader
{
  char *error;            /* owned; first error of the last read, or null */
  VorlFormatLine **lines; /* owned; null-terminated result of the last
                             successful read; null before and after failure */
  int32_t size_lines;     /* entries allocated in `lines` */
  int32_t num_lines;      /* entries in use, the terminating null included */
  int32_t size_buf;       /* bytes allocated for `buf` */
  int32_t num_buf;        /* bytes in use in `buf` */
  char *buf;              /* owned; letters of the last tag, then a zero */
  int32_t line;           /* current line, from 1 */
  int32_t column;         /* column of the next byte to read, from 1 */
  int32_t mark_line;      /* line that error texts report */
  int32_t mark_column;    /* column that error texts report */
  FILE *file;             /* not owned; the stream of the last read */
};

/* A reader with every field zero or null, or null without memory. */
VorlFormatReader *new_vorl_format_reader (void);

/* Reads the whole of `file`.  Returns the reader's null-terminated array of
 * line records on success (valid until the next read or the deletion; not
 * the caller's to free), or null at the first error, after which
 * error_vorl_format_reader gives the text.  Every read first releases the
 * previous result and error text.  Positions beyond INT32_MAX stay at
 * INT32_MAX. */
VorlFormatLine **read_vorl_format_lines (VorlFormatReader *reader, FILE *file);

/* The error text of the last read, or null; owned by the reader. */
char *error_vorl_format_reader (VorlFormatReader *reader);

/* Releases the reader and everything it owns; never closes its stream. */
void delete_vorl_format_reader (VorlFormatReader *reader);

#ifdef __cplusplus
}
#endif

#endif
