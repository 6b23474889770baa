// Test support: the 65 tags of the VORL model format, in the order the
// format lists them.  Used by the reader's tests, benchmark and fuzz targets.
#ifndef VORLANE_TESTS_INPUT_VORLFMT_TAG_LIST_HPP
#define VORLANE_TESTS_INPUT_VORLFMT_TAG_LIST_HPP

#include <cstddef>

namespace vorlane_test {

inline constexpr const char *VORL_TAGS[] = {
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

inline constexpr size_t VORL_TAG_COUNT = sizeof VORL_TAGS / sizeof VORL_TAGS[0];
static_assert (VORL_TAG_COUNT == 65, "the format has 65 tags");

} // namespace vorlane_test

#endif
