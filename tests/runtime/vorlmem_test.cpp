/* Memory manager: the four counters after every kind of call (scripted and
 * against a randomized model), wrap-around and the maximum rule, and
 * exhaustion for real: the platform allocator is made to fail in a child
 * process, whose standard output and exit status are checked exactly.
 * Every case runs twice: through the header's inline paths (the macros) and
 * through the exported functions (their addresses), which must agree. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/runtime/vorlmem.h"
#include "tests/support/child.hpp"
#include "tests/support/process.hpp"
#include "tests/support/mem_fixture.hpp"
#include "tests/support/misuse.hpp"

namespace {

/* More than any allocator can give: the platform call returns null.  Read
 * through a volatile so the compiler cannot see the size at the inline
 * call and warn about it. */
size_t
impossible_size()
{
  static volatile size_t size = SIZE_MAX / 2;
  return size;
}

/* One way of reaching the counted operations. */
struct MemApi
{
  const char *name;                                       /* test name part */
  void *(*alloc) (VorlMemMgr *, size_t);                  /* vorl_malloc */
  void *(*zalloc) (VorlMemMgr *, size_t, size_t);         /* vorl_calloc */
  void *(*resize) (VorlMemMgr *, void *, size_t, size_t); /* vorl_realloc */
  void (*release) (VorlMemMgr *, void *, size_t);         /* vorl_free */
  void *(*sat_alloc) (VorlMemMgr *, size_t);              /* vorl_sat_malloc */
  /* vorl_sat_realloc */
  void *(*sat_resize) (VorlMemMgr *, void *, size_t, size_t);
  void (*sat_release) (VorlMemMgr *, void *, size_t); /* vorl_sat_free */
};

/* The macros, each expanded in a lambda of its own. */
const MemApi INLINE_API = {
  "inline",
  [] (VorlMemMgr *mm, size_t n) { return vorl_malloc (mm, n); },
  [] (VorlMemMgr *mm, size_t k, size_t n) { return vorl_calloc (mm, k, n); },
  [] (VorlMemMgr *mm, void *p, size_t o, size_t n) {
    return vorl_realloc (mm, p, o, n);
  },
  [] (VorlMemMgr *mm, void *p, size_t n) { vorl_free (mm, p, n); },
  [] (VorlMemMgr *mm, size_t n) { return vorl_sat_malloc (mm, n); },
  [] (VorlMemMgr *mm, void *p, size_t o, size_t n) {
    return vorl_sat_realloc (mm, p, o, n);
  },
  [] (VorlMemMgr *mm, void *p, size_t n) { vorl_sat_free (mm, p, n); },
};

/* A name not followed by an argument list is the exported function. */
const MemApi EXPORTED_API = {
  "exported", vorl_malloc,     vorl_calloc,      vorl_realloc,
  vorl_free,  vorl_sat_malloc, vorl_sat_realloc, vorl_sat_free,
};

const MemApi *const APIS[] = { &INLINE_API, &EXPORTED_API };

void
PrintTo (const MemApi *api, std::ostream *os)
{
  *os << api->name;
}

std::string
api_name (const ::testing::TestParamInfo<const MemApi *> &info)
{
  return info.param->name;
}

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

using MemFixtureWithApi
    = vorlane_test::BasicMemFixture<::testing::TestWithParam<const MemApi *>>;

class RuntimeMemMgr : public MemFixtureWithApi
{
protected:
  const MemApi &api = *GetParam(); /* the path under test */
};

TEST_P (RuntimeMemMgr, NewManagerCountsNothing)
{
  EXPECT_EQ (counters (mm), (Counters{ 0, 0, 0, 0 }));
}

