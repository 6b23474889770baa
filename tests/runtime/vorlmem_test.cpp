/* Memory manager: the four counters after every kind of call (scripted and
 * against a randomized model), wrap-around and the maximum rule, and
 * exhaustion for real: the platform allocator is made to fail in a child
 * process, whose standard output and exit status are checked exactly. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/runtime/vorlmem.h"
#include "tests/support/child.hpp"

namespace {

/* More than any allocator can give: the platform call returns null. */
constexpr size_t kImpossible = SIZE_MAX / 2;

struct Counters
{
  uint64_t allocated, max_allocated, sat_allocated, sat_max_allocated;
  bool operator== (const Counters &) const = default;
};

Counters
counters (const VorlMemMgr *mm)
{
  return { mm->allocated, mm->max_allocated, mm->sat_allocated,
           mm->sat_max_allocated };
}

std::ostream &
operator<< (std::ostream &os, const Counters &c)
{
  return os << "{" << c.allocated << ", " << c.max_allocated << ", "
            << c.sat_allocated << ", " << c.sat_max_allocated << "}";
}

class RuntimeMemMgr : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    mm = vorl_new_mem_mgr();
  }
  void
  TearDown() override
  {
    vorl_delete_mem_mgr (mm);
  }
  VorlMemMgr *mm = nullptr;
};

TEST_F (RuntimeMemMgr, NewManagerCountsNothing)
{
  EXPECT_EQ (counters (mm), (Counters{ 0, 0, 0, 0 }));
}

/* One scripted run: each step is a call and the counters right after it. */
TEST_F (RuntimeMemMgr, CountersAfterEveryKindOfCall)
{
  struct Step
  {
    const char *what;
    std::function<void()> call;
    Counters expect;
  };
  void *a = nullptr, *b = nullptr, *s = nullptr, *z = nullptr;
  char *str          = nullptr;
  const Step steps[] = {
    { "malloc 0 is null",
      [&] { EXPECT_EQ (vorl_malloc (mm, 0), nullptr); },
      { 0, 0, 0, 0 } },
    { "sat_malloc 0 is null",
      [&] { EXPECT_EQ (vorl_sat_malloc (mm, 0), nullptr); },
      { 0, 0, 0, 0 } },
    { "malloc 100", [&] { a= vorl_malloc (mm, 100); }, { 100, 100, 0, 0 } },
    { "free 100", [&] { vorl_free (mm, a, 100); }, { 0, 100, 0, 0 } },
    { "malloc 50", [&] { a= vorl_malloc (mm, 50); }, { 50, 100, 0, 0 } },
    { "realloc null 0 -> 10",
      [&] { b        = vorl_realloc (mm, nullptr, 0, 10); },
      { 60, 100, 0, 0 } },
    { "realloc 10 -> 30",
      [&] { b        = vorl_realloc (mm, b, 10, 30); },
      { 80, 100, 0, 0 } },
    { "realloc 30 -> 70",
      [&] { b        = vorl_realloc (mm, b, 30, 70); },
      { 120, 120, 0, 0 } },
    { "realloc 70 -> 10",
      [&] { b        = vorl_realloc (mm, b, 70, 10); },
      { 60, 120, 0, 0 } },
    { "calloc 3 x 8",
      [&] {
        z            = vorl_calloc (mm, 3, 8);
        EXPECT_EQ (std::memcmp (z,
                                "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                                "\0\0\0",
                                24),
                   0);
      },
      { 84, 120, 0, 0 } },
    { "free calloc block", [&] { vorl_free (mm, z, 24); }, { 60, 120, 0, 0 } },
    { "calloc 0 x 8 counts 0",
      [&] {
        z            = vorl_calloc (mm, 0, 8);
        vorl_free (mm, z, 0);
      },
      { 60, 120, 0, 0 } },
    { "strdup of empty",
      [&] {
        str          = vorl_strdup (mm, "");
        ASSERT_NE (str, nullptr);
        EXPECT_EQ (str[0], '\0');
      },
      { 61, 120, 0, 0 } },
    { "freestr of empty", [&] { vorl_freestr (mm, str); }, { 60, 120, 0, 0 } },
    { "strdup", [&] { str= vorl_strdup (mm, "hello"); }, { 66, 120, 0, 0 } },
    { "freestr", [&] { vorl_freestr (mm, str); }, { 60, 120, 0, 0 } },
    { "strdup null",
      [&] { EXPECT_EQ (vorl_strdup (mm, nullptr), nullptr); },
      { 60, 120, 0, 0 } },
    { "freestr null", [&] { vorl_freestr (mm, nullptr); }, { 60, 120, 0, 0 } },
    { "sat_malloc 40",
      [&] { s        = vorl_sat_malloc (mm, 40); },
      { 60, 120, 40, 40 } },
    { "sat_realloc 40 -> 90",
      [&] { s        = vorl_sat_realloc (mm, s, 40, 90); },
      { 60, 120, 90, 90 } },
    { "sat_realloc 90 -> 20",
      [&] { s        = vorl_sat_realloc (mm, s, 90, 20); },
      { 60, 120, 20, 90 } },
    { "sat_free null subtracts nothing",
      [&] { vorl_sat_free (mm, nullptr, 16); },
      { 60, 120, 20, 90 } },
    { "sat_free", [&] { vorl_sat_free (mm, s, 20); }, { 60, 120, 0, 90 } },
    { "free null still subtracts",
      [&] { vorl_free (mm, nullptr, 16); },
      { 44, 120, 0, 90 } },
    { "free the rest",
      [&] {
        vorl_free (mm, a, 50);
        vorl_free (mm, b, 10);
      },
      { UINT64_MAX - 15, 120, 0, 90 } },
  };
  for (const Step &step : steps) {
    SCOPED_TRACE (step.what);
    step.call();
    EXPECT_EQ (counters (mm), step.expect);
  }
}

