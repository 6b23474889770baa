/* The block walk of the VORL reader and the tag list; see the header.
 *
 * Bit k of every mask stands for byte k of a block of 64.  The grammar is
 * local: whether a byte may stand where it stands follows from its class,
 * the class of the byte before it and whether it lies in a comment, so a
 * block is checked whole and hands the next only what its last byte was.
 * Tags are checked in a second pass over the list of their first letters:
 * one load, one multiplication and one compare with a perfect hash table
 * each.  The walk takes the items that end before the first byte the check
 * rejects and before the entry of the first bad tag.
 *
 * Two block checks: one body over vectors of W bytes (8 on any processor,
 * 16 with SSE2, 32 with AVX2) finds byte-class masks with compares and
 * checks them with mask arithmetic; AVX-512 with VBMI finds each byte's
 * grammar state in vector lanes with table lookups, which leaves little
 * scalar work and walks a quarter faster than the masks would there.  Each
 * variant is a function with its target attribute that inlines the walk;
 * VORLFMT_ISA_LIMIT caps those built (0 portable, 1 SSE2, 2 AVX2, 3
 * AVX-512). */
#include "core/input/vorlfmt_walk.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <string_view>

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

constexpr std::string_view TAGS[65] = {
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

/* Searched for so that the 65 words land in 65 distinct slots of 128. */
constexpr uint64_t TAG_HASH_MULTIPLIER = 0x65ebff7ed866121du;

/* A tag as one word: its letters from the low byte up, then the space that
 * ends it, then zero bytes.  Only tags of up to seven letters have one. */
constexpr uint64_t
pack (std::string_view tag)
{
  uint64_t word = uint64_t{ ' ' } << (8 * tag.size());
  for (size_t i = 0; i < tag.size(); i++)
    word |= uint64_t{ static_cast<uint8_t> (tag[i]) } << (8 * i);
  return word;
}

constexpr uint32_t
slot (uint64_t word)
{
  return static_cast<uint32_t> ((word * TAG_HASH_MULTIPLIER) >> 57);
}

/* Each slot holds its packed tag, or 0. */
constexpr std::array<uint64_t, 128> TAG_TABLE = [] {
  std::array<uint64_t, 128> t{};
  for (std::string_view tag : TAGS)
    t[slot (pack (tag))] = pack (tag);
  return t;
}();

/* A tag that shares its slot with another overwrote it or was overwritten. */
static_assert (
    [] {
      for (std::string_view tag : TAGS)
        if (tag.empty() || TAG_TABLE[slot (pack (tag))] != pack (tag))
          return false;
      return true;
    }(),
    "the 65 tags no longer hash to distinct slots");

/* Eight bytes with the first in the low byte, as the masks count them. */
inline uint64_t
load64 (const void *p)
{
  uint64_t w;
  std::memcpy (&w, p, sizeof w);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64 (w);
#endif
  return w;
}

/* The word of the tag whose first letter is at `p`: the bytes up to the
 * first without bit 6 (letters have it; the space, digits, newline and ";"
 * do not), which for a tag the check passed is its space.  A tag of eight
 * letters or more keeps all eight, which is no table word. */
inline uint64_t
tag_word (const char *p)
{
  uint64_t w = load64 (p), stop = ~w & 0x4040404040404040u;
  return w & (stop ^ (stop - 1));
}

/* Nonzero for a word of no listed tag, or one with bytes where `past` has
 * them (those past the end of the tag buffer). */
inline uint64_t
bad_tag (uint64_t word, uint64_t past)
{
  return (TAG_TABLE[slot (word)] ^ word) | (word & past);
}

/* ------------------------------------------------------ block checks -- */

/* One block's verdict, bit k for byte k. */
struct Verdict
{
  uint64_t items; /* last bytes of items: newlines, spaces after tags */
  uint64_t newlines;
  uint64_t tags;   /* first letters of tags */
  uint64_t errors; /* bytes the grammar does not allow where they stand */
};

/* The comment bytes of a block.  The first ";" of each stretch between
 * newlines opens a comment (the checks want it at an item start), which
 * runs to the next newline; `into` says whether one runs on into the block
 * and is left saying whether one runs out of it.  Adding a stretch's start
 * to the complement of its events carries up to its first event. */
inline uint64_t
comments (uint64_t semicolons,
          uint64_t newlines,
          uint64_t &into,
          uint64_t &opens)
{
  uint64_t starts = newlines << 1 | (into ^ 1), first = newlines & -newlines;
  opens          = (~(semicolons | newlines) + starts) & semicolons;
  uint64_t bytes = ((newlines - opens) & ~newlines) | ((first - 1) & -into);
  into           = bytes >> 63;
  return bytes;
}

/* Lane masks to bits.  Any processor: eight lanes are one word, whose high
 * bits a multiplication gathers. */
#if VORLFMT_ISA_LIMIT == 0
typedef unsigned char V8 __attribute__ ((vector_size (8)));

inline uint64_t
bits (V8 m)
{
  return (((load64 (&m) & 0x8080808080808080u) >> 7) * 0x0102040810204080u)
         >> 56;
}
#endif

#if VORLFMT_ISA_LIMIT >= 1
typedef unsigned char V16 __attribute__ ((vector_size (16)));

inline uint64_t
bits (V16 m)
{
  return static_cast<uint16_t> (_mm_movemask_epi8 (__m128i (m)));
}
#endif

#if VORLFMT_ISA_LIMIT >= 2
#define VORLFMT_AVX2 gnu::target ("avx2,bmi,bmi2,popcnt")
typedef unsigned char V32 __attribute__ ((vector_size (32)));

[[VORLFMT_AVX2]] inline uint64_t
bits (const V32 &m)
{
  return static_cast<uint32_t> (_mm256_movemask_epi8 (__m256i (m)));
}
#endif

/* The mask check's carry: the classes of the byte before the block, as a
 * walk starts (at an item start). */
template <class V> struct Masks
{
  static constexpr bool POPCNT = sizeof (V) >= 32; /* AVX2 has it */
  uint64_t digit = 0, letter = 0, id_space = 0, end = 1, comment = 0;
};

/* The bytes of a block equal to `c`, or, with `n`, below c + n. */
template <class V>
[[gnu::always_inline]] inline uint64_t
in (const char *p, unsigned char c, unsigned char n = 1)
{
  uint64_t m = 0;
  for (size_t k = 0; k < 64; k += sizeof (V)) {
    V v;
    std::memcpy (&v, p + k, sizeof v);
    m |= bits (V (n == 1 ? v == c : V (v - c) < n)) << k;
  }
  return m;
}

template <class V>
[[gnu::always_inline]] inline Verdict
check (const char *p, Masks<V> &c)
{
  uint64_t newlines = in<V> (p, '\n'), digits = in<V> (p, '0', 10);
  uint64_t letters = in<V> (p, 'a', 26), spaces = in<V> (p, ' '), opens;
  uint64_t comment = comments (in<V> (p, ';'), newlines, c.comment, opens);
  uint64_t errors  = ~(digits | letters | spaces | newlines | comment);
  digits &= ~comment;
  letters &= ~comment;
  spaces &= ~comment;
  uint64_t after_d  = digits << 1 | c.digit;
  uint64_t after_l  = letters << 1 | c.letter;
  uint64_t id_space = spaces & after_d;
  uint64_t items    = newlines | (spaces & after_l);
  uint64_t starts   = (items | comment) << 1 | c.end; /* item starts */
  uint64_t tags     = letters & (id_space << 1 | c.id_space);
  errors |= (digits & ~after_d & (in<V> (p, '0') | ~starts)) /* an id */
            | (spaces & ~(after_d | after_l)) | (letters & ~(after_l | tags))
            | ((newlines | opens) & ~starts);
  c = { digits >> 63, letters >> 63, id_space >> 63, (items | comment) >> 63,
        c.comment };
  return { items, newlines, tags, errors };
}

#if VORLFMT_ISA_LIMIT >= 3
#define VORLFMT_AVX512                                                         \
  gnu::target ("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")

/* The lane check's codes: a byte's class, the grammar's state after it,
 * and a byte's flags.  Within an entry the state after a byte follows from
 * its class and the class before it, and its flags from the state before
 * it and its class: two lookups in 64-byte tables indexed by two codes of
 * three bits check a whole block; comments are masked out afterwards. */
constexpr uint8_t C_OTHER = 0, C_DIGIT = 1 /* 1 to 9 */, C_ZERO = 2,
                  C_LETTER = 3, C_SPACE = 4, C_NEWLINE = 5, C_SEMI = 6;
constexpr uint8_t S_START = 0, S_ID = 1, S_ID_SPACE = 2, S_TAG = 3, S_BAD = 4;
constexpr uint8_t F_ERROR = 1, F_TAG = 2, F_END = 4;

struct CodeTables
{
  uint8_t cls[128];  /* the class of each byte below 0x80 */
  uint8_t next[64];  /* the state after a byte: [class before][class] */
  uint8_t flags[64]; /* the flags of a byte: [state before][class] */
  uint8_t up[64];    /* 63 + k: where byte k's neighbour before it is */
};

constexpr CodeTables CODE_TABLES = [] {
  CodeTables t{};
  for (int b = 0; b < 128; b++)
    t.cls[b] = b == '0'               ? C_ZERO
               : b >= '1' && b <= '9' ? C_DIGIT
               : b >= 'a' && b <= 'z' ? C_LETTER
               : b == ' '             ? C_SPACE
               : b == '\n'            ? C_NEWLINE
               : b == ';'             ? C_SEMI
                                      : C_OTHER;
  for (int x = 0; x < 8; x++)
    for (int c = 0; c < 8; c++) {
      bool id = c == C_DIGIT || c == C_ZERO, space = c == C_SPACE;
      t.next[x * 8 + c] = id                                           ? S_ID
                          : c == C_LETTER                              ? S_TAG
                          : c == C_NEWLINE || (space && x == C_LETTER) ? S_START
                          : space && (x == C_DIGIT || x == C_ZERO) ? S_ID_SPACE
                                                                   : S_BAD;
      bool tag = x == S_ID_SPACE && c == C_LETTER, end = x == S_TAG && space;
      bool ok
          = (x == S_START && (c == C_DIGIT || c == C_NEWLINE || c == C_SEMI))
            || (x == S_ID && (id || space)) || tag
            || (x == S_TAG && c == C_LETTER) || end;
      t.flags[x * 8 + c]
          = static_cast<uint8_t> ((ok ? 0 : F_ERROR) | (tag ? F_TAG : 0)
                                  | (end || c == C_NEWLINE ? F_END : 0));
    }
  for (int k = 0; k < 64; k++)
    t.up[k] = static_cast<uint8_t> (63 + k);
  return t;
}();

/* The lane check's carry: the codes of the block before (its byte 63
 * counts; zero is an item start) and whether a comment runs on. */
struct Lanes
{
  static constexpr bool POPCNT = true;
  __m512i classes, states;
  uint64_t comment;
};

[[VORLFMT_AVX512]] inline __m512i
table (const uint8_t *t)
{
  return _mm512_loadu_si512 (t);
}

/* The lookup in `t` by the codes of the bytes before (from the blocks
 * `last` and `now`) and the classes.  (The zero-masked forms here and
 * below: the plain ones make GCC 12 warn about its own headers.) */
[[VORLFMT_AVX512]] inline __m512i
lookup (const uint8_t *t, __m512i last, __m512i now, __m512i classes)
{
  __m512i up    = _mm512_permutex2var_epi8 (last, table (CODE_TABLES.up), now);
  __m512i index = _mm512_or_si512 (_mm512_slli_epi16 (up, 3), classes);
  return _mm512_maskz_permutexvar_epi8 (~0ull, index, table (t));
}

[[VORLFMT_AVX512]] inline uint64_t
any (__m512i flags, uint8_t f)
{
  return _mm512_test_epi8_mask (flags, _mm512_set1_epi8 (char (f)));
}

[[VORLFMT_AVX512]] inline Verdict
check (const char *p, Lanes &st)
{
  __m512i v       = _mm512_loadu_si512 (p);
  __m512i classes = _mm512_maskz_permutex2var_epi8 (
      ~_mm512_movepi8_mask (v), table (CODE_TABLES.cls), v,
      table (CODE_TABLES.cls + 64)); /* 0x80 and up: other */
  __m512i states = lookup (CODE_TABLES.next, st.classes, classes, classes);
  __m512i flags  = lookup (CODE_TABLES.flags, st.states, states, classes);
  st.classes     = classes;
  st.states      = states;
  uint64_t newlines
      = _mm512_cmpeq_epi8_mask (classes, _mm512_set1_epi8 (C_NEWLINE));
  uint64_t semis = _mm512_cmpeq_epi8_mask (classes, _mm512_set1_epi8 (C_SEMI));
  uint64_t into  = st.comment, opens;
  uint64_t comment = comments (semis, newlines, st.comment, opens);
  /* A comment's bytes after its ";" and the newline that closes it are
   * valid whatever the lookups said. */
  uint64_t free = (comment & ~opens) | (newlines & (comment << 1 | into));
  return { any (flags, F_END) & ~comment, newlines,
           any (flags, F_TAG) & ~comment, any (flags, F_ERROR) & ~free };
}

/* The compress instruction packs the offsets of the bits as bytes; a block
 * holds 16 tags at most, whose offsets are widened and stored. */
[[VORLFMT_AVX512]] inline size_t
list (uint32_t *at, uint64_t bits, size_t base, Lanes &)
{
  __m512i packed = _mm512_maskz_compress_epi8 (bits, table (CODE_TABLES.up));
  __m512i wide   = _mm512_maskz_cvtepu8_epi32 (
        0xffff, _mm512_maskz_extracti32x4_epi32 (0xf, packed, 0));
  __m512i at0 = _mm512_set1_epi32 (static_cast<int> (base) - 63);
  _mm512_storeu_si512 (at, _mm512_add_epi32 (wide, at0));
  assert (std::popcount (bits) <= 16 && "more than 16 tags in a block");
  return static_cast<size_t> (std::popcount (bits));
}
#endif

/* ------------------------------------------------------------ the walk -- */

constexpr size_t BLOCK = 64;

/* Tags listed before the second pass runs; the list has room for one more
 * block of them (a block holds at most 16). */
constexpr size_t CHUNK_TAGS = 256;

/* A walk looks at no more than this in one call, so offsets fit 32 bits. */
constexpr size_t WALK_LIMIT = size_t{ 1 } << 30;

/* Without POPCNT the builtin would be a library call. */
template <bool POPCNT>
[[gnu::always_inline]] inline uint64_t
count (uint64_t x)
{
  if constexpr (POPCNT) return static_cast<uint64_t> (std::popcount (x));
  x = x - (x >> 1 & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + (x >> 2 & 0x3333333333333333u);
  return (((x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu) * 0x0101010101010101u) >> 56;
}

/* Appends the offsets of the bits of `bits` (a block at `base`) to `at`,
 * eight without a branch and the rest in a loop; returns their number.
 * The empty asm hides that the mask may run out before the eighth, which
 * would otherwise turn each step into a branch that mispredicts. */
template <class State>
[[gnu::always_inline]] inline size_t
list (uint32_t *at, uint64_t bits, size_t base, State &)
{
  size_t n = count<State::POPCNT> (bits);
  for (size_t i = 0; i < 8; i++, bits &= bits - 1) {
    asm("" : "+r"(bits));
    at[i] = static_cast<uint32_t> (base + std::countr_zero (bits));
  }
  for (size_t i = 8; i < n; i++, bits &= bits - 1)
    at[i] = static_cast<uint32_t> (base + std::countr_zero (bits));
  return n;
}

/* The walk `done` extended up to the entry of the first bad one of the n
 * tags at `at`: that entry's id begins right after the last item. */
[[gnu::noinline]] VorlFormatWalk
cut_at_bad_tag (const char *p,
                const uint32_t *at,
                size_t n,
                uint64_t past,
                VorlFormatWalk done)
{
  size_t i = 0;
  while (!bad_tag (tag_word (p + at[i]), past))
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

template <class State>
[[gnu::always_inline]] inline VorlFormatWalk
walk (const char *p, size_t size, int32_t cap)
{
  assert (cap >= 0 && "a tag buffer of negative size");
  /* The bytes of tag words past the tag buffer: a tag fits when its letters
   * and zero byte do, so its space lies below byte `cap`. */
  uint64_t past = cap >= 8 ? 0 : ~uint64_t{ 0 } << (8 * cap);
  VorlFormatWalk done{ 0, 0, 0, VORL_FORMAT_NO_TAG };
  State state{};
  uint32_t at[CHUNK_TAGS + BLOCK];
  size_t listed = 0, off = 0;
  bool clean = true;
  while (clean && size - off >= VORL_FORMAT_WALK_MIN) {
    VorlFormatWalk next = done;
    while (clean && listed < CHUNK_TAGS && size - off >= VORL_FORMAT_WALK_MIN) {
      Verdict v      = check (p + off, state);
      uint64_t valid = (v.errors & -v.errors) - 1; /* before the first */
      uint64_t nl = v.newlines & valid, items = v.items & valid;
      next.lines += count<State::POPCNT> (nl);
      next.line_start = nl ? off + 64 - std::countl_zero (nl) : next.line_start;
      next.taken = items ? off + 64 - std::countl_zero (items) : next.taken;
      listed += list (at + listed, v.tags & valid, off, state);
      clean = v.errors == 0;
      off += BLOCK;
    }
    /* At most one listed tag, that of an entry not yet ended, lies past the
     * last item: it waits for the next chunk. */
    size_t open  = listed && at[listed - 1] >= next.taken;
    size_t ended = listed - open;
    uint64_t bad = 0, words = 0; /* words: for the bytes past the buffer */
#pragma GCC unroll 4
    for (size_t i = 0; i < ended; i++) {
      uint64_t word = tag_word (p + at[i]);
      bad |= bad_tag (word, 0);
      words |= word;
    }
    if (bad | (words & past)) return cut_at_bad_tag (p, at, ended, past, done);
    if (ended) next.tag = at[ended - 1];
    done = next;
    if (open) at[0] = at[ended];
    listed = open;
  }
  return done;
}

#if VORLFMT_ISA_LIMIT == 0
VorlFormatWalk
walk_portable (const char *p, size_t size, int32_t cap)
{
  return walk<Masks<V8>> (p, size, cap);
}
#endif

#if VORLFMT_ISA_LIMIT >= 1
[[gnu::flatten]] VorlFormatWalk
walk_sse2 (const char *p, size_t size, int32_t cap)
{
  return walk<Masks<V16>> (p, size, cap);
}
#endif

#if VORLFMT_ISA_LIMIT >= 2
[[VORLFMT_AVX2, gnu::flatten]] VorlFormatWalk
walk_avx2 (const char *p, size_t size, int32_t cap)
{
  return walk<Masks<V32>> (p, size, cap);
}
#endif

#if VORLFMT_ISA_LIMIT >= 3
[[VORLFMT_AVX512, gnu::flatten]] VorlFormatWalk
walk_avx512 (const char *p, size_t size, int32_t cap)
{
  return walk<Lanes> (p, size, cap);
}
#endif

struct Variant
{
  VorlFormatWalk (*walk) (const char *, size_t, int32_t);
  const char *name;
};

/* The best variant built that the processor runs, chosen at the first call. */
const Variant &
variant()
{
  static const Variant chosen = []() -> Variant {
#if VORLFMT_ISA_LIMIT >= 2
    bool bmi = __builtin_cpu_supports ("bmi") && __builtin_cpu_supports ("bmi2")
               && __builtin_cpu_supports ("popcnt");
#endif
#if VORLFMT_ISA_LIMIT >= 3
    if (bmi && __builtin_cpu_supports ("avx512bw")
        && __builtin_cpu_supports ("avx512vbmi")
        && __builtin_cpu_supports ("avx512vbmi2"))
      return { walk_avx512, "avx512" };
#endif
#if VORLFMT_ISA_LIMIT >= 2
    if (bmi && __builtin_cpu_supports ("avx2")) return { walk_avx2, "avx2" };
#endif
#if VORLFMT_ISA_LIMIT >= 1
    return { walk_sse2, "sse2" };
#else
    return { walk_portable, "portable" };
#endif
  }();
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
  uint64_t word = len <= MAX_TAG_LENGTH ? pack ({ letters, len }) : 0;
  return word && TAG_TABLE[slot (word)] == word;
}

const char *
vorl_format_walk_isa (void)
{
  return variant().name;
}

} // extern "C"