/* One scripted run: each step is a call and the counters right after it. */
TEST_P (RuntimeMemMgr, CountersAfterEveryKindOfCall)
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
      [&] { EXPECT_EQ (api.alloc (mm, 0), nullptr); },
      { 0, 0, 0, 0 } },
    { "sat_malloc 0 is null",
      [&] { EXPECT_EQ (api.sat_alloc (mm, 0), nullptr); },
      { 0, 0, 0, 0 } },
    { "malloc 100", [&] { a= api.alloc (mm, 100); }, { 100, 100, 0, 0 } },
    { "free 100", [&] { api.release (mm, a, 100); }, { 0, 100, 0, 0 } },
    { "malloc 50", [&] { a= api.alloc (mm, 50); }, { 50, 100, 0, 0 } },
    { "realloc null 0 -> 10",
      [&] { b        = api.resize (mm, nullptr, 0, 10); },
      { 60, 100, 0, 0 } },
    { "realloc 10 -> 30",
      [&] { b        = api.resize (mm, b, 10, 30); },
      { 80, 100, 0, 0 } },
    { "realloc 30 -> 70",
      [&] { b        = api.resize (mm, b, 30, 70); },
      { 120, 120, 0, 0 } },
    { "realloc 70 -> 10",
      [&] { b        = api.resize (mm, b, 70, 10); },
      { 60, 120, 0, 0 } },
    { "calloc 3 x 8",
      [&] {
        z            = api.zalloc (mm, 3, 8);
        const unsigned char zeros[24]= {};
        EXPECT_EQ (std::memcmp (z, zeros, sizeof zeros), 0);
      },
      { 84, 120, 0, 0 } },
    { "free calloc block",
      [&] { api.release (mm, z, 24); },
      { 60, 120, 0, 0 } },
    { "calloc 0 x 8 counts 0",
      [&] {
        z            = api.zalloc (mm, 0, 8);
        api.release (mm, z, 0);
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
    { "strdup",
      [&] {
        str          = vorl_strdup (mm, "hello");
        EXPECT_STREQ (str, "hello");
      },
      { 66, 120, 0, 0 } },
    { "freestr", [&] { vorl_freestr (mm, str); }, { 60, 120, 0, 0 } },
    { "strdup null",
      [&] { EXPECT_EQ (vorl_strdup (mm, nullptr), nullptr); },
      { 60, 120, 0, 0 } },
    { "freestr null", [&] { vorl_freestr (mm, nullptr); }, { 60, 120, 0, 0 } },
    { "sat_malloc 40",
      [&] { s        = api.sat_alloc (mm, 40); },
      { 60, 120, 40, 40 } },
    { "sat_realloc 40 -> 90",
      [&] { s        = api.sat_resize (mm, s, 40, 90); },
      { 60, 120, 90, 90 } },
    { "sat_realloc 90 -> 20",
      [&] { s        = api.sat_resize (mm, s, 90, 20); },
      { 60, 120, 20, 90 } },
    { "sat_free null subtracts nothing",
      [&] { api.sat_release (mm, nullptr, 16); },
      { 60, 120, 20, 90 } },
    { "sat_free", [&] { api.sat_release (mm, s, 20); }, { 60, 120, 0, 90 } },
    { "free null still subtracts",
      [&] { api.release (mm, nullptr, 16); },
      { 44, 120, 0, 90 } },
    { "free the rest",
      [&] {
        api.release (mm, a, 50);
        api.release (mm, b, 10);
      },
      { UINT64_MAX - 15, 120, 0, 90 } },
    /* The manager keeps no list of blocks: one handed to free directly
     * stays counted, and here it balances the null release above. */
    { "a block counted and never given back",
      [&] { std::free (api.alloc (mm, 16)); },
      { 0, 120, 0, 90 } },
  };
  for (const Step &step : steps) {
    SCOPED_TRACE (step.what);
    step.call();
    EXPECT_EQ (counters (mm), step.expect);
  }
}

/* The counters are unsigned 64-bit and wrap; the maximum rule is an unsigned
 * comparison made after allocations and resizes, never after releases. */
TEST_P (RuntimeMemMgr, CountersWrapAndMaximumFollowsUnsignedValue)
{
  api.release (mm, nullptr, 16);
  EXPECT_EQ (mm->allocated, UINT64_MAX - 15);
  EXPECT_EQ (mm->max_allocated, 0u);
  void *p = api.alloc (mm, 32);
  EXPECT_EQ (mm->allocated, 16u);
  EXPECT_EQ (mm->max_allocated, 16u);
  /* shrinking by more than is held wraps below zero, which is a new maximum */
  p = api.resize (mm, p, 40, 8);
  EXPECT_EQ (mm->allocated, UINT64_MAX - 15);
  EXPECT_EQ (mm->max_allocated, UINT64_MAX - 15);
  api.release (mm, p, 8);
  EXPECT_EQ (mm->max_allocated, UINT64_MAX - 15);
  EXPECT_EQ (mm->allocated, UINT64_MAX - 23) << "a release wraps too";

  void *s = api.sat_alloc (mm, 8);
  s       = api.sat_resize (mm, s, 24, 8);
  EXPECT_EQ (mm->sat_allocated, UINT64_MAX - 7);
  EXPECT_EQ (mm->sat_max_allocated, UINT64_MAX - 7);
  api.sat_release (mm, s, 8);
  /* A null release subtracts its stated size: it brings the deliberately
   * unbalanced count back to zero for the fixture's check. */
  api.release (mm, nullptr, (size_t)mm->allocated);
}

/* Random calls against a model of the counters; block contents must survive
 * resizes, which catches a manager that loses or mixes up blocks. */
