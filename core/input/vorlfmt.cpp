/* VORL model reader: the reading loop over a stdio stream and the reader's
 * lifecycle.  To the caller the loop reads one byte at a time and never
 * pushes one back, so whatever stops it, the stream stands right after the
 * last byte read.  For speed the stream is locked once per read, and on the
 * GNU C library the bytes already in the stream's buffer are checked in
 * blocks with byte-class masks.  Only the consumed position is written
 * back, and only items that cannot fail are taken that way.  Every other
 * item is read byte by byte by the grammar's state machine, which alone
 * decides errors and positions.  The position counters live in locals
 * during the loop and reach the record when it stops.  Tags are looked up
 * in a perfect hash table built at compile time: one multiplication and
 * one 8-byte compare.
 *
 * Everything the reader hands out (error text, result array, line records)
 * is its own and is released by the next read or by the deletion. */
#include "core/input/vorlfmt.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr uint64_t kTagHashMultiplier = 0xb50389f36fe3beabu;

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

/* Slot of a packed tag: the top byte of one product.  The whole word goes
 * in, so no letter has to be picked out first. */
constexpr uint32_t
tag_slot (uint64_t word)
{
  return static_cast<uint32_t> ((word * kTagHashMultiplier) >> 56);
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
    uint64_t &slot  = t.word[tag_slot (packed)];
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
         && kTagTable.word[tag_slot (word)] == word;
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

/* Cold path of the tag buffer: doubles it and returns the new capacity, or
 * 0 when it cannot grow; then the old buffer stays intact. */
[[gnu::noinline]] int32_t
grow_buf (VorlFormatReader *reader)
{
  int32_t size;
  if (!doubled (reader->size_buf, &size)) return 0;
  void *p = std::realloc (reader->buf, static_cast<size_t> (size));
  if (!p) return 0;
  reader->buf      = static_cast<char *> (p);
  reader->size_buf = size;
  return size;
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

/* ------------------------------------------------------- byte classes -- */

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

/* --------------------------------------------------------- byte source -- */

#if defined(__GLIBC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kBufferView = true;
#else
constexpr bool kBufferView = false;
#endif

/* The stream as the reader consumes it: byte by byte exactly as
 * getc_unlocked gives them, plus a view of the bytes already in the
 * stream's buffer.  On the GNU C library getc_unlocked is an inline test of
 * two public fields and a call of __uflow when the buffer is empty; the
 * source does the same with the read pointer in a register for the whole
 * read (the compiler could not keep it there itself, since any store might
 * alias the stream).  The viewed bytes [cur(), end()) are exactly those the
 * next getc_unlocked calls would return, so looking at them in blocks and
 * then consuming a prefix with advance_to() takes from the stream just what
 * taking them one by one would.  sync() hands the pointer back and must run
 * before the stream is used in any other way; __uflow sees it synced.
 * Elsewhere (and on big-endian machines, where the block scans below would
 * need byte swaps) the view stays empty and every byte comes from
 * getc_unlocked.
 *
 * pos() counts the bytes consumed in this read (an end-of-file result
 * consumes none): columns are differences of it, so the fast paths never
 * count bytes one by one. */
class ByteSource
{
public:
  explicit ByteSource (FILE *f) : f_ (f)
  {
#if defined(__GLIBC__)
    p_    = f->_IO_read_ptr;
    end_  = f->_IO_read_end;
    bias_ = 0 - address (p_);
#endif
  }

  [[gnu::always_inline]] int
  get()
  {
#if defined(__GLIBC__)
    if (__builtin_expect (p_ < end_, 1))
      return static_cast<unsigned char> (*p_++);
    return refill();
#else
    int c = getc_unlocked (f_);
    count_ += c != EOF;
    return c;
#endif
  }

  /* Consumes the bytes up to the next newline and that newline: the rest of
   * a comment.  Returns '\n', or EOF when the input or a read ended first.
   * A comment is searched for its end with memchr, buffer by buffer. */
  int
  skip_line()
  {
#if defined(__GLIBC__)
    for (;;) {
      if (p_ < end_) {
        void *nl = std::memchr (p_, '\n', static_cast<size_t> (end_ - p_));
        if (nl) {
          p_ = static_cast<char *> (nl) + 1;
          return '\n';
        }
        p_ = end_;
      }
      int c = refill();
      if (c == '\n' || c == EOF) return c;
    }
#else
    int c;
    while ((c = get()) != '\n' && c != EOF) {
    }
    return c;
#endif
  }

  uint64_t
  pos() const
  {
#if defined(__GLIBC__)
    return address (p_) + bias_;
#else
    return count_;
#endif
  }

  /* Bytes in the view; always 0 without one. */
  std::ptrdiff_t
  window() const
  {
#if defined(__GLIBC__)
    if (kBufferView) return end_ - p_;
#endif
    return 0;
  }

  const char *
  cur() const
  {
#if defined(__GLIBC__)
    return p_;
#else
    return nullptr;
#endif
  }

  const char *
  end() const
  {
#if defined(__GLIBC__)
    return end_;
#else
    return nullptr;
#endif
  }

  /* Consumes the viewed bytes before `q`, which lies in the view. */
  void
  advance_to (const char *q)
  {
#if defined(__GLIBC__)
    p_ += q - p_;
#else
    (void)q;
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
#if defined(__GLIBC__)
  static uint64_t
  address (const char *p)
  {
    return static_cast<uint64_t> (reinterpret_cast<uintptr_t> (p));
  }

  /* The buffer is empty: glibc's own underflow fills it (or reports the
   * end or an error) and takes the first byte, as getc_unlocked would.
   * The new buffer lies elsewhere, so the bias of pos() moves with it. */
  [[gnu::always_inline]] int
  refill()
  {
    uint64_t before  = pos();
    f_->_IO_read_ptr = p_;
    int c            = __uflow (f_);
    p_               = f_->_IO_read_ptr;
    end_             = f_->_IO_read_end;
    bias_            = before + (c != EOF) - address (p_);
    return c;
  }
#endif

  FILE *f_;
#if defined(__GLIBC__)
  char *p_, *end_;
  uint64_t bias_; /* pos() minus the address of p_, modulo 2^64 */
#else
  uint64_t count_ = 0;
#endif
};

/* ------------------------------------------------------ block scanning -- */

/* Well-formed items are checked sixteen bytes at a time in the view: one
 * load gives a bit mask per byte class, and the ends of the id's digits and
 * of the tag's letters are found by counting trailing bits.  No branch
 * depends on a tag's or an id's length, so the varying lengths of real
 * models (tags of 2 to 7 letters) cost no mispredicted branches, and the
 * chain of loads from one entry to the next stays short. */

/* Bit i of each mask stands for byte i of a block of sixteen. */
struct Classes
{
  uint32_t digits;
  uint32_t letters; /* tag letters */
  uint32_t spaces;
  uint32_t newlines;
};

constexpr int kBlock = 16;

/* Bytes that must be in the view at an item's start for the fast path: an
 * entry looks at two blocks at most. */
constexpr std::ptrdiff_t kWindow = 2 * kBlock;

/* VORLFMT_PORTABLE_BLOCKS selects the portable form on x86 too, so that
 * it can be tested there. */
#if defined(__SSE2__) && !defined(VORLFMT_PORTABLE_BLOCKS)

inline uint32_t
bytes_in (__m128i v, char lo, char hi)
{
  __m128i ge = _mm_cmpgt_epi8 (v, _mm_set1_epi8 (static_cast<char> (lo - 1)));
  __m128i le = _mm_cmplt_epi8 (v, _mm_set1_epi8 (static_cast<char> (hi + 1)));
  return static_cast<uint32_t> (_mm_movemask_epi8 (_mm_and_si128 (ge, le)));
}

inline uint32_t
bytes_equal (__m128i v, char c)
{
  return static_cast<uint32_t> (
      _mm_movemask_epi8 (_mm_cmpeq_epi8 (v, _mm_set1_epi8 (c))));
}

/* The signed compares see bytes from 0x80 up as negative: in no class. */
inline Classes
classify (const char *p)
{
  __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p));
  return { bytes_in (v, '0', '9'), bytes_in (v, 'a', 'z'), bytes_equal (v, ' '),
           bytes_equal (v, '\n') };
}

inline uint32_t
newlines_at (const char *p)
{
  return bytes_equal (_mm_loadu_si128 (reinterpret_cast<const __m128i *> (p)),
                      '\n');
}

#else /* eight bytes per word, with the byte tests done on all at once */

constexpr uint64_t kEachByte = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;
constexpr uint64_t kLowBits  = ~kHighBits;

/* Each helper returns the high bit of every byte of `w` in its class.  Sums
 * are taken over the low seven bits of each byte, so no carry crosses
 * bytes, and a byte with its high bit set is in no class. */
inline uint64_t
high_in (uint64_t w, char lo, char hi)
{
  uint64_t low = w & kLowBits;
  uint64_t from_lo
      = low + kEachByte * static_cast<uint64_t> (0x80 - lo); /* >= lo */
  uint64_t past_hi
      = low + kEachByte * static_cast<uint64_t> (0x80 - hi - 1); /* > hi */
  return from_lo & ~past_hi & ~w & kHighBits;
}

inline uint64_t
high_equal (uint64_t w, char c)
{
  uint64_t x = w ^ (kEachByte * static_cast<uint8_t> (c)); /* 0 where equal */
  return ~(((x & kLowBits) + kLowBits) | x) & kHighBits;
}

/* The high bits of a word as eight bits, first byte lowest: the product
 * moves bit 8k+7 to bit 56+k and nothing else into the top byte. */
inline uint32_t
gather (uint64_t high)
{
  return static_cast<uint32_t> (((high >> 7) * 0x0102040810204080u) >> 56);
}

inline uint64_t
load_word (const char *p)
{
  uint64_t w;
  std::memcpy (&w, p, sizeof w);
  return w;
}

template <class Test>
inline uint32_t
mask16 (const char *p, Test test)
{
  return gather (test (load_word (p))) | gather (test (load_word (p + 8))) << 8;
}

inline Classes
classify (const char *p)
{
  return {
    mask16 (p, [] (uint64_t w) { return high_in (w, '0', '9'); }),
    mask16 (p, [] (uint64_t w) { return high_in (w, 'a', 'z'); }),
    mask16 (p, [] (uint64_t w) { return high_equal (w, ' '); }),
    mask16 (p, [] (uint64_t w) { return high_equal (w, '\n'); }),
  };
}

inline uint32_t
newlines_at (const char *p)
{
  return mask16 (p, [] (uint64_t w) { return high_equal (w, '\n'); });
}

#endif

/* The classes of the 32 bytes at `p`. */
inline Classes
classify32 (const char *p)
{
  Classes lo = classify (p), hi = classify (p + kBlock);
  return { lo.digits | hi.digits << 16, lo.letters | hi.letters << 16,
           lo.spaces | hi.spaces << 16, lo.newlines | hi.newlines << 16 };
}

/* Number of trailing one bits: the length of a run at a block's start.
 * A mask has sixteen bits, so the count is 16 at most. */
inline uint32_t
run_length (uint32_t mask)
{
  return static_cast<uint32_t> (__builtin_ctz (~mask));
}

/* The tag's letters at `p`, `len` of them (1 to 7), packed for is_tag: a
 * little-endian load puts the first letter lowest, as the view needs. */
inline uint64_t
tag_word (const char *p, uint32_t len)
{
  uint64_t w;
  std::memcpy (&w, p, sizeof w);
  return w & ((uint64_t{ 1 } << (8 * len)) - 1);
}

/* What fast_entry found: `next` is null when the entry is left to the
 * byte-by-byte path. */
struct FastEntry
{
  const char *next; /* the byte after the tag's space */
  bool newline;     /* whether that byte is a newline */
  uint64_t word;    /* the tag's letters, packed */
  int32_t num_buf;  /* the tag's length plus its zero byte */
};

/* The entry "id tag " whose first digit, not zero, is at `p`, with at
 * least kWindow bytes in the view from `p`.  Gives up (null `next`) on
 * anything but a well-formed entry with an id of at most 15 digits and a
 * listed tag that the buffer, of capacity `cap`, holds with its zero byte:
 * nothing is consumed then, and the byte-by-byte path reads the entry with
 * its exact error and position, or grows the buffer. */
inline FastEntry
fast_entry (const char *p, int32_t cap)
{
  FastEntry e{ nullptr, false, 0, 0 };
  Classes b       = classify (p);
  uint32_t id_len = run_length (b.digits);
  if (!(b.spaces >> id_len & 1)) return e; /* also an id of 16 digits */

  /* The tag's classes, bit 0 at its first byte: the rest of this block,
   * or a block of its own when its letters may run past this one. */
  uint32_t start = id_len + 1, in_block = kBlock - start;
  uint32_t letters = b.letters >> start, spaces = b.spaces >> start;
  uint32_t newlines = b.newlines >> start;
  uint32_t len      = run_length (letters);
  if (len >= in_block) {
    Classes t = classify (p + start);
    letters   = t.letters;
    spaces    = t.spaces;
    newlines  = t.newlines;
    len       = run_length (letters);
  }
  if (len - 1 >= static_cast<uint32_t> (kMaxTagLength) || !(spaces >> len & 1)
      || static_cast<int32_t> (len) >= cap)
    return e;
  uint64_t word = tag_word (p + start, len);
  if (!is_tag (word, static_cast<int32_t> (len))) return e;

  /* A newline beyond the block reads as none: the caller's loop takes it. */
  e.next    = p + start + len + 1;
  e.newline = newlines >> (len + 1) & 1;
  e.word    = word;
  e.num_buf = static_cast<int32_t> (len) + 1;
  return e;
}

/* The end of a comment whose ";" is at `p`, searched block by block while
 * the view holds a block: the byte after its newline, or null when the
 * newline lies further away (the byte-by-byte path then reads it). */
inline const char *
fast_comment (const char *p, const char *end)
{
  for (const char *q = p + 1; end - q >= kBlock; q += kBlock)
    if (uint32_t m = newlines_at (q)) return q + __builtin_ctz (m) + 1;
  return nullptr;
}

/* The classes of 64 bytes of the view, bit k for the byte at base + k.
 * The walk over a buffer moves it forward by half its width, so that its
 * loads lie at fixed distances ahead and never wait for the parse: only
 * bit operations link one entry to the next. */
struct Window
{
  uint64_t digits, letters, spaces, newlines;

  /* The 64 bytes at `base`. */
  void
  load (const char *base)
  {
    Classes lo = classify32 (base), hi = classify32 (base + 32);
    digits   = lo.digits | uint64_t{ hi.digits } << 32;
    letters  = lo.letters | uint64_t{ hi.letters } << 32;
    spaces   = lo.spaces | uint64_t{ hi.spaces } << 32;
    newlines = lo.newlines | uint64_t{ hi.newlines } << 32;
  }

  /* Drops the first 32 bytes and adds the 32 at `next`, the old end. */
  void
  slide (const char *next)
  {
    Classes hi = classify32 (next);
    digits     = digits >> 32 | uint64_t{ hi.digits } << 32;
    letters    = letters >> 32 | uint64_t{ hi.letters } << 32;
    spaces     = spaces >> 32 | uint64_t{ hi.spaces } << 32;
    newlines   = newlines >> 32 | uint64_t{ hi.newlines } << 32;
  }
};

/* The mask of the window's first `n` bytes, n from 0 to 64. */
inline uint64_t
low_bits (uint32_t n)
{
  return n >= 64 ? ~uint64_t{ 0 } : (uint64_t{ 1 } << n) - 1;
}

/* Bytes of the view that the walk needs at its start: the window, and the
 * half it slides in next. */
constexpr std::ptrdiff_t kWalkView = 96;

/* Length of the run of one bits from bit 0, counted up to 63 (a window of
 * digits only); the bits above a shifted mask are zero, so the count stops
 * at the window's end. */
inline uint32_t
run_length64 (uint64_t mask)
{
  return static_cast<uint32_t> (__builtin_ctzll (~mask | uint64_t{ 1 } << 63));
}

/* ---------------------------------------------------------- reading loop -- */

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

/* One read of the locked stream `reader->file`.  Every member function is
 * inlined into run(), so the whole state lives in registers; it reaches the
 * record only when the read stops.  Well-formed entries and empty lines are
 * taken from the stream's buffer in blocks while enough of it is left;
 * every other item (comments, errors, items that straddle a refill, tags
 * the buffer must grow for) is read byte by byte by item(), which is the
 * grammar's state machine and the authority on errors and positions. */
class Scanner
{
public:
  explicit Scanner (VorlFormatReader *reader)
      : reader_ (reader), f_ (reader->file), in_ (reader->file),
        cap_ (reader->size_buf)
  {}

  /* Reads to the end of the input or to the first error.  Returns null or
   * the error's message; either way the position, the mark and the last
   * tag are stored in the record. */
  [[gnu::always_inline]] const char *
  run()
  {
    do {
      walk_items();
      fast_items();
    } while (item());
    finish();
    return msg_;
  }

private:
  /* The column of the next byte to read, counted from 1. */
  int64_t
  column() const
  {
    return static_cast<int64_t> (in_.pos() - line_start_) + 1;
  }

  void
  new_line()
  {
    line_++;
    line_start_ = in_.pos();
  }

  void
  mark()
  {
    mark_line_   = line_;
    mark_column_ = column();
  }

  /* Ends the read at the byte `c` just read, which still moves the
   * position, with the message `msg` (null at the end of the input). */
  bool
  stop (int c, const char *msg)
  {
    if (c == '\n') new_line();
    eof_ = c == EOF;
    msg_ = msg;
    return false;
  }

  /* Consumes well-formed entries, empty lines and comments while the view
   * holds kWalkView bytes; stops before any other item.  A comment longer
   * than the window is skipped block by block, and the walk starts afresh
   * after it. */
  [[gnu::always_inline]] void
  walk_items()
  {
    while (in_.window() >= kWalkView) {
      walk_window();
      if (*in_.cur() != ';') return;
      const char *next = fast_comment (in_.cur(), in_.end());
      if (!next) return;
      in_.advance_to (next);
      new_line();
    }
  }

  /* The walk over a Window of the bytes from `base`: an item starts in its
   * first half (at offset `at`), so it ends inside the window.  The tests
   * are those of fast_entry on wider masks, and branch only on what
   * well-formed input never varies.  Marks are not kept: these items
   * cannot fail, and item() marks afresh. */
  [[gnu::always_inline]] void
  walk_window()
  {
    const char *base     = in_.cur();
    uint64_t base_pos    = in_.pos();
    const char *last_tag = nullptr; /* the last tag taken, and its length */
    uint32_t last_len    = 0;
    Window w;
    w.load (base);
    uint32_t at = 0;
    for (;;) {
      if (at >= 32) {
        if (in_.end() - base < 32 + kWalkView) break;
        note_newlines (w.newlines & 0xffffffffu, base_pos);
        w.slide (base + 64);
        base += 32;
        base_pos += 32;
        at -= 32;
      }
      int c = static_cast<unsigned char> (base[at]);
      if (is_nonzero_digit (c)) {
        /* The entry ends after the second space from its start: the next
         * item's offset comes from the space mask alone, which keeps the
         * chain from one entry to the next short.  The tests that the
         * runs between are an id and a tag do not lie on that chain.  The
         * top bit stands in when fewer than two spaces are left: such an
         * entry fails the tests. */
        uint64_t spaces = w.spaces >> at;
        uint64_t second = (spaces & (spaces - 1)) | uint64_t{ 1 } << 63;
        uint32_t next
            = at + static_cast<uint32_t> (__builtin_ctzll (second)) + 1;
        uint32_t id_len = run_length64 (w.digits >> at);
        if (id_len > 16) break; /* also keeps the shifts below 64 */
        uint32_t tag = at + id_len + 1;
        uint32_t len = run_length64 (w.letters >> tag);
        if (!(spaces >> id_len & 1) || next != tag + len + 1
            || len - 1 >= static_cast<uint32_t> (kMaxTagLength)
            || static_cast<int32_t> (len) >= cap_
            || !is_tag (tag_word (base + tag, len), static_cast<int32_t> (len)))
          break;
        last_tag = base + tag;
        last_len = len;
        /* Taken without a branch: lines hold one entry or several. */
        uint32_t ending = w.newlines >> next & 1;
        at              = next + ending;
        line_ += ending;
      } else if (c == '\n') {
        at++;
        line_++;
      } else if (c == ';') {
        uint64_t ends = w.newlines >> at;
        if (!ends) break; /* a longer comment: the caller goes on */
        at += static_cast<uint32_t> (__builtin_ctzll (ends)) + 1;
        line_++;
      } else
        break;
    }
    note_newlines (w.newlines & low_bits (at), base_pos);
    if (last_tag) {
      word_     = tag_word (last_tag, last_len);
      num_buf_  = static_cast<int32_t> (last_len) + 1;
      tag_seen_ = true;
    }
    in_.advance_to (base + at);
  }

  /* `consumed` holds the newlines among the consumed bytes of a window at
   * `base_pos` (the lines were counted item by item): the current line
   * starts after the last of them. */
  void
  note_newlines (uint64_t consumed, uint64_t base_pos)
  {
    if (consumed) line_start_ = base_pos + 64 - __builtin_clzll (consumed);
  }

  /* Consumes well-formed entries, empty lines and comments from the view
   * while at least kWindow bytes are in it; stops before any other item.
   * Marks are not kept here: these items cannot fail, and item() marks
   * afresh. */
  [[gnu::always_inline]] void
  fast_items()
  {
    while (in_.window() >= kWindow && in_.window() < kWalkView) {
      const char *p = in_.cur();
      int c         = static_cast<unsigned char> (*p);
      if (is_nonzero_digit (c)) {
        FastEntry e = fast_entry (p, cap_);
        if (!e.next) return;
        word_     = e.word;
        num_buf_  = e.num_buf;
        tag_seen_ = true;
        /* Whether a newline follows varies from entry to entry (lines of
         * one entry or of several), so it is taken without a branch. */
        in_.advance_to (e.next + e.newline);
        line_ += e.newline;
        line_start_ = e.newline ? in_.pos() : line_start_;
      } else if (c == '\n') {
        in_.advance_to (p + 1);
        new_line();
      } else if (c == ';') {
        const char *next = fast_comment (p, in_.end());
        if (!next) return;
        in_.advance_to (next);
        new_line();
      } else
        return;
    }
  }

  /* Reads one item byte by byte; false when the read stops, at the end of
   * the input or at an error. */
  [[gnu::always_inline]] bool
  item()
  {
    mark(); /* item start */
    int c = in_.get();
    if (c == '\n') {
      new_line();
      return true;
    }
    if (is_nonzero_digit (c)) return entry();
    if (c == ';') return comment();
    if (c == EOF && !ferror_unlocked (f_)) return stop (c, nullptr);
    return stop (c, start_error (f_, c));
  }

  [[gnu::always_inline]] bool
  comment()
  {
    int c = in_.skip_line();
    if (c == '\n') {
      new_line();
      return true;
    }
    return stop (c, failure (f_, c, "unexpected end-of-file in comment"));
  }

  /* An entry after its first digit: the id's other digits, one space, the
   * tag's letters, one space.  The buffer grows letter by letter as it
   * must; the first eight letters stay in `word_`. */
  [[gnu::always_inline]] bool
  entry()
  {
    int c;
    while (is_digit (c = in_.get())) {
    }
    if (c != ' ') return stop (c, failure (f_, c, "expected space after id"));

    mark(); /* the tag's first byte */
    tag_seen_   = true;
    word_       = 0;
    int32_t len = 0;
    while (is_tag_letter (c = in_.get())) {
      if (len == cap_ && !grow()) {
        num_buf_ = len;
        return stop (c, "out of memory");
      }
      if (len < 8)
        word_ |= static_cast<uint64_t> (c) << (8 * len);
      else
        reader_->buf[len] = static_cast<char> (c);
      len++;
    }
    num_buf_ = len;
    if (c != ' ' || len == 0) return stop (c, failure (f_, c, "expected tag"));
    if (len == cap_ && !grow()) return stop (c, "out of memory");
    if (len >= 8) reader_->buf[len] = '\0'; /* else the zero is in `word_` */
    num_buf_ = len + 1;
    if (!is_tag (word_, len)) return stop (c, "invalid tag");
    return true;
  }

  bool
  grow()
  {
    int32_t size = grow_buf (reader_);
    if (size) cap_ = size;
    return size != 0;
  }

  void
  finish()
  {
    if (tag_seen_) store_last_tag (reader_, word_, num_buf_);
    in_.sync();
    reader_->line        = clamp (line_);
    reader_->column      = clamp (column() + eof_); /* the end moves it too */
    reader_->mark_line   = clamp (mark_line_);
    reader_->mark_column = clamp (mark_column_);
  }

  VorlFormatReader *const reader_;
  FILE *const f_;
  ByteSource in_;
  int64_t line_        = 1;
  uint64_t line_start_ = 0; /* in_.pos() at the current line's first byte */
  int64_t mark_line_   = 1;
  int64_t mark_column_ = 1;
  bool eof_            = false; /* the read stopped on the end-of-file result */
  const char *msg_     = nullptr;
  bool tag_seen_       = false; /* whether the buffer changes in this read */
  uint64_t word_       = 0;     /* first eight letters of the last tag */
  int32_t num_buf_     = 0;     /* bytes of the last tag, its zero included */
  int32_t cap_;                 /* the buffer's capacity, reader_->size_buf */
};

const char *
scan (VorlFormatReader *reader)
{
  Scanner scanner (reader);
  return scanner.run();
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
