// Sort unique table: sharing, reference counts, function and tuple rules,
// release, ids, growth, the overflow exit, and a randomized run against a
// model of structural descriptions.  Misuse has its own file.
#include "core/sorts/vorlsort.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/runtime/vorlmem.h"
#include "host/vorlhost_sort.h"
#include "tests/sorts/sort_fixture.hpp"
#include "tests/sorts/vorlsort_model.hpp"
#include "tests/support/process.hpp"
#include "tests/support/mem_fixture.hpp"

namespace {

// Field order is part of the record's interface.
static_assert (offsetof (VorlSort, kind) < offsetof (VorlSort, id));
static_assert (offsetof (VorlSort, id) < offsetof (VorlSort, refs));
static_assert (offsetof (VorlSort, refs) < offsetof (VorlSort, next));
static_assert (offsetof (VorlSort, next) < offsetof (VorlSort, table));
static_assert (offsetof (VorlSort, table) < offsetof (VorlSort, bitvec));
static_assert (offsetof (VorlSort, bitvec) == offsetof (VorlSort, tuple));
static_assert (offsetof (VorlSortUniqueTable, size)
               < offsetof (VorlSortUniqueTable, num_elements));
static_assert (offsetof (VorlSortUniqueTable, num_elements)
               < offsetof (VorlSortUniqueTable, chains));
static_assert (offsetof (VorlSortUniqueTable, chains)
               < offsetof (VorlSortUniqueTable, mm));
static_assert (offsetof (VorlSortUniqueTable, mm)
               < offsetof (VorlSortUniqueTable, id_table));
static_assert (VORL_SORT_BOOL == 1 && VORL_SORT_BITVEC == 2
               && VORL_SORT_ARRAY == 3 && VORL_SORT_LST == 4
               && VORL_SORT_FUN == 5 && VORL_SORT_TUPLE == 6);

int64_t
id_count (const VorlSortUniqueTable *t)
{
  return t->id_table.top - t->id_table.start;
}

int64_t
id_capacity (const VorlSortUniqueTable *t)
{
  return t->id_table.end - t->id_table.start;
}

// The same sort asked for again by its description: the constructor looks
// in the one chain the hash selects, so finding it there means it sits in
// its own bucket.  The extra reference goes back at once.
VorlSort *
asked_again (VorlSortUniqueTable *t, VorlSort *s)
{
  VorlSort *again = nullptr;
  switch (s->kind) {
  case VORL_SORT_BOOL:
    again = vorl_bool_sort (t);
    break;
  case VORL_SORT_BITVEC:
    again = vorl_bitvec_sort (t, s->bitvec.width);
    break;
  case VORL_SORT_ARRAY:
    again = vorl_array_sort (t, s->array.index, s->array.element);
    break;
  case VORL_SORT_LST:
    again = vorl_lst_sort (t, s->lst.head, s->lst.tail);
    break;
  case VORL_SORT_FUN:
    again = vorl_fun_sort (t, &s->fun.domain, 1, s->fun.codomain);
    break;
  case VORL_SORT_TUPLE:
    again = vorl_tuple_sort (t, s->tuple.elements, s->tuple.num_elements);
    break;
  default:
    return nullptr;
  }
  vorl_release_sort (t, again);
  return again;
}

// Every sort in the chains, after checking it sits in its own bucket.
std::vector<VorlSort *>
chained_sorts (VorlSortUniqueTable *t)
{
  std::vector<VorlSort *> all;
  for (int32_t i = 0; i < t->size; i++)
    for (VorlSort *s = t->chains[i]; s; s = s->next)
      all.push_back (s);
  for (VorlSort *s : all)
    EXPECT_EQ (asked_again (t, s), s)
        << "sort " << s->id << " of kind " << s->kind;
  return all;
}

// The bucket whose chain holds `s`, or -1.
int32_t
bucket_of (const VorlSortUniqueTable *t, const VorlSort *s)
{
  for (int32_t i = 0; i < t->size; i++)
    for (const VorlSort *c = t->chains[i]; c; c = c->next)
      if (c == s) return i;
  return -1;
}

void
expect_consistent (VorlSortUniqueTable *t)
{
  ASSERT_GE (t->size, 1);
  EXPECT_EQ (t->size & (t->size - 1), 0);
  std::vector<VorlSort *> all = chained_sorts (t);
  EXPECT_EQ (static_cast<int32_t> (all.size()), t->num_elements);
  std::set<VorlSort *> distinct (all.begin(), all.end());
  EXPECT_EQ (distinct.size(), all.size());
  for (VorlSort *s : all) {
    ASSERT_LT (s->id, id_count (t));
    EXPECT_EQ (t->id_table.start[s->id], s);
    EXPECT_EQ (s->table, t);
    EXPECT_GE (s->refs, 1);
  }
  int64_t live = 0;
  for (VorlSort **p = t->id_table.start; p < t->id_table.top; p++)
    live += *p != nullptr;
  EXPECT_EQ (live, t->num_elements);
}

using vorlane_test::SortTable;

// Each constructor, asked twice for the same description, shares one
// record; all rows are distinct sorts of the expected kind.
TEST_F (SortTable, EqualRequestsShareOneRecord)
{
  VorlSort *b8 = bv (8), *b16 = bv (16), *bo = vorl_bool_sort (table);
  struct Case
  {
    const char *name;
    VorlSortKind kind;
    std::function<VorlSort *()> make;
  };
  std::vector<Case> cases = {
    { "bool", VORL_SORT_BOOL, [&] { return vorl_bool_sort (table); } },
    { "bv8", VORL_SORT_BITVEC, [&] { return bv (8); } },
    { "bv16", VORL_SORT_BITVEC, [&] { return bv (16); } },
    { "bv0", VORL_SORT_BITVEC, [&] { return bv (0); } },
    { "bv-3", VORL_SORT_BITVEC, [&] { return bv (-3); } },
    { "array", VORL_SORT_ARRAY,
      [&] { return vorl_array_sort (table, b8, b16); } },
    { "array swapped", VORL_SORT_ARRAY,
      [&] { return vorl_array_sort (table, b16, b8); } },
    { "lst", VORL_SORT_LST, [&] { return vorl_lst_sort (table, b8, b16); } },
    { "fun1", VORL_SORT_FUN, [&] { return fun ({ b8 }, bo); } },
    { "fun2", VORL_SORT_FUN,
      [&] {
        return fun ({ b8, b16 }, bo);
      } },
    { "tuple0", VORL_SORT_TUPLE, [&] { return tuple ({}); } },
    { "tuple1", VORL_SORT_TUPLE, [&] { return tuple ({ b8 }); } },
    { "tuple2", VORL_SORT_TUPLE,
      [&] {
        return tuple ({ b8, b16 });
      } },
    { "tuple2 swapped", VORL_SORT_TUPLE,
      [&] {
        return tuple ({ b16, b8 });
      } },
    { "tuple3", VORL_SORT_TUPLE,
      [&] {
        return tuple ({ b8, b16, b8 });
      } },
  };
  std::set<VorlSort *> seen = { b8, b16, bo };
  for (const Case &c : cases) {
    SCOPED_TRACE (c.name);
    VorlSort *first = c.make();
    int32_t refs    = first->refs;
    VorlSort *again = c.make();
    EXPECT_EQ (again, first);
    EXPECT_EQ (first->refs, refs + 1);
    EXPECT_EQ (first->kind, c.kind);
    EXPECT_EQ (first->table, table);
    release (again);
    release (first);
    first = c.make(); // the request again, after this row's own release
    seen.insert (first);
  }
  expect_consistent (table);
  EXPECT_EQ (b8->bitvec.width, 8);
  EXPECT_EQ (seen.size(), cases.size()); // the first three rows repeat
}

// A new sort takes one reference per component position; the last release
// gives every one of them back.
TEST_F (SortTable, ComponentReferences)
{
  VorlSort *a = bv (1), *b = bv (2);
  struct Case
  {
    const char *name;
    std::function<VorlSort *()> make;
    int32_t on_a, on_b;
  };
  std::vector<Case> cases = {
    { "array(a,b)", [&] { return vorl_array_sort (table, a, b); }, 1, 1 },
    { "array(a,a)", [&] { return vorl_array_sort (table, a, a); }, 2, 0 },
    { "lst(b,a)", [&] { return vorl_lst_sort (table, b, a); }, 1, 1 },
    { "tuple(a,a)",
      [&] {
        return tuple ({ a, a });
      },
      2, 0 },
    { "tuple(a,b,a,b,a)",
      [&] {
        return tuple ({ a, b, a, b, a });
      },
      3, 2 },
    { "fun(a)->b", [&] { return fun ({ a }, b); }, 1, 1 },
    { "fun(a,a)->a",
      [&] {
        return fun ({ a, a }, a);
      },
      3, 0 },
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (c.name);
    uint64_t before = mm->allocated;
    int32_t live    = table->num_elements;
    VorlSort *s     = c.make();
    EXPECT_EQ (s->refs, 1);
    EXPECT_EQ (a->refs, 1 + c.on_a);
    EXPECT_EQ (b->refs, 1 + c.on_b);
    release (s);
    EXPECT_EQ (a->refs, 1);
    EXPECT_EQ (b->refs, 1);
    EXPECT_EQ (table->num_elements, live);
    // Only the id table and the buckets may have grown meanwhile.
    EXPECT_LE (mm->allocated - before,
               static_cast<uint64_t> (id_capacity (table) + table->size)
                   * sizeof (VorlSort *));
  }
  expect_consistent (table);
}

TEST_F (SortTable, TupleFieldsAreACopy)
{
  VorlSort *a = bv (1), *b = bv (2);
  VorlSort *elems[] = { a, b, a };
  VorlSort *t       = vorl_tuple_sort (table, elems, 3);
  elems[0]          = nullptr;
  ASSERT_EQ (t->tuple.num_elements, 3);
  EXPECT_NE (t->tuple.elements, elems);
  EXPECT_EQ (t->tuple.elements[0], a);
  EXPECT_EQ (t->tuple.elements[1], b);
  EXPECT_EQ (t->tuple.elements[2], a);
  VorlSort *empty = tuple ({});
  EXPECT_EQ (empty->tuple.num_elements, 0);
  EXPECT_EQ (tuple ({}), empty);
  EXPECT_EQ (empty->refs, 2);
}

// A count of 0 or less names no elements: the array is never read (null is
// fine), the tuple owns no array and holds no reference, and asking again
// shares the record.  The count itself is kept as it was given.
TEST_F (SortTable, TupleOfZeroOrLessElementsReadsNoArray)
{
  VorlSort *a       = bv (8);
  VorlSort *elems[] = { a };
  struct Case
  {
    const char *name;
    VorlSort *const *elements;
    int32_t count;
  } cases[] = {
    { "null, 0", nullptr, 0 },
    { "null, -1", nullptr, -1 },
    { "null, INT32_MIN", nullptr, INT32_MIN },
    { "an array, 0", elems, 0 },
    { "an array, -1", elems, -1 },
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (c.name);
    // The id table and the bucket heads stay; everything else goes back.
    auto held = [&] {
      return mm->allocated
             - static_cast<uint64_t> (id_capacity (table) + table->size)
                   * sizeof (VorlSort *);
    };
    uint64_t before = held();
    VorlSort *t     = vorl_tuple_sort (table, c.elements, c.count);
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->kind, VORL_SORT_TUPLE);
    EXPECT_EQ (t->tuple.num_elements, c.count);
    EXPECT_EQ (t->tuple.elements, nullptr);
    EXPECT_EQ (a->refs, 1) << "no element reference taken";
    EXPECT_EQ (vorl_tuple_sort (table, c.elements, c.count), t);
    EXPECT_EQ (t->refs, 2);
    expect_consistent (table);
    release (t);
    release (t);
    EXPECT_EQ (held(), before);
  }
}