TEST_P (RuntimeMemMgr, RandomCallsMatchModel)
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
      Block b{ static_cast<unsigned char *> (sat ? api.sat_alloc (mm, size)
                                                 : api.alloc (mm, size)),
               size, sat, (unsigned char)step };
      std::memset (b.p, b.fill, size);
      if (sat)
        up (model.sat_allocated, model.sat_max_allocated, size);
      else
        up (model.allocated, model.max_allocated, size);
      blocks.push_back (b);
    } else if (op == 2) {
      Block b{ static_cast<unsigned char *> (api.zalloc (mm, size, 2)),
               2 * size, false, 0 };
      ASSERT_TRUE (check_fill (b, b.size));
      up (model.allocated, model.max_allocated, b.size);
      blocks.push_back (b);
    } else {
      size_t i
          = std::uniform_int_distribution<size_t> (0, blocks.size() - 1) (rng);
      Block &b = blocks[i];
      if (op <= 4) {
        void *q = b.sat ? api.sat_resize (mm, b.p, b.size, size)
                        : api.resize (mm, b.p, b.size, size);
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
          api.sat_release (mm, b.p, b.size);
          model.sat_allocated -= b.size;
        } else {
          api.release (mm, b.p, b.size);
          model.allocated -= b.size;
        }
        blocks[i] = blocks.back();
        blocks.pop_back();
      }
    }
    ASSERT_EQ (counters (mm), model) << "after step " << step;
  }
  for (const Block &b : blocks)
    b.sat ? api.sat_release (mm, b.p, b.size) : api.release (mm, b.p, b.size);
  EXPECT_EQ (mm->sat_allocated, 0u);
}

INSTANTIATE_TEST_SUITE_P (Runtime,
                          RuntimeMemMgr,
                          ::testing::ValuesIn (APIS),
                          api_name);

/* Misuse that the header rules out stops a build with assertions. */
using RuntimeMemMgrMisuse = vorlane_test::SkipWithoutAsserts<RuntimeMemMgr>;

TEST_P (RuntimeMemMgrMisuse, StopsADebugBuild)
{
  const vorlane_test::MisuseCase cases[] = {
    { "null block resized", "a null block is resized from old size 0",
      [&] { api.resize (mm, nullptr, 8, 16); } },
    { "null block resized, solver side",
      "a null block is resized from old size 0",
      [&] { api.sat_resize (mm, nullptr, 8, 16); } },
    { "allocation without a manager",
      "allocating through a null memory manager",
      [&] { api.alloc (nullptr, 16); } },
    { "release without a manager", "releasing through a null memory manager",
      [&] { api.release (nullptr, nullptr, 16); } },
    { "zeroed allocation without a manager",
      "allocating through a null memory manager",
      [&] { api.zalloc (nullptr, 2, 8); } },
    { "resize without a manager", "resizing through a null memory manager",
      [&] { api.resize (nullptr, nullptr, 0, 16); } },
    { "solver-side allocation without a manager",
      "allocating through a null memory manager",
      [&] { api.sat_alloc (nullptr, 16); } },
    { "solver-side resize without a manager",
      "resizing through a null memory manager",
      [&] { api.sat_resize (nullptr, nullptr, 0, 16); } },
    { "solver-side release without a manager",
      "releasing through a null memory manager",
      [&] { api.sat_release (nullptr, nullptr, 16); } },
  };
  vorlane_test::expect_stops (cases);
}

INSTANTIATE_TEST_SUITE_P (Runtime,
                          RuntimeMemMgrMisuse,
                          ::testing::ValuesIn (APIS),
                          api_name);

TEST (RuntimeMemMgrDelete, HeldBlocksAreNotReported)
{
  void *held              = nullptr;
  vorlane_test::ChildResult r = vorlane_test::run_child ([&] {
    VorlMemMgr *mm = vorl_new_mem_mgr();
    held           = vorl_malloc (mm, 64);
    vorl_sat_free (mm, vorl_sat_malloc (mm, 8), 4);
    vorl_delete_mem_mgr (mm);
    std::fflush (stdout);
    std::free (held);
  });
  EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED));
  EXPECT_EQ (r.out, "");
}

/* Exhaustion: the exact line on standard output, then exit status 1. */
struct Exhaustion
{
  const char *name;
  bool needs_empty_heap; /* the request is small: the heap must be used up */
  std::function<void (const MemApi &, VorlMemMgr *)> call;
  const char *line;
};

void
PrintTo (const Exhaustion &c, std::ostream *os)
{
  *os << c.name;
}

using ExhaustionCase = std::tuple<Exhaustion, const MemApi *>;

class RuntimeMemMgrExhaustion : public ::testing::TestWithParam<ExhaustionCase>
{
};

TEST_P (RuntimeMemMgrExhaustion, PrintsLineAndExitsWithOne)
{
  const Exhaustion &c = std::get<0> (GetParam());
  const MemApi &api   = *std::get<1> (GetParam());
  const char *why
      = c.needs_empty_heap ? vorlane_test::no_address_space_limit() : nullptr;
  if (why) GTEST_SKIP() << why;
  vorlane_test::ChildResult r = vorlane_test::run_child ([&] {
    VorlMemMgr *mm = c.needs_empty_heap ? nullptr : vorl_new_mem_mgr();
    if (c.needs_empty_heap) vorlane_test::exhaust_heap();
    c.call (api, mm);
  });
  EXPECT_TRUE (r.exited_with (1)) << r.describe();
  EXPECT_EQ (r.out, c.line);
}

