/* The block walk of the VORL reader; see the header.
 *
 * Bit k of every mask stands for byte k of a block of 64.  The grammar is
 * local: whether a byte may stand where it stands follows from its class,
 * the class of the byte before it and whether it lies in a comment, so a
 * block is checked whole and hands the next only a small carry.  Tags are
 * checked in a second pass over the offsets of their first letters, one
 * table lookup each (vorlfmt_tags).  The walk takes the items that end
 * before the first byte the check rejects and before the entry of the first
 * bad tag.
 *
 * Two block checks: one body over vectors of W bytes (8 on any processor,
 * 16 with SSE2 or NEON, 32 with AVX2) finds byte-class masks with compares
 * and checks them with mask arithmetic, and only its lane-mask-to-bits step
 * is written per instruction set; AVX-512 with VBMI finds each byte's
 * grammar state in vector lanes with table lookups, which leaves little
 * scalar work and walks a quarter faster than the masks would there.  Each
 * variant is a function with its target attribute that inlines the walk.
 * VORLFMT_WALK_AVX512, _AVX2, _SSE2 and _NEON (1 or 0) say which are built
 * beside the portable one; by default every one the target can have. */
#include "core/input/vorlfmt_walk.hpp"

#include "core/input/vorlfmt_tags.hpp"

#include <bit>
#include <cassert>
#include <cstring>
#include <initializer_list>
#include <iterator>

#if defined(__x86_64__)
#define VORLFMT_ON_X86 1
#else
#define VORLFMT_ON_X86 0
#endif
#if defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VORLFMT_ON_ARM 1
#else
#define VORLFMT_ON_ARM 0
#endif
#ifndef VORLFMT_WALK_AVX512
#define VORLFMT_WALK_AVX512 VORLFMT_ON_X86
#endif
#ifndef VORLFMT_WALK_AVX2
#define VORLFMT_WALK_AVX2 VORLFMT_ON_X86
#endif
#ifndef VORLFMT_WALK_SSE2
#define VORLFMT_WALK_SSE2 VORLFMT_ON_X86
#endif
#ifndef VORLFMT_WALK_NEON
#define VORLFMT_WALK_NEON VORLFMT_ON_ARM
#endif
#if VORLFMT_ON_X86
#include <immintrin.h>
#endif
#if VORLFMT_WALK_NEON
#include <arm_neon.h>
#endif

