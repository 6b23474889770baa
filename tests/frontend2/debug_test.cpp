// The debug switches and the enabled-tag set: exact slot placement under
// forced hash collisions (probing, wrap-around, deleted marks and their
// reuse), the growth points, the clean-out of deleted marks, and a
// randomized run against a std::set model with the set's invariants.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frontend2/debug.h"
#include "frontend2/q9core.h"
#include "q9host/q9host.h"
#include "tests/support/misuse.hpp"

namespace {

// Captured during static initialisation, before any test touches them.
bool const INITIAL_ASSERTIONS          = g_enable_assertions;
debug_tag_table *const INITIAL_TAG_SET = g_enabled_debug_tags;

char const *const DELETED = reinterpret_cast<char const *> (1);

class DebugTags : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    finalize_debug();
    blocks_before = q9host::live_blocks();
  }
  void
  TearDown() override
  {
    finalize_debug();
    q9host::set_constant_hash (false);
    EXPECT_EQ (q9host::live_blocks(), blocks_before);
  }

  // Stable texts "t0", "t1"... for tags.
  char const *
  tag (unsigned i)
  {
    while (texts.size() <= i)
      texts.push_back (
          std::string (1, 't').append (std::to_string (texts.size())));
    return texts[i].c_str();
  }

  debug_tag_table &
  table()
  {
    return *g_enabled_debug_tags;
  }
  char const *
  key_at (unsigned slot)
  {
    return table().entries[slot].key;
  }

  std::deque<std::string> texts; // push_back never moves earlier texts
  unsigned blocks_before = 0;    // live memory::allocate blocks at SetUp
};

TEST (DebugFlags, StartStateAndAssertionsFlag)
{
  EXPECT_TRUE (INITIAL_ASSERTIONS);
  EXPECT_EQ (INITIAL_TAG_SET, nullptr);
  enable_assertions (false);
  EXPECT_FALSE (assertions_enabled());
  EXPECT_FALSE (g_enable_assertions);
  enable_assertions (true);
  EXPECT_TRUE (assertions_enabled());
}

TEST (DebugFlags, AssertionReportOnStandardError)
{
  struct
  {
    char const *file;
    int line;
    char const *cond;
    char const *want;
  } const cases[] = {
    { "a.cpp", 42, "x > 0",
      "ASSERTION VIOLATION\nFile: a.cpp\nLine: 42\nx > 0\n" },
    { "dir/b.h", -7, "", "ASSERTION VIOLATION\nFile: dir/b.h\nLine: -7\n\n" },
  };
  for (auto const &c : cases) {
    testing::internal::CaptureStderr();
    notify_assertion_violation (c.file, c.line, c.cond);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), c.want);
  }
}

TEST_F (DebugTags, QueryCreatesEmptySetOfEight)
{
  std::uint64_t allocations = q9host::allocation_count();
  EXPECT_FALSE (is_debug_enabled ("x"));
  ASSERT_NE (g_enabled_debug_tags, nullptr);
  EXPECT_EQ (q9host::allocation_count(), allocations + 2); // record, slots
  // Once the set exists, queries allocate nothing, found or not.
  enable_debug ("y");
  allocations = q9host::allocation_count();
  for (char const *tag : { "x", "y", "z" })
    is_debug_enabled (tag);
  EXPECT_EQ (q9host::allocation_count(), allocations);
  disable_debug ("y");
  EXPECT_EQ (table().capacity, 8u);
  EXPECT_EQ (table().size, 0u);
  EXPECT_EQ (table().num_deleted, 0u);
  for (unsigned i = 0; i < 8; ++i)
    EXPECT_EQ (key_at (i), nullptr);
  finalize_debug();
  EXPECT_EQ (g_enabled_debug_tags, nullptr);
  disable_debug ("x"); // a removal creates the set too
  ASSERT_NE (g_enabled_debug_tags, nullptr);
  EXPECT_EQ (table().capacity, 8u);
}

