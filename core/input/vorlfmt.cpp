/* VORL model reader: the reading loop over a stdio stream and the reader's
 * lifecycle.  The loop takes one byte at a time and never pushes one back,
 * so whatever stops it, the caller's stream stands right after the last byte
 * read.  For speed the stream is locked once per read and the bytes are taken
 * as getc_unlocked takes them, with the read pointer in a register; the
 * position counters live in locals during the loop and reach the record
 * when it stops.  Tags are looked up in a perfect hash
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
constexpr int kMaxTagLength = 7; /* "implies" */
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

/* A tag of up to 8 letters packed into one word, first letter in the low
 * byte and zero bytes above the last: equal words are equal tags. */
constexpr uint64_t
letter_at (uint64_t word, int32_t i)
{
  return (word >> (8 * i)) & 0xff;
}

/* Slot of a packed tag of `len` letters (1 to 8): its first, second (zero
 * for one letter) and last letter and its length. */
constexpr uint32_t
tag_slot (uint64_t word, int32_t len)
{
  uint32_t key
      = static_cast<uint32_t> (letter_at (word, 0) | letter_at (word, 1) << 8
                               | letter_at (word, len - 1) << 16)
        | static_cast<uint32_t> (len) << 24;
  return (key * kTagHashMultiplier) >> 24;
}

constexpr uint64_t
pack (const char *w, size_t len)
{
  uint64_t word = 0;
  for (size_t i = 0; i < len; i++)
    word |= static_cast<uint64_t> (static_cast<uint8_t> (w[i])) << (8 * i);
  return word;
}

struct TagTable
{
  uint64_t word[kTagSlots]; /* packed tag, or 0 for an empty slot */
  bool perfect;             /* every word listed, no two in one slot */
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
    uint64_t packed = pack (w, len);
    uint64_t &slot  = t.word[tag_slot (packed, static_cast<int32_t> (len))];
    if (slot) t.perfect = false;
    slot = packed;
  }
  return t;
}

constexpr TagTable kTagTable = make_tag_table();
static_assert (sizeof kTags / sizeof kTags[0] == 65, "the format has 65 tags");
static_assert (kTagTable.perfect, "tag hash multiplier no longer perfect");