// Arity 1, and any arity below it, takes the first argument sort itself as
// the domain: no tuple is made, and the arity is kept as given.
TEST_F (SortTable, FunctionArityOneUsesTheArgument)
{
  VorlSort *a = bv (4), *c = vorl_bool_sort (table);
  int32_t live = table->num_elements;
  for (int32_t arity : { 1, 0, -1, INT32_MIN }) {
    SCOPED_TRACE (arity);
    VorlSort *domain[] = { a };
    VorlSort *f        = vorl_fun_sort (table, domain, arity, c);
    EXPECT_EQ (f->fun.domain, a);
    EXPECT_EQ (f->fun.codomain, c);
    EXPECT_EQ (f->fun.arity, arity);
    EXPECT_EQ (table->num_elements, live + 1); // no tuple
    EXPECT_EQ (a->refs, 2);
    release (f);
    EXPECT_EQ (a->refs, 1);
  }
}

TEST_F (SortTable, FunctionArityThreeGoesThroughTheTuple)
{
  VorlSort *a = bv (1), *b = bv (2), *c = bv (3), *r = vorl_bool_sort (table);
  VorlSort *f = fun ({ a, b, c }, r);
  EXPECT_EQ (f->fun.arity, 3);
  VorlSort *t  = f->fun.domain;
  int32_t t_id = t->id;
  EXPECT_EQ (t->kind, VORL_SORT_TUPLE);
  EXPECT_EQ (t->refs, 1); // only the function sort holds it
  EXPECT_EQ (table->num_elements, 6);
  EXPECT_EQ (tuple ({ a, b, c }), t);
  EXPECT_EQ (t->refs, 2);
  release (t);
  // The tuple goes with the function sort, and gives back its elements.
  release (f);
  EXPECT_EQ (table->num_elements, 4);
  EXPECT_EQ (table->id_table.start[t_id], nullptr);
  EXPECT_EQ (a->refs, 1);
  EXPECT_EQ (b->refs, 1);
  EXPECT_EQ (c->refs, 1);
  EXPECT_EQ (r->refs, 1);
}

