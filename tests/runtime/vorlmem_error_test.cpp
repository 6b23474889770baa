/* Located parse error messages: the sizing rule per conversion, the text of
 * the prefix for every kind of line and column (negative and extreme values
 * included: the sizing has no room for a line's sign, the builder must still
 * stay inside its buffers and return the whole text), and the accounting of
 * build-then-release. */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/runtime/vorlmem.h"
#include "tests/support/process.hpp"
#include "tests/support/misuse.hpp"
#include "tests/support/mem_fixture.hpp"
#include "tests/support/parse_error_calls.hpp"

namespace {

using vorlane_test::build;
using vorlane_test::build_sized;
using vorlane_test::sizing;

TEST (RuntimeParseErrorSizing, EachConversionAddsItsShare)
{
  struct Case
  {
    const char *what;
    size_t got, expect;
  };
  const Case cases[] = {
    { "the documented example", sizing ("abcde", "abcd%d", 7), 46 },
    { "empty format", sizing ("abcde", ""), 30 },
    { "empty name", sizing ("", ""), 25 },
    { "plain characters", sizing ("f", "hello"), 31 },
    { "%c", sizing ("f", "%c", 'x'), 27 },
    { "%u", sizing ("f", "%u", 4000000000u), 38 },
    { "%d negative", sizing ("f", "%d", INT_MIN), 38 },
    { "%s adds its length", sizing ("f", "%s", "xyz"), 29 },
    { "%s empty adds nothing", sizing ("f", "%s", ""), 26 },
    { "other conversion takes a text", sizing ("f", "%q", "hello"), 31 },
    { "%% adds the one '%' and takes nothing",
      sizing ("f", "%%%s%%", "abc"), 26 + 1 + 3 + 1 },
    { "%u at its largest, then %d at its most negative",
      sizing ("f", "%u%d", UINT_MAX, INT_MIN), 26 + 12 + 12 },
    { "mixed, in order",
      sizing ("in.smt2", "'%c' at %d of %s (%u)", 'a', 3, "tok", 9u),
      7 + 25 + 3 + 4 + 12 + 4 + 3 + 2 + 12 + 1 },
  };
  for (const Case &c : cases)
    EXPECT_EQ (c.got, c.expect) << c.what;
}

class RuntimeParseErrorBuild : public vorlane_test::MemFixture
{
protected:
  /* The text, checked for its accounting, then released. */
  std::string
  take (char *text)
  {
    EXPECT_NE (text, nullptr);
    if (!text) return "";
    std::string s (text);
    EXPECT_EQ (mm->allocated, before + s.size() + 1)
        << "allocated grows by exactly the length + 1";
    vorl_freestr (mm, text);
    EXPECT_EQ (mm->allocated, before) << "vorl_freestr balances it";
    return s;
  }

