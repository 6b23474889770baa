/* The block walk of the VORL reader.  A walk checks a buffer that begins at
 * an item's start in blocks of 64 bytes and takes the whole items it can
 * prove well formed (entries with listed tags that fit the tag buffer,
 * empty lines, comments); the reader's byte-by-byte machine goes on from
 * there and alone decides errors.  Block k (bytes 64k to 64k+63) is looked
 * at only while the buffer holds 64k + 72 bytes: a tag starting at its last
 * byte is read as one 8-byte word.  There is a variant per instruction set
 * (AVX-512, AVX2, SSE2, NEON, portable), all taking exactly the same; the
 * first walk picks the best one the processor runs, for every walk. */
#ifndef VORLANE_CORE_INPUT_VORLFMT_WALK_HPP
#define VORLANE_CORE_INPUT_VORLFMT_WALK_HPP

#include <cstddef>
#include <cstdint>

/* Bytes a buffer must hold for the walk to look at it at all. */
constexpr size_t VORL_FORMAT_WALK_MIN = 72;

/* A walk looks at no more than this in one call, so offsets fit 32 bits. */
constexpr size_t VORL_FORMAT_WALK_LIMIT = size_t{ 1 } << 30;

/* `tag_offset` of a walk that took no entry. */
constexpr size_t VORL_FORMAT_NO_TAG = SIZE_MAX;

/* What a walk took; offsets count from the buffer's first byte. */
struct VorlFormatWalk
{
  size_t taken;      /* bytes of the whole items taken; 0 for none */
  uint64_t lines;    /* newlines among them */
  size_t line_start; /* offset after the last of those newlines, or 0 */
  size_t tag_offset; /* first letter of the last tag taken, or
                        VORL_FORMAT_NO_TAG */
};

/* Walks `size` bytes (at most VORL_FORMAT_WALK_LIMIT of them are looked at)
 * that begin at an item's start.  An entry whose tag's letters and zero
 * byte need more than `cap` bytes is left to the caller, whose tag buffer
 * must grow for it. */
VorlFormatWalk vorl_format_walk (const char *bytes, size_t size, int32_t cap);

#endif