// The arity is stored at creation only: the same domain and codomain
// reached through a different arity finds the existing sort unchanged.
TEST_F (SortTable, FoundFunctionSortKeepsItsArity)
{
  VorlSort *a = bv (1), *b = bv (2), *c = bv (3), *r = vorl_bool_sort (table);
  VorlSort *t  = tuple ({ a, b, c });
  VorlSort *f1 = fun ({ t }, r);
  EXPECT_EQ (f1->fun.arity, 1);
  VorlSort *f3 = fun ({ a, b, c }, r);
  EXPECT_EQ (f3, f1);
  EXPECT_EQ (f3->fun.arity, 1);
  EXPECT_EQ (t->refs, 2); // the test and the function sort
  release (f3);
  release (f1);
  release (t);
  EXPECT_EQ (table->num_elements, 4);

  VorlSort *g3 = fun ({ a, b, c }, r);
  VorlSort *tt = g3->fun.domain;
  VorlSort *g1 = fun ({ tt }, r);
  EXPECT_EQ (g1, g3);
  EXPECT_EQ (g1->fun.arity, 3);
  EXPECT_EQ (tt->refs, 1);
}

// Release is depth first: the outer sort goes, then whatever of its
// components nobody else holds, and those sorts' components in turn.
TEST_F (SortTable, ReleaseFreesWhatNobodyElseHolds)
{
  VorlSort *a = bv (1), *b = bv (2);
  VorlSort *t   = tuple ({ a, b });
  VorlSort *arr = vorl_array_sort (table, t, a);
  VorlSort *f   = fun ({ arr, b }, arr); // domain tuple (arr, b)
  int32_t t_id = t->id, arr_id = arr->id, f_id = f->id;
  int32_t dom_id = f->fun.domain->id;
  release (t);
  release (arr);
  EXPECT_EQ (arr->refs, 2); // domain tuple and codomain
  EXPECT_EQ (table->num_elements, 6);
  release (f);
  for (int32_t id : { t_id, arr_id, f_id, dom_id })
    EXPECT_EQ (table->id_table.start[id], nullptr) << "id " << id;
  EXPECT_EQ (table->num_elements, 2);
  EXPECT_EQ (a->refs, 1);
  EXPECT_EQ (b->refs, 1);
  expect_consistent (table);
}