/* Exact and case-sensitive: `word` holds `len` letters, packed. */
inline bool
is_tag (uint64_t word, int32_t len)
{
  return len >= 1 && len <= kMaxTagLength
         && kTagTable.word[tag_slot (word, len)] == word;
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

/* Cold path of the tag buffer: doubles it and gives the new capacity in
 * `*cap`; on failure the old buffer stays intact. */
[[gnu::noinline]] bool
grow_buf (VorlFormatReader *reader, int32_t *cap)
{
  int32_t size;
  if (!doubled (reader->size_buf, &size)) return false;
  void *p = std::realloc (reader->buf, static_cast<size_t> (size));
  if (!p) return false;
  reader->buf      = static_cast<char *> (p);
  reader->size_buf = size;
  *cap             = size;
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
is_nonzero_digit (int c)
{
  return static_cast<unsigned> (c - '1') < 9u;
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

/* getc_unlocked, with the stream's read pointer held in a register for the
 * whole read.  On the GNU C library this is the library's own inline
 * getc_unlocked (its public header expands to these two fields and
 * __uflow), so the stream's state is the same byte for byte; the compiler
 * could not keep the pointer in a register by itself, since any store might
 * alias the stream.  sync() hands the pointer back and must run before the
 * stream is used in any other way; __uflow sees it synced. */
class ByteSource
{
public:
  explicit ByteSource (FILE *f) : f_ (f)
  {
#if defined(__GLIBC__)
    p_   = f->_IO_read_ptr;
    end_ = f->_IO_read_end;
#endif
  }

  [[gnu::always_inline]] int
  get()
  {
#if defined(__GLIBC__)
    if (__builtin_expect (p_ < end_, 1))
      return static_cast<unsigned char> (*p_++);
    f_->_IO_read_ptr = p_;
    int c            = __uflow (f_);
    p_               = f_->_IO_read_ptr;
    end_             = f_->_IO_read_end;
    return c;
#else
    return getc_unlocked (f_);
#endif
  }

  void
  sync()
  {
#if defined(__GLIBC__)
    f_->_IO_read_ptr = p_;
#endif
  }

private:
  FILE *f_;
#if defined(__GLIBC__)
  char *p_, *end_;
#endif
};

/* Puts the last tag in the buffer: its first eight bytes travelled in
 * `word` (zero-padded, so a short tag brings its zero byte along); later
 * bytes were stored as they came.  The capacity was grown byte by byte. */
void
store_last_tag (VorlFormatReader *reader, uint64_t word, int32_t num_buf)
{
  int32_t n = num_buf < 8 ? num_buf : 8;
  for (int32_t i = 0; i < n; i++)
    reader->buf[i] = static_cast<char> (letter_at (word, i));
  reader->num_buf = num_buf;
}

/* Runs the state machine over the locked stream `reader->file`.  Returns
 * null at the end of the input, else the message of the first error; either
 * way the position and the mark are stored in the record.
 *
 * The newline test of the position accounting is made once per item, not
 * once per byte, and the first letters of a tag stay in a register. */
const char *
scan (VorlFormatReader *reader)
{
  FILE *const f = reader->file;
  ByteSource in (f);
  int64_t line = 1, column = 1;
  int64_t mark_line = 1, mark_column = 1;
  const char *msg = nullptr;
  bool tag_seen   = false; /* whether the buffer changes in this read */
  uint64_t word   = 0;     /* first eight letters of the last tag */
  int32_t num_buf = 0;     /* bytes of the last tag, its zero included */
  int32_t cap     = reader->size_buf;

  for (;;) {
    mark_line   = line; /* item start */
    mark_column = column;
    int c       = in.get();
    if (c == '\n') {
      line++;
      column = 1;
      continue;
    }
    column++;
    if (!is_nonzero_digit (c)) {
      if (c != ';') {
        if (c != EOF || ferror_unlocked (f)) msg = start_error (f, c);
        break; /* success at the end of the input */
      }
      while ((c = in.get()) != '\n' && c != EOF)
        column++;
      if (c == EOF) {
        column++;
        msg = failure (f, c, "unexpected end-of-file in comment");
        break;
      }
      line++;
      column = 1;
      continue;
    }

    /* id: digits, then exactly one space */
    while (is_digit (c = in.get()))
      column++;
    if (c == '\n') {
      line++;
      column = 1;
    } else
      column++;
    if (c != ' ') {
      msg = failure (f, c, "expected space after id");
      break;
    }

    /* tag: letters, then exactly one space.  The buffer grows letter by
     * letter as it must; the first eight letters stay in `word` and reach
     * the buffer when the read stops, since only the last tag is kept. */
    mark_line   = line;
    mark_column = column;
    tag_seen    = true;
    word        = 0;
    int32_t len = 0;
    bool grown  = true;
    while (is_tag_letter (c = in.get())) {
      if (len == cap && !(grown = grow_buf (reader, &cap))) break;
      if (len < 8)
        word |= static_cast<uint64_t> (c) << (8 * len);
      else
        reader->buf[len] = static_cast<char> (c);
      len++;
    }
    num_buf = len;
    column  = mark_column + len + 1; /* the letters and the byte after */
    if (!grown) {
      msg = "out of memory";
      break;
    }
    if (c == '\n') {
      line++;
      column = 1;
    }
    if (c != ' ' || len == 0) {
      msg = failure (f, c, "expected tag");
      break;
    }
    if (len == cap && !grow_buf (reader, &cap)) {
      msg = "out of memory";
      break;
    }
    if (len >= 8) reader->buf[len] = '\0'; /* else the zero is in `word` */
    num_buf = len + 1;
    if (!is_tag (word, len)) {
      msg = "invalid tag";
      break;
    }
  }

  if (tag_seen) store_last_tag (reader, word, num_buf);
  in.sync();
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
