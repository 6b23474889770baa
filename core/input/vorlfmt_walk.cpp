/* The block walk of the VORL reader and the tag list; see the header.
 *
 * Bit k of every mask stands for byte k of a block of 64.  The grammar is
 * local: whether a byte may stand where it stands follows from its class,
 * the class of the byte before it and whether it lies in a comment.  So a
 * block is checked whole with a few mask operations, and what one block
 * hands the next is the class of its last byte.  The tags are checked in a
 * second pass over the list of their first letters: one 8-byte load, one
 * multiplication and one compare with a perfect hash table each, no check
 * waiting for another.  The walk takes the items that end before the first
 * byte the masks reject and before the entry of the first bad tag.
 *
 * The walk is one template over the instruction set, and each variant is a
 * function with its target attribute that inlines the template.  What a
 * variant brings is the check of one block: the portable, SSE2 and AVX2
 * ones find the byte classes with compares and run the mask check above;
 * the AVX-512 one finds each byte's grammar state with table lookups in
 * vector lanes (see Avx512).  VORLFMT_ISA_LIMIT caps the variants built (0
 * portable, 1 SSE2, 2 AVX2, 3 AVX-512). */
#include "core/input/vorlfmt_walk.h"

#include <bit>
#include <cassert>
#include <cstring>

#ifndef VORLFMT_ISA_LIMIT
#define VORLFMT_ISA_LIMIT 3
#endif
#if !defined(__x86_64__)
#undef VORLFMT_ISA_LIMIT
#define VORLFMT_ISA_LIMIT 0
#endif
#if VORLFMT_ISA_LIMIT > 0
#include <immintrin.h>
#endif