// A list nested far deeper than any call stack allows is released in full.
TEST_F (SortTable, DeepNestingReleases)
{
  VorlSort *elem = bv (8);
  VorlSort *list = vorl_bool_sort (table);
  for (int i = 0; i < 200000; i++) {
    VorlSort *next = vorl_lst_sort (table, elem, list);
    release (list);
    list = next;
  }
  EXPECT_EQ (table->num_elements, 200002);
  EXPECT_EQ (elem->refs, 200001);
  release (list);
  EXPECT_EQ (table->num_elements, 1);
  EXPECT_EQ (elem->refs, 1);
}

TEST_F (SortTable, IdsAreNeverReused)
{
  VorlSort *a = bv (1), *b = bv (2);
  EXPECT_EQ (a->id, 0);
  EXPECT_EQ (b->id, 1);
  release (a);
  EXPECT_EQ (table->id_table.start[0], nullptr);
  VorlSort *c = bv (1); // equal to the freed one, still a new id
  EXPECT_EQ (c->id, 2);
  EXPECT_EQ (table->id_table.start[2], c);
  EXPECT_EQ (id_count (table), 3);
  release (c);
  release (b);
  EXPECT_EQ (bv (3)->id, 3);
  EXPECT_EQ (id_count (table), 4);
  EXPECT_EQ (id_capacity (table), 4);
}

