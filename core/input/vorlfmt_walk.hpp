/* The block walk of the VORL reader and the format's tag list.  The walk
 * checks the bytes of a buffer 64 at a time with byte-class masks and takes
 * the whole items that it can prove well formed (entries with listed tags,
 * empty lines, comments), stopping before the first byte it cannot; it
 * never decides an error, which the reader's byte-by-byte machine does from
 * where the walk stopped.  It is compiled for each instruction set the
 * build allows (AVX-512, AVX2, SSE2, and any processor) and the best one
 * the processor runs is chosen at the first call. */
#ifndef VORLANE_CORE_INPUT_VORLFMT_WALK_HPP
#define VORLANE_CORE_INPUT_VORLFMT_WALK_HPP

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes a buffer must hold for the walk to look at it at all. */
#define VORL_FORMAT_WALK_MIN 72

/* `tag` of a walk that took no entry. */
#define VORL_FORMAT_NO_TAG SIZE_MAX

/* What a walk took: offsets count from the buffer's first byte. */
typedef struct VorlFormatWalk
{
  size_t taken;      /* bytes of the whole items taken; 0 for none */
  uint64_t lines;    /* newlines among them */
  size_t line_start; /* offset after the last of those newlines, or 0 */
  size_t tag;        /* first letter of the last tag taken, or
                        VORL_FORMAT_NO_TAG */
} VorlFormatWalk;

/* Walks `size` bytes that begin at an item's start.  Tags of `cap` letters
 * or more are left to the caller (the tag buffer must grow for them). */
VorlFormatWalk vorl_format_walk (const char *bytes, size_t size, int32_t cap);

/* Whether the `len` letters at `letters` form one of the 65 tags, exactly. */
int vorl_format_is_tag (const char *letters, size_t len);

/* Name of the instruction set the walk runs on: "avx512", "avx2", "sse2"
 * or "portable". */
const char *vorl_format_walk_isa (void);

#ifdef __cplusplus
}
#endif

#endif
