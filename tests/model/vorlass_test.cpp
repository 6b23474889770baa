// Assignment lists: layout of the single allocations, linking under
// releases in any order (against a std::list model), clones and their
// links, and exact byte accounting on a plain counting manager.
#include "core/model/vorlass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "core/runtime/vorlmem.h"

namespace {

class AssTest : public ::testing::Test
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
    EXPECT_EQ (mm->allocated, 0u) << "blocks left on the manager";
    vorl_delete_mem_mgr (mm);
  }
  VorlMemMgr *mm = nullptr;
};

size_t
bv_bytes (const std::string &s)
{
  return sizeof (VorlBvAssignment) + s.size() + 1;
}

/* Texts of a bit-vector list walked forwards, checked against the walk
 * backwards and against `count`. */
std::vector<std::string>
bv_texts (VorlBvAssignmentList *l)
{
  std::vector<std::string> fwd, bwd;
  VorlBvAssignment *prev = nullptr;
  for (VorlBvAssignment *e = l->first; e; e = e->next) {
    EXPECT_EQ (e->prev, prev);
    fwd.push_back (vorl_get_bv_assignment_str (e));
    prev = e;
  }
  EXPECT_EQ (l->last, prev);
  for (VorlBvAssignment *e = l->last; e; e = e->prev)
    bwd.insert (bwd.begin(), vorl_get_bv_assignment_str (e));
  EXPECT_EQ (fwd, bwd);
  EXPECT_EQ (l->count, (int32_t)fwd.size());
  return fwd;
}

struct ArrayValue
{
  std::vector<std::string> idx, val;
  bool
  operator== (const ArrayValue &o) const
  {
    return idx == o.idx && val == o.val;
  }
};

ArrayValue
array_value (VorlArrayAssignment *e)
{
  char **idx, **val;
  vorl_get_array_assignment_indices_values (e, &idx, &val);
  ArrayValue v;
  for (int32_t i = 0; i < e->size; i++) {
    v.idx.push_back (idx[i]);
    v.val.push_back (val[i]);
  }
  return v;
}

std::vector<ArrayValue>
array_values (VorlArrayAssignmentList *l)
{
  std::vector<ArrayValue> fwd;
  VorlArrayAssignment *prev = nullptr;
  int32_t back              = 0;
  for (VorlArrayAssignment *e = l->first; e; e = e->next) {
    EXPECT_EQ (e->prev, prev);
    fwd.push_back (array_value (e));
    prev = e;
  }
  EXPECT_EQ (l->last, prev);
  for (VorlArrayAssignment *e = l->last; e; e = e->prev)
    back++;
  EXPECT_EQ (back, (int32_t)fwd.size());
  EXPECT_EQ (l->count, (int32_t)fwd.size());
  return fwd;
}

size_t
array_bytes (const ArrayValue &v)
{
  size_t bytes
      = sizeof (VorlArrayAssignment) + 2 * v.idx.size() * sizeof (char *);
  for (size_t i = 0; i < v.idx.size(); i++)
    bytes += v.idx[i].size() + 1 + v.val[i].size() + 1;
  return bytes;
}

VorlArrayAssignment *
add_array (VorlArrayAssignmentList *l, const ArrayValue &v)
{
  std::vector<const char *> idx, val;
  for (size_t i = 0; i < v.idx.size(); i++) {
    idx.push_back (v.idx[i].c_str());
    val.push_back (v.val[i].c_str());
  }
  return vorl_new_array_assignment (l, idx.data(), val.data(),
                                    (int32_t)v.idx.size());
}

void
release_array (VorlArrayAssignmentList *l, VorlArrayAssignment *e)
{
  char **idx, **val;
  vorl_get_array_assignment_indices_values (e, &idx, &val);
  vorl_release_array_assignment (l, idx, val, e->size);
}

/* ---- bit-vector lists ---- */