/* A manager made before the heap ran out, for the small requests. */
VorlMemMgr *
fresh_mgr (VorlMemMgr *mm)
{
  static VorlMemMgr spare;
  return mm ? mm : &spare;
}

const Exhaustion EXHAUSTION_CASES[] = {
  { "malloc", false,
    [] (const MemApi &api, VorlMemMgr *mm) {
      api.alloc (mm, impossible_size());
    },
    "[vorlmem] out of memory in 'vorl_malloc'\n" },
  { "calloc_size", false,
    [] (const MemApi &api, VorlMemMgr *mm) {
      api.zalloc (mm, 1, impossible_size());
    },
    "[vorlmem] out of memory in 'vorl_calloc'\n" },
  { "calloc_product", false,
    [] (const MemApi &api, VorlMemMgr *mm) {
      api.zalloc (mm, impossible_size(), 4);
    },
    "[vorlmem] out of memory in 'vorl_calloc'\n" },
  { "realloc", false,
    [] (const MemApi &api, VorlMemMgr *mm) {
      api.resize (mm, api.alloc (mm, 16), 16, impossible_size());
    },
    "[vorlmem] out of memory in 'vorl_realloc'\n" },
  { "realloc_null", false,
    [] (const MemApi &api, VorlMemMgr *mm) {
      api.resize (mm, nullptr, 0, impossible_size());
    },
    "[vorlmem] out of memory in 'vorl_realloc'\n" },
  { "sat_malloc", false,
    [] (const MemApi &api, VorlMemMgr *mm) {
      api.sat_alloc (mm, impossible_size());
    },
    "[vorlmem] out of memory in 'vorl_sat_malloc'\n" },
  { "sat_realloc", false,
    [] (const MemApi &api, VorlMemMgr *mm) {
      api.sat_resize (mm, api.sat_alloc (mm, 16), 16, impossible_size());
    },
    "[vorlmem] out of memory in 'vorl_sat_realloc'\n" },
  { "new_mem_mgr", true,
    [] (const MemApi &, VorlMemMgr *) { vorl_new_mem_mgr(); },
    "[vorlmem] out of memory in 'vorl_new_mem_mgr'\n" },
  { "strdup", true,
    [] (const MemApi &, VorlMemMgr *mm) {
      vorl_strdup (fresh_mgr (mm), "abc");
    },
    "[vorlmem] out of memory in 'vorl_malloc'\n" },
  { "small_malloc", true,
    [] (const MemApi &api, VorlMemMgr *mm) { api.alloc (fresh_mgr (mm), 1); },
    "[vorlmem] out of memory in 'vorl_malloc'\n" },
};

INSTANTIATE_TEST_SUITE_P (
    Runtime,
    RuntimeMemMgrExhaustion,
    ::testing::Combine (::testing::ValuesIn (EXHAUSTION_CASES),
                        ::testing::ValuesIn (APIS)),
    [] (const ::testing::TestParamInfo<ExhaustionCase> &info) {
      return std::string (std::get<0> (info.param).name) + "_"
             + std::get<1> (info.param)->name;
    });

/* The exhaustion path itself, for every operation, also as the exported
 * function: the line is exact and nothing else is written. */
TEST (RuntimeMemMgrExhaustion, EveryOperationHasItsLine)
{
  struct Case
  {
    VorlMemOp op;
    const char *line;
  };
  const Case cases[] = {
    { VORL_MEM_OP_NEW_MEM_MGR,
      "[vorlmem] out of memory in 'vorl_new_mem_mgr'\n" },
    { VORL_MEM_OP_MALLOC, "[vorlmem] out of memory in 'vorl_malloc'\n" },
    { VORL_MEM_OP_CALLOC, "[vorlmem] out of memory in 'vorl_calloc'\n" },
    { VORL_MEM_OP_REALLOC, "[vorlmem] out of memory in 'vorl_realloc'\n" },
    { VORL_MEM_OP_SAT_MALLOC,
      "[vorlmem] out of memory in 'vorl_sat_malloc'\n" },
    { VORL_MEM_OP_SAT_REALLOC,
      "[vorlmem] out of memory in 'vorl_sat_realloc'\n" },
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (c.line);
    vorlane_test::ChildResult r
        = vorlane_test::run_child ([&] { vorl_out_of_memory (c.op); });
    EXPECT_TRUE (r.exited_with (1)) << r.describe();
    EXPECT_EQ (r.out, c.line);
  }
}

} // namespace
