/* Verbosity messages: the printed line for a table of source names and
 * prefixes, read back from a pipe in a child whose standard output is fully
 * buffered and is left with _exit, so only flushed text arrives; the level
 * rule against the live verbosity setting; and the counters: a suppressed
 * message allocates nothing, a printed one gives back its scratch copy. */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/runtime/vorlmsg.h"
#include "tests/support/capture.hpp"
#include "tests/support/process.hpp"
#include "tests/support/mem_fixture.hpp"
#include "tests/support/misuse.hpp"

namespace {

class RuntimeMsg : public vorlane_test::MemFixture
{
protected:
  void
  SetUp() override
  {
    vorlane_test::MemFixture::SetUp();
    msg = vorl_new_vorl_msg (mm, &verbosity);
  }
  void
  TearDown() override
  {
    vorl_delete_vorl_msg (msg);
    vorlane_test::MemFixture::TearDown();
  }
  void
  set_prefix (const char *p)
  {
    vorl_freestr (mm, msg->prefix);
    msg->prefix = vorl_strdup (mm, p);
  }
  /* What one message writes, as seen by a reader of standard output. */
  vorlane_test::ChildResult
  printed (const char *file, const char *text)
  {
    return vorlane_test::run_child (
        [&] { vorl_msg (msg, file, 1, "%s", text); });
  }

  int32_t verbosity = 1;       /* the setting the context reads */
  VorlMsg *msg      = nullptr; /* the context under test */
};

TEST_F (RuntimeMsg, NewContextHoldsManagerAndSetting)
{
  EXPECT_EQ (msg->mm, mm);
  EXPECT_EQ (msg->verbosity, &verbosity);
  EXPECT_EQ (msg->prefix, nullptr);
  EXPECT_EQ (mm->allocated, sizeof (VorlMsg));
}

TEST_F (RuntimeMsg, DeleteReleasesPrefixAndRecord)
{
  set_prefix ("solver 2");
  EXPECT_EQ (mm->allocated, sizeof (VorlMsg) + 9);
  /* TearDown deletes the context and checks that nothing is left. */
}

TEST_F (RuntimeMsg, LineForEverySourceNameAndPrefix)
{
  struct Case
  {
    const char *file, *prefix, *text, *expect;
  };
  const Case cases[] = {
    { "vorlparse.cpp", nullptr, "hi", "[vorlparse] hi\n" },
    { "vorlparse", nullptr, "hi", "[vorlparse] hi\n" },
    { "a.b.c", nullptr, "hi", "[a.b] hi\n" },
    { "core/input/vorlparse.cpp", nullptr, "hi",
      "[core:input:vorlparse] hi\n" },
    { "/abs/x.c", nullptr, "hi", "[:abs:x] hi\n" },
    { "core/v1.2/vorlparse", nullptr, "hi", "[core:v1] hi\n" },
    { "dir.d/sub/file", nullptr, "hi", "[dir] hi\n" },
    { "core/", nullptr, "hi", "[core:] hi\n" },
    { ".hidden", nullptr, "hi", "[] hi\n" },
    { "", nullptr, "hi", "[] hi\n" },
    { "x.cpp", "inst 1", "hi", "[x] inst 1 : hi\n" },
    { "x.cpp", "", "hi", "[x]  : hi\n" },
    { "x.cpp", nullptr, "", "[x] \n" },
    { "x.cpp", nullptr, "two\n", "[x] two\n\n" },
    { "x.cpp", "p", "100%", "[x] p : 100%\n" },
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (std::string ("source '") + c.file + "'");
    if (c.prefix) set_prefix (c.prefix);
    vorlane_test::ChildResult r = printed (c.file, c.text);
    EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED));
    EXPECT_EQ (r.out, c.expect);
    vorl_freestr (mm, msg->prefix);
    msg->prefix = nullptr;
  }
}

TEST_F (RuntimeMsg, FormatTakesFurtherArguments)
{
  vorlane_test::ChildResult r = vorlane_test::run_child ([&] {
    vorl_msg (msg, "vorlparse.cpp", 1, "parsed %d outputs from '%s' in %.2f s",
              3, "in.vorl", 0.5);
    vorl_msg (msg, "vorlparse.cpp", 1, "second");
  });
  EXPECT_EQ (r.out, "[vorlparse] parsed 3 outputs from 'in.vorl' in 0.50 s\n"
                    "[vorlparse] second\n");
}

/* The macro's inline test and the function's own test give the same answer
 * for every pair, extreme values included. */