TEST_F (AssTest, EmptyListsFreeOnlyTheirRecord)
{
  for (int release_all : { 0, 1 }) {
    VorlBvAssignmentList *bl = vorl_new_bv_assignment_list (mm);
    EXPECT_EQ (bl->mm, mm);
    EXPECT_EQ (bl->count, 0);
    EXPECT_EQ (bl->first, nullptr);
    EXPECT_EQ (bl->last, nullptr);
    EXPECT_EQ (mm->allocated, sizeof *bl);
    vorl_delete_bv_assignment_list (bl, release_all);
    EXPECT_EQ (mm->allocated, 0u);

    VorlArrayAssignmentList *al = vorl_new_array_assignment_list (mm);
    EXPECT_EQ (al->mm, mm);
    EXPECT_EQ (al->count, 0);
    EXPECT_EQ (al->first, nullptr);
    EXPECT_EQ (al->last, nullptr);
    EXPECT_EQ (mm->allocated, sizeof *al);
    vorl_delete_array_assignment_list (al, release_all);
    EXPECT_EQ (mm->allocated, 0u);
  }
}

TEST_F (AssTest, BvElementIsOneAllocationWithTheTextBehindItsHeader)
{
  VorlBvAssignmentList *l = vorl_new_bv_assignment_list (mm);
  const std::vector<std::string> texts
      = { "", "0", "1010", std::string (300, '1') };
  for (const std::string &text : texts) {
    std::string mine    = text;
    uint64_t before     = mm->allocated;
    VorlBvAssignment *e = vorl_new_bv_assignment (l, mine.c_str());
    char *s             = vorl_get_bv_assignment_str (e);
    EXPECT_EQ (mm->allocated - before, bv_bytes (text));
    EXPECT_EQ (s, reinterpret_cast<char *> (e + 1));
    EXPECT_EQ (vorl_get_bv_assignment (s), e);
    EXPECT_EQ (vorl_get_bv_assignment_str (vorl_get_bv_assignment (s)), s);
    EXPECT_NE (s, mine.c_str()) << "the caller's text must be copied";
    EXPECT_EQ (e->clone_str, nullptr);
    if (!mine.empty()) mine[0] = 'x';
    EXPECT_EQ (std::string (s), text);
  }
  EXPECT_EQ (bv_texts (l), texts);
  vorl_delete_bv_assignment_list (l, 1);
}

/* Every order of releasing three texts: front, middle and back first. */
TEST_F (AssTest, BvReleasesInEveryOrderKeepTheRestInOrder)
{
  const std::vector<std::string> texts = { "t1", "t22", "t333" };
  std::vector<int> order               = { 0, 1, 2 };
  do {
    VorlBvAssignmentList *l = vorl_new_bv_assignment_list (mm);
    std::vector<char *> held;
    for (const std::string &t : texts)
      held.push_back (
          vorl_get_bv_assignment_str (vorl_new_bv_assignment (l, t.c_str())));
    std::vector<std::string> model = texts;
    for (int i : order) {
      vorl_release_bv_assignment (l, held[i]);
      std::erase (model, texts[i]);
      EXPECT_EQ (bv_texts (l), model);
    }
    EXPECT_EQ (l->first, nullptr);
    EXPECT_EQ (l->last, nullptr);
    vorl_delete_bv_assignment_list (l, 0);
    EXPECT_EQ (mm->allocated, 0u);
  } while (std::next_permutation (order.begin(), order.end()));
}

TEST_F (AssTest, BvFindSeesOnlyItsOwnList)
{
  VorlBvAssignmentList *a = vorl_new_bv_assignment_list (mm);
  VorlBvAssignmentList *b = vorl_new_bv_assignment_list (mm);
  VorlBvAssignment *a1    = vorl_new_bv_assignment (a, "01");
  VorlBvAssignment *a2    = vorl_new_bv_assignment (a, "01");
  VorlBvAssignment *b1    = vorl_new_bv_assignment (b, "01");
  EXPECT_EQ (vorl_find_bv_assignment_dbg (a, a1), 1);
  EXPECT_EQ (vorl_find_bv_assignment_dbg (a, a2), 1);
  EXPECT_EQ (vorl_find_bv_assignment_dbg (a, b1), 0);
  EXPECT_EQ (vorl_find_bv_assignment_dbg (b, a2), 0);
  EXPECT_EQ (vorl_find_bv_assignment_dbg (b, b1), 1);
  vorl_release_bv_assignment (a, vorl_get_bv_assignment_str (a1));
  EXPECT_EQ (vorl_find_bv_assignment_dbg (a, a2), 1);
  vorl_delete_bv_assignment_list (a, 1);
  vorl_delete_bv_assignment_list (b, 1);
}

