/* VORL model reader: the reading loop over a stdio stream and the reader's
 * lifecycle.  The loop takes one byte at a time and never pushes one back,
 * so whatever stops it, the caller's stream stands right after the last byte
 * read.  For speed the stream is locked once per read and the bytes are taken
 * with getc_unlocked; the position counters live in locals during the loop
 * and reach the record when it stops.  Tags are looked up in a perfect hash
 * table built at compile time: one multiplication and one 8-byte compare.
 *
 * Everything the reader hands out (error text, result array, line records)
 * is its own and is released by the next read or by the deletion. */
#include "core/input/vorlfmt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* ---------------------------------------------------------------- tags -- */

constexpr const char *kTags[] = {
  "acond",  "add",    "and",   "anext",  "array", "concat",  "cond", "const",
  "constd", "consth", "dec",   "eq",     "iff",   "implies", "inc",  "mul",
  "nand",   "ne",     "neg",   "next",   "nor",   "not",     "one",  "ones",
  "or",     "proxy",  "read",  "redand", "redor", "redxor",  "rol",  "root",
  "ror",    "saddo",  "sdiv",  "sdivo",  "sext",  "sgt",     "sgte", "slice",
  "sll",    "slt",    "slte",  "smod",   "smulo", "sra",     "srem", "srl",
  "ssubo",  "sub",    "uaddo", "udiv",   "uext",  "ugt",     "ugte", "ult",
  "ulte",   "umulo",  "urem",  "usubo",  "var",   "write",   "xnor", "xor",
  "zero",
};
constexpr int kMaxTagLength = 7; /* "implies"; a table slot holds 8 bytes */
constexpr int kTagSlots     = 256;

/* The multiplier was searched for so that the 65 words land in 65 distinct
 * slots; the static_assert below re-checks that for the list as written. */
constexpr uint32_t kTagHashMultiplier = 0x1218878fu;

constexpr size_t
word_length (const char *w)
{
  size_t n = 0;
  while (w[n])
    n++;
  return n;
}

/* `tag` holds `len` letters and a zero byte, so tag[1] exists for len 1. */
constexpr uint32_t
tag_slot (const char *tag, size_t len)
{
  uint32_t key = static_cast<uint8_t> (tag[0])
                 | static_cast<uint32_t> (static_cast<uint8_t> (tag[1])) << 8
                 | static_cast<uint32_t> (static_cast<uint8_t> (tag[len - 1]))
                       << 16
                 | static_cast<uint32_t> (len) << 24;
  return (key * kTagHashMultiplier) >> 24;
}

struct TagTable
{
  char word[kTagSlots][kMaxTagLength + 1]; /* zero-padded; empty slot: "" */
  bool perfect;                            /* no two words share a slot */
};

constexpr TagTable
make_tag_table()
{
  TagTable t{};
  t.perfect = true;
  for (const char *w : kTags) {
    size_t len = word_length (w);
    if (len < 2 || len > kMaxTagLength) {
      t.perfect = false;
      continue;
    }
    char *slot = t.word[tag_slot (w, len)];
    if (slot[0]) t.perfect = false;
    for (size_t i = 0; i < len; i++)
      slot[i] = w[i];
  }
  return t;
}

constexpr TagTable kTagTable = make_tag_table();
static_assert (sizeof kTags / sizeof kTags[0] == 65, "the format has 65 tags");
static_assert (kTagTable.perfect, "tag hash multiplier no longer perfect");

/* `tag` holds `len` letters followed by a zero byte. */
inline bool
is_tag (const char *tag, int32_t len)
{
  if (len < 1 || len > kMaxTagLength) return false;
  const char *word = kTagTable.word[tag_slot (tag, static_cast<size_t> (len))];
  return std::memcmp (word, tag, static_cast<size_t> (len) + 1) == 0;
}

/* --------------------------------------------------------- error texts -- */

/* Used only when even the error text cannot be allocated, so that a failed
 * read always has a text; never freed. */
char fallback_error[96];

void
release_error (VorlFormatReader *reader)
{
  if (reader->error != fallback_error) std::free (reader->error);
  reader->error = nullptr;
}

/* Records "line %d column %d: %s" at the mark, in a block sized from the
 * numbers themselves, and returns 0: the read stops. */
int
perr_vfr (VorlFormatReader *reader, const char *msg)
{
  static const char fmt[] = "line %d column %d: %s";
  int n                   = std::snprintf (nullptr, 0, fmt, reader->mark_line,
                                           reader->mark_column, msg);
  char *text
      = n < 0 ? nullptr
              : static_cast<char *> (std::malloc (static_cast<size_t> (n) + 1));
  size_t size = text ? static_cast<size_t> (n) + 1 : sizeof fallback_error;
  if (!text) text = fallback_error;
  std::snprintf (text, size, fmt, reader->mark_line, reader->mark_column, msg);
  reader->error = text;
  return 0;
}

/* -------------------------------------------------------------- growth -- */

/* Doubles a capacity (0 becomes 1); false when the double would not fit a
 * 32-bit signed count. */
bool
doubled (int32_t size, int32_t *result)
{
  if (size > INT32_MAX / 2) return false;
  *result = size ? 2 * size : 1;
  return true;
}