TEST_F (DebugTags, EqualTextsAreOneTagHoldingTheLatestPointer)
{
  char first[]  = "arith";
  char second[] = "arith";
  enable_debug (first);
  enable_debug (second);
  EXPECT_EQ (table().size, 1u);
  unsigned found = 0;
  for (unsigned i = 0; i < table().capacity; ++i)
    if (key_at (i) != nullptr) {
      EXPECT_EQ (key_at (i), second);
      ++found;
    }
  EXPECT_EQ (found, 1u);
  EXPECT_TRUE (is_debug_enabled ("arith")); // a third pointer, same text
  disable_debug (std::string ("arith").c_str());
  EXPECT_FALSE (is_debug_enabled (first));
  EXPECT_EQ (table().size, 0u);
}

TEST_F (DebugTags, CollisionsProbeWrapAndReuseTheLastDeletedSlot)
{
  q9host::set_constant_hash (true, 5); // home slot 5 of 8 for every tag
  char const *a = "a", *b = "b", *c = "c", *d = "d", *e = "e", *f = "f";
  for (char const *t : { a, b, c, d, e })
    enable_debug (t);
  // 5, 6, 7, then around to 0 and 1.
  EXPECT_EQ (key_at (5), a);
  EXPECT_EQ (key_at (6), b);
  EXPECT_EQ (key_at (7), c);
  EXPECT_EQ (key_at (0), d);
  EXPECT_EQ (key_at (1), e);
  EXPECT_EQ (key_at (2), nullptr);
  EXPECT_EQ (table().entries[0].hash, 5u);

  disable_debug (b); // slot 7 follows and is used: a deleted mark
  disable_debug (d); // slot 1 follows and is used: a deleted mark
  EXPECT_EQ (key_at (6), DELETED);
  EXPECT_EQ (key_at (0), DELETED);
  EXPECT_EQ (table().size, 3u);
  EXPECT_EQ (table().num_deleted, 2u);
  // Lookups pass over the marks, around the end of the array.
  EXPECT_TRUE (is_debug_enabled ("c"));
  EXPECT_TRUE (is_debug_enabled ("e"));
  EXPECT_FALSE (is_debug_enabled ("b"));
  EXPECT_FALSE (is_debug_enabled ("d"));

  // The new tag goes into the last deleted slot passed (0, not 6).
  enable_debug (f);
  EXPECT_EQ (key_at (0), f);
  EXPECT_EQ (key_at (6), DELETED);
  EXPECT_EQ (table().num_deleted, 1u);
  EXPECT_EQ (table().size, 4u);

  // An equal text already present wins over an earlier deleted slot.
  char c2[] = "c";
  enable_debug (c2);
  EXPECT_EQ (key_at (7), c2);
  EXPECT_EQ (key_at (6), DELETED);
  EXPECT_EQ (table().size, 4u);

  // Slot 2 is free, so removing e (slot 1) frees it outright.
  disable_debug (e);
  EXPECT_EQ (key_at (1), nullptr);
  EXPECT_EQ (table().num_deleted, 1u);
  // Absent tags change nothing.
  disable_debug ("zz");
  EXPECT_EQ (table().size, 3u);
}

TEST_F (DebugTags, RemovingTheOnlyTagLeavesNoMark)
{
  enable_debug ("only");
  disable_debug ("only");
  EXPECT_EQ (table().size, 0u);
  EXPECT_EQ (table().num_deleted, 0u);
  for (unsigned i = 0; i < 8; ++i)
    EXPECT_EQ (key_at (i), nullptr);
}

TEST_F (DebugTags, GrowthPointsCountUsedAndDeletedSlots)
{
  for (unsigned i = 0; i < 7; ++i)
    enable_debug (tag (i));
  EXPECT_EQ (table().capacity, 8u);
  enable_debug (tag (7)); // the eighth grows first
  EXPECT_EQ (table().capacity, 16u);
  for (unsigned i = 8; i < 13; ++i)
    enable_debug (tag (i));
  EXPECT_EQ (table().capacity, 16u);
  EXPECT_EQ (table().size, 13u);
  // 13 used slots: the next enable grows, even for a tag already present.
  enable_debug (tag (0));
  EXPECT_EQ (table().capacity, 32u);
  EXPECT_EQ (table().size, 13u);
  for (unsigned i = 0; i < 13; ++i)
    EXPECT_TRUE (is_debug_enabled (tag (i)));
}