TEST_F (AssTest, BvCloneCopiesInOrderAndLinksEachSource)
{
  VorlMemMgr *mm2                      = vorl_new_mem_mgr();
  VorlBvAssignmentList *l              = vorl_new_bv_assignment_list (mm);
  const std::vector<std::string> texts = { "1", "0110", "11111111" };
  std::vector<VorlBvAssignment *> src;
  for (const std::string &t : texts)
    src.push_back (vorl_new_bv_assignment (l, t.c_str()));
  uint64_t source_bytes = mm->allocated;

  VorlBvAssignmentList *c = vorl_clone_bv_assignment_list (mm2, l);
  EXPECT_EQ (c->mm, mm2);
  EXPECT_EQ (bv_texts (c), texts);
  EXPECT_EQ (bv_texts (l), texts) << "the source is unchanged";
  EXPECT_EQ (mm->allocated, source_bytes) << "the copy lives on mm2";
  size_t i = 0;
  for (VorlBvAssignment *e = c->first; e; e = e->next, i++) {
    EXPECT_EQ (src[i]->clone_str, vorl_get_bv_assignment_str (e));
    EXPECT_EQ (e->clone_str, nullptr);
  }

  /* A second clone moves the links to the newest copies. */
  VorlBvAssignmentList *c2 = vorl_clone_bv_assignment_list (mm2, l);
  EXPECT_EQ (src[0]->clone_str, vorl_get_bv_assignment_str (c2->first));
  EXPECT_EQ (src[2]->clone_str, vorl_get_bv_assignment_str (c2->last));

  vorl_delete_bv_assignment_list (c, 1);
  vorl_delete_bv_assignment_list (c2, 1);
  EXPECT_EQ (mm2->allocated, 0u);
  vorl_delete_mem_mgr (mm2);
  vorl_delete_bv_assignment_list (l, 1);
}

TEST_F (AssTest, DeletingTwoElementListsWithReleaseAllRestoresTheCount)
{
  uint64_t start          = mm->allocated;
  VorlBvAssignmentList *b = vorl_new_bv_assignment_list (mm);
  vorl_new_bv_assignment (b, "0101");
  vorl_new_bv_assignment (b, "1");
  vorl_delete_bv_assignment_list (b, 1);
  EXPECT_EQ (mm->allocated, start);

  VorlArrayAssignmentList *a = vorl_new_array_assignment_list (mm);
  add_array (a, { { "00", "01" }, { "1", "0" } });
  add_array (a, { { "111" }, { "000" } });
  vorl_delete_array_assignment_list (a, 1);
  EXPECT_EQ (mm->allocated, start);
}

/* Random appends and releases against a std::list of texts. */
TEST_F (AssTest, BvRandomOperationsMatchAListModel)
{
  std::mt19937 rng (7);
  VorlBvAssignmentList *l = vorl_new_bv_assignment_list (mm);
  std::list<std::string> model;
  std::vector<char *> held;
  uint64_t bytes = sizeof *l;
  for (int step = 0; step < 2000; step++) {
    if (held.empty() || rng() % 3 != 0) {
      std::string t (rng() % 12, '0');
      for (char &ch : t)
        ch = (char)('0' + rng() % 2);
      t += std::to_string (step); /* texts are unique */
      held.push_back (
          vorl_get_bv_assignment_str (vorl_new_bv_assignment (l, t.c_str())));
      model.push_back (t);
      bytes += bv_bytes (t);
    } else {
      size_t k      = rng() % held.size();
      std::string t = held[k];
      bytes -= bv_bytes (t);
      vorl_release_bv_assignment (l, held[k]);
      held.erase (held.begin() + (long)k);
      model.remove (t);
    }
    ASSERT_EQ (mm->allocated, bytes);
    if (step % 97 == 0) {
      ASSERT_EQ (bv_texts (l),
                 std::vector<std::string> (model.begin(), model.end()));
    }
  }
  EXPECT_EQ (bv_texts (l),
             std::vector<std::string> (model.begin(), model.end()));
  vorl_delete_bv_assignment_list (l, 1);
}

