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
#if defined(__x86_64__) && !defined(VORLFMT_PORTABLE_BLOCKS)
#include <immintrin.h>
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

/* Bytes of the view that the block walk needs at its start: below that
 * the 16-byte entry test goes on to the buffer's end. */
constexpr std::ptrdiff_t kWalkView = 96;

/* The classes of 64 bytes, bit k for the byte at p + k, as the block walk
 * needs them: besides the four item classes the zero digit, with which no
 * id starts. */
struct Block
{
  uint64_t digits, zeros, letters, spaces, newlines;
};

#if defined(__SSE2__) && !defined(VORLFMT_PORTABLE_BLOCKS)

/* Bytes from `lo` to lo + n - 1: the addition moves that range to the
 * bottom of the signed bytes, where one compare finds it. */
inline __m128i
range_at (__m128i v, char lo, int n)
{
  __m128i moved
      = _mm_add_epi8 (v, _mm_set1_epi8 (static_cast<char> (0x80 - lo)));
  return _mm_cmplt_epi8 (moved, _mm_set1_epi8 (static_cast<char> (-128 + n)));
}

inline uint64_t
bits16 (__m128i m, int k)
{
  return uint64_t{ static_cast<uint32_t> (_mm_movemask_epi8 (m)) } << (16 * k);
}

inline Block
classify64 (const char *p)
{
  Block b{ 0, 0, 0, 0, 0 };
  for (int k = 0; k < 4; k++) {
    __m128i v
        = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p + 16 * k));
    b.digits |= bits16 (range_at (v, '0', 10), k);
    b.zeros |= bits16 (_mm_cmpeq_epi8 (v, _mm_set1_epi8 ('0')), k);
    b.letters |= bits16 (range_at (v, 'a', 26), k);
    b.spaces |= bits16 (_mm_cmpeq_epi8 (v, _mm_set1_epi8 (' ')), k);
    b.newlines |= bits16 (_mm_cmpeq_epi8 (v, _mm_set1_epi8 ('\n')), k);
  }
  return b;
}

/* VORLFMT_NO_WIDE_BLOCKS keeps the base form on AVX2 processors too, so
 * that it can be tested there. */
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))           \
    && !defined(VORLFMT_NO_WIDE_BLOCKS)
#define VORLFMT_WIDE_BLOCKS 1
#define VORLFMT_WIDE_TARGET gnu::target ("avx2,bmi,bmi2,popcnt")

/* The same classes from two 32-byte loads, for processors with AVX2. */
[[VORLFMT_WIDE_TARGET, gnu::always_inline]] inline uint64_t
wide_bits (__m256i m)
{
  return static_cast<uint32_t> (_mm256_movemask_epi8 (m));
}

[[VORLFMT_WIDE_TARGET, gnu::always_inline]] inline __m256i
wide_range (__m256i v, char lo, int n)
{
  __m256i moved
      = _mm256_add_epi8 (v, _mm256_set1_epi8 (static_cast<char> (0x80 - lo)));
  return _mm256_cmpgt_epi8 (_mm256_set1_epi8 (static_cast<char> (-128 + n)),
                            moved);
}

[[VORLFMT_WIDE_TARGET, gnu::always_inline]] inline uint64_t
wide_equal (__m256i v, char c)
{
  return wide_bits (_mm256_cmpeq_epi8 (v, _mm256_set1_epi8 (c)));
}

[[VORLFMT_WIDE_TARGET, gnu::always_inline]] inline Block
classify64_wide (const char *p)
{
  __m256i lo = _mm256_loadu_si256 (reinterpret_cast<const __m256i *> (p));
  __m256i hi = _mm256_loadu_si256 (reinterpret_cast<const __m256i *> (p + 32));
  return {
    wide_bits (wide_range (lo, '0', 10))
        | wide_bits (wide_range (hi, '0', 10)) << 32,
    wide_equal (lo, '0') | wide_equal (hi, '0') << 32,
    wide_bits (wide_range (lo, 'a', 26))
        | wide_bits (wide_range (hi, 'a', 26)) << 32,
    wide_equal (lo, ' ') | wide_equal (hi, ' ') << 32,
    wide_equal (lo, '\n') | wide_equal (hi, '\n') << 32,
  };
}