TEST_F (DebugTags, DeletedMarksCountTowardsGrowthAndGoInARehash)
{
  q9host::set_constant_hash (true, 3);
  char const *t[7] = { "k0", "k1", "k2", "k3", "k4", "k5", "k6" };
  for (char const *k : t)
    enable_debug (k);   // slots 3..7, 0, 1
  disable_debug (t[0]); // marks: next slot is used
  disable_debug (t[1]);
  EXPECT_EQ (table().size, 5u);
  EXPECT_EQ (table().num_deleted, 2u);
  // 5 + 2 = 7 used or deleted: the next enable doubles and drops the marks.
  enable_debug (t[6]);
  EXPECT_EQ (table().capacity, 16u);
  EXPECT_EQ (table().num_deleted, 0u);
  EXPECT_EQ (table().size, 5u);
  // Copied in old index order from home slot 3: k5 (old 0), k6 (old 1),
  // then k2..k4 (old 4..7 minus the marks).
  EXPECT_EQ (key_at (3), t[5]);
  EXPECT_EQ (key_at (4), t[6]);
  EXPECT_EQ (key_at (5), t[2]);
  EXPECT_EQ (key_at (6), t[3]);
  EXPECT_EQ (key_at (7), t[4]);
}

TEST_F (DebugTags, MarksAreCleanedOutWhenTheyDominate)
{
  q9host::set_constant_hash (true, 0);
  for (unsigned i = 0; i < 140; ++i)
    enable_debug (tag (i));
  unsigned cap = table().capacity;
  ASSERT_EQ (cap, 256u);
  // One cluster from slot 0 in insertion order; removing from its front
  // leaves a mark each time (the next slot is used).
  for (unsigned i = 0; i < 70; ++i) {
    ASSERT_EQ (key_at (i), tag (i));
    disable_debug (tag (i));
    ASSERT_EQ (table().num_deleted, i + 1) << i;
  }
  // 70 marks do not exceed the 70 tags left; the next removal makes 71
  // against 69 and cleans them out at the same capacity.
  EXPECT_EQ (table().size, 70u);
  disable_debug (tag (70));
  EXPECT_EQ (table().num_deleted, 0u);
  EXPECT_EQ (table().capacity, cap);
  EXPECT_EQ (table().size, 69u);
  for (unsigned i = 0; i < 140; ++i)
    EXPECT_EQ (is_debug_enabled (tag (i)), i > 70) << i;
}

// Marks that outnumber the tags left are cleaned out only past 64 of them:
// up to that many the set keeps them, however few tags remain.
TEST_F (DebugTags, UpTo64MarksStayEvenWhenTheyOutnumberTheTags)
{
  q9host::set_constant_hash (true, 0);
  for (unsigned i = 0; i < 80; ++i)
    enable_debug (tag (i));
  ASSERT_EQ (table().capacity, 128u);
  for (unsigned i = 0; i < 64; ++i)
    disable_debug (tag (i));
  EXPECT_EQ (table().size, 16u);
  EXPECT_EQ (table().num_deleted, 64u);
  disable_debug (tag (64)); // 65 marks against 15 tags
  EXPECT_EQ (table().num_deleted, 0u);
  EXPECT_EQ (table().size, 15u);
  EXPECT_EQ (table().capacity, 128u);
  for (unsigned i = 0; i < 80; ++i)
    EXPECT_EQ (is_debug_enabled (tag (i)), i > 64) << i;
}

TEST_F (DebugTags, FinalizeGivesEverythingBackAndStartsAfresh)
{
  unsigned before = q9host::live_blocks();
  enable_debug ("x");
  EXPECT_EQ (q9host::live_blocks(), before + 2); // record and slots
  finalize_debug();
  EXPECT_EQ (g_enabled_debug_tags, nullptr);
  EXPECT_EQ (q9host::live_blocks(), before);
  finalize_debug(); // harmless without a set
  EXPECT_FALSE (is_debug_enabled ("x"));
  EXPECT_EQ (table().capacity, 8u);
}

// The set's own invariants, checked slot by slot.
void
check_invariants (debug_tag_table const &t)
{
  ASSERT_NE (t.capacity, 0u);
  ASSERT_EQ (t.capacity & (t.capacity - 1), 0u);
  unsigned used = 0, marks = 0;
  for (unsigned i = 0; i < t.capacity; ++i) {
    if (t.entries[i].key == DELETED)
      ++marks;
    else if (t.entries[i].key != nullptr)
      ++used;
  }
  ASSERT_EQ (used, t.size);
  ASSERT_EQ (marks, t.num_deleted);
  ASSERT_LT (used + marks, t.capacity);
}