/* ---- array lists ---- */

TEST_F (AssTest, ArrayElementLayoutAndCountedTextCopies)
{
  VorlArrayAssignmentList *l = vorl_new_array_assignment_list (mm);
  const ArrayValue v         = { { "00", "01", "10" }, { "1", "11", "111" } };
  uint64_t before            = mm->allocated;
  VorlArrayAssignment *e     = add_array (l, v);
  EXPECT_EQ (mm->allocated - before, array_bytes (v));
  EXPECT_EQ (e->size, 3);
  EXPECT_EQ (e->clone_indices, nullptr);
  EXPECT_EQ (e->clone_values, nullptr);
  char **idx, **val;
  vorl_get_array_assignment_indices_values (e, &idx, &val);
  EXPECT_EQ (idx, reinterpret_cast<char **> (e + 1));
  EXPECT_EQ (val, idx + 3) << "values follow the indices at once";
  EXPECT_EQ (vorl_get_array_assignment (idx), e);
  EXPECT_EQ (array_value (e), v);
  /* Six distinct texts, none of them the caller's. */
  for (int i = 0; i < 3; i++) {
    EXPECT_NE (idx[i], v.idx[i].c_str());
    EXPECT_NE (val[i], v.val[i].c_str());
    EXPECT_NE (idx[i], val[i]);
  }
  release_array (l, e);
  EXPECT_EQ (mm->allocated, before);
  vorl_delete_array_assignment_list (l, 0);
}

TEST_F (AssTest, ArrayOfSizeZeroHoldsNoTexts)
{
  VorlArrayAssignmentList *l = vorl_new_array_assignment_list (mm);
  add_array (l, { { "1" }, { "0" } });
  uint64_t before        = mm->allocated;
  VorlArrayAssignment *e = vorl_new_array_assignment (l, nullptr, nullptr, 0);
  EXPECT_EQ (mm->allocated - before, sizeof (VorlArrayAssignment));
  EXPECT_EQ (e->size, 0);
  EXPECT_EQ (l->count, 2);
  EXPECT_EQ (l->last, e);
  char **idx, **val;
  vorl_get_array_assignment_indices_values (e, &idx, &val);
  EXPECT_EQ (idx, val);
  EXPECT_EQ (vorl_get_array_assignment (idx), e);
  vorl_release_array_assignment (l, idx, val, 0);
  EXPECT_EQ (mm->allocated, before);
  EXPECT_EQ (l->count, 1);
  EXPECT_EQ (l->first, l->last);
  vorl_delete_array_assignment_list (l, 1);
}

TEST_F (AssTest, ArrayReleasesInEveryOrderKeepTheRestInOrder)
{
  const std::vector<ArrayValue> values = { { { "0" }, { "1" } },
                                           { { "00", "01" }, { "10", "11" } },
                                           { {}, {} } };
  std::vector<int> order               = { 0, 1, 2 };
  do {
    VorlArrayAssignmentList *l = vorl_new_array_assignment_list (mm);
    std::vector<VorlArrayAssignment *> held;
    for (const ArrayValue &v : values)
      held.push_back (add_array (l, v));
    std::vector<ArrayValue> model = values;
    for (int i : order) {
      release_array (l, held[i]);
      std::erase (model, values[i]);
      EXPECT_EQ (array_values (l), model);
    }
    vorl_delete_array_assignment_list (l, 0);
    EXPECT_EQ (mm->allocated, 0u);
  } while (std::next_permutation (order.begin(), order.end()));
}

TEST_F (AssTest, ArrayFindSeesOnlyItsOwnList)
{
  VorlArrayAssignmentList *a = vorl_new_array_assignment_list (mm);
  VorlArrayAssignmentList *b = vorl_new_array_assignment_list (mm);
  VorlArrayAssignment *a1    = add_array (a, { { "1" }, { "1" } });
  VorlArrayAssignment *b1    = add_array (b, { { "1" }, { "1" } });
  EXPECT_EQ (vorl_find_array_assignment_dbg (a, a1), 1);
  EXPECT_EQ (vorl_find_array_assignment_dbg (a, b1), 0);
  EXPECT_EQ (vorl_find_array_assignment_dbg (b, b1), 1);
  EXPECT_EQ (vorl_find_array_assignment_dbg (b, a1), 0);
  vorl_delete_array_assignment_list (a, 1);
  vorl_delete_array_assignment_list (b, 1);
}