/* Cold path of the tag buffer: on failure the old buffer stays intact. */
[[gnu::noinline]] bool
grow_buf (VorlFormatReader *reader)
{
  int32_t size;
  if (!doubled (reader->size_buf, &size)) return false;
  void *p = std::realloc (reader->buf, static_cast<size_t> (size));
  if (!p) return false;
  reader->buf      = static_cast<char *> (p);
  reader->size_buf = size;
  return true;
}

inline bool
push_buf (VorlFormatReader *reader, char c)
{
  if (reader->num_buf == reader->size_buf && !grow_buf (reader)) return false;
  reader->buf[reader->num_buf++] = c;
  return true;
}

bool
push_line (VorlFormatReader *reader, VorlFormatLine *line)
{
  if (reader->num_lines == reader->size_lines) {
    int32_t size;
    if (!doubled (reader->size_lines, &size)) return false;
    void *p = std::realloc (reader->lines, sizeof *reader->lines * size);
    if (!p) return false;
    reader->lines      = static_cast<VorlFormatLine **> (p);
    reader->size_lines = size;
  }
  reader->lines[reader->num_lines++] = line;
  return true;
}

/* ------------------------------------------------------------- lifecycle -- */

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

/* ---------------------------------------------------------- reading loop -- */

inline bool
is_digit (int c)
{
  return static_cast<unsigned> (c - '0') < 10u;
}

inline bool
is_tag_letter (int c)
{
  return static_cast<unsigned> (c - 'a') < 26u;
}

/* Positions past INT32_MAX (inputs beyond 2 GiB on one line, or that many
 * lines) stay at INT32_MAX rather than wrapping to negative numbers. */
inline int32_t
clamp (int64_t v)
{
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t> (v);
}

/* The message for a byte that ended a state with an error: getc's
 * end-of-file result with the error indicator set is a failed read, never
 * the end of the input. */
inline const char *
failure (FILE *f, int c, const char *syntax_msg)
{
  return c == EOF && ferror_unlocked (f) ? "read error" : syntax_msg;
}

const char *
start_error (FILE *f, int c)
{
  switch (c) {
  case ' ':
    return "unexpected space character at start of line";
  case '\t':
    return "unexpected tab character at start of line";
  case '0':
    return "expected non-zero digit";
  default:
    return failure (f, c, "expected digit");
  }
}

/* Runs the state machine over the locked stream `reader->file`.  Returns
 * null at the end of the input, else the message of the first error; either
 * way the position and the mark are stored in the record. */
const char *
scan (VorlFormatReader *reader)
{
  FILE *const f = reader->file;
  int64_t line = 1, column = 1;
  int64_t mark_line = 1, mark_column = 1;
  const char *msg = nullptr;

  auto next = [&]() {
    int c = getc_unlocked (f);
    if (c == '\n') {
      line++;
      column = 1;
    } else
      column++;
    return c;
  };
  auto mark = [&]() {
    mark_line   = line;
    mark_column = column;
  };

  for (;;) {
    mark(); /* item start */
    int c = next();
    if (c == '\n') continue;
    if (c == ';') {
      while ((c = next()) != '\n' && c != EOF) {
      }
      if (c == EOF) {
        msg = failure (f, c, "unexpected end-of-file in comment");
        break;
      }
      continue;
    }
    if (c < '1' || c > '9') {
      if (c == EOF && !ferror_unlocked (f)) break; /* the end: success */
      msg = start_error (f, c);
      break;
    }
    while (is_digit (c = next())) {
    }
    if (c != ' ') {
      msg = failure (f, c, "expected space after id");
      break;
    }
    mark(); /* the tag's first letter */
    reader->num_buf = 0;
    while (is_tag_letter (c = next()))
      if (!push_buf (reader, static_cast<char> (c))) {
        msg = "out of memory";
        break;
      }
    if (msg) break;
    if (c != ' ' || reader->num_buf == 0) {
      msg = failure (f, c, "expected tag");
      break;
    }
    if (!push_buf (reader, '\0')) {
      msg = "out of memory";
      break;
    }
    if (!is_tag (reader->buf, reader->num_buf - 1)) {
      msg = "invalid tag";
      break;
    }
  }

  reader->line        = clamp (line);
  reader->column      = clamp (column);
  reader->mark_line   = clamp (mark_line);
  reader->mark_column = clamp (mark_column);
  return msg;
}

} // namespace

extern "C" {

VorlFormatReader *
new_vorl_format_reader (void)
{
  VorlFormatReader *reader
      = static_cast<VorlFormatReader *> (std::malloc (sizeof *reader));
  if (!reader) return nullptr;
  reader->error       = nullptr;
  reader->lines       = nullptr;
  reader->size_lines  = 0;
  reader->num_lines   = 0;
  reader->size_buf    = 0;
  reader->num_buf     = 0;
  reader->buf         = nullptr;
  reader->line        = 0;
  reader->column      = 0;
  reader->mark_line   = 0;
  reader->mark_column = 0;
  reader->file        = nullptr;
  return reader;
}

VorlFormatLine **
read_vorl_format_lines (VorlFormatReader *reader, FILE *file)
{
  reset (reader, file);
  /* One lock for the whole read instead of one per byte. */
  flockfile (file);
  const char *msg = scan (reader);
  funlockfile (file);
  if (!msg && !push_line (reader, nullptr)) msg = "out of memory";
  if (msg) {
    release_lines (reader); /* a failed read hands out no array */
    perr_vfr (reader, msg);
    return nullptr;
  }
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
  release_error (reader);
  release_lines (reader);
  std::free (reader->buf);
  std::free (reader);
}

} // extern "C"