TEST_F (DebugTags, RandomizedAgainstStdSet)
{
  for (int mode = 0; mode < 3; ++mode) {
    finalize_debug();
    // Real hashes (two universes) and one full collision cluster.
    q9host::set_constant_hash (mode == 1, 11);
    std::mt19937 rng (1234 + mode);
    std::set<std::string> model;
    unsigned universe = mode == 0 ? 300 : mode == 1 ? 60 : 20;
    for (int step = 0; step < 6000; ++step) {
      char const *t = tag (rng() % universe);
      switch (rng() % 3) {
      case 0:
        enable_debug (t);
        model.insert (t);
        break;
      case 1:
        disable_debug (t);
        model.erase (t);
        break;
      default:
        // Through the enabled pointer and through a copy of its text.
        ASSERT_EQ (is_debug_enabled (t), model.count (t) == 1) << step;
        ASSERT_EQ (is_debug_enabled (std::string (t).c_str()),
                   model.count (t) == 1)
            << step;
      }
      ASSERT_NO_FATAL_FAILURE (check_invariants (table()));
      ASSERT_EQ (table().size, model.size());
    }
    for (unsigned i = 0; i < universe; ++i)
      ASSERT_EQ (is_debug_enabled (tag (i)), model.count (tag (i)) == 1);
  }
}

// The set is public: what is in its slots now is the answer, with no copy or
// cache that an edit behind the module could leave stale.
TEST_F (DebugTags, LookupsReadTheTableAsItIsNow)
{
  char alpha[] = "alpha";
  enable_debug (alpha);
  unsigned slot = table().capacity;
  for (unsigned i = 0; i < table().capacity; ++i)
    if (key_at (i) == alpha) slot = i;
  ASSERT_LT (slot, table().capacity);
  EXPECT_TRUE (is_debug_enabled (alpha));

  // Another pointer to an equal text put in the slot: both are found.
  char other[]              = "alpha";
  table().entries[slot].key = other;
  EXPECT_TRUE (is_debug_enabled (alpha));
  EXPECT_TRUE (is_debug_enabled (other));

  // The slot freed behind the module: gone at once, for either pointer.
  table().entries[slot] = debug_tag_entry{ 0, nullptr };
  --table().size;
  EXPECT_FALSE (is_debug_enabled (alpha));
  EXPECT_FALSE (is_debug_enabled (other));

  // A whole set of the caller's own making, swapped in and out.
  debug_tag_entry slots[4] = {};
  char const *beta         = "beta";
  unsigned hash            = string_hash (beta, 4, 17);
  slots[hash & 3]          = debug_tag_entry{ hash, beta };
  debug_tag_table mine{ slots, 4, 1, 0 };
  debug_tag_table *saved = g_enabled_debug_tags;
  g_enabled_debug_tags   = &mine;
  EXPECT_TRUE (is_debug_enabled ("beta"));
  EXPECT_FALSE (is_debug_enabled (alpha));
  g_enabled_debug_tags = saved;
  EXPECT_FALSE (is_debug_enabled ("beta"));
}

// Misuse and broken invariants of the set stop a build with assertions.
using DebugTagsMisuse = vorlane_test::SkipWithoutAsserts<DebugTags>;

TEST_F (DebugTagsMisuse, StopsADebugBuild)
{
  enable_debug ("x");
  const vorlane_test::MisuseCase cases[] = {
    { "null tag enabled", "a debug tag is a text",
      [] { enable_debug (nullptr); } },
    { "null tag looked up", "a debug tag is a text",
      [] { is_debug_enabled (nullptr); } },
    // Every slot used: no probe could end.
    { "a full set", "the tag set keeps at least one slot free",
      [&] {
        table().size = table().capacity;
        is_debug_enabled ("y");
      } },
    { "a capacity that is no power of two",
      "the tag set's capacity is a power of two",
      [&] {
        table().capacity = 6;
        disable_debug ("x");
      } },
  };
  vorlane_test::expect_stops (cases);
}

} // namespace