// Sorts created so far -> id table capacity and bucket count.  The buckets
// double when a new sort finds the table full (num_elements >= size).
TEST_F (SortTable, IdTableAndBucketGrowth)
{
  struct Row
  {
    int32_t created, capacity, size;
  };
  const Row rows[]
      = { { 1, 1, 1 },    { 2, 2, 2 },   { 3, 4, 4 },   { 4, 4, 4 },
          { 5, 8, 8 },    { 8, 8, 8 },   { 9, 16, 16 }, { 16, 16, 16 },
          { 17, 32, 32 }, { 33, 64, 64 } };
  EXPECT_EQ (table->size, 1);
  EXPECT_EQ (id_capacity (table), 0);
  int32_t created = 0;
  for (const Row &r : rows) {
    while (created < r.created)
      bv (created++);
    SCOPED_TRACE (r.created);
    EXPECT_EQ (id_capacity (table), r.capacity);
    EXPECT_EQ (table->size, r.size);
    expect_consistent (table);
  }
}

TEST_F (SortTable, GrowthAtFourLiveSortsInFourBuckets)
{
  for (int32_t w = 1; w <= 4; w++)
    bv (w);
  ASSERT_EQ (table->size, 4);
  ASSERT_EQ (table->num_elements, 4);
  VorlSort *found = bv (2); // found: no growth
  EXPECT_EQ (found->refs, 2);
  EXPECT_EQ (table->size, 4);
  VorlSort *arr = vorl_array_sort (table, found, found);
  EXPECT_EQ (table->size, 8);
  EXPECT_EQ (table->num_elements, 5);
  expect_consistent (table);
  // Every sort stayed findable across the doubling.
  for (int32_t w = 1; w <= 4; w++)
    EXPECT_EQ (bv (w), table->id_table.start[w - 1]);
  EXPECT_EQ (vorl_array_sort (table, found, found), arr);
}