/* The counters are unsigned 64-bit and wrap; the maximum rule is an unsigned
 * comparison made after allocations and resizes, never after releases. */
TEST_F (RuntimeMemMgr, CountersWrapAndMaximumFollowsUnsignedValue)
{
  vorl_free (mm, nullptr, 16);
  EXPECT_EQ (mm->allocated, UINT64_MAX - 15);
  EXPECT_EQ (mm->max_allocated, 0u);
  void *p = vorl_malloc (mm, 32);
  EXPECT_EQ (mm->allocated, 16u);
  EXPECT_EQ (mm->max_allocated, 16u);
  /* shrinking by more than is held wraps below zero, which is a new maximum */
  p = vorl_realloc (mm, p, 40, 8);
  EXPECT_EQ (mm->allocated, UINT64_MAX - 15);
  EXPECT_EQ (mm->max_allocated, UINT64_MAX - 15);
  vorl_free (mm, p, 8);
  EXPECT_EQ (mm->max_allocated, UINT64_MAX - 15);

  void *s = vorl_sat_malloc (mm, 8);
  s       = vorl_sat_realloc (mm, s, 24, 8);
  EXPECT_EQ (mm->sat_allocated, UINT64_MAX - 7);
  EXPECT_EQ (mm->sat_max_allocated, UINT64_MAX - 7);
  vorl_sat_free (mm, s, 8);
}

/* Random calls against a model of the counters; block contents must survive
 * resizes, which catches a manager that loses or mixes up blocks. */
TEST_F (RuntimeMemMgr, RandomCallsMatchModel)
{
  struct Block
  {
    unsigned char *p;
    size_t size;
    bool sat;
    unsigned char fill;
  };
  std::mt19937 rng (12345);
  std::vector<Block> blocks;
  Counters model{ 0, 0, 0, 0 };
  auto up = [] (uint64_t &cur, uint64_t &max, uint64_t d) {
    cur += d;
    if (cur > max) max = cur;
  };
  auto check_fill = [] (const Block &b, size_t n) {
    for (size_t i = 0; i < n; i++)
      if (b.p[i] != b.fill) return false;
    return true;
  };
  for (int step = 0; step < 4000; step++) {
    size_t size = std::uniform_int_distribution<size_t> (1, 300) (rng);
    int op      = std::uniform_int_distribution<int> (0, 5) (rng);
    if (blocks.empty() || op <= 1) {
      bool sat = op == 1;
      Block b{ static_cast<unsigned char *> (sat ? vorl_sat_malloc (mm, size)
                                                 : vorl_malloc (mm, size)),
               size, sat, (unsigned char)step };
      std::memset (b.p, b.fill, size);
      if (sat)
        up (model.sat_allocated, model.sat_max_allocated, size);
      else
        up (model.allocated, model.max_allocated, size);
      blocks.push_back (b);
    } else if (op == 2) {
      Block b{ static_cast<unsigned char *> (vorl_calloc (mm, size, 2)),
               2 * size, false, 0 };
      ASSERT_TRUE (check_fill (b, b.size));
      up (model.allocated, model.max_allocated, b.size);
      blocks.push_back (b);
    } else {
      size_t i
          = std::uniform_int_distribution<size_t> (0, blocks.size() - 1) (rng);
      Block &b = blocks[i];
      if (op <= 4) {
        void *q = b.sat ? vorl_sat_realloc (mm, b.p, b.size, size)
                        : vorl_realloc (mm, b.p, b.size, size);
        b.p     = static_cast<unsigned char *> (q);
        ASSERT_TRUE (check_fill (b, std::min (b.size, size)));
        std::memset (b.p, b.fill, size);
        if (b.sat)
          up (model.sat_allocated, model.sat_max_allocated, size - b.size);
        else
          up (model.allocated, model.max_allocated, size - b.size);
        b.size = size;
      } else {
        ASSERT_TRUE (check_fill (b, b.size));
        if (b.sat) {
          vorl_sat_free (mm, b.p, b.size);
          model.sat_allocated -= b.size;
        } else {
          vorl_free (mm, b.p, b.size);
          model.allocated -= b.size;
        }
        blocks[i] = blocks.back();
        blocks.pop_back();
      }
    }
    ASSERT_EQ (counters (mm), model) << "after step " << step;
  }
  for (const Block &b : blocks)
    b.sat ? vorl_sat_free (mm, b.p, b.size) : vorl_free (mm, b.p, b.size);
  EXPECT_EQ (mm->allocated, 0u);
  EXPECT_EQ (mm->sat_allocated, 0u);
}

