/* The tag list and its table; see the header.  The table is built and
 * checked at compile time, so a tag added that shares a slot with another
 * stops the build instead of going unrecognised. */
#include "core/input/vorlfmt_tags.hpp"

#include <string_view>

namespace {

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

/* The word of a tag of at most VORL_FORMAT_TAG_MAX letters. */
constexpr uint64_t
pack (std::string_view tag)
{
  uint64_t word = uint64_t{ ' ' } << (8 * tag.size());
  for (size_t i = 0; i < tag.size(); i++)
    word |= uint64_t{ static_cast<uint8_t> (tag[i]) } << (8 * i);
  return word;
}

constexpr std::array<uint64_t, 128> WORDS = [] {
  std::array<uint64_t, 128> t{};
  for (std::string_view tag : TAGS)
    t[vorl_format_tag_slot (pack (tag))] = pack (tag);
  return t;
}();

/* A tag that shares its slot with another overwrote it or was overwritten. */
static_assert (
    [] {
      for (std::string_view tag : TAGS)
        if (tag.empty() || tag.size() > VORL_FORMAT_TAG_MAX
            || WORDS[vorl_format_tag_slot (pack (tag))] != pack (tag))
          return false;
      return true;
    }(),
    "the 65 tags no longer hash to distinct slots");

} // namespace

constinit const std::array<uint64_t, 128> vorl_format_tag_words = WORDS;

bool
vorl_format_is_tag (const char *letters, size_t len)
{
  if (len == 0 || len > VORL_FORMAT_TAG_MAX) return false;
  uint64_t word = pack ({ letters, len });
  return vorl_format_tag_words[vorl_format_tag_slot (word)] == word;
}