// The hash of the header, worked out by hand for sorts of every kind: a
// bit-vector width w goes to (w x 444555667) & mask; two numbers x, y (the
// component ids; for a tuple the sums of the ids at even and at odd
// positions) go to (x x 444555667) & mask when y is 0, else to
// ((x x 444555667 + y) x 123123137) & mask, all modulo 2^32.  The rows hold
// the bucket at 16 heads (after the 14 sorts of the table) and at 2^17
// heads (after 70,000 more), so the high bits of the products count too.
TEST_F (SortTable, HashPlacesEveryKindInItsKnownBucket)
{
  struct Row
  {
    const char *what;
    VorlSort *sort;
    int32_t id, at_16, at_2_17;
  };
  VorlSort *b     = vorl_bool_sort (table);
  VorlSort *bv1   = bv (1);
  VorlSort *bv32  = bv (32);
  VorlSort *bvm1  = bv (-1);
  VorlSort *bvbig = bv (1000003);
  VorlSort *arr   = vorl_array_sort (table, bv1, bv32);
  VorlSort *lst   = vorl_lst_sort (table, bv32, bv1);
  VorlSort *arr0  = vorl_array_sort (table, bv32, b);
  VorlSort *tup3  = tuple ({ bv1, bv32, bvm1 });
  VorlSort *tup1  = tuple ({ bv32 });
  VorlSort *fun1  = fun ({ bv1 }, bv32);
  VorlSort *fun2  = fun ({ bv1, bv32 }, bv32); // its domain tuple is id 11
  VorlSort *tup0  = tuple ({});
  const Row rows[] = {
    { "bool", b, 0, 0, 0 },
    { "width 1", bv1, 1, 3, 90515 },
    { "width 32", bv32, 2, 0, 12896 },
    { "width -1, taken as 2^32 - 1", bvm1, 3, 13, 40557 },
    { "width 1000003", bvbig, 4, 9, 94073 },
    { "array 1 to 2", arr, 5, 5, 59989 },
    { "list 2 then 1", lst, 6, 7, 111463 },
    { "array 2 to 0: y is 0", arr0, 7, 6, 49958 },
    { "tuple 1 2 3: x = 1 + 3, y = 2", tup3, 8, 14, 91854 },
    { "tuple of one: y is 0", tup1, 9, 6, 49958 },
    { "function 1 to 2", fun1, 10, 5, 59989 },
    { "domain tuple 1 2", fun2->fun.domain, 11, 5, 59989 },
    { "function 11 to 2", fun2, 12, 3, 122515 },
    { "empty tuple", tup0, 13, 0, 0 },
  };
  ASSERT_EQ (table->size, 16);
  for (const Row &r : rows) {
    EXPECT_EQ (r.sort->id, r.id) << r.what;
    EXPECT_EQ (bucket_of (table, r.sort), r.at_16) << r.what;
  }
  for (int32_t w = 100000; w < 170000; w++)
    bv (w);
  ASSERT_EQ (table->size, 1 << 17);
  for (const Row &r : rows)
    EXPECT_EQ (bucket_of (table, r.sort), r.at_2_17) << r.what;
}

// New sorts join the end of their chain; doubling walks each old chain
// from its head and pushes every sort onto the head of its new chain.
// Widths 1, 9 and 17 share bucket 3 at size 8 (width x 444555667 leaves 3,
// 3 and 3 modulo 8); 1 and 17 also at size 16 (3 and 3, where 9 leaves 11).
TEST_F (SortTable, ChainOrder)
{
  for (int32_t w = 1; w <= 5; w++)
    bv (w);
  ASSERT_EQ (table->size, 8);
  VorlSort *b1 = table->id_table.start[0], *b17 = bv (17), *b9 = bv (9);
  VorlSort **head = &table->chains[3];
  EXPECT_EQ (*head, b1);
  EXPECT_EQ (b1->next, b17);
  EXPECT_EQ (b17->next, b9);
  EXPECT_EQ (b9->next, nullptr);
  bv (6); // 8 live: the next new sort doubles the buckets
  ASSERT_EQ (table->size, 8);
  bv (100);
  ASSERT_EQ (table->size, 16);
  head = &table->chains[3];
  EXPECT_EQ (*head, b17);
  EXPECT_EQ (b17->next, b1);
  EXPECT_EQ (b1->next, nullptr);
  // Removing from the middle and the head keeps the rest linked.
  VorlSort *b33 = bv (33); // joins behind b1
  EXPECT_EQ (b1->next, b33);
  release (b1);
  EXPECT_EQ (b17->next, b33);
  release (b17);
  EXPECT_EQ (*head, b33);
  expect_consistent (table);
}

// Lots of sorts in few buckets: the table grows and keeps the load factor
// at or below one, and removals leave every chain intact.
TEST_F (SortTable, ChainsSurviveGrowthAndRemoval)
{
  std::vector<VorlSort *> sorts;
  for (int32_t w = 0; w < 300; w++)
    sorts.push_back (bv (w));
  for (int32_t i = 0; i + 1 < 300; i += 2)
    sorts.push_back (vorl_array_sort (table, sorts[i], sorts[i + 1]));
  EXPECT_LE (table->num_elements, table->size);
  for (size_t i = 0; i < sorts.size(); i += 3)
    release (sorts[i]);
  expect_consistent (table);
  for (int32_t w = 1; w < 300; w += 3)
    EXPECT_EQ (bv (w), sorts[static_cast<size_t> (w)]);
}

