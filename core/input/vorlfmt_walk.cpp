/* The block walk of the VORL reader; see the header.  Bit k of a mask is
 * byte k of a block of 64.  A byte's validity follows from its class, the
 * class before it and whether it lies in a comment, so a block is checked
 * whole and hands the next a small carry; tags are checked in a second
 * pass, one table lookup each (vorlfmt_tags).  Each variant is a section at
 * the end: its code, its processor features, its walk and its table row. */
#include "core/input/vorlfmt_walk.hpp"

#include "core/input/vorlfmt_tags.hpp"

#include <bit>
#include <cassert>
#include <cstring>

#if defined(__x86_64__)
#define VORLFMT_ON_X86 1
#include <immintrin.h>
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VORLFMT_ON_ARM 1
#include <arm_neon.h>
#endif

namespace {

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
 * first without bit 6 (letters have it; space, digits, newline and ";" do
 * not), its space.  A tag of 8 letters or more keeps 8: no table word. */
inline uint64_t
tag_word (const char *p)
{
  uint64_t w = load64 (p), stop = ~w & 0x4040404040404040u;
  return w & (stop ^ (stop - 1));
}

/* Nonzero for a word of no listed tag, or one with bytes in `over_cap`. */
inline uint64_t
bad_tag (uint64_t word, uint64_t over_cap)
{
  return (vorl_format_tag_words[vorl_format_tag_slot (word)] ^ word)
         | (word & over_cap);
}

constexpr size_t BLOCK = 64;
/* What a block check finds in one block, bit k for byte k. */
struct BlockMasks
{
  uint64_t items; /* last bytes of items: newlines, spaces after tags */
  uint64_t newlines;
  uint64_t tags;   /* first letters of tags */
  uint64_t errors; /* bytes the grammar does not allow where they stand */
};

/* The comment bytes of a block.  The first ";" of each stretch between
 * newlines opens a comment (the checks want it at an item start) that runs
 * to the next newline; `into` says whether one runs into the block and is
 * left saying whether one runs out of it.  Adding each stretch's first byte
 * to the bytes that are neither ";" nor newline carries it up to the
 * stretch's first event.  For 8 of the 64 bytes (byte 0 leftmost):
 *
 *   byte                         ;  a  \n ;  ;  \n b  ;
 *   stretch starts (into = 0)    1  .  .  1  .  .  1  .
 *   neither ";" nor newline      .  1  .  .  .  .  1  .
 *   their sum                    1  1  .  1  .  .  .  1   (carries 6 to 7)
 *   opens: the sum's ";"         1  .  .  1  .  .  .  1
 *   comment: newlines - opens    1  1  .  1  1  .  .  1 ... on to byte 63
 *
 * The subtraction borrows from each opener to the newline that closes it,
 * or out of the block (into becomes 1); one running in covers the bytes
 * before the first newline. */
inline uint64_t
comment_bytes (uint64_t semicolons,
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

/* The compare check's carry: the classes of the byte before the block. */
struct ClassesBefore
{
  uint64_t digit = 0, letter = 0, id_space = 0, end = 1, comment = 0;
};

/* Vectors of 8, 16 and 32 bytes for the compare check. */
typedef unsigned char Bytes8 __attribute__ ((vector_size (8)));
typedef unsigned char Bytes16 __attribute__ ((vector_size (16)));
typedef unsigned char Bytes32 __attribute__ ((vector_size (32)));

/* The bytes of a block equal to `c`, or, with `n`, below c + n.  `BITS`
 * turns a vector of lane masks (each lane 0 or 0xff) into bits, lane k to
 * bit k: the one step each variant of the compare check writes itself. */
template <class Bytes, auto BITS>
[[gnu::always_inline]] inline uint64_t
class_mask (const char *p, unsigned char c, unsigned char n = 1)
{
  uint64_t m = 0;
  for (size_t k = 0; k < BLOCK; k += sizeof (Bytes)) {
    Bytes v;
    std::memcpy (&v, p + k, sizeof v);
    m |= BITS (Bytes (n == 1 ? v == c : Bytes (v - c) < n)) << k;
  }
  return m;
}

template <class Bytes, auto BITS>
[[gnu::always_inline]] inline BlockMasks
compare_check (const char *p, ClassesBefore &c)
{
  uint64_t newlines = class_mask<Bytes, BITS> (p, '\n');
  uint64_t digits   = class_mask<Bytes, BITS> (p, '0', 10);
  uint64_t letters  = class_mask<Bytes, BITS> (p, 'a', 26);
  uint64_t spaces   = class_mask<Bytes, BITS> (p, ' ');
  uint64_t semis    = class_mask<Bytes, BITS> (p, ';'), opens;
  uint64_t comment  = comment_bytes (semis, newlines, c.comment, opens);
  uint64_t errors = ~(digits | letters | spaces | newlines | comment);
  digits &= ~comment;
  letters &= ~comment;
  spaces &= ~comment;
  uint64_t after_d  = digits << 1 | c.digit;
  uint64_t after_l  = letters << 1 | c.letter;
  uint64_t id_space = spaces & after_d;
  uint64_t items    = newlines | (spaces & after_l);
  uint64_t starts   = (items | comment) << 1 | c.end; /* item starts */
  uint64_t tags     = letters & (id_space << 1 | c.id_space);
  uint64_t zeros    = class_mask<Bytes, BITS> (p, '0');
  errors |= (digits & ~after_d & (zeros | ~starts)) /* an id's first digit */
            | (spaces & ~(after_d | after_l)) | (letters & ~(after_l | tags))
            | ((newlines | opens) & ~starts);
  c = { digits >> 63, letters >> 63, id_space >> 63, (items | comment) >> 63,
        c.comment };
  return { items, newlines, tags, errors };
}

/* Whether the code's target counts bits in one instruction. */
#if defined(__POPCNT__) || defined(__aarch64__)
constexpr bool BASELINE_POPCOUNT = true;
#else
constexpr bool BASELINE_POPCOUNT = false;
#endif

/* Tags listed before the second pass checks them, and the most one block
 * holds ("1 a " is the shortest entry), for which the list has room. */
constexpr size_t CHUNK_TAGS = 256, BLOCK_TAGS = 16;

/* Without a popcount instruction std::popcount is a library call. */
template <bool POPCOUNT>
[[gnu::always_inline]] inline uint64_t
bit_count (uint64_t x)
{
  if constexpr (POPCOUNT) return static_cast<uint64_t> (std::popcount (x));
  x = x - (x >> 1 & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + (x >> 2 & 0x3333333333333333u);
  return (((x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu) * 0x0101010101010101u) >> 56;
}

/* Appends the offsets of the bits of `bits` (a block at `base`) to `at`,
 * eight without a branch (the empty asm hides that the mask may run out
 * before the eighth) and the rest in a loop; returns their number. */
template <bool POPCOUNT>
[[gnu::always_inline]] inline size_t
append_offsets (uint32_t *at, uint64_t bits, size_t base)
{
  size_t n = bit_count<POPCOUNT> (bits);
  for (size_t i = 0; i < 8; i++, bits &= bits - 1) {
    asm("" : "+r"(bits));
    at[i] = static_cast<uint32_t> (base + std::countr_zero (bits));
  }
  for (size_t i = 8; i < n; i++, bits &= bits - 1)
    at[i] = static_cast<uint32_t> (base + std::countr_zero (bits));
  return n;
}

/* `checked` extended up to the entry of the first bad one of the n tags at
 * `at`, whose id begins right after the last item. */
[[gnu::noinline]] VorlFormatWalk
cut_at_bad_tag (const char *p,
                const uint32_t *at,
                [[maybe_unused]] size_t n,
                uint64_t over_cap,
                VorlFormatWalk checked)
{
  size_t i = 0;
  while (!bad_tag (tag_word (p + at[i]), over_cap))
    i++;
  assert (i < n && "a bad tag was found before");
  size_t id = at[i] - 1; /* the id's space */
  while (id > checked.taken && static_cast<unsigned> (p[id - 1] - '0') < 10u)
    id--;
  for (size_t k = checked.taken; k < id; k++)
    if (p[k] == '\n') checked.lines++, checked.line_start = k + 1;
  if (i) checked.tag_offset = at[i - 1];
  checked.taken = id;
  return checked;
}

/* The walk over the block check `CHECK` and its `Carry`; `APPEND` lists a
 * block's tag offsets.  Blocks are checked a chunk (CHUNK_TAGS tags) at a
 * time, then the chunk's tags; its items count once its tags pass. */
template <class Carry, auto CHECK, bool POPCOUNT,
          auto APPEND = append_offsets<POPCOUNT>>
[[gnu::always_inline]] inline VorlFormatWalk
walk (const char *p, size_t size, int32_t cap)
{
  /* The bytes of tag words past the tag buffer: a tag fits when its letters
   * and zero byte do, so its space lies below byte `cap`. */
  uint64_t over_cap = cap >= 8 ? 0 : ~uint64_t{ 0 } << (8 * cap);
  VorlFormatWalk checked{ 0, 0, 0, VORL_FORMAT_NO_TAG }; /* tags passed */
  Carry carry{};
  uint32_t at[CHUNK_TAGS + BLOCK_TAGS];
  size_t listed = 0, off = 0;
  bool no_error = true; /* no block so far holds a byte the check rejects */
  while (no_error && size - off >= VORL_FORMAT_WALK_MIN) {
    VorlFormatWalk unchecked = checked; /* the chunk's tags not yet passed */
    while (no_error && listed < CHUNK_TAGS
           && size - off >= VORL_FORMAT_WALK_MIN) {
      BlockMasks m   = CHECK (p + off, carry);
      uint64_t valid = (m.errors & -m.errors) - 1; /* before the first */
      uint64_t nl = m.newlines & valid, items = m.items & valid;
      unchecked.lines += bit_count<POPCOUNT> (nl);
      unchecked.line_start
          = nl ? off + BLOCK - std::countl_zero (nl) : unchecked.line_start;
      unchecked.taken
          = items ? off + BLOCK - std::countl_zero (items) : unchecked.taken;
      listed += APPEND (at + listed, m.tags & valid, off);
      no_error = m.errors == 0;
      off += BLOCK;
    }
    /* The last tag listed may belong to an entry that has not ended: it is
     * checked with the next chunk, whose list it opens. */
    bool unended = listed && at[listed - 1] >= unchecked.taken;
    size_t ended = listed - unended;
    uint64_t bad = 0, words = 0; /* words: for the bytes past the buffer */
#pragma GCC unroll 4
    for (size_t i = 0; i < ended; i++) {
      uint64_t word = tag_word (p + at[i]);
      bad |= bad_tag (word, 0);
      words |= word;
    }
    if (bad | (words & over_cap))
      return cut_at_bad_tag (p, at, ended, over_cap, checked);
    if (ended) unchecked.tag_offset = at[ended - 1];
    checked = unchecked;
    if (unended) at[0] = at[listed - 1]; /* opens the next chunk's list */
    listed = unended;
  }
  return checked;
}

/* ------------------------------------------------------------ variants -- */

constexpr auto lacks_nothing = [] () -> const char * { return nullptr; };

struct Variant
{
  const char *name;
  VorlFormatWalk (*walk) (const char *, size_t, int32_t);
  const char *(*lacks)() = lacks_nothing; /* a feature the processor lacks */
};

/* The walk of a variant that needs no feature beyond its target's. */
template <class Bytes, auto BITS, bool POPCOUNT>
[[gnu::flatten]] VorlFormatWalk
compare_walk (const char *p, size_t size, int32_t cap)
{
  return walk<ClassesBefore, compare_check<Bytes, BITS>, POPCOUNT> (p, size,
                                                                   cap);
}

/* A variant's features are one list, F ("name") ..., written once; macros
 * make of it the target its code is compiled for (after SSE2, which every
 * x86-64 has) and the check that the processor has them (literals only). */
#define VORLFMT_TARGET_ITEM(name) "," name
#define VORLFMT_TARGET(features)                                               \
  gnu::target ("sse2" features (VORLFMT_TARGET_ITEM))
#define VORLFMT_LACKS(name)                                                    \
  if (!__builtin_cpu_supports (name)) return name;
#define VORLFMT_FIRST_LACKING(features)                                        \
  [] () -> const char * { features (VORLFMT_LACKS) return nullptr; }

/* ---- portable: eight lanes are one word, whose high bits a
 * multiplication gathers. */
inline uint64_t
portable_bits (Bytes8 m)
{
  return (((load64 (&m) & 0x8080808080808080u) >> 7) * 0x0102040810204080u)
         >> 56;
}

constexpr Variant PORTABLE
    = { "portable", compare_walk<Bytes8, portable_bits, BASELINE_POPCOUNT> };

/* ---- SSE2: the compare check over 16-byte vectors. */
#ifdef VORLFMT_ON_X86
inline uint64_t
sse2_bits (Bytes16 m)
{
  return static_cast<uint16_t> (_mm_movemask_epi8 (__m128i (m)));
}

constexpr Variant SSE2
    = { "sse2", compare_walk<Bytes16, sse2_bits, BASELINE_POPCOUNT> };
#endif

/* ---- NEON: SSE2's 16-byte body; each lane keeps its bit, halves add up. */
#ifdef VORLFMT_ON_ARM
inline uint64_t
neon_bits (Bytes16 m)
{
  const uint8x16_t weights = { 1, 2, 4, 8, 16, 32, 64, 128,
                               1, 2, 4, 8, 16, 32, 64, 128 };
  uint8x16_t w = vandq_u8 (uint8x16_t (m), weights);
  return vaddv_u8 (vget_low_u8 (w)) | uint64_t{ vaddv_u8 (vget_high_u8 (w)) }
                                          << 8;
}

constexpr Variant NEON = { "neon", compare_walk<Bytes16, neon_bits, true> };
#endif

/* ---- AVX2: the compare check over 32-byte vectors. */
#ifdef VORLFMT_ON_X86
#define VORLFMT_AVX2(F) F ("avx2") F ("bmi") F ("bmi2") F ("popcnt")
[[VORLFMT_TARGET (VORLFMT_AVX2)]] inline uint64_t
avx2_bits (const Bytes32 &m)
{
  return static_cast<uint32_t> (_mm256_movemask_epi8 (__m256i (m)));
}

[[VORLFMT_TARGET (VORLFMT_AVX2), gnu::flatten]] VorlFormatWalk
walk_avx2 (const char *p, size_t size, int32_t cap)
{
  return walk<ClassesBefore, compare_check<Bytes32, avx2_bits>, true> (
      p, size, cap);
}

constexpr Variant AVX2
    = { "avx2", walk_avx2, VORLFMT_FIRST_LACKING (VORLFMT_AVX2) };
#endif

/* ---- AVX-512: the lookup check.  Within an entry the grammar's state
 * after a byte follows from its class and the class before it, and its
 * flags from the state before it and its class: two lookups in 64-byte
 * tables by two 3-bit codes check a block; comments are masked afterwards. */
#ifdef VORLFMT_ON_X86
#define VORLFMT_AVX512(F)                                                      \
  F ("avx512f") F ("avx512bw") F ("avx512vbmi") F ("avx512vbmi2") F ("bmi")   \
  F ("bmi2") F ("popcnt")
constexpr uint8_t C_DIGIT = 1 /* 1 to 9; 0 is any other byte */, C_ZERO = 2,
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
  for (int b = 'a'; b <= 'z'; b++) /* any other byte stays 0 */
    t.cls[b] = C_LETTER;
  for (int b = '1'; b <= '9'; b++)
    t.cls[b] = C_DIGIT;
  t.cls[+'0'] = C_ZERO, t.cls[+' '] = C_SPACE, t.cls[+'\n'] = C_NEWLINE;
  t.cls[+';'] = C_SEMI; /* unary + : an int subscript, not a char */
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

/* The lookup check's carry: the block before's codes (0: an item start). */
struct CodesBefore
{
  __m512i classes, states;
  uint64_t comment;
};

/* Looks up `t` by the codes of the bytes before (of `last` and `now`) and
 * the classes.  Zero-masked forms: the plain ones make GCC 12 warn. */
[[VORLFMT_TARGET (VORLFMT_AVX512)]] inline __m512i
lookup (const uint8_t *t, __m512i last, __m512i now, __m512i classes)
{
  __m512i up = _mm512_permutex2var_epi8 (
      last, _mm512_loadu_si512 (CODE_TABLES.up), now);
  __m512i index = _mm512_or_si512 (_mm512_slli_epi16 (up, 3), classes);
  return _mm512_maskz_permutexvar_epi8 (~0ull, index, _mm512_loadu_si512 (t));
}

[[VORLFMT_TARGET (VORLFMT_AVX512)]] inline BlockMasks
lookup_check (const char *p, CodesBefore &c)
{
  __m512i v       = _mm512_loadu_si512 (p);
  __m512i classes = _mm512_maskz_permutex2var_epi8 (
      ~_mm512_movepi8_mask (v), _mm512_loadu_si512 (CODE_TABLES.cls), v,
      _mm512_loadu_si512 (CODE_TABLES.cls + 64)); /* 0x80 and up: other */
  __m512i states = lookup (CODE_TABLES.next, c.classes, classes, classes);
  __m512i flags  = lookup (CODE_TABLES.flags, c.states, states, classes);
  c.classes      = classes;
  c.states       = states;
  uint64_t newlines
      = _mm512_cmpeq_epi8_mask (classes, _mm512_set1_epi8 (C_NEWLINE));
  uint64_t semis = _mm512_cmpeq_epi8_mask (classes, _mm512_set1_epi8 (C_SEMI));
  uint64_t into  = c.comment, opens;
  uint64_t comment = comment_bytes (semis, newlines, c.comment, opens);
  /* A comment's bytes after its ";" and the newline that closes it are
   * valid whatever the lookups said. */
  uint64_t free = (comment & ~opens) | (newlines & (comment << 1 | into));
  return { _mm512_test_epi8_mask (flags, _mm512_set1_epi8 (F_END)) & ~comment,
           newlines,
           _mm512_test_epi8_mask (flags, _mm512_set1_epi8 (F_TAG)) & ~comment,
           _mm512_test_epi8_mask (flags, _mm512_set1_epi8 (F_ERROR)) & ~free };
}

/* The compress packs the bits' offsets as bytes, widened and stored (always
 * BLOCK_TAGS of them): the one step that needs VBMI2; the generic list in its
 * place is a quarter slower (27.0-31.0 against 20.5-24.9 ms per 100 MiB). */
[[VORLFMT_TARGET (VORLFMT_AVX512)]] inline size_t
append_compressed (uint32_t *at, uint64_t bits, size_t base)
{
  __m512i packed
      = _mm512_maskz_compress_epi8 (bits, _mm512_loadu_si512 (CODE_TABLES.up));
  __m512i wide = _mm512_maskz_cvtepu8_epi32 (
      0xffff, _mm512_maskz_extracti32x4_epi32 (0xf, packed, 0));
  __m512i at0 = _mm512_set1_epi32 (static_cast<int> (base) - 63);
  _mm512_storeu_si512 (at, _mm512_add_epi32 (wide, at0));
  assert (std::popcount (bits) <= int{ BLOCK_TAGS } && "a block's tags");
  return static_cast<size_t> (std::popcount (bits));
}

[[VORLFMT_TARGET (VORLFMT_AVX512), gnu::flatten]] VorlFormatWalk
walk_avx512 (const char *p, size_t size, int32_t cap)
{
  return walk<CodesBefore, lookup_check, true, append_compressed> (p, size,
                                                                   cap);
}

constexpr Variant AVX512
    = { "avx512", walk_avx512, VORLFMT_FIRST_LACKING (VORLFMT_AVX512) };
#endif

/* ----------------------------------------------------------- the choice -- */

/* Every variant built, best first; the portable one lacks nothing. */
constexpr const Variant *VARIANTS[] = {
#ifdef VORLFMT_ON_X86
  &AVX512, &AVX2, &SSE2,
#elif defined(VORLFMT_ON_ARM)
  &NEON,
#endif
  &PORTABLE,
};

const Variant *
best_runnable()
{
  for (size_t i = 0;; i++)
    if (!VARIANTS[i]->lacks()) return VARIANTS[i];
}

/* The variant every walk runs, chosen at the first; only the tests' hook
 * below sets another. */
const Variant *&
chosen()
{
  static const Variant *variant = best_runnable();
  return variant;
}

} // namespace

VorlFormatWalk
vorl_format_walk (const char *bytes, size_t size, int32_t cap)
{
  /* Checked here, once for every variant: an always_inline walk's own
   * lines are not counted where it runs. */
  assert (cap >= 0 && "a tag buffer of negative size");
  if (size > VORL_FORMAT_WALK_LIMIT) size = VORL_FORMAT_WALK_LIMIT;
  return chosen()->walk (bytes, size, cap);
}

/* For tests and benchmarks only; see tests/input/vorlfmt_walk_testing.hpp. */
namespace vorlane_testing {
const char *
walk_variant()
{
  return chosen()->name;
}

const char *
force_walk (const char *name)
{
  const Variant *pick = name ? nullptr : best_runnable();
  for (const Variant *v : VARIANTS)
    if (name && std::strcmp (v->name, name) == 0) pick = v;
  if (!pick) return "not built";
  if (const char *lack = pick->lacks()) return lack;
  chosen() = pick;
  return nullptr;
}
} // namespace vorlane_testing
