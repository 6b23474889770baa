// Hash table iterators: insertion order both ways, queued tables, changes
// to the table during a walk, writes through next_data, the node and node
// map families, the bounded queue, and the misuses that stop a debug build.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/containers/vorlhash.h"
#include "core/containers/vorliter.h"
#include "tests/support/iter_collect.hpp"
#include "tests/support/mem_fixture.hpp"
#include "tests/support/misuse.hpp"

namespace {

// Builds small pointer tables with known keys, runs an iterator over them and compares the keys
// that come out with an expected list. The fixture owns each table made through make, so iterators
// and maps only borrow them and a test never deletes one itself. An iterator is initialised on one
// table, in a direction it keeps, may have more tables queued behind it, and is then stepped until
// has_next says no. Keys are plain numbers cast to pointers; the tests compare them by value and
// never follow them.
void *
key (uintptr_t v)
{
  return reinterpret_cast<void *> (v);
}

class TableIter : public vorlane_test::MemFixture
{
protected:
  void
  TearDown() override
  {
    // The tables were created from mm, so they are deleted before the base fixture is torn down.
    for (VorlPtrHashTable *t : tables)
      vorl_delete_ptr_hash_table (t);
    vorlane_test::MemFixture::TearDown();
  }
  // A table holding keys base+16, base+32, ... (`n` of them).
  VorlPtrHashTable *
  make (uintptr_t base, int n)
  {
    VorlPtrHashTable *t = vorl_new_ptr_hash_table (mm, nullptr, nullptr);
    // Counting starts at 1, so base itself is never a key: make (0x100, 4) holds 0x110, 0x120,
    // 0x130 and 0x140, and n = 0 gives an empty table.
    for (int i = 1; i <= n; i++)
      vorl_insert_in_ptr_hash_table (t, key (base + 16 * i));
    tables.push_back (t);
    return t;
  }
  static std::vector<uintptr_t>
  walk (VorlHashTableIterator *it)
  {
    // Steps the iterator to its end and returns only the keys still ahead of it; a caller that has
    // already taken a step must add that key itself.
    return vorlane_test::drain<uintptr_t> (it, has_next_hash_table_iterator,
                                           next_hash_table_iterator);
  }
  std::vector<VorlPtrHashTable *> tables;
};

TEST_F (TableIter, WalksInsertionOrderForwardsAndBackwards)
{
  VorlPtrHashTable *t = make (0x100, 4);
  // Taking 0x110 out and putting it back moves it to the end of the insertion order, so the
  // expected order differs from the numeric order of the keys.
  vorl_remove_from_ptr_hash_table (t, key (0x110), nullptr, nullptr);
  vorl_insert_in_ptr_hash_table (t, key (0x110));
  VorlHashTableIterator it;
  init_hash_table_iterator (&it, t);
  EXPECT_FALSE (it.reversed);
  EXPECT_EQ (it.bucket, t->first);
  EXPECT_EQ (walk (&it),
             (std::vector<uintptr_t>{ 0x120, 0x130, 0x140, 0x110 }));
  init_reversed_hash_table_iterator (&it, t);
  EXPECT_TRUE (it.reversed);
  EXPECT_EQ (walk (&it),
             (std::vector<uintptr_t>{ 0x110, 0x140, 0x130, 0x120 }));
  // After the end a next step returns null and changes nothing.
  EXPECT_EQ (next_hash_table_iterator (&it), nullptr);
  EXPECT_EQ (it.bucket, nullptr);
  EXPECT_EQ (it.cur_key, nullptr);
}

TEST_F (TableIter, EmptyTableHasNothing)
{
  VorlHashTableIterator it;
  init_hash_table_iterator (&it, make (0, 0));
  EXPECT_EQ (has_next_hash_table_iterator (&it), 0);
  EXPECT_EQ (it.bucket, nullptr);
  EXPECT_EQ (it.cur_key, nullptr);
}

TEST_F (TableIter, QueuedTablesFollowInQueueOrderSkippingEmptyOnes)
{
  struct Case
  {
    bool reversed;
    // Reversing turns round the entries within each table but not the order of the tables: 0x120
    // comes before 0x110, yet 0x310 still comes before the 0x5xx keys.
    std::vector<uintptr_t> want;
  } cases[] = {
    { false, { 0x110, 0x120, 0x310, 0x510, 0x520, 0x530 } },
    { true, { 0x120, 0x110, 0x310, 0x530, 0x520, 0x510 } },
  };
  VorlPtrHashTable *t = make (0x100, 2), *e = make (0x200, 0),
                   *u = make (0x300, 1), *v = make (0x500, 3);
  for (const Case &c : cases) {
    VorlHashTableIterator it;
    if (c.reversed)
      init_reversed_hash_table_iterator (&it, t);
    else
      init_hash_table_iterator (&it, t);
    queue_hash_table_iterator (&it, e);
    queue_hash_table_iterator (&it, u);
    // The iterator still stands inside t, so both tables go into the queue, and the empty one
    // takes a place like any other; it is skipped only when the walk gets to it.
    EXPECT_EQ (it.queued, 2);
    EXPECT_EQ (next_hash_table_iterator (&it), key (c.want[0]));
    queue_hash_table_iterator (&it, v); // also between steps
    std::vector<uintptr_t> got = walk (&it);
    // The first key was taken before walk was called, so it is put back in front for the
    // comparison.
    got.insert (got.begin(), c.want[0]);
    EXPECT_EQ (got, c.want) << "reversed " << c.reversed;
    // Equal counters mean the walk has used up the whole queue, the empty table included.
    EXPECT_EQ (it.queue_pos, it.queued);
  }
}

TEST_F (TableIter, IdleIteratorAdoptsAQueuedTableAtOnce)
{
  VorlPtrHashTable *e = make (0x100, 0), *u = make (0x300, 3);
  for (bool reversed : { false, true }) {
    VorlHashTableIterator it;
    // Starting on the empty table leaves the iterator with no current entry, which is the idle
    // state this test needs.
    if (reversed)
      init_reversed_hash_table_iterator (&it, e);
    else
      init_hash_table_iterator (&it, e);
    queue_hash_table_iterator (&it, u);
    EXPECT_EQ (it.queued, 0) << "the queue is not used when idle";
    EXPECT_EQ (it.cur_key, key (reversed ? 0x330 : 0x310));
    EXPECT_EQ (walk (&it).size(), 3u);
    // Ended: the next queued table starts at once too.
    queue_hash_table_iterator (&it, u);
    EXPECT_EQ (it.cur_key, key (reversed ? 0x330 : 0x310));
  }
}

TEST_F (TableIter, ReturnedEntryMayBeRemovedDuringTheWalk)
{
  VorlPtrHashTable *t = make (0x100, 6);
  VorlHashTableIterator it;
  init_hash_table_iterator (&it, t);
  std::vector<uintptr_t> got;
  while (has_next_hash_table_iterator (&it)) {
    void *k = next_hash_table_iterator (&it);
    got.push_back (reinterpret_cast<uintptr_t> (k));
    // The iterator moved on to the following entry when it returned k, so removing k does not take
    // away the entry it stands on.
    vorl_remove_from_ptr_hash_table (t, k, nullptr, nullptr);
  }
  EXPECT_EQ (got.size(), 6u);
  EXPECT_EQ (t->count, 0u);
}

TEST_F (TableIter, InsertionsThatGrowTheTableDuringAWalkAreVisited)
{
  VorlPtrHashTable *t = make (0x100, 1);
  VorlHashTableIterator it;
  init_hash_table_iterator (&it, t);
  std::vector<uintptr_t> got;
  // The table starts with 0x110 alone, so the new keys carry on from 0x120. The bound lets in 99
  // of them, which makes 100 with the first.
  uintptr_t next = 0x120;
  while (has_next_hash_table_iterator (&it)) {
    // Two new entries per step until 100, appended while the walk is still
    // inside the table: it grows many times under the iterator.
    for (int i = 0; i < 2 && next < 0x110 + 16 * 100; i++, next += 16)
      vorl_insert_in_ptr_hash_table (t, key (next));
    got.push_back (
        reinterpret_cast<uintptr_t> (next_hash_table_iterator (&it)));
  }
  // Once the walk has passed the end, new entries are not visited.
  vorl_insert_in_ptr_hash_table (t, key (0x99990));
  EXPECT_FALSE (has_next_hash_table_iterator (&it));
  ASSERT_EQ (got.size(), 100u);
  for (size_t i = 0; i < got.size(); i++)
    EXPECT_EQ (got[i], 0x110 + 16 * i);
  // With the late key the table holds 101 entries, and 128 is the smallest power of two that has
  // room for them.
  EXPECT_EQ (t->size, 128u);
}

TEST_F (TableIter, NextDataGivesTheCellInsideTheTable)
{
  VorlPtrHashTable *t = make (0x100, 3);
  VorlHashTableIterator it;
  init_hash_table_iterator (&it, t);
  int32_t n = 0;
  while (has_next_hash_table_iterator (&it)) {
    // The bucket is read before the step, because next_data returns the cell of the current entry
    // and then moves on.
    VorlPtrHashBucket *b    = it.bucket;
    VorlHashTableData *cell = next_data_hash_table_iterator (&it);
    EXPECT_EQ (cell, &b->data);
    cell->as_int = ++n;
  }
  // Looking the keys up again shows that the writes reached the table's own storage: 0x110 holds
  // 1, 0x120 holds 2 and 0x130 holds 3.
  for (int32_t i = 1; i <= 3; i++)
    EXPECT_EQ (
        vorl_find_in_ptr_hash_table (t, key (0x100 + 16 * i))->data.as_int, i);
}

TEST_F (TableIter, NodeFamiliesKeepTagsAndMapsWalkTheirTable)
{
  VorlPtrHashTable *t = make (0, 0);
  // The low bit is set as a tag, and the node functions must hand the pointer back with it still
  // there.
  auto *tagged        = static_cast<VorlNode *> (key (0x1001));
  auto *plain         = static_cast<VorlNode *> (key (0x2000));
  auto *image         = static_cast<VorlNode *> (key (0x3000));
  vorl_insert_in_ptr_hash_table (t, tagged)->data.as_ptr = image;
  vorl_insert_in_ptr_hash_table (t, plain)->data.as_ptr  = image;

  VorlHashTableIterator it;
  init_node_hash_table_iterator (&it, t);
  ASSERT_TRUE (has_next_node_hash_table_iterator (&it));
  EXPECT_EQ (next_node_hash_table_iterator (&it), tagged);
  EXPECT_EQ (next_data_node_hash_table_iterator (&it)->as_ptr, image);
  EXPECT_FALSE (has_next_node_hash_table_iterator (&it));
  // An idle reversed iterator adopts t from its last entry, so plain, inserted second, comes
  // first.
  init_reversed_node_hash_table_iterator (&it, make (0, 0));
  queue_node_hash_table_iterator (&it, t);
  EXPECT_EQ (next_node_hash_table_iterator (&it), plain);

  VorlNodeMap map = { nullptr, t }, empty_map = { nullptr, make (0, 0) };
  init_node_map_iterator (&it, &map);
  EXPECT_EQ (next_node_map_iterator (&it), tagged);
  EXPECT_EQ (next_data_node_map_iterator (&it)->as_ptr, image);
  EXPECT_FALSE (has_next_node_map_iterator (&it));
  init_reversed_node_map_iterator (&it, &empty_map);
  queue_node_map_iterator (&it, &map);
  ASSERT_TRUE (has_next_node_map_iterator (&it));
  EXPECT_EQ (next_node_map_iterator (&it), plain);
  EXPECT_EQ (next_node_map_iterator (&it), tagged);
  EXPECT_FALSE (has_next_node_map_iterator (&it));
}

// The queue holds VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE tables; one more is
// refused by an assertion in debug builds and dropped in release builds,
// and never written outside the record.
struct Guarded
{
  // The two filled arrays lie on either side of the record, so a write just outside it changes a
  // byte that the test checks.
  unsigned char before[64];
  VorlHashTableIterator it;
  unsigned char after[64];
};

TEST_F (TableIter, QueueHoldsItsCapacity)
{
  static_assert (VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE >= 8);
  VorlPtrHashTable *t = make (0x100, 1);
  Guarded g;
  // The fill covers the iterator too, so init has to set every field the walk relies on.
  std::memset (&g, 0xA5, sizeof g);
  init_hash_table_iterator (&g.it, t);
  for (int i = 0; i < VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE; i++)
    queue_hash_table_iterator (&g.it, make (0x1000 * (i + 1), 1));
  // The one entry of t comes on top of one entry from each queued table; a capacity of 8 would
  // give 9.
  EXPECT_EQ (walk (&g.it).size(), VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE + 1u);
  for (unsigned char c : g.before)
    ASSERT_EQ (c, 0xA5);
  for (unsigned char c : g.after)
    ASSERT_EQ (c, 0xA5);
}

// Release builds drop a table queued past the capacity and give null for a
// next_data step after the end; neither writes outside the record.
TEST_F (TableIter, ReleaseBuildsIgnoreMisuseInsideTheRecord)
{
#ifndef NDEBUG
  GTEST_SKIP() << "asserts stop these misuses in this build";
#else
  VorlPtrHashTable *t     = make (0x100, 1);
  VorlPtrHashTable *extra = make (0x9000, 1);
  Guarded g;
  std::memset (&g, 0xA5, sizeof g);
  init_hash_table_iterator (&g.it, t);
  // Queueing the same table repeatedly is allowed, and its single entry is visited once for each
  // time.
  for (int i = 0; i < VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE; i++)
    queue_hash_table_iterator (&g.it, t);
  queue_hash_table_iterator (&g.it, extra);
  EXPECT_EQ (g.it.queued, VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE);
  std::vector<uintptr_t> got = walk (&g.it);
  EXPECT_EQ (got.size(), VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE + 1u)
      << "the extra table is ignored";
  EXPECT_EQ (next_data_hash_table_iterator (&g.it), nullptr);
  EXPECT_EQ (g.it.bucket, nullptr);
  for (unsigned char c : g.before)
    ASSERT_EQ (c, 0xA5);
  for (unsigned char c : g.after)
    ASSERT_EQ (c, 0xA5);
#endif
}

// Debug builds stop at an assertion that names the misuse.
using TableIterMisuse = vorlane_test::SkipWithoutAsserts<TableIter>;

TEST_F (TableIterMisuse, StopsADebugBuild)
{
  VorlPtrHashTable *t = make (0x100, 2), *extra = make (0x9000, 1);
  const vorlane_test::MisuseCase cases[] = {
    { "queueing past the capacity",
      "queueing more tables than the iterator holds",
      [&] {
        VorlHashTableIterator it;
        init_hash_table_iterator (&it, t);
        // The <= makes one call more than the capacity. t has entries, so the iterator is not
        // idle, every call needs a queue place and the last finds none.
        for (int i = 0; i <= VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE; i++)
          queue_hash_table_iterator (&it, extra);
      } },
    { "next_data after the end", "next_data after the walk has ended",
      [&] {
        VorlHashTableIterator it;
        init_reversed_hash_table_iterator (&it, t);
        walk (&it);
        next_data_hash_table_iterator (&it);
      } },
    { "next_data on an empty table", "next_data after the walk has ended",
      [&] {
        VorlHashTableIterator it;
        VorlNodeMap map = { nullptr, make (0x200, 0) };
        // An empty table has ended as soon as the iterator is initialised, so the first next_data
        // is already too late; this case goes through the node map functions.
        init_node_map_iterator (&it, &map);
        next_data_node_map_iterator (&it);
      } },
    { "queue counters out of range", "the queue counters are out of range",
      [&] {
        VorlHashTableIterator it;
        init_hash_table_iterator (&it, t);
        // Nothing was queued, so a position of 3 lies beyond a queued count of 0, a state the
        // queue functions do not produce here.
        it.queue_pos = 3;
        walk (&it);
      } },
  };
  vorlane_test::expect_stops (cases);
}

} // namespace