namespace {

/* ---------------------------------------------------------------- tags -- */

constexpr const char *TAGS[] = {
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
constexpr size_t MAX_TAG_LENGTH = 7; /* "implies" */
constexpr int TAG_SLOTS         = 128;

/* Searched for so that the 65 words land in 65 distinct slots; the
 * static_assert below re-checks that for the list as written. */
constexpr uint64_t TAG_HASH_MULTIPLIER = 0x65ebff7ed866121du;

/* A tag as one word: its letters from the low byte up, then the space that
 * ends it, then zero bytes.  Only tags of up to seven letters have one. */
constexpr uint64_t
pack (const char *letters, size_t len)
{
  uint64_t word = 0;
  for (size_t i = 0; i < len; i++)
    word |= uint64_t{ static_cast<uint8_t> (letters[i]) } << (8 * i);
  return word | uint64_t{ ' ' } << (8 * len);
}

constexpr uint32_t
slot (uint64_t word)
{
  return static_cast<uint32_t> ((word * TAG_HASH_MULTIPLIER) >> 57);
}

struct TagTable
{
  uint64_t word[TAG_SLOTS]; /* a packed tag, or 0 for an empty slot */
  bool perfect;             /* every tag placed, no two in one slot */
};

constexpr TagTable
make_tag_table()
{
  TagTable t{};
  t.perfect = true;
  for (const char *tag : TAGS) {
    size_t len = 0;
    while (tag[len])
      len++;
    if (len > MAX_TAG_LENGTH || t.word[slot (pack (tag, len))])
      t.perfect = false;
    if (len <= MAX_TAG_LENGTH) t.word[slot (pack (tag, len))] = pack (tag, len);
  }
  return t;
}

constexpr TagTable TAG_TABLE = make_tag_table();
static_assert (sizeof TAGS / sizeof TAGS[0] == 65, "the format has 65 tags");
static_assert (TAG_TABLE.perfect,
               "the tag hash multiplier is no longer perfect");

inline bool
listed (uint64_t word)
{
  return TAG_TABLE.word[slot (word)] == word;
}

/* Eight bytes with the first in the low byte, as the masks count them. */
inline uint64_t
load64 (const char *p)
{
  uint64_t w;
  std::memcpy (&w, p, sizeof w);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64 (w);
#endif
  return w;
}

/* Bit 6 of each byte: letters have it; the space, digits, the newline and
 * ";" do not. */
constexpr uint64_t BIT6 = 0x4040404040404040u;

/* The word of the tag whose first letter is at `p`: the bytes up to the
 * first without bit 6, which for a tag the masks passed is its space; a
 * tag of eight letters or more keeps all eight, which is no table word. */
inline uint64_t
tag_word_at (const char *p)
{
  uint64_t w = load64 (p), stop = ~w & BIT6;
  return w & (stop ^ (stop - 1));
}

inline uint32_t
tag_length_at (const char *p)
{
  uint64_t stop = ~load64 (p) & BIT6;
  return static_cast<uint32_t> (std::countr_zero (stop)) >> 3; /* 8: none */
}

/* ------------------------------------------------------- byte classes -- */

/* The classes of one block, bit k for byte k. */
struct Classes
{
  uint64_t digits, zeros, letters, spaces, newlines, semicolons;
};

/* The classes of the byte before a block; a walk starts at an item start. */
struct Carry
{
  uint64_t digit = 0, letter = 0, id_space = 0, end = 1, comment = 0;
};

/* One block's verdict, bit k for byte k. */
struct Verdict
{
  uint64_t items; /* last bytes of items: newlines, spaces after tags */
  uint64_t newlines;
  uint64_t tags;   /* first letters of tags */
  uint64_t errors; /* bytes the grammar does not allow where they stand */
};

/* Comments first: the first ";" of each stretch between newlines opens one
 * (the check below wants it at an item start), which runs to the next
 * newline.  Adding a stretch's start to the complement of its events
 * carries up to its first event, ";" or newline. */
inline uint64_t
comment_bytes (uint64_t semicolons,
               uint64_t newlines,
               uint64_t &carry,
               uint64_t *opens)
{
  uint64_t events  = semicolons | newlines;
  uint64_t starts  = newlines << 1 | (carry ^ 1);
  *opens           = (~events + starts) & semicolons;
  uint64_t first   = newlines & (0 - newlines);
  uint64_t carried = (first - 1) & (0 - carry);
  uint64_t comment = ((newlines - *opens) & ~newlines) | carried;
  carry            = comment >> 63;
  return comment;
}

inline Verdict
check_block (const Classes &b, Carry &c)
{
  uint64_t opens;
  uint64_t comment
      = comment_bytes (b.semicolons, b.newlines, c.comment, &opens);
  uint64_t digits   = b.digits & ~comment;
  uint64_t letters  = b.letters & ~comment;
  uint64_t spaces   = b.spaces & ~comment;
  uint64_t after_d  = digits << 1 | c.digit;
  uint64_t after_l  = letters << 1 | c.letter;
  uint64_t id_space = spaces & after_d;
  uint64_t items    = b.newlines | (spaces & after_l);
  uint64_t ends     = items | comment;
  uint64_t starts   = ends << 1 | c.end; /* item starts */
  uint64_t tags     = letters & (id_space << 1 | c.id_space);
  uint64_t known    = b.digits | b.letters | b.spaces | b.newlines | comment;
  uint64_t errors   = (digits & ~after_d & (b.zeros | ~starts)) /* an id */
                    | (spaces & ~(after_d | after_l))
                    | (letters & ~(after_l | tags))
                    | ((b.newlines | opens) & ~starts) | ~known;
  c.digit    = digits >> 63;
  c.letter   = letters >> 63;
  c.id_space = id_space >> 63;
  c.end      = ends >> 63;
  return { items, b.newlines, tags, errors };
}

/* Word arithmetic on 64-bit words, for any processor.  Each test gives the
 * high bit of every byte in the class; sums stay within the low seven bits
 * of each byte, so no carry crosses bytes, and bytes from 0x80 up are in no
 * class. */
struct Portable
{
  static constexpr uint64_t EACH = 0x0101010101010101u;
  static constexpr uint64_t HIGH = 0x8080808080808080u;

  static uint64_t
  in_range (uint64_t w, uint8_t lo, uint8_t hi)
  {
    uint64_t low = w & ~HIGH;
    return (low + EACH * (0x80u - lo)) & ~(low + EACH * (0x7fu - hi)) & ~w
           & HIGH;
  }

  static uint64_t
  equal (uint64_t w, uint8_t c)
  {
    uint64_t x = w ^ (EACH * c); /* zero bytes where equal */
    return ~(((x & ~HIGH) + ~HIGH) | x) & HIGH;
  }

  /* The eight high bits as eight bits, first byte lowest. */
  static uint64_t
  gather (uint64_t high)
  {
    return ((high >> 7) * 0x0102040810204080u) >> 56;
  }

  using State = Carry;

  static State
  start()
  {
    return {};
  }

  static Verdict
  check (const char *p, State &s)
  {
    return check_block (classify (p), s);
  }

  static Classes
  classify (const char *p)
  {
    Classes c{};
    for (int k = 0; k < 8; k++) {
      uint64_t w = load64 (p + 8 * k);
      int s      = 8 * k;
      c.digits |= gather (in_range (w, '0', '9')) << s;
      c.zeros |= gather (equal (w, '0')) << s;
      c.letters |= gather (in_range (w, 'a', 'z')) << s;
      c.spaces |= gather (equal (w, ' ')) << s;
      c.newlines |= gather (equal (w, '\n')) << s;
      c.semicolons |= gather (equal (w, ';')) << s;
    }
    return c;
  }

  /* Without POPCNT the builtin would be a library call. */
  static uint64_t
  count (uint64_t x)
  {
    x = x - (x >> 1 & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + (x >> 2 & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return (x * EACH) >> 56;
  }
  /* Appends the offsets of the bits of `bits` (a block at `base`) to `at`,
   * eight without a branch and the rest in a loop; returns their number.
   * The empty asm hides that the mask may run out before the eighth, which
   * would otherwise turn each step into a branch that mispredicts. */
  template <class Count = Portable>
  [[gnu::always_inline]] static size_t
  list (uint32_t *at, uint64_t bits, size_t base)
  {
    size_t n = Count::count (bits);
    for (size_t i = 0; i < 8; i++, bits &= bits - 1) {
      asm("" : "+r"(bits));
      at[i] = static_cast<uint32_t> (base + std::countr_zero (bits));
    }
    for (size_t i = 8; i < n; i++, bits &= bits - 1)
      at[i] = static_cast<uint32_t> (base + std::countr_zero (bits));
    return n;
  }
};

#if VORLFMT_ISA_LIMIT >= 1
/* Four 16-byte loads.  A range is moved to the bottom of the signed bytes,
 * where one compare finds it. */
struct Sse2 : Portable
{
  static uint64_t
  bits (__m128i m, int k)
  {
    return uint64_t{ static_cast<uint16_t> (_mm_movemask_epi8 (m)) }
           << (16 * k);
  }

  static __m128i
  range (__m128i v, char lo, int n)
  {
    __m128i moved
        = _mm_add_epi8 (v, _mm_set1_epi8 (static_cast<char> (0x80 - lo)));
    return _mm_cmplt_epi8 (moved, _mm_set1_epi8 (static_cast<char> (-128 + n)));
  }

  static Verdict
  check (const char *p, State &s)
  {
    return check_block (classify (p), s);
  }

  static Classes
  classify (const char *p)
  {
    Classes c{};
    for (int k = 0; k < 4; k++) {
      __m128i v
          = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p + 16 * k));
      c.digits |= bits (range (v, '0', 10), k);
      c.zeros |= bits (_mm_cmpeq_epi8 (v, _mm_set1_epi8 ('0')), k);
      c.letters |= bits (range (v, 'a', 26), k);
      c.spaces |= bits (_mm_cmpeq_epi8 (v, _mm_set1_epi8 (' ')), k);
      c.newlines |= bits (_mm_cmpeq_epi8 (v, _mm_set1_epi8 ('\n')), k);
      c.semicolons |= bits (_mm_cmpeq_epi8 (v, _mm_set1_epi8 (';')), k);
    }
    return c;
  }
};
#endif

#if VORLFMT_ISA_LIMIT >= 2
#define VORLFMT_AVX2 gnu::target ("avx2,bmi,bmi2,popcnt")

/* Two 32-byte loads. */
struct Avx2
{
  [[VORLFMT_AVX2]] static uint64_t
  both (__m256i lo, __m256i hi)
  {
    return uint64_t{ static_cast<uint32_t> (_mm256_movemask_epi8 (lo)) }
           | uint64_t{ static_cast<uint32_t> (_mm256_movemask_epi8 (hi)) }
                 << 32;
  }

  [[VORLFMT_AVX2]] static __m256i
  range (__m256i v, char lo, int n)
  {
    __m256i moved
        = _mm256_add_epi8 (v, _mm256_set1_epi8 (static_cast<char> (0x80 - lo)));
    return _mm256_cmpgt_epi8 (_mm256_set1_epi8 (static_cast<char> (-128 + n)),
                              moved);
  }

  [[VORLFMT_AVX2]] static uint64_t
  equal (__m256i lo, __m256i hi, char c)
  {
    __m256i s = _mm256_set1_epi8 (c);
    return both (_mm256_cmpeq_epi8 (lo, s), _mm256_cmpeq_epi8 (hi, s));
  }

  using State = Carry;

  static State
  start()
  {
    return {};
  }

  [[VORLFMT_AVX2]] static Verdict
  check (const char *p, State &s)
  {
    return check_block (classify (p), s);
  }

  [[VORLFMT_AVX2]] static Classes
  classify (const char *p)
  {
    __m256i lo = _mm256_loadu_si256 (reinterpret_cast<const __m256i *> (p));
    __m256i hi
        = _mm256_loadu_si256 (reinterpret_cast<const __m256i *> (p + 32));
    return { both (range (lo, '0', 10), range (hi, '0', 10)),
             equal (lo, hi, '0'),
             both (range (lo, 'a', 26), range (hi, 'a', 26)),
             equal (lo, hi, ' '),
             equal (lo, hi, '\n'),
             equal (lo, hi, ';') };
  }

  [[VORLFMT_AVX2]] static uint64_t
  count (uint64_t x)
  {
    return static_cast<uint64_t> (__builtin_popcountll (x));
  }
  [[VORLFMT_AVX2]] static size_t
  list (uint32_t *at, uint64_t bits, size_t base)
  {
    return Portable::list<Avx2> (at, bits, base);
  }
};
#endif

#if VORLFMT_ISA_LIMIT >= 3
#define VORLFMT_AVX512                                                         \
  gnu::target ("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")

/* Byte codes of the AVX-512 walk: the class of a byte, and the grammar's
 * state after it.  Within an entry the state after a byte follows from its
 * class and the class of the byte before it (a space after a digit ends an
 * id, after a letter an entry), and whether a byte may stand where it
 * stands follows from the state before it and its class.  So two table
 * lookups per byte, each indexed by the codes of two neighbours, check a
 * whole block in vector lanes; comments are masked out afterwards. */
enum : uint8_t
{
  C_OTHER,
  C_DIGIT, /* "1" to "9" */
  C_ZERO,
  C_LETTER,
  C_SPACE,
  C_NEWLINE,
  C_SEMICOLON
};
enum : uint8_t
{
  S_START, /* at an item start */
  S_ID,
  S_ID_SPACE,
  S_TAG,
  S_BAD
};
enum : uint8_t
{
  F_ERROR = 1, /* the byte may not stand here */
  F_TAG   = 2, /* the first letter of a tag */
  F_END   = 4  /* the last byte of an item */
};

struct CodeTables
{
  uint8_t cls[128];  /* class of each byte below 0x80 */
  uint8_t next[64];  /* state after a byte: [class before * 8 + class] */
  uint8_t flags[64]; /* flags of a byte: [state before * 8 + class] */
};

constexpr uint8_t
state_after (uint8_t before, uint8_t c)
{
  if (c == C_DIGIT || c == C_ZERO) return S_ID;
  if (c == C_LETTER) return S_TAG;
  if (c == C_NEWLINE) return S_START;
  if (c == C_SPACE && (before == C_DIGIT || before == C_ZERO))
    return S_ID_SPACE;
  if (c == C_SPACE && before == C_LETTER) return S_START;
  return S_BAD;
}

constexpr uint8_t
flags_of (uint8_t state, uint8_t c)
{
  bool ok = (state == S_START
             && (c == C_DIGIT || c == C_NEWLINE || c == C_SEMICOLON))
            || (state == S_ID && (c == C_DIGIT || c == C_ZERO || c == C_SPACE))
            || (state == S_ID_SPACE && c == C_LETTER)
            || (state == S_TAG && (c == C_LETTER || c == C_SPACE));
  bool tag = state == S_ID_SPACE && c == C_LETTER;
  bool end = c == C_NEWLINE || (state == S_TAG && c == C_SPACE);
  return static_cast<uint8_t> ((ok ? 0 : F_ERROR) | (tag ? F_TAG : 0)
                               | (end ? F_END : 0));
}

constexpr CodeTables
make_code_tables()
{
  CodeTables t{};
  for (int b = 0; b < 128; b++)
    t.cls[b] = b >= '1' && b <= '9'   ? C_DIGIT
               : b == '0'             ? C_ZERO
               : b >= 'a' && b <= 'z' ? C_LETTER
               : b == ' '             ? C_SPACE
               : b == '\n'            ? C_NEWLINE
               : b == ';'             ? C_SEMICOLON
                                      : C_OTHER;
  for (int i = 0; i < 64; i++) {
    t.next[i]  = state_after (static_cast<uint8_t> (i >> 3),
                              static_cast<uint8_t> (i & 7));
    t.flags[i] = flags_of (static_cast<uint8_t> (i >> 3),
                           static_cast<uint8_t> (i & 7));
  }
  return t;
}

constexpr CodeTables CODE_TABLES = make_code_tables();

struct Avx512
{
  /* The codes of the block before (byte 63 is the one that counts). */
  struct State
  {
    __m512i classes, states;
    uint64_t comment; /* whether a comment runs on into the block */
  };

  /* A walk starts after a newline, at an item start. */
  [[VORLFMT_AVX512]] static State
  start()
  {
    return { _mm512_set1_epi8 (C_NEWLINE), _mm512_set1_epi8 (S_START), 0 };
  }

  /* Each byte's code moved up one byte, the previous block's last first. */
  [[VORLFMT_AVX512]] static __m512i
  shifted (__m512i before, __m512i now)
  {
    const __m512i index = _mm512_set_epi8 (
        126, 125, 124, 123, 122, 121, 120, 119, 118, 117, 116, 115, 114, 113,
        112, 111, 110, 109, 108, 107, 106, 105, 104, 103, 102, 101, 100, 99, 98,
        97, 96, 95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81, 80,
        79, 78, 77, 76, 75, 74, 73, 72, 71, 70, 69, 68, 67, 66, 65, 64, 63);
    return _mm512_permutex2var_epi8 (before, index, now);
  }

  /* A lookup in a 64-byte table by two codes of three bits. */
  [[VORLFMT_AVX512]] static __m512i
  lookup (const uint8_t *table, __m512i high, __m512i low)
  {
    __m512i index = _mm512_or_si512 (_mm512_slli_epi16 (high, 3), low);
    /* (zero-masked: the plain form makes GCC 12 warn about its header) */
    return _mm512_maskz_permutexvar_epi8 (~0ull, index,
                                          _mm512_loadu_si512 (table));
  }

  [[VORLFMT_AVX512]] static uint64_t
  any (__m512i v, uint8_t bits)
  {
    return _mm512_test_epi8_mask (v,
                                  _mm512_set1_epi8 (static_cast<char> (bits)));
  }

  [[VORLFMT_AVX512]] static Verdict
  check (const char *p, State &st)
  {
    __m512i v       = _mm512_loadu_si512 (p);
    __m512i classes = _mm512_maskz_permutex2var_epi8 (
        ~_mm512_movepi8_mask (v), _mm512_loadu_si512 (CODE_TABLES.cls), v,
        _mm512_loadu_si512 (CODE_TABLES.cls + 64)); /* 0x80 and up: other */
    __m512i states
        = lookup (CODE_TABLES.next, shifted (st.classes, classes), classes);
    __m512i flags
        = lookup (CODE_TABLES.flags, shifted (st.states, states), classes);
    st.classes = classes;
    st.states  = states;
    uint64_t newlines
        = _mm512_cmpeq_epi8_mask (classes, _mm512_set1_epi8 (C_NEWLINE));
    uint64_t semis
        = _mm512_cmpeq_epi8_mask (classes, _mm512_set1_epi8 (C_SEMICOLON));
    uint64_t into    = st.comment, opens;
    uint64_t comment = comment_bytes (semis, newlines, st.comment, &opens);
    /* A comment's bytes after its ";" and the newline that closes it are
     * valid whatever the lookups said. */
    uint64_t free = (comment & ~opens) | (newlines & (comment << 1 | into));
    return { any (flags, F_END) & ~comment, newlines,
             any (flags, F_TAG) & ~comment, any (flags, F_ERROR) & ~free };
  }

  [[VORLFMT_AVX512]] static uint64_t
  count (uint64_t x)
  {
    return static_cast<uint64_t> (__builtin_popcountll (x));
  }
  /* The compress instruction packs the offsets of the set bits as bytes;
   * a block holds 16 tags at most, whose offsets are widened and stored. */
  [[VORLFMT_AVX512]] static size_t
  list (uint32_t *at, uint64_t bits, size_t base)
  {
    __m512i iota = _mm512_set_epi8 (
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
        45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28,
        27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10,
        9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    __m512i packed = _mm512_maskz_compress_epi8 (bits, iota);
    /* The zero-masked forms: the plain ones make GCC 12 warn about its own
     * headers at -O2. */
    __m512i wide = _mm512_maskz_cvtepu8_epi32 (
        0xffff, _mm512_maskz_extracti32x4_epi32 (0xf, packed, 0));
    _mm512_storeu_si512 (
        at,
        _mm512_add_epi32 (wide, _mm512_set1_epi32 (static_cast<int> (base))));
    assert (__builtin_popcountll (bits) <= 16
            && "more than 16 tags in a block");
    return static_cast<size_t> (__builtin_popcountll (bits));
  }
};
#endif

/* ------------------------------------------------------------ the walk -- */

constexpr size_t BLOCK = 64;

/* Tags listed before the second pass runs; the list has room for one more
 * block of them (a block holds at most 16). */
constexpr size_t CHUNK_TAGS = 256;

/* A walk looks at no more than this in one call, so offsets fit 32 bits. */
constexpr size_t WALK_LIMIT = size_t{ 1 } << 30;

inline size_t
top_bit (uint64_t x)
{
  return 63 - static_cast<size_t> (std::countl_zero (x));
}

inline bool
bad_tag (const char *p, int32_t cap)
{
  return !listed (tag_word_at (p))
         || tag_length_at (p) >= static_cast<uint32_t> (cap);
}

/* Whether any of the n tags at `at` is unlisted or, for a buffer of fewer
 * than eight bytes, too long for it. */
template <bool SMALL_BUFFER>
[[gnu::always_inline]] inline bool
any_bad_tag (const char *p, const uint32_t *at, size_t n, int32_t cap)
{
  uint64_t bad = 0;
#pragma GCC unroll 4
  for (size_t i = 0; i < n; i++) {
    uint64_t word = tag_word_at (p + at[i]);
    bad |= TAG_TABLE.word[slot (word)] ^ word;
    if constexpr (SMALL_BUFFER)
      bad |= tag_length_at (p + at[i]) >= static_cast<uint32_t> (cap);
  }
  return bad != 0;
}

/* The walk `done` extended up to the entry of the first bad one of the n
 * tags at `at`: that entry's id begins right after the last item. */
[[gnu::noinline]] VorlFormatWalk
cut_at_bad_tag (const char *p,
                const uint32_t *at,
                size_t n,
                int32_t cap,
                VorlFormatWalk done)
{
  size_t i = 0;
  while (!bad_tag (p + at[i], cap))
    i++;
  assert (i < n && "a bad tag was found before");
  (void)n;
  size_t id = at[i] - 1; /* the id's space */
  while (id > done.taken && static_cast<unsigned> (p[id - 1] - '0') < 10u)
    id--;
  for (size_t k = done.taken; k < id; k++)
    if (p[k] == '\n') done.lines++, done.line_start = k + 1;
  if (i) done.tag = at[i - 1];
  done.taken = id;
  return done;
}

template <class Isa>
[[gnu::always_inline]] inline VorlFormatWalk
walk (const char *p, size_t size, int32_t cap)
{
  VorlFormatWalk done{ 0, 0, 0, VORL_FORMAT_NO_TAG };
  typename Isa::State state = Isa::start();
  uint32_t at[CHUNK_TAGS + BLOCK];
  size_t listed_tags = 0, off = 0;
  bool clean = true;
  while (clean && size - off >= VORL_FORMAT_WALK_MIN) {
    VorlFormatWalk next = done;
    while (clean && listed_tags < CHUNK_TAGS
           && size - off >= VORL_FORMAT_WALK_MIN) {
      Verdict v      = Isa::check (p + off, state);
      uint64_t valid = (v.errors & (0 - v.errors)) - 1; /* before the first */
      uint64_t nl = v.newlines & valid, items = v.items & valid;
      next.lines += Isa::count (nl);
      /* Without branches: whether a block holds a newline varies. */
      next.line_start = nl ? off + top_bit (nl) + 1 : next.line_start;
      next.taken      = items ? off + top_bit (items) + 1 : next.taken;
      listed_tags += Isa::list (at + listed_tags, v.tags & valid, off);
      clean = v.errors == 0;
      off += BLOCK;
    }
    /* At most one listed tag, that of an entry not yet ended, lies past the
     * last item: it waits for the next chunk. */
    size_t open  = listed_tags && at[listed_tags - 1] >= next.taken;
    size_t ended = listed_tags - open;
    bool bad     = cap >= 8 ? any_bad_tag<false> (p, at, ended, cap)
                            : any_bad_tag<true> (p, at, ended, cap);
    if (bad) return cut_at_bad_tag (p, at, ended, cap, done);
    if (ended) next.tag = at[ended - 1];
    done = next;
    if (open) at[0] = at[ended];
    listed_tags = open;
  }
  return done;
}

using WalkFunction = VorlFormatWalk (*) (const char *, size_t, int32_t);

#if VORLFMT_ISA_LIMIT == 0
VorlFormatWalk
walk_portable (const char *p, size_t size, int32_t cap)
{
  return walk<Portable> (p, size, cap);
}
#endif

#if VORLFMT_ISA_LIMIT >= 1
[[gnu::flatten]] VorlFormatWalk
walk_sse2 (const char *p, size_t size, int32_t cap)
{
  return walk<Sse2> (p, size, cap);
}
#endif

#if VORLFMT_ISA_LIMIT >= 2
[[VORLFMT_AVX2, gnu::flatten]] VorlFormatWalk
walk_avx2 (const char *p, size_t size, int32_t cap)
{
  return walk<Avx2> (p, size, cap);
}
#endif

#if VORLFMT_ISA_LIMIT >= 3
[[VORLFMT_AVX512, gnu::flatten]] VorlFormatWalk
walk_avx512 (const char *p, size_t size, int32_t cap)
{
  return walk<Avx512> (p, size, cap);
}
#endif

struct Variant
{
  WalkFunction walk;
  const char *name;
};

Variant
pick_variant()
{
#if VORLFMT_ISA_LIMIT >= 2
  bool bits = __builtin_cpu_supports ("bmi") && __builtin_cpu_supports ("bmi2")
              && __builtin_cpu_supports ("popcnt");
#endif
#if VORLFMT_ISA_LIMIT >= 3
  if (bits && __builtin_cpu_supports ("avx512bw")
      && __builtin_cpu_supports ("avx512vbmi")
      && __builtin_cpu_supports ("avx512vbmi2"))
    return { walk_avx512, "avx512" };
#endif
#if VORLFMT_ISA_LIMIT >= 2
  if (bits && __builtin_cpu_supports ("avx2")) return { walk_avx2, "avx2" };
#endif
#if VORLFMT_ISA_LIMIT >= 1
  return { walk_sse2, "sse2" };
#else
  return { walk_portable, "portable" };
#endif
}

const Variant &
variant()
{
  static const Variant chosen = pick_variant();
  return chosen;
}

} // namespace

extern "C" {

VorlFormatWalk
vorl_format_walk (const char *bytes, size_t size, int32_t cap)
{
  return variant().walk (bytes, size < WALK_LIMIT ? size : WALK_LIMIT, cap);
}

int
vorl_format_is_tag (const char *letters, size_t len)
{
  return len <= MAX_TAG_LENGTH && listed (pack (letters, len));
}

const char *
vorl_format_walk_isa (void)
{
  return variant().name;
}

} // extern "C"
