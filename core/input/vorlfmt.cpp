/* VORL model reader: the reader's lifecycle and its reading loop.  The loop
 * is the grammar's state machine over getc_unlocked, one byte at a time,
 * and it alone decides errors and positions.  Before each item it hands
 * the bytes the stream has buffered (vorlfmt_source) to the block walk
 * (vorlfmt_walk), which takes the whole items it can prove well formed;
 * the loop then counts the position past them and keeps the walk's last
 * tag, so every field ends as reading byte by byte would leave it.  The
 * walk takes items 64 bytes at a time, so most bytes of a well-formed model
 * never pass through getc.  The stream is locked once per read.
 *
 * Everything the reader hands out (error text, result array, line records)
 * is its own and is released by the next read or by the deletion. */
#include "core/input/vorlfmt.h"

#include "core/input/vorlfmt_source.hpp"
#include "core/input/vorlfmt_tags.hpp"
#include "core/input/vorlfmt_walk.hpp"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

/* ---------------------------------------------------------- error texts -- */

/* The text of a failed read whose error text could not be allocated: a
 * constant, never written and never freed, so that no reader can change
 * another's error. */
const char NO_MEMORY_TEXT[] = "out of memory";

void
release_error (VorlFormatReader *reader)
{
  if (reader->error != NO_MEMORY_TEXT) std::free (reader->error);
  reader->error = nullptr;
}

/* Records "line %d column %d: %s" at the mark, in a block sized from the
 * numbers themselves; without memory for it, the error is NO_MEMORY_TEXT. */
void
perr_vfr (VorlFormatReader *reader, const char *msg)
{
  assert (!reader->error && "a read records at most one error");
  static const char FORMAT[] = "line %d column %d: %s";
  int n = std::snprintf (nullptr, 0, FORMAT, reader->mark_line,
                         reader->mark_column, msg);
  char *text
      = n < 0 ? nullptr
              : static_cast<char *> (std::malloc (static_cast<size_t> (n) + 1));
  if (text)
    std::snprintf (text, static_cast<size_t> (n) + 1, FORMAT, reader->mark_line,
                   reader->mark_column, msg);
  reader->error = text ? text : const_cast<char *> (NO_MEMORY_TEXT);
}

/* -------------------------------------------------------------- growth -- */

/* Appends `x` to `items`, of `size` slots with `num` in use, by the growth
 * rule shared by the tag buffer and the line array: a full array doubles
 * (0 becomes 1).  False when it cannot grow (past a 32-bit signed count,
 * or out of memory), and then the array stays as it was. */
template <class T>
bool
push (T *&items, int32_t &size, int32_t &num, std::type_identity_t<T> x)
{
  if (num == size) {
    if (size > INT32_MAX / 2) return false;
    int32_t grown = size ? 2 * size : 1;
    void *p = std::realloc (items, sizeof (T) * static_cast<size_t> (grown));
    if (!p) return false;
    items = static_cast<T *> (p);
    size  = grown;
  }
  items[num++] = x;
  return true;
}

/* ----------------------------------------------------------- lifecycle -- */

void
release_lines (VorlFormatReader *reader)
{
  if (!reader->lines) return;
  for (int32_t i = 0; i < reader->num_lines; i++) {
    VorlFormatLine *l = reader->lines[i];
    if (!l) continue;
    std::free (l->text);
    std::free (l);
  }
  std::free (reader->lines);
  reader->lines      = nullptr;
  reader->size_lines = 0;
  reader->num_lines  = 0;
}

/* The tag buffer is kept as it is: its capacity serves every later read. */
void
reset (VorlFormatReader *reader, FILE *file)
{
  release_error (reader);
  release_lines (reader);
  reader->column = 1;
  reader->line   = 1;
  reader->file   = file;
}

/* -------------------------------------------------------- reading loop -- */

/* Positions past INT32_MAX (2 GiB on one line, or that many lines) stay at
 * INT32_MAX rather than wrapping to negative numbers. */
int32_t
clamp (int64_t v)
{
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t> (v);
}

/* One read of the locked stream: the position and the mark in 64 bits, the
 * rest in the record. */
struct Scan
{
  VorlFormatReader *reader;
  FILE *file;
  int64_t line = 1, column = 1, mark_line = 1, mark_column = 1;
  const char *msg = nullptr; /* the message the read stopped with */

  int
  get()
  {
    int c = getc_unlocked (file);
    if (c == '\n')
      line++, column = 1;
    else
      column++; /* the end of input moves the column too */
    return c;
  }

  void
  mark()
  {
    mark_line   = line;
    mark_column = column;
  }

  /* Stops the read at the byte `c` just read: with `syntax`, or with "read
   * error" when `c` is getc's end-of-file result with the error indicator
   * set, which is never the end of the input. */
  bool
  fail (int c, const char *syntax)
  {
    msg = c == EOF && ferror_unlocked (file) ? "read error" : syntax;
    return false;
  }
};

/* Lets the block walk take whole items from the stream's buffer, at an
 * item start. */
