// Assignment lists: the behaviour both list kinds share (empty lists,
// releases in every order, membership, clones and their links, deletion
// with release_all, random operations against a std::list model) runs as
// one typed suite over the bit-vector and the array kind; the fuzz target's
// model of two lists of each kind runs on random bytes; the layout of each
// kind's single allocation has a test of its own.  Every test runs on
// a fresh counting manager that must end at 0 bytes.
#include "core/model/vorlass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/vorlmem.h"
#include "tests/model/vorlass_model.hpp"
#include "tests/support/mem_fixture.hpp"

namespace {

using vorlass_model::ArrayKind;
using vorlass_model::ArrayValue;
using vorlass_model::BvKind;

/* The values of a list walked forwards, checked against the walk
 * backwards, the `prev` links, `last` and `count`. */
template <typename K>
std::vector<typename K::Value>
values (typename K::List *l)
{
  std::vector<typename K::Value> fwd, bwd;
  // Trails one element behind the walk and starts null, so the first element must have a null
  // `prev`; on an empty list it stays null and `last` must then be null too.
  typename K::Elem *prev = nullptr;
  for (typename K::Elem *e = l->first; e; e = e->next) {
    EXPECT_EQ (e->prev, prev);
    fwd.push_back (K::value (e));
    prev = e;
  }
  EXPECT_EQ (l->last, prev);
  for (typename K::Elem *e = l->last; e; e = e->prev)
    bwd.insert (bwd.begin(), K::value (e));
  // The backward walk inserted each value at the front, so a sound list gives the same order both
  // times. The checks are EXPECT because gtest's fatal ASSERT cannot be used in a function that
  // returns a value.
  EXPECT_EQ (fwd, bwd) << "walking backwards gives other values";
  EXPECT_EQ (l->count, (int32_t)fwd.size());
  return fwd;
}

/* Elements of a list in order. */
template <typename K>
std::vector<typename K::Elem *>
elements (typename K::List *l)
{
  // Borrowed pointers, not copies: each is good only until its element is released or its list is
  // deleted.
  std::vector<typename K::Elem *> out;
  for (typename K::Elem *e = l->first; e; e = e->next)
    out.push_back (e);
  return out;
}

// The base class of every typed test. Its members depend on the type parameter there, which is why
// the tests have to write `this->mm`.
template <typename K> class AssList : public vorlane_test::MemFixture
{
};

// Gives gtest the suffix for each instantiated suite, so a failure names the kind instead of its
// position in the type list; the position passed in is ignored.
struct KindName
{
  template <typename K>
  static std::string
  GetName (int)
  {
    return K::NAME;
  }
};

using Kinds = ::testing::Types<BvKind, ArrayKind>;
TYPED_TEST_SUITE (AssList, Kinds, KindName);

TYPED_TEST (AssList, EmptyListFreesOnlyItsRecord)
{
  using K = TypeParam;
  // With nothing to release, both values of the flag must have the same effect.
  for (int release_all : { 0, 1 }) {
    typename K::List *l = K::new_list (this->mm);
    EXPECT_EQ (l->mm, this->mm);
    EXPECT_EQ (l->count, 0);
    EXPECT_EQ (l->first, nullptr);
    EXPECT_EQ (l->last, nullptr);
    // The fixture's manager starts at 0 bytes, so the total is the list record alone.
    EXPECT_EQ (this->mm->allocated, sizeof *l);
    K::del (l, release_all);
    EXPECT_EQ (this->mm->allocated, 0u);
  }
}

/* Every order of releasing three values: front, middle and back first. */
TYPED_TEST (AssList, ReleasesInEveryOrderKeepTheRestInOrder)
{
  using K                                      = TypeParam;
  const std::vector<typename K::Value> samples = K::samples();
  // Must start sorted: std::next_permutation returns false once it wraps round to sorted order, so
  // the loop sees all 6 orders.
  std::vector<int> order                       = { 0, 1, 2 };
  do {
    typename K::List *l = K::new_list (this->mm);
    std::vector<typename K::Elem *> held;
    for (const auto &v : samples)
      held.push_back (K::add (l, v));
    std::vector<typename K::Value> model = samples;
    for (int i : order) {
      K::release (l, held[i]);
      // std::erase drops every equal value, so the samples have to differ from each other. `held`
      // keeps its full length and the indices stay valid: order 1, 0, 2 leaves samples {0, 2},
      // then {2}, then nothing.
      std::erase (model, samples[i]);
      EXPECT_EQ (values<K> (l), model);
    }
    EXPECT_EQ (l->first, nullptr);
    EXPECT_EQ (l->last, nullptr);
    K::del (l, 0);
    EXPECT_EQ (this->mm->allocated, 0u);
  } while (std::next_permutation (order.begin(), order.end()));
}

TYPED_TEST (AssList, FindSeesOnlyItsOwnList)
{
  using K                   = TypeParam;
  // One value for all three elements, so membership can only be told by the element itself, not by
  // comparing texts.
  const typename K::Value v = K::samples()[0];
  typename K::List *a       = K::new_list (this->mm);
  typename K::List *b       = K::new_list (this->mm);
  typename K::Elem *a1      = K::add (a, v);
  typename K::Elem *a2      = K::add (a, v);
  typename K::Elem *b1      = K::add (b, v);
  EXPECT_EQ (K::find (a, a1), 1);
  EXPECT_EQ (K::find (a, a2), 1);
  EXPECT_EQ (K::find (a, b1), 0);
  EXPECT_EQ (K::find (b, a1), 0);
  EXPECT_EQ (K::find (b, a2), 0);
  EXPECT_EQ (K::find (b, b1), 1);
  // The equal twin a2 must stay a member after a1 goes. From here on a1 is a dead pointer and is
  // not looked up again.
  K::release (a, a1);
  EXPECT_EQ (K::find (a, a2), 1);
  // Both lists still hold an element, a2 and b1, so release_all has to be 1 for the bytes to
  // balance.
  K::del (a, 1);
  K::del (b, 1);
}

TYPED_TEST (AssList, CloneCopiesInOrderAndLinksEachSource)
{
  using K                                      = TypeParam;
  // A second manager keeps the clones' bytes apart from the source's. The fixture's `mm` is
  // another one, so this test checks and deletes mm2 itself.
  VorlMemMgr *mm2                              = vorl_new_mem_mgr();
  typename K::List *l                          = K::new_list (this->mm);
  const std::vector<typename K::Value> samples = K::samples();
  for (const auto &v : samples)
    K::add (l, v);
  const std::vector<typename K::Elem *> src = elements<K> (l);
  uint64_t source_bytes                     = this->mm->allocated;
  uint64_t clone_bytes                      = sizeof *l;
  for (const auto &v : samples)
    clone_bytes += K::bytes (v);

  typename K::List *c = K::clone (mm2, l);
  EXPECT_EQ (c->mm, mm2);
  EXPECT_EQ (values<K> (c), samples);
  EXPECT_EQ (values<K> (l), samples) << "the source is unchanged";
  EXPECT_EQ (this->mm->allocated, source_bytes) << "the copy lives on mm2";
  EXPECT_EQ (mm2->allocated, clone_bytes) << "every text is its own copy";
  const std::vector<typename K::Elem *> copies = elements<K> (c);
  // Fatal, because the loop below indexes `copies` by the source's length.
  ASSERT_EQ (copies.size(), src.size());
  for (size_t i = 0; i < src.size(); i++) {
    // Links run one way, from the source element to its copy; the copy starts with none.
    EXPECT_TRUE (K::links_to (src[i], copies[i])) << i;
    EXPECT_TRUE (K::unlinked (copies[i])) << i;
    EXPECT_FALSE (K::share_texts (src[i], copies[i])) << i;
  }

  /* A second clone moves the links to the newest copies. */
  typename K::List *c2                          = K::clone (mm2, l);
  // The first clone is still alive here, so a link left on its elements would be a valid pointer
  // to the wrong copy and fail this check.
  const std::vector<typename K::Elem *> copies2 = elements<K> (c2);
  for (size_t i = 0; i < src.size(); i++)
    EXPECT_TRUE (K::links_to (src[i], copies2[i])) << i;

  /* The source's texts stay valid after the clones are gone. */
  K::del (c, 1);
  // Both clones have to be deleted before their manager is.
  K::del (c2, 1);
  EXPECT_EQ (mm2->allocated, 0u);
  EXPECT_EQ (values<K> (l), samples);
  vorl_delete_mem_mgr (mm2);
  K::del (l, 1);
}

// Two elements make `first` and `last` differ, so the deletion has to move on from one element to
// the next.
TYPED_TEST (AssList, DeletingATwoElementListWithReleaseAllRestoresTheCount)
{
  using K             = TypeParam;
  uint64_t start      = this->mm->allocated;
  typename K::List *l = K::new_list (this->mm);
  K::add (l, K::samples()[0]);
  K::add (l, K::samples()[2]);
  K::del (l, 1);
  EXPECT_EQ (this->mm->allocated, start);
}

/* Random appends and releases against a std::list model that knows each
 * value's element, so equal values stay distinguishable. */
TYPED_TEST (AssList, RandomOperationsMatchAListModel)
{
  using K = TypeParam;
  // A fixed seed per kind repeats the same sequence on every run, so a failing step can be
  // reproduced.
  std::mt19937 rng (K::SEED);
  typename K::List *l = K::new_list (this->mm);
  std::list<std::pair<typename K::Elem *, typename K::Value>> model;
  std::vector<typename K::Elem *> held;
  uint64_t bytes    = sizeof *l;
  auto model_values = [&model] {
    std::vector<typename K::Value> v;
    for (auto &p : model)
      v.push_back (p.second);
    return v;
  };
  for (int step = 0; step < 2000; step++) {
    // About two steps in three append, so the list grows by roughly one element every three steps,
    // to somewhere near 667 after 2000. An empty list forces an append, which also keeps `rng() %
    // held.size()` from dividing by zero.
    if (held.empty() || rng() % 3 != 0) {
      typename K::Value v = K::random_value (rng);
      typename K::Elem *e = K::add (l, v);
      held.push_back (e);
      model.emplace_back (e, v);
      bytes += K::bytes (v);
    } else {
      size_t k            = rng() % held.size();
      typename K::Elem *e = held[k];
      // The size is read from the element's own value, so this must come before the release.
      bytes -= K::bytes (K::value (e));
      K::release (l, e);
      held.erase (held.begin() + (long)k);
      // Matching by pointer removes exactly one entry, since live elements have distinct
      // addresses; an address reused later is no clash, as its old entry is gone.
      model.remove_if ([e] (auto &p) { return p.first == e; });
    }
    ASSERT_EQ (this->mm->allocated, bytes);
    // A full walk costs far more than the byte count, so it runs only at steps 0, 97, ... 1940;
    // the check after the loop covers the final state.
    if (step % 97 == 0) {
      ASSERT_EQ (values<K> (l), model_values()) << "step " << step;
    }
  }
  EXPECT_EQ (values<K> (l), model_values());
  K::del (l, 1);
}

/* Two lists of each kind at once, with clones, deletions and membership,
 * against the fuzz target's model (tests/model/vorlass_model.hpp) on random
 * bytes. */
TEST (AssModel, RandomOperationsOnTwoListsOfEachKindMatchTheModel)
{
  // Seeded once outside the loop, so the four runs get different bytes yet repeat from one
  // execution to the next.
  std::mt19937 rng (20241220);
  for (int run = 0; run < 4; run++) {
    std::vector<uint8_t> bytes = vorlane_test::random_bytes (rng, 40000);
    VorlMemMgr *mm             = vorl_new_mem_mgr();
    // Only borrows `bytes`, and is declared outside the try block so the handler can still report
    // how far the reading got.
    vorlass_model::Reader in{ bytes.data(), bytes.size() };
    try {
      vorlass_model::run_all (mm, in);
    } catch (const vorlass_model::Mismatch &m) {
      ADD_FAILURE() << "run " << run << ", byte " << in.at << ": " << m.what();
    }
    vorl_delete_mem_mgr (mm);
  }
}

/* ---- the layout of each kind's element ---- */

class AssTest : public vorlane_test::MemFixture
{
};

TEST_F (AssTest, BvElementIsOneAllocationWithTheTextBehindItsHeader)
{
  VorlBvAssignmentList *l = vorl_new_bv_assignment_list (mm);
  const std::vector<std::string> texts
      = { "", "0", "1010", std::string (300, '1') };
  for (const std::string &text : texts) {
    // A private copy that can be overwritten below while `text` stays intact as the expected
    // value.
    std::string mine    = text;
    uint64_t before     = mm->allocated;
    VorlBvAssignment *e = vorl_new_bv_assignment (l, mine.c_str());
    char *s             = vorl_get_bv_assignment_str (e);
    EXPECT_EQ (mm->allocated - before, BvKind::bytes (text));
    EXPECT_EQ (s, reinterpret_cast<char *> (e + 1));
    // The way back from text to element works by address, so only the pointer handed out by the
    // element will do, not an equal text.
    EXPECT_EQ (vorl_get_bv_assignment (s), e);
    EXPECT_EQ (vorl_get_bv_assignment_str (vorl_get_bv_assignment (s)), s);
    EXPECT_NE (s, mine.c_str()) << "the caller's text must be copied";
    EXPECT_EQ (e->clone_str, nullptr);
    // Changing the caller's buffer must not show in the element. The empty text has no character
    // to change: index 0 is its terminator, which may not be overwritten.
    if (!mine.empty()) mine[0] = 'x';
    EXPECT_EQ (std::string (s), text);
  }
  EXPECT_EQ (values<BvKind> (l), texts);
  vorl_delete_bv_assignment_list (l, 1);
}

TEST_F (AssTest, ArrayElementLayoutAndCountedTextCopies)
{
  VorlArrayAssignmentList *l = vorl_new_array_assignment_list (mm);
  // Value lengths 1, 2 and 3 differ, so a byte count that assumed one length for all would not
  // match.
  const ArrayValue v         = { { "00", "01", "10" }, { "1", "11", "111" } };
  uint64_t before            = mm->allocated;
  VorlArrayAssignment *e     = ArrayKind::add (l, v);
  EXPECT_EQ (mm->allocated - before, ArrayKind::bytes (v));
  EXPECT_EQ (e->size, 3);
  EXPECT_EQ (e->clone_indices, nullptr);
  EXPECT_EQ (e->clone_values, nullptr);
  char **idx, **val;
  vorl_get_array_assignment_indices_values (e, &idx, &val);
  EXPECT_EQ (idx, reinterpret_cast<char **> (e + 1));
  // With size 3, the block behind the header is six pointers: idx[0] to idx[2], then val[0] to
  // val[2].
  EXPECT_EQ (val, idx + 3) << "values follow the indices at once";
  EXPECT_EQ (vorl_get_array_assignment (idx), e);
  EXPECT_EQ (ArrayKind::value (e), v);
  /* Six distinct texts, none of them the caller's. */
  for (int i = 0; i < 3; i++) {
    EXPECT_NE (idx[i], v.idx[i].c_str());
    EXPECT_NE (val[i], v.val[i].c_str());
    EXPECT_NE (idx[i], val[i]);
  }
  ArrayKind::release (l, e);
  // `before` was taken after the list was made, so the record is still counted and only the
  // element's block and texts have gone.
  EXPECT_EQ (mm->allocated, before);
  vorl_delete_array_assignment_list (l, 0);
}

TEST_F (AssTest, ArrayOfSizeZeroHoldsNoTexts)
{
  VorlArrayAssignmentList *l = vorl_new_array_assignment_list (mm);
  // An ordinary element goes in first, so the empty one is linked behind a neighbour and its
  // release has to repair `last`.
  ArrayKind::add (l, { { "1" }, { "0" } });
  uint64_t before        = mm->allocated;
  VorlArrayAssignment *e = vorl_new_array_assignment (l, nullptr, nullptr, 0);
  // Size 0 needs neither pointers nor texts, so the header is the whole allocation and the null
  // arrays are acceptable.
  EXPECT_EQ (mm->allocated - before, sizeof (VorlArrayAssignment));
  EXPECT_EQ (e->size, 0);
  EXPECT_EQ (l->count, 2);
  EXPECT_EQ (l->last, e);
  char **idx, **val;
  vorl_get_array_assignment_indices_values (e, &idx, &val);
  // The values start `size` pointers after the indices, here 0, so both name the address just past
  // the header. Neither may be dereferenced, but the element can still be found from it.
  EXPECT_EQ (idx, val);
  EXPECT_EQ (vorl_get_array_assignment (idx), e);
  vorl_release_array_assignment (l, idx, val, 0);
  EXPECT_EQ (mm->allocated, before);
  EXPECT_EQ (l->count, 1);
  EXPECT_EQ (l->first, l->last);
  vorl_delete_array_assignment_list (l, 1);
}

} // namespace