namespace {

/* ---------------------------------------------------------------- tags -- */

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
  return (vorl_format_tag_words[vorl_format_tag_slot (word)] ^ word)
         | (word & past);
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
 * and is left saying whether one runs out of it.  Adding each stretch's
 * first byte to the bytes that are neither ";" nor newline carries it up
 * to the stretch's first event.  For 8 of the 64 bytes (byte 0 leftmost):
 *
 *   byte                         ;  a  \n ;  ;  \n b  ;
 *   stretch starts (into = 0)    1  .  .  1  .  .  1  .
 *   neither ";" nor newline      .  1  .  .  .  .  1  .
 *   their sum                    1  1  .  1  .  .  .  1   (carries 6 to 7)
 *   opens: the sum's ";"         1  .  .  1  .  .  .  1
 *   comment: newlines - opens    1  1  .  1  1  .  .  1 ... on to byte 63
 *
 * The subtraction borrows from each opener up to the newline that closes
 * it, or on out of the block (into becomes 1); a comment running into the
 * block covers the bytes before its first newline. */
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

/* Lane masks (each lane 0 or 0xff) to bits, lane k to bit k. */
typedef unsigned char V8 __attribute__ ((vector_size (8)));
typedef unsigned char V16 __attribute__ ((vector_size (16)));

/* Any processor: eight lanes are one word, whose high bits a
 * multiplication gathers. */
inline uint64_t
lane_bits (V8 m)
{
  return (((load64 (&m) & 0x8080808080808080u) >> 7) * 0x0102040810204080u)
         >> 56;
}

#if VORLFMT_WALK_SSE2
inline uint64_t
lane_bits (V16 m)
{
  return static_cast<uint16_t> (_mm_movemask_epi8 (__m128i (m)));
}
#endif

#if VORLFMT_WALK_NEON
/* Each lane keeps its bit of a byte, and the bytes of each half add up. */
inline uint64_t
lane_bits (V16 m)
{
  const uint8x16_t weights = { 1, 2, 4, 8, 16, 32, 64, 128,
                               1, 2, 4, 8, 16, 32, 64, 128 };
  uint8x16_t w = vandq_u8 (uint8x16_t (m), weights);
  return vaddv_u8 (vget_low_u8 (w)) | uint64_t{ vaddv_u8 (vget_high_u8 (w)) }
                                          << 8;
}
#endif

#if VORLFMT_WALK_AVX2
#define VORLFMT_AVX2 gnu::target ("avx2,bmi,bmi2,popcnt")
typedef unsigned char V32 __attribute__ ((vector_size (32)));

[[VORLFMT_AVX2]] inline uint64_t
lane_bits (const V32 &m)
{
  return static_cast<uint32_t> (_mm256_movemask_epi8 (__m256i (m)));
}
#endif

/* Whether the processor the code is compiled for counts bits in one
 * instruction: a property of each target, given by its compiler flags. */
#if defined(__POPCNT__) || defined(__aarch64__)
constexpr bool BASELINE_POPCOUNT = true;
#else
constexpr bool BASELINE_POPCOUNT = false;
#endif

/* The mask check's carry from block to block: the classes of the byte
 * before the block, as a walk starts (at an item start). */
template <class V, bool POPCOUNT> struct MaskCarry
{
  static constexpr bool FAST_POPCOUNT = POPCOUNT;
  uint64_t digit = 0, letter = 0, id_space = 0, end = 1, comment = 0;
};

/* The bytes of a block equal to `c`, or, with `n`, below c + n. */
template <class V>
[[gnu::always_inline]] inline uint64_t
class_mask (const char *p, unsigned char c, unsigned char n = 1)
{
  uint64_t m = 0;
  for (size_t k = 0; k < 64; k += sizeof (V)) {
    V v;
    std::memcpy (&v, p + k, sizeof v);
    m |= lane_bits (V (n == 1 ? v == c : V (v - c) < n)) << k;
  }
  return m;
}

template <class V, bool P>
[[gnu::always_inline]] inline Verdict
check_block (const char *p, MaskCarry<V, P> &c)
{
  uint64_t newlines = class_mask<V> (p, '\n');
  uint64_t digits   = class_mask<V> (p, '0', 10);
  uint64_t letters  = class_mask<V> (p, 'a', 26);
  uint64_t spaces = class_mask<V> (p, ' '), opens;
  uint64_t comment
      = comment_bytes (class_mask<V> (p, ';'), newlines, c.comment, opens);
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
  errors |= (digits & ~after_d & (class_mask<V> (p, '0') | ~starts)) /* id */
            | (spaces & ~(after_d | after_l)) | (letters & ~(after_l | tags))
            | ((newlines | opens) & ~starts);
  c.digit    = digits >> 63;
  c.letter   = letters >> 63;
  c.id_space = id_space >> 63;
  c.end      = (items | comment) >> 63;
  return { items, newlines, tags, errors };
}

#if VORLFMT_WALK_AVX512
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

/* The lane check's carry from block to block: the codes of the block
 * before (its byte 63 counts; zero is an item start) and whether a comment
 * runs on. */
struct LaneCarry
{
  static constexpr bool FAST_POPCOUNT = true;
  __m512i classes, states;
  uint64_t comment;
};

[[VORLFMT_AVX512]] inline __m512i
load_table (const uint8_t *t)
{
  return _mm512_loadu_si512 (t);
}

/* The lookup in `t` by the codes of the bytes before (from the blocks
 * `last` and `now`) and the classes.  (The zero-masked forms here and
 * below: the plain ones make GCC 12 warn about its own headers.) */
[[VORLFMT_AVX512]] inline __m512i
lookup (const uint8_t *t, __m512i last, __m512i now, __m512i classes)
{
  __m512i up
      = _mm512_permutex2var_epi8 (last, load_table (CODE_TABLES.up), now);
  __m512i index = _mm512_or_si512 (_mm512_slli_epi16 (up, 3), classes);
  return _mm512_maskz_permutexvar_epi8 (~0ull, index, load_table (t));
}

/* The lanes whose flags have `f`. */
[[VORLFMT_AVX512]] inline uint64_t
lanes_flagged (__m512i flags, uint8_t f)
{
  return _mm512_test_epi8_mask (flags, _mm512_set1_epi8 (char (f)));
}

[[VORLFMT_AVX512]] inline Verdict
check_block (const char *p, LaneCarry &st)
{
  __m512i v       = _mm512_loadu_si512 (p);
  __m512i classes = _mm512_maskz_permutex2var_epi8 (
      ~_mm512_movepi8_mask (v), load_table (CODE_TABLES.cls), v,
      load_table (CODE_TABLES.cls + 64)); /* 0x80 and up: other */
  __m512i states = lookup (CODE_TABLES.next, st.classes, classes, classes);
  __m512i flags  = lookup (CODE_TABLES.flags, st.states, states, classes);
  st.classes     = classes;
  st.states      = states;
  uint64_t newlines
      = _mm512_cmpeq_epi8_mask (classes, _mm512_set1_epi8 (C_NEWLINE));
  uint64_t semis = _mm512_cmpeq_epi8_mask (classes, _mm512_set1_epi8 (C_SEMI));
  uint64_t into  = st.comment, opens;
  uint64_t comment = comment_bytes (semis, newlines, st.comment, opens);
  /* A comment's bytes after its ";" and the newline that closes it are
   * valid whatever the lookups said. */
  uint64_t free = (comment & ~opens) | (newlines & (comment << 1 | into));
  return { lanes_flagged (flags, F_END) & ~comment, newlines,
           lanes_flagged (flags, F_TAG) & ~comment,
           lanes_flagged (flags, F_ERROR) & ~free };
}

/* The compress instruction packs the offsets of the bits as bytes; a block
 * holds 16 tags at most, whose offsets are widened and stored.  This is the
 * one step that needs VBMI2: the generic loop below in its place makes the
 * reader about a quarter slower (27-30 ms against 20-24 ms per 100 MiB). */
[[VORLFMT_AVX512]] inline size_t
append_offsets (uint32_t *at, uint64_t bits, size_t base, LaneCarry &)
{
  __m512i packed
      = _mm512_maskz_compress_epi8 (bits, load_table (CODE_TABLES.up));
  __m512i wide = _mm512_maskz_cvtepu8_epi32 (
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

/* Without a popcount instruction std::popcount is a library call. */
template <bool FAST>
[[gnu::always_inline]] inline uint64_t
bit_count (uint64_t x)
{
  if constexpr (FAST) return static_cast<uint64_t> (std::popcount (x));
  x = x - (x >> 1 & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + (x >> 2 & 0x3333333333333333u);
  return (((x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu) * 0x0101010101010101u) >> 56;
}

/* Appends the offsets of the bits of `bits` (a block at `base`) to `at`,
 * eight without a branch and the rest in a loop; returns their number.
 * The empty asm hides that the mask may run out before the eighth, which
 * would otherwise turn each step into a branch that mispredicts. */
template <class Carry>
[[gnu::always_inline]] inline size_t
append_offsets (uint32_t *at, uint64_t bits, size_t base, Carry &)
{
  size_t n = bit_count<Carry::FAST_POPCOUNT> (bits);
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
  if (i) done.tag_offset = at[i - 1];
  done.taken = id;
  return done;
}

template <class Carry>
[[gnu::always_inline]] inline VorlFormatWalk
walk (const char *p, size_t size, int32_t cap)
{
  assert (cap >= 0 && "a tag buffer of negative size");
  /* The bytes of tag words past the tag buffer: a tag fits when its letters
   * and zero byte do, so its space lies below byte `cap`. */
  uint64_t past = cap >= 8 ? 0 : ~uint64_t{ 0 } << (8 * cap);
  VorlFormatWalk done{ 0, 0, 0, VORL_FORMAT_NO_TAG };
  Carry carry{};
  uint32_t at[CHUNK_TAGS + BLOCK];
  size_t listed = 0, off = 0;
  bool clean = true;
  while (clean && size - off >= VORL_FORMAT_WALK_MIN) {
    VorlFormatWalk next = done;
    while (clean && listed < CHUNK_TAGS && size - off >= VORL_FORMAT_WALK_MIN) {
      Verdict v      = check_block (p + off, carry);
      uint64_t valid = (v.errors & -v.errors) - 1; /* before the first */
      uint64_t nl = v.newlines & valid, items = v.items & valid;
      next.lines += bit_count<Carry::FAST_POPCOUNT> (nl);
      next.line_start = nl ? off + 64 - std::countl_zero (nl) : next.line_start;
      next.taken = items ? off + 64 - std::countl_zero (items) : next.taken;
      listed += append_offsets (at + listed, v.tags & valid, off, carry);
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
    if (ended) next.tag_offset = at[ended - 1];
    done = next;
    if (open) at[0] = at[ended];
    listed = open;
  }
  return done;
}

/* ------------------------------------------------------------ variants -- */

[[gnu::flatten]] VorlFormatWalk
walk_portable (const char *p, size_t size, int32_t cap)
{
  return walk<MaskCarry<V8, BASELINE_POPCOUNT>> (p, size, cap);
}

#if VORLFMT_WALK_SSE2 || VORLFMT_WALK_NEON
[[gnu::flatten]] VorlFormatWalk
walk_v16 (const char *p, size_t size, int32_t cap)
{
  return walk<MaskCarry<V16, BASELINE_POPCOUNT>> (p, size, cap);
}
#endif

#if VORLFMT_WALK_AVX2
[[VORLFMT_AVX2, gnu::flatten]] VorlFormatWalk
walk_avx2 (const char *p, size_t size, int32_t cap)
{
  return walk<MaskCarry<V32, true>> (p, size, cap);
}
#endif

#if VORLFMT_WALK_AVX512
[[VORLFMT_AVX512, gnu::flatten]] VorlFormatWalk
walk_avx512 (const char *p, size_t size, int32_t cap)
{
  return walk<LaneCarry> (p, size, cap);
}
#endif

#if VORLFMT_WALK_AVX2 || VORLFMT_WALK_AVX512
/* A processor feature a variant needs, and whether this processor has it. */
struct Feature
{
  const char *name;
  bool present;
};

/* A macro because the builtin takes only a literal. */
#define VORLFMT_CPU(name) Feature{ name, __builtin_cpu_supports (name) != 0 }

/* The first feature missing, or null. */
const char *
first_missing (std::initializer_list<Feature> features)
{
  for (const Feature &f : features)
    if (!f.present) return f.name;
  return nullptr;
}
#endif

#if VORLFMT_WALK_AVX2
const char *
avx2_missing()
{
  return first_missing ({ VORLFMT_CPU ("avx2"), VORLFMT_CPU ("bmi"),
                          VORLFMT_CPU ("bmi2"), VORLFMT_CPU ("popcnt") });
}
#endif

#if VORLFMT_WALK_AVX512
const char *
avx512_missing()
{
  return first_missing ({ VORLFMT_CPU ("avx512f"), VORLFMT_CPU ("avx512bw"),
                          VORLFMT_CPU ("avx512vbmi"),
                          VORLFMT_CPU ("avx512vbmi2"), VORLFMT_CPU ("bmi"),
                          VORLFMT_CPU ("bmi2"), VORLFMT_CPU ("popcnt") });
}
#endif

struct Variant
{
  const char *name;
  VorlFormatWalk (*walk) (const char *, size_t, int32_t);
  const char *(*missing)(); /* the feature the processor lacks, or null */
};

/* Every variant built, best first; the portable one runs anywhere. */
const Variant VARIANTS[] = {
#if VORLFMT_WALK_AVX512
  { "avx512", walk_avx512, avx512_missing },
#endif
#if VORLFMT_WALK_AVX2
  { "avx2", walk_avx2, avx2_missing },
#endif
#if VORLFMT_WALK_SSE2
  { "sse2", walk_v16, nullptr },
#endif
#if VORLFMT_WALK_NEON
  { "neon", walk_v16, nullptr },
#endif
  { "portable", walk_portable, nullptr },
};

/* The feature this processor lacks for `v`, or null when it runs `v`. */
const char *
lack_of (const Variant &v)
{
  return v.missing ? v.missing() : nullptr;
}

const Variant &
best()
{
  static const Variant &chosen = [] () -> const Variant & {
    for (const Variant &v : VARIANTS)
      if (!lack_of (v)) return v;
    return VARIANTS[std::size (VARIANTS) - 1];
  }();
  return chosen;
}

const Variant *used = nullptr; /* set by vorl_format_walk_use only */

const Variant &
current()
{
  return used ? *used : best();
}

} // namespace

VorlFormatWalk
vorl_format_walk (const char *bytes, size_t size, int32_t cap)
{
  if (size > VORL_FORMAT_WALK_LIMIT) size = VORL_FORMAT_WALK_LIMIT;
  return current().walk (bytes, size, cap);
}

const char *
vorl_format_walk_isa()
{
  return current().name;
}

const char *
vorl_format_walk_use (const char *name)
{
  if (!name) {
    used = nullptr;
    return nullptr;
  }
  for (const Variant &v : VARIANTS) {
    if (std::strcmp (v.name, name) != 0) continue;
    if (const char *lack = lack_of (v)) return lack;
    used = &v;
    return nullptr;
  }
  return "not built";
}