void
walk_items (Scan &s)
{
  const char *bytes;
  size_t size = vorl_source_buffered (s.file, &bytes);
  if (size < VORL_FORMAT_WALK_MIN) return;
  VorlFormatWalk w = vorl_format_walk (bytes, size, s.reader->size_buf);
  assert (w.taken <= size && "the walk took more than the buffer holds");
  if (w.tag_offset != VORL_FORMAT_NO_TAG) {
    VorlFormatReader *r = s.reader;
    const char *tag     = bytes + w.tag_offset;
    const void *space   = std::memchr (tag, ' ', w.taken - w.tag_offset);
    assert (space && "the walk's last tag has no space in what it took");
    size_t len = static_cast<size_t> (static_cast<const char *> (space) - tag);
    assert (len < static_cast<size_t> (r->size_buf)
            && "the walk took a tag too long for the tag buffer");
    std::memcpy (r->buf, tag, len);
    r->buf[len] = '\0';
    r->num_buf  = static_cast<int32_t> (len + 1);
  }
  s.line += static_cast<int64_t> (w.lines);
  s.column = w.lines ? static_cast<int64_t> (w.taken - w.line_start) + 1
                     : s.column + static_cast<int64_t> (w.taken);
  vorl_source_consume (s.file, w.taken);
}

bool
comment (Scan &s)
{
  int c;
  while ((c = s.get()) != '\n')
    if (c == EOF) return s.fail (c, "unexpected end-of-file in comment");
  return true;
}

/* An entry after its first digit: the id's other digits, one space, the
 * tag's letters, one space. */
bool
entry (Scan &s)
{
  VorlFormatReader *r = s.reader;
  int c;
  while (static_cast<unsigned> ((c = s.get()) - '0') < 10u) {
  }
  if (c != ' ') return s.fail (c, "expected space after id");
  s.mark(); /* the tag's first byte */
  r->num_buf = 0;
  while (static_cast<unsigned> ((c = s.get()) - 'a') < 26u)
    if (!push (r->buf, r->size_buf, r->num_buf, static_cast<char> (c)))
      return s.fail (c, "out of memory");
  if (c != ' ' || r->num_buf == 0) return s.fail (c, "expected tag");
  size_t len = static_cast<size_t> (r->num_buf);
  if (!push (r->buf, r->size_buf, r->num_buf, '\0'))
    return s.fail (c, "out of memory");
  if (!vorl_format_is_tag (r->buf, len)) return s.fail (c, "invalid tag");
  return true;
}

/* Reads one item from its start; false when the read stops, at the end of
 * the input (no message) or at an error. */
bool
item (Scan &s)
{
  s.mark();
  int c = s.get();
  switch (c) {
  case '\n':
    return true;
  case ';':
    return comment (s);
  case ' ':
    return s.fail (c, "unexpected space character at start of line");
  case '\t':
    return s.fail (c, "unexpected tab character at start of line");
  case '0':
    return s.fail (c, "expected non-zero digit");
  case EOF:
    return s.fail (c, nullptr);
  default:
    if (static_cast<unsigned> (c - '1') < 9u) return entry (s);
    return s.fail (c, "expected digit");
  }
}

/* Reads to the end of the input or to the first error; returns null or the
 * message, with the position and the mark stored in the record. */
const char *
scan (VorlFormatReader *reader)
{
  Scan s{ reader, reader->file };
  do
    walk_items (s);
  while (item (s));
  reader->line        = clamp (s.line);
  reader->column      = clamp (s.column);
  reader->mark_line   = clamp (s.mark_line);
  reader->mark_column = clamp (s.mark_column);
  return s.msg;
}

} // namespace

extern "C" {

VorlFormatReader *
new_vorl_format_reader (void)
{
  VorlFormatReader *reader
      = static_cast<VorlFormatReader *> (std::malloc (sizeof *reader));
  if (!reader) return nullptr;
  *reader = VorlFormatReader{ nullptr, nullptr, 0, 0, 0, 0,
                              nullptr, 0,       0, 0, 0, nullptr };
  return reader;
}

VorlFormatLine **
read_vorl_format_lines (VorlFormatReader *reader, FILE *file)
{
  reset (reader, file);
  flockfile (file); /* one lock for the whole read instead of one per byte */
  const char *msg = scan (reader);
  funlockfile (file);
  if (!msg
      && !push (reader->lines, reader->size_lines, reader->num_lines, nullptr))
    msg = "out of memory";
  if (msg) {
    release_lines (reader); /* a failed read hands out no array */
    perr_vfr (reader, msg);
    return nullptr;
  }
  assert (!reader->error && reader->num_lines <= reader->size_lines
          && !reader->lines[reader->num_lines - 1]
          && "a result ends in its null entry and has no error beside it");
  return reader->lines;
}

char *
error_vorl_format_reader (VorlFormatReader *reader)
{
  return reader->error;
}

void
delete_vorl_format_reader (VorlFormatReader *reader)
{
  assert (reader && "deleting a null reader");
  release_error (reader);
  release_lines (reader);
  std::free (reader->buf);
  std::free (reader);
}

} // extern "C"