[[VORLFMT_WIDE_TARGET, gnu::always_inline]] inline uint64_t
count_bits_wide (uint64_t x)
{
  return static_cast<uint64_t> (__builtin_popcountll (x));
}
#endif

#else

inline Block
classify64 (const char *p)
{
  Block b{ 0, 0, 0, 0, 0 };
  for (int k = 0; k < 4; k++) {
    const char *q = p + 16 * k;
    int s         = 16 * k;
    b.digits |= uint64_t{
      mask16 (q, [] (uint64_t w) { return high_in (w, '0', '9'); })
    } << s;
    b.zeros |= uint64_t{
      mask16 (q, [] (uint64_t w) { return high_equal (w, '0'); })
    } << s;
    b.letters |= uint64_t{
      mask16 (q, [] (uint64_t w) { return high_in (w, 'a', 'z'); })
    } << s;
    b.spaces |= uint64_t{
      mask16 (q, [] (uint64_t w) { return high_equal (w, ' '); })
    } << s;
    b.newlines |= uint64_t{
      mask16 (q, [] (uint64_t w) { return high_equal (w, '\n'); })
    } << s;
  }
  return b;
}

#endif

/* The number of one bits, in word arithmetic: without the POPCNT
 * instruction the builtin would be a library call. */
inline uint64_t
count_bits (uint64_t x)
{
  x = x - (x >> 1 & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + (x >> 2 & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return (x * 0x0101010101010101u) >> 56;
}

/* Index of the highest one bit; `x` is not zero. */
inline uint32_t
top_bit (uint64_t x)
{
  return 63u ^ static_cast<uint32_t> (__builtin_clzll (x));
}

/* The letters of the tag at `p`, packed: the bytes before the first of
 * the eight without bit 6 (letters have it; the space, digits, the
 * newline and ";" do not), or all eight when every one has it, which no
 * table word matches.  `len` is their number, 7 for eight. */
inline uint64_t
tag_word_at (const char *p, uint32_t *len)
{
  uint64_t w;
  std::memcpy (&w, p, sizeof w);
  uint64_t stop = ~w & 0x4040404040404040u;
  *len = static_cast<uint32_t> (__builtin_ctzll (stop | uint64_t{ 1 } << 63))
         >> 3;
  return w & (((stop & (0 - stop)) >> 6) - 1);
}

inline bool
listed (uint64_t word)
{
  return kTagTable.word[tag_slot (word)] == word;
}

/* Cold path of the block walk: the bit of each tag start in `tags` whose
 * tag is not listed or does not fit a buffer of capacity `cap`. */
[[gnu::noinline]] uint64_t
bad_tags (const char *base, uint64_t tags, int32_t cap)
{
  uint64_t bad = 0;
  for (; tags; tags &= tags - 1) {
    uint32_t at   = static_cast<uint32_t> (__builtin_ctzll (tags)), len;
    uint64_t word = tag_word_at (base + at, &len);
    if (!listed (word) || static_cast<int32_t> (len) >= cap)
      bad |= uint64_t{ 1 } << at;
  }
  return bad;
}

/* Bytes of the view a block needs from its start: its 64 and the eight of
 * a tag load from its last byte. */
constexpr std::ptrdiff_t kBlockView = 72;

/* What a block walk took: the items before `commit`, `lines` newlines
 * among them, the last ending before `last_nl` (null: none), and the last
 * tag starting at `tag` (null: none). */
struct WalkResult
{
  const char *commit;
  const char *last_nl;
  const char *tag;
  uint64_t lines;
};

/* The walk over the view [start, end) in blocks of 64 bytes; `start` is
 * an item start.  Each block is checked whole with mask operations: the
 * classes of a byte and of the one before it decide whether the grammar
 * allows it there, so the state carried from block to block is the class
 * of the block's last byte (and whether a comment runs on).  A comment
 * whose ";" stands where an item starts is masked out up to its newline;
 * a second one in a block stops the block.  The tags are looked up one by
 * one, but no lookup waits for another, and their results are only
 * gathered.  The walk takes the items that end before the first byte the
 * masks reject (or near the view's end): that byte, and the item around
 * it, go to the paths that decide errors.  The body is written once and
 * compiled twice, for the base instruction set and for AVX2 with its bit
 * instructions, which a function attribute selects; a template could not
 * carry that attribute. */
#define VORLFMT_BLOCK_WALK(NAME, ATTRS, CLASSIFY, COUNT)                       \
  ATTRS WalkResult NAME (const char *start, const char *end, int32_t cap)      \
  {                                                                            \
    const char *base   = start;                                                \
    const char *commit = start, *last_nl = nullptr;                            \
    uint64_t lines = 0;                                                        \
    /* The last tag start before the first error, the tag starts of its        \
     * block and the last tag start of the blocks before that one. */          \
    const char *top = nullptr, *top_base = nullptr, *before = nullptr;         \
    uint64_t top_tags = 0;                                                     \
    /* The classes of the byte before the block; at the start an item          \
     * ended. */                                                               \
    uint64_t c_digit = 0, c_letter = 0, c_sid = 0, c_end = 1, c_comment = 0;   \
    while (end - base >= kBlockView) {                                         \
      Block b        = CLASSIFY (base);                                        \
      uint64_t known = b.digits | b.letters | b.spaces | b.newlines;           \
      /* The first comment, from masks that hold up to its start, and the      \
       * rest of one that runs on from the block before. */                    \
      uint64_t pl_raw   = b.letters << 1 | c_letter;                           \
      uint64_t pe_raw   = (b.newlines | (b.spaces & pl_raw)) << 1 | c_end;     \
      uint64_t first_nl = b.newlines & (0 - b.newlines);                       \
      uint64_t carried  = (first_nl - 1) & (0 - c_comment);                    \
      uint64_t cand     = ~known & pe_raw & ~carried;                          \
      uint64_t q        = cand & (0 - cand);                                   \
      q &= 0                                                                   \
           - static_cast<uint64_t> (                                           \
               base[__builtin_ctzll (q | uint64_t{ 1 } << 63)] == ';');        \
      uint64_t after   = b.newlines & ~((q << 1) - 1);                         \
      uint64_t comment = carried | ((after & (0 - after)) - q);                \
                                                                               \
      uint64_t digits  = b.digits & ~comment;                                  \
      uint64_t letters = b.letters & ~comment;                                 \
      uint64_t spaces  = b.spaces & ~comment;                                  \
      uint64_t pd      = digits << 1 | c_digit;                                \
      uint64_t pl      = letters << 1 | c_letter;                              \
      uint64_t sid     = spaces & pd; /* the space after an id */              \
      uint64_t items   = b.newlines | (spaces & pl); /* items' last bytes */   \
      uint64_t ends    = items | comment;                                      \
      uint64_t pe      = ends << 1 | c_end;                                    \
      uint64_t psid    = sid << 1 | c_sid;                                     \
      uint64_t tags    = letters & psid;                                       \
      uint64_t err = (digits & ~pd & (b.zeros | ~pe)) | (spaces & ~(pd | pl))  \
                     | (letters & ~(pl | psid)) | (b.newlines & ~pe)           \
                     | ~(known | comment);                                     \
      bool unlisted = false;                                                   \
      if (cap >= 8) {                                                          \
        /* Most blocks hold four or five tags: those are looked up without     \
         * a loop branch (an empty mask looks at the last byte and counts      \
         * for nothing), further ones in a loop. */                            \
        uint64_t t = tags;                                                     \
        for (int i = 0; i < 5; i++) {                                          \
          uint32_t len;                                                        \
          uint64_t word = tag_word_at (                                        \
              base + __builtin_ctzll (t | uint64_t{ 1 } << 63), &len);         \
          unlisted |= (t != 0) & !listed (word);                               \
          t &= t - 1;                                                          \
        }                                                                      \
        for (; t; t &= t - 1) {                                                \
          uint32_t len;                                                        \
          uint64_t word = tag_word_at (base + __builtin_ctzll (t), &len);      \
          unlisted |= !listed (word);                                          \
        }                                                                      \
      } else                                                                   \
        unlisted = tags != 0;                                                  \
      if (unlisted) err |= bad_tags (base, tags, cap);                         \
      uint64_t valid = (err & (0 - err)) - 1; /* before the first error */     \
      uint64_t nl    = b.newlines & valid;                                     \
      uint64_t took  = items & valid;                                          \
      uint64_t tv    = tags & valid;                                           \
      lines += COUNT (nl);                                                     \
      if (nl) last_nl = base + top_bit (nl) + 1;                               \
      if (took) commit = base + top_bit (took) + 1;                            \
      if (tv) {                                                                \
        before   = top;                                                        \
        top      = base + top_bit (tv);                                        \
        top_base = base;                                                       \
        top_tags = tv;                                                         \
      }                                                                        \
      if (err) break;                                                          \
      c_digit   = digits >> 63;                                                \
      c_letter  = letters >> 63;                                               \
      c_sid     = sid >> 63;                                                   \
      c_end     = ends >> 63;                                                  \
      c_comment = comment >> 63;                                               \
      base += 64;                                                              \
    }                                                                          \
    /* At most one tag, that of an unfinished entry, lies past the commit:     \
     * then the one before it is the last tag taken. */                        \
    if (top && top >= commit) {                                                \
      uint64_t rest = top_tags & ~(uint64_t{ 1 } << top_bit (top_tags));       \
      top           = rest ? top_base + top_bit (rest) : before;               \
    }                                                                          \
    return WalkResult{ commit, last_nl, top, lines };                          \
  }

VORLFMT_BLOCK_WALK (walk_blocks_base, , classify64, count_bits)
#if defined(VORLFMT_WIDE_BLOCKS)
VORLFMT_BLOCK_WALK (walk_blocks_wide,
                    [[VORLFMT_WIDE_TARGET]],
                    classify64_wide,
                    count_bits_wide)
#endif
#undef VORLFMT_BLOCK_WALK

using WalkBlocks = WalkResult (*) (const char *, const char *, int32_t);

WalkBlocks
pick_walk()
{
#if defined(VORLFMT_WIDE_BLOCKS)
  if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("bmi")
      && __builtin_cpu_supports ("bmi2") && __builtin_cpu_supports ("popcnt"))
    return walk_blocks_wide;
#endif
  return walk_blocks_base;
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
   * holds kWalkView bytes; stops before any other item.  A comment that
   * stopped the block walk (the second in a block) is skipped block by
   * block, and the walk starts afresh after it. */
  [[gnu::always_inline]] void
  walk_items()
  {
    while (in_.window() >= kWalkView) {
      block_walk();
      if (*in_.cur() != ';') return;
      const char *next = fast_comment (in_.cur(), in_.end());
      if (!next) return;
      in_.advance_to (next);
      new_line();
    }
  }

  /* The block walk from the current byte, an item start: see
   * VORLFMT_BLOCK_WALK.  Marks are not kept: these items cannot fail, and
   * item() marks afresh. */
  void
  block_walk()
  {
    static const WalkBlocks walk = pick_walk();
    WalkResult r                 = walk (in_.cur(), in_.end(), cap_);
    if (r.commit == in_.cur()) return;
    if (r.tag) {
      uint32_t len;
      word_     = tag_word_at (r.tag, &len);
      num_buf_  = static_cast<int32_t> (len) + 1;
      tag_seen_ = true;
    }
    line_ += static_cast<int64_t> (r.lines);
    if (r.last_nl)
      line_start_ = in_.pos() + static_cast<uint64_t> (r.last_nl - in_.cur());
    in_.advance_to (r.commit);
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
