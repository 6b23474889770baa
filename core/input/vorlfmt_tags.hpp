/* The 65 tags of the VORL format and the perfect hash that recognises them.
 * A tag is looked at as one 64-bit word: its letters from the low byte up,
 * then the space that ends it, then zero bytes, which gives every tag of up
 * to seven letters (all 65 are) a word of its own.  Each listed word sits in
 * its own slot of a table of 128, so one multiplication, one load and one
 * compare tell whether eight bytes of input begin with a listed tag and its
 * space.  The table is constant and shared; nothing here allocates. */
#ifndef VORLANE_CORE_INPUT_VORLFMT_TAGS_HPP
#define VORLANE_CORE_INPUT_VORLFMT_TAGS_HPP

#include <array>
#include <cstddef>
#include <cstdint>

/* Letters of the longest tag ("implies"). */
constexpr size_t VORL_FORMAT_TAG_MAX = 7;

/* The slot of `word` in the table. */
constexpr uint32_t
vorl_format_tag_slot (uint64_t word)
{
  /* Searched for so that the 65 words land in 65 distinct slots of 128. */
  return static_cast<uint32_t> ((word * 0x65ebff7ed866121du) >> 57);
}

/* Each slot holds the word of its tag, or 0. */
extern const std::array<uint64_t, 128> vorl_format_tag_words;

/* Whether the `len` letters at `letters` form one of the 65 tags, exactly. */
bool vorl_format_is_tag (const char *letters, size_t len);

#endif