// --- reference count overflow ---------------------------------------------

// Runs `op` in a forked child, expects exit status 1, and returns what the
// child printed on standard output.
std::string
stdout_of_exit (const std::function<void()> &op)
{
  vorlane_test::ChildResult child = vorlane_test::run_child (op);
  EXPECT_TRUE (child.exited_with (1)) << child.describe();
  return child.out;
}

const char OVERFLOW_LINE[]
    = "[vorlsort] inc_sort_ref_counter: Sort reference counter overflow\n";

TEST_F (SortTable, OverflowEndsTheProcess)
{
  VorlSort *a = bv (8), *b = bv (9);
  struct Case
  {
    const char *name;
    std::function<void()> op;
  };
  const Case cases[] = {
    { "copy", [&] { vorl_copy_sort (a); } },
    { "constructor result", [&] { bv (8); } },
    { "component of a new sort", [&] { vorl_array_sort (table, b, a); } },
    { "second position of a tuple",
      [&] {
        tuple ({ b, a });
      } },
    { "function domain", [&] { fun ({ a }, b); } },
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (c.name);
    a->refs = INT32_MAX;
    EXPECT_EQ (stdout_of_exit (c.op), OVERFLOW_LINE);
  }
  a->refs = 1;
}

TEST_F (SortTable, OneBelowTheLimitCopiesOnce)
{
  VorlSort *a = bv (8);
  a->refs     = INT32_MAX - 1;
  EXPECT_EQ (vorl_copy_sort (a), a);
  EXPECT_EQ (a->refs, INT32_MAX);
  EXPECT_EQ (stdout_of_exit ([&] { vorl_copy_sort (a); }), OVERFLOW_LINE);
  a->refs = 1;
}

// --- randomized runs against the model ------------------------------------

// The model of tests/sorts/vorlsort_model.hpp (the fuzz target's) on random
// bytes; the bucket of every sort is checked now and then besides.
class RandomSorts
    : public vorlane_test::BasicMemFixture<::testing::TestWithParam<uint32_t>>
{
};

TEST_P (RandomSorts, MatchesTheModel)
{
  constexpr int STEPS = 8000;
  uint64_t start      = mm->allocated;
  std::mt19937 rng (GetParam());
  // More bytes than the steps take (an operation reads at most seven).
  std::vector<uint8_t> bytes = vorlane_test::random_bytes (rng, 8 * STEPS);
  VorlSortUniqueTable *table = vorl_new_sort_unique_table (mm);
  vorlsort_model::Reader in{ bytes.data(), bytes.size() };
  vorlsort_model::Run run (table, &in);
  int step = 0;
  try {
    for (; step < STEPS && !HasFailure(); step++) {
      run.step();
      if (step % 500 == 0) expect_consistent (table);
    }
    run.finish();
  } catch (const vorlsort_model::Mismatch &m) {
    ADD_FAILURE() << "diverged at step " << step << ": " << m.what();
  }
  if (!HasFailure()) {
    // The run exercised both paths, and sorts were freed and made again.
    EXPECT_GT (run.model().found, 500);
    EXPECT_GT (run.model().created, 500);
    EXPECT_EQ (table->num_elements, 0);
    for (int32_t i = 0; i < table->size; i++)
      EXPECT_EQ (table->chains[i], nullptr);
    for (VorlSort **p = table->id_table.start; p < table->id_table.top; p++)
      EXPECT_EQ (*p, nullptr);
    // All that is left is the table's own record, buckets and id table.
    EXPECT_EQ (mm->allocated - start, vorlsort_model::own_bytes (table));
  }
  vorl_delete_sort_unique_table (table);
  EXPECT_EQ (mm->allocated, start);
}

INSTANTIATE_TEST_SUITE_P (Seeds,
                          RandomSorts,
                          ::testing::Values (1u, 7u, 2024u));

} // namespace