TEST (RuntimeMemMgrDelete, HeldBlocksAreNotReported)
{
  void *held              = nullptr;
  vorltest::ChildResult r = vorltest::run_child ([&] {
    VorlMemMgr *mm = vorl_new_mem_mgr();
    held           = vorl_malloc (mm, 64);
    vorl_sat_free (mm, vorl_sat_malloc (mm, 8), 4);
    vorl_delete_mem_mgr (mm);
    std::fflush (stdout);
    std::free (held);
  });
  EXPECT_TRUE (r.exited_with (vorltest::kReturned));
  EXPECT_EQ (r.out, "");
}

/* Exhaustion: the exact line on standard output, then exit status 1. */
struct Exhaustion
{
  const char *name;
  bool needs_empty_heap; /* the request is small: the heap must be used up */
  std::function<void (VorlMemMgr *)> call;
  const char *line;
};

void
PrintTo (const Exhaustion &c, std::ostream *os)
{
  *os << c.name;
}

class RuntimeMemMgrExhaustion : public ::testing::TestWithParam<Exhaustion>
{
};

TEST_P (RuntimeMemMgrExhaustion, PrintsLineAndExitsWithOne)
{
  const Exhaustion &c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.needs_empty_heap)
    GTEST_SKIP() << "the sanitizer's allocator does not run out this way";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  if (c.needs_empty_heap)
    GTEST_SKIP() << "the sanitizer's allocator does not run out this way";
#endif
#endif
  vorltest::ChildResult r = vorltest::run_child ([&] {
    VorlMemMgr *mm = c.needs_empty_heap ? nullptr : vorl_new_mem_mgr();
    if (c.needs_empty_heap) vorltest::exhaust_heap();
    c.call (mm);
  });
  EXPECT_TRUE (r.exited_with (1)) << "status " << r.status;
  EXPECT_EQ (r.out, c.line);
}

/* A manager made before the heap ran out, for the small requests. */
VorlMemMgr *
fresh_mgr (VorlMemMgr *mm)
{
  static VorlMemMgr spare;
  return mm ? mm : &spare;
}

const Exhaustion kExhaustion[] = {
  { "malloc", false, [] (VorlMemMgr *mm) { vorl_malloc (mm, kImpossible); },
    "[vorlmem] out of memory in 'vorl_malloc'\n" },
  { "calloc_size", false,
    [] (VorlMemMgr *mm) { vorl_calloc (mm, 1, kImpossible); },
    "[vorlmem] out of memory in 'vorl_calloc'\n" },
  { "calloc_product", false,
    [] (VorlMemMgr *mm) { vorl_calloc (mm, kImpossible, 4); },
    "[vorlmem] out of memory in 'vorl_calloc'\n" },
  { "realloc", false,
    [] (VorlMemMgr *mm) {
      vorl_realloc (mm, vorl_malloc (mm, 16), 16, kImpossible);
    },
    "[vorlmem] out of memory in 'vorl_realloc'\n" },
  { "realloc_null", false,
    [] (VorlMemMgr *mm) { vorl_realloc (mm, nullptr, 0, kImpossible); },
    "[vorlmem] out of memory in 'vorl_realloc'\n" },
  { "sat_malloc", false,
    [] (VorlMemMgr *mm) { vorl_sat_malloc (mm, kImpossible); },
    "[vorlmem] out of memory in 'vorl_sat_malloc'\n" },
  { "sat_realloc", false,
    [] (VorlMemMgr *mm) {
      vorl_sat_realloc (mm, vorl_sat_malloc (mm, 16), 16, kImpossible);
    },
    "[vorlmem] out of memory in 'vorl_sat_realloc'\n" },
  { "new_mem_mgr", true, [] (VorlMemMgr *) { vorl_new_mem_mgr(); },
    "[vorlmem] out of memory in 'vorl_new_mem_mgr'\n" },
  { "strdup", true,
    [] (VorlMemMgr *mm) { vorl_strdup (fresh_mgr (mm), "abc"); },
    "[vorlmem] out of memory in 'vorl_malloc'\n" },
  { "small_malloc", true,
    [] (VorlMemMgr *mm) { vorl_malloc (fresh_mgr (mm), 1); },
    "[vorlmem] out of memory in 'vorl_malloc'\n" },
};

INSTANTIATE_TEST_SUITE_P (Runtime,
                          RuntimeMemMgrExhaustion,
                          ::testing::ValuesIn (kExhaustion),
                          [] (const auto &info) {
                            return std::string (info.param.name);
                          });

} // namespace