TEST_F (RuntimeMsg, LevelAgainstTheLiveSetting)
{
  struct Case
  {
    int32_t verbosity, level;
    bool prints;
  };
  const Case cases[] = {
    { 0, 1, false },
    { 1, 1, true },
    { 0, 0, true },
    { 3, 2, true },
    { 2, 3, false },
    { -1, 0, false },
    { -1, -1, true },
    { 0, -5, true },
    { INT32_MIN, INT32_MIN, true },
    { INT32_MAX, INT32_MAX, true },
    { INT32_MAX - 1, INT32_MAX, false },
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (::testing::Message()
                  << "verbosity " << c.verbosity << " level " << c.level);
    verbosity               = c.verbosity; /* no call on the context */
    vorlane_test::ChildResult r = vorlane_test::run_child ([&] {
      vorl_msg (msg, "m.c", c.level, "macro");
      (vorl_msg) (msg, "m.c", c.level, "function");
    });
    EXPECT_EQ (r.out, c.prints ? "[m] macro\n[m] function\n" : "");
  }
}

/* A level of a wider type is converted to the parameter's type in both
 * forms: 2^32 + 1 is level 1. */
TEST_F (RuntimeMsg, MacroConvertsTheLevelAsTheCallDoes)
{
  const int64_t wide      = (INT64_C (1) << 32) + 1;
  verbosity               = 1;
  vorlane_test::ChildResult r = vorlane_test::run_child ([&] {
    vorl_msg (msg, "m.c", wide, "macro");
    (vorl_msg) (msg, "m.c", static_cast<int32_t> (wide), "function");
  });
  EXPECT_EQ (r.out, "[m] macro\n[m] function\n");
}

/* The header's promise: a suppressed message through the macro evaluates
 * none of the further arguments, a printed one each exactly once; the
 * function, as any call, evaluates them all. */
TEST_F (RuntimeMsg, SuppressedMacroEvaluatesNoFurtherArgument)
{
  int evaluated = 0;
  auto next     = [&] { return ++evaluated; };
  std::string out;
  verbosity = 0;
  out       = vorlane_test::capture_stdout (
      [&] { vorl_msg (msg, "m.c", 1, "%d", next()); });
  EXPECT_EQ (evaluated, 0);
  EXPECT_EQ (out, "");
  verbosity = 1;
  out       = vorlane_test::capture_stdout ([&] {
    vorl_msg (msg, "m.c", 1, "%d", next());
    std::fflush (stdout);
  });
  EXPECT_EQ (evaluated, 1);
  EXPECT_EQ (out, "[m] 1\n");
  verbosity = 0;
  out       = vorlane_test::capture_stdout (
      [&] { (vorl_msg) (msg, "m.c", 1, "%d", next()); });
  EXPECT_EQ (evaluated, 2);
  EXPECT_EQ (out, "");
}

using RuntimeMsgMisuse = vorlane_test::SkipWithoutAsserts<RuntimeMsg>;

TEST_F (RuntimeMsgMisuse, StopsADebugBuild)
{
  const vorlane_test::MisuseCase cases[] = {
    { "no verbosity setting", "a message context needs a verbosity setting",
      [&] { vorl_new_vorl_msg (mm, nullptr); } },
    { "no memory manager", "a message context needs a memory manager",
      [&] { vorl_new_vorl_msg (nullptr, &verbosity); } },
  };
  vorlane_test::expect_stops (cases);
}

TEST_F (RuntimeMsg, SuppressedAllocatesNothingPrintedGivesBack)
{
  const char *file = "core/input/vorlparse.cpp";
  vorl_free (mm, vorl_malloc (mm, 1), 1);
  uint64_t base = mm->allocated, base_max = mm->max_allocated;

  verbosity       = 0;
  std::string out = vorlane_test::capture_stdout (
      [&] { vorl_msg (msg, file, 1, "suppressed %s", "text"); });
  EXPECT_EQ (out, "");
  EXPECT_EQ (mm->allocated, base);
  EXPECT_EQ (mm->max_allocated, base_max) << "nothing was even allocated";

  verbosity = 1;
  out       = vorlane_test::capture_stdout (
      [&] { vorl_msg (msg, file, 1, "printed %s", "text"); });
  EXPECT_EQ (out, "[core:input:vorlparse] printed text\n");
  EXPECT_EQ (mm->allocated, base);
  EXPECT_EQ (mm->max_allocated, base + std::strlen (file) + 1)
      << "the scratch copy of the source name is counted";
  EXPECT_EQ (mm->sat_allocated, 0u);
}

} // namespace