TEST_F (AssTest, ArrayCloneCopiesTextsInOrderAndLinksEachSource)
{
  VorlMemMgr *mm2                      = vorl_new_mem_mgr();
  VorlArrayAssignmentList *l           = vorl_new_array_assignment_list (mm);
  const std::vector<ArrayValue> values = { { { "0", "1" }, { "10", "01" } },
                                           { {}, {} },
                                           { { "111" }, { "000" } } };
  std::vector<VorlArrayAssignment *> src;
  for (const ArrayValue &v : values)
    src.push_back (add_array (l, v));
  uint64_t source_bytes = mm->allocated;
  uint64_t clone_bytes  = sizeof (VorlArrayAssignmentList);
  for (const ArrayValue &v : values)
    clone_bytes += array_bytes (v);

  VorlArrayAssignmentList *c = vorl_clone_array_assignment_list (mm2, l);
  EXPECT_EQ (c->mm, mm2);
  EXPECT_EQ (array_values (c), values);
  EXPECT_EQ (array_values (l), values);
  EXPECT_EQ (mm->allocated, source_bytes);
  EXPECT_EQ (mm2->allocated, clone_bytes) << "every text is its own copy";
  size_t i = 0;
  for (VorlArrayAssignment *e = c->first; e; e = e->next, i++) {
    char **idx, **val;
    vorl_get_array_assignment_indices_values (e, &idx, &val);
    EXPECT_EQ (src[i]->clone_indices, idx);
    EXPECT_EQ (src[i]->clone_values, val);
    char **sidx, **sval;
    vorl_get_array_assignment_indices_values (src[i], &sidx, &sval);
    for (int32_t k = 0; k < e->size; k++) {
      EXPECT_NE (idx[k], sidx[k]);
      EXPECT_NE (val[k], sval[k]);
    }
  }
  /* The source's texts stay valid after the clone is gone. */
  vorl_delete_array_assignment_list (c, 1);
  EXPECT_EQ (mm2->allocated, 0u);
  EXPECT_EQ (array_values (l), values);
  vorl_delete_mem_mgr (mm2);
  vorl_delete_array_assignment_list (l, 1);
}

/* Random appends and releases (size 0 included) against a std::list model
 * that knows each value's element, so equal values stay distinguishable. */
TEST_F (AssTest, ArrayRandomOperationsMatchAListModel)
{
  std::mt19937 rng (11);
  VorlArrayAssignmentList *l = vorl_new_array_assignment_list (mm);
  std::list<std::pair<VorlArrayAssignment *, ArrayValue>> model;
  std::vector<VorlArrayAssignment *> held;
  uint64_t bytes    = sizeof *l;
  auto model_values = [&model] {
    std::vector<ArrayValue> v;
    for (auto &p : model)
      v.push_back (p.second);
    return v;
  };
  for (int step = 0; step < 1000; step++) {
    if (held.empty() || rng() % 3 != 0) {
      ArrayValue v;
      int n = (int)(rng() % 4);
      for (int k = 0; k < n; k++) {
        v.idx.push_back (std::to_string (rng() % 3));
        v.val.push_back (std::string (rng() % 5, '1'));
      }
      VorlArrayAssignment *e = add_array (l, v);
      held.push_back (e);
      model.emplace_back (e, v);
      bytes += array_bytes (v);
    } else {
      size_t k               = rng() % held.size();
      VorlArrayAssignment *e = held[k];
      bytes -= array_bytes (array_value (e));
      release_array (l, e);
      held.erase (held.begin() + (long)k);
      model.remove_if ([e] (auto &p) { return p.first == e; });
    }
    ASSERT_EQ (mm->allocated, bytes);
    if (step % 89 == 0) {
      ASSERT_EQ (array_values (l), model_values());
    }
  }
  EXPECT_EQ (array_values (l), model_values());
  vorl_delete_array_assignment_list (l, 1);
}

} // namespace