  uint64_t before = 0; /* `allocated` before the text was built */
};

TEST_F (RuntimeParseErrorBuild, PrefixForEveryLineAndColumn)
{
  struct Case
  {
    int32_t line, column;
    const char *expect;
  };
  const Case cases[] = {
    { 3, 7, "in.vorl:3:7: bad 'x' in word (2 of 5)" },
    { 3, 0, "in.vorl:3: bad 'x' in word (2 of 5)" },
    { 3, -1, "in.vorl:3: bad 'x' in word (2 of 5)" },
    { 3, INT_MIN, "in.vorl:3: bad 'x' in word (2 of 5)" },
    { 0, 0, "in.vorl:0: bad 'x' in word (2 of 5)" },
    { 0, 1, "in.vorl:0:1: bad 'x' in word (2 of 5)" },
    { -5, 2, "in.vorl:-5:2: bad 'x' in word (2 of 5)" },
    { INT_MAX, INT_MAX,
      "in.vorl:2147483647:2147483647: bad 'x' in word (2 of 5)" },
    { INT_MIN, INT_MAX,
      "in.vorl:-2147483648:2147483647: bad 'x' in word (2 of 5)" },
    { INT_MIN, 0, "in.vorl:-2147483648: bad 'x' in word (2 of 5)" },
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (c.expect);
    before = mm->allocated;
    EXPECT_EQ (take (build (mm, "in.vorl", c.line, c.column,
                            "bad '%c' in %s (%d of %u)", 'x', "word", 2, 5u)),
               c.expect);
  }
}

/* The conversions that need the most room for what they print, and "%%",
 * each built with a buffer of exactly the size the sizing gives. */
TEST_F (RuntimeParseErrorBuild, WidestConversionsFitTheirSizing)
{
  before = mm->allocated;
  EXPECT_EQ (take (build (mm, "f", 1, 2, "%u%%%d%%%c", UINT_MAX, INT_MIN, 'z')),
             "f:1:2: 4294967295%-2147483648%z");
  before = mm->allocated;
  EXPECT_EQ (take (build (mm, "f", 7, 0, "100%% %s", "done")), "f:7: 100% done");
}

/* With no conversion there is no slack: the sign of the most negative line
 * needs one byte more than the sizing gives, and a column a few more with an
 * unsigned-sized prefix; the text must still come back whole. */
TEST_F (RuntimeParseErrorBuild, TextLongerThanTheSizingComesBackWhole)
{
  struct Case
  {
    const char *name, *fmt;
    int32_t line, column;
    const char *expect;
  };
  const Case cases[] = {
    { "f", "", INT_MIN, INT_MAX, "f:-2147483648:2147483647: " },
    { "", "", -1000000000, 1000000000, ":-1000000000:1000000000: " },
    { "a/b.c", "abc", INT_MIN, 1999999999,
      "a/b.c:-2147483648:1999999999: abc" },
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (c.expect);
    before = mm->allocated;
    EXPECT_EQ (take (build (mm, c.name, c.line, c.column, c.fmt)), c.expect);
  }
}

/* A caller-chosen size at or above the floor of every sizing (the name's
 * length + 25) gives the same text, however large; one below it cannot come
 * from the sizing function: a debug build stops, a release build still
 * yields the whole text. */
TEST_F (RuntimeParseErrorBuild, AnySizeGivesTheSameText)
{
  const char *name     = "name.smt2";
  const char *expect   = "name.smt2:12:34: expected ')', got 'q'";
  const size_t floor   = std::strlen (name) + 25;
  const size_t sizes[] = { floor, floor + 5, 1000 };
  for (size_t bytes : sizes) {
    SCOPED_TRACE (bytes);
    before = mm->allocated;
    EXPECT_EQ (take (build_sized (mm, bytes, name, 12, 34,
                                  "expected %s, got '%c'", "')'", 'q')),
               expect);
  }
  const size_t short_sizes[] = { 0, 1, 10, 24, floor - 1 };
  for (size_t bytes : short_sizes) {
    SCOPED_TRACE (bytes);
#ifdef NDEBUG
    before = mm->allocated;
    EXPECT_EQ (take (build_sized (mm, bytes, name, 12, 34,
                                  "expected %s, got '%c'", "')'", 'q')),
               expect);
#else
    vorlane_test::expect_stop (
        { "a buffer size below the sizing",
          "the buffer size must come from vorl_parse_error_message_length",
          [&] {
            build_sized (mm, bytes, name, 12, 34, "expected %s, got '%c'",
                         "')'", 'q');
          } });
#endif
  }
}

TEST_F (RuntimeParseErrorBuild, MessageIsExpandedAndNothingIsAdded)
{
  struct Case
  {
    std::string got;
    const char *expect;
  };
  before             = 0;
  const Case cases[] = {
    { take (build (mm, "f", 1, 2, "")), "f:1:2: " },
    { take (build (mm, "f", 1, 2, "%s", "")), "f:1:2: " },
    { take (build (mm, "f", 1, 2, "%d%u", -7, 4294967295u)),
      "f:1:2: -74294967295" },
    { take (build (mm, "f", 1, 2, "ends in a line feed\n")),
      "f:1:2: ends in a line feed\n" },
    { take (build (mm, "dir/x.vorl", 9, 0, "%c%c%c", 'a', 'b', 'c')),
      "dir/x.vorl:9: abc" },
  };
  for (const Case &c : cases)
    EXPECT_EQ (c.got, c.expect);
}

/* The scratch buffer and the copy are held together for a moment: the peak
 * is the given size plus the result, the net change only the result. */
TEST_F (RuntimeParseErrorBuild, ScratchIsCountedAndReleased)
{
  vorl_free (mm, vorl_malloc (mm, 1), 1); /* a maximum below the peak */
  size_t bytes = sizing ("abcde", "abcd%d", 7);
  ASSERT_EQ (bytes, 46u);
  char *text = build (mm, "abcde", 1, 1, "abcd%d", 7);
  EXPECT_STREQ (text, "abcde:1:1: abcd7");
  EXPECT_EQ (mm->allocated, std::strlen (text) + 1);
  EXPECT_EQ (mm->max_allocated, bytes + std::strlen (text) + 1);
  vorl_freestr (mm, text);
}

TEST (RuntimeParseErrorExhaustion, ScratchGoesThroughVorlMalloc)
{
  vorlane_test::ChildResult r = vorlane_test::run_child ([] {
    VorlMemMgr *mm = vorl_new_mem_mgr();
    build_sized (mm, SIZE_MAX / 2, "f", 1, 1, "x");
  });
  EXPECT_TRUE (r.exited_with (1)) << r.describe();
  EXPECT_EQ (r.out, "[vorlmem] out of memory in 'vorl_malloc'\n");
}

} // namespace
