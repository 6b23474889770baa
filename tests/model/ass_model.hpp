// Assignment lists against a std::list model, driven by a byte stream;
// shared by the randomized test and the fuzz target.  Two bit-vector lists
// and two array lists on one counting manager take appends, releases from
// any position, clones of one slot into the other, deletions with and
// without release_all, and membership queries.  After every operation each
// list must hold the model's texts in the model's order, linked both ways
// with the right ends and count; every pointer a user holds must lead back
// to its element; the `clone_` fields must point into the latest clone; and
// the manager must count exactly the bytes the model says are live.  A
// difference throws Mismatch.
#ifndef VORLANE_TESTS_MODEL_ASS_MODEL_HPP
#define VORLANE_TESTS_MODEL_ASS_MODEL_HPP

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/vorlass.h"
#include "core/runtime/vorlmem.h"
#include "tests/support/fuzz_bytes.hpp"

namespace ass_model {

constexpr size_t MAX_TEXT     = 12; // longest text a run makes
constexpr int32_t MAX_PAIRS   = 4;  // largest array value
constexpr size_t MAX_ELEMENTS = 48; // per list; past it, operations release

// A difference between the lists and the model.
struct Mismatch : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

inline void
expect (bool ok, const char *what)
{
  if (!ok) throw Mismatch (what);
}

struct Reader : vorlane_test::FuzzBytes
{
  // A text of 0 .. MAX_TEXT non-zero bytes.
  std::string
  text()
  {
    std::string t (byte() % (MAX_TEXT + 1), '\0');
    for (char &c : t)
      c = static_cast<char> (byte() | 1);
    return t;
  }
};

// --- bit-vector values -------------------------------------------------------

struct BvElem
{
  std::string text;
  char *handle; // the text pointer the list handed out
};

struct BvSlot
{
  VorlBvAssignmentList *list = nullptr;
  std::list<BvElem> model;
};

inline uint64_t
bytes_of (const BvSlot &s)
{
  uint64_t n = s.list ? sizeof (VorlBvAssignmentList) : 0;
  for (const BvElem &e : s.model)
    n += sizeof (VorlBvAssignment) + e.text.size() + 1;
  return n;
}

inline void
check (const BvSlot &s)
{
  if (!s.list) return;
  const VorlBvAssignmentList *l = s.list;
  expect (l->count == static_cast<int32_t> (s.model.size()), "bv count");
  const VorlBvAssignment *prev = nullptr, *e = l->first;
  for (const BvElem &m : s.model) {
    expect (e != nullptr, "bv list shorter than the model");
    expect (e->prev == prev, "bv prev link");
    expect (vorl_get_bv_assignment (m.handle) == e, "bv text to element");
    expect (vorl_get_bv_assignment_str (const_cast<VorlBvAssignment *> (e))
                == m.handle,
            "bv element to text");
    expect (m.text == m.handle, "bv text");
    prev = e;
    e    = e->next;
  }
  expect (e == nullptr, "bv list longer than the model");
  expect (l->last == prev, "bv last");
}

// --- array values ------------------------------------------------------------

struct ArrayElem
{
  std::vector<std::string> indices, values;
  char **handle; // the index array the list handed out
};

struct ArraySlot
{
  VorlArrayAssignmentList *list = nullptr;
  std::list<ArrayElem> model;
};

inline uint64_t
bytes_of (const ArraySlot &s)
{
  uint64_t n = s.list ? sizeof (VorlArrayAssignmentList) : 0;
  for (const ArrayElem &e : s.model) {
    n += sizeof (VorlArrayAssignment) + 2 * e.indices.size() * sizeof (char *);
    for (size_t i = 0; i < e.indices.size(); i++)
      n += e.indices[i].size() + 1 + e.values[i].size() + 1;
  }
  return n;
}

inline void
check (const ArraySlot &s)
{
  if (!s.list) return;
  const VorlArrayAssignmentList *l = s.list;
  expect (l->count == static_cast<int32_t> (s.model.size()), "array count");
  const VorlArrayAssignment *prev = nullptr, *e = l->first;
  for (const ArrayElem &m : s.model) {
    expect (e != nullptr, "array list shorter than the model");
    expect (e->prev == prev, "array prev link");
    expect (vorl_get_array_assignment (m.handle) == e, "indices to element");
    char **idx, **val;
    vorl_get_array_assignment_indices_values (
        const_cast<VorlArrayAssignment *> (e), &idx, &val);
    expect (idx == m.handle && val == idx + m.indices.size(), "array arrays");
    expect (e->size == static_cast<int32_t> (m.indices.size()), "array size");
    for (size_t i = 0; i < m.indices.size(); i++)
      expect (m.indices[i] == idx[i] && m.values[i] == val[i], "array texts");
    prev = e;
    e    = e->next;
  }
  expect (e == nullptr, "array list longer than the model");
  expect (l->last == prev, "array last");
}

// --- the run -----------------------------------------------------------------

class Run
{
public:
  Run (VorlMemMgr *mm, Reader *in) : mm_ (mm), in_ (in) {}

  void
  step()
  {
    uint8_t op = in_->byte();
    int side   = op >> 7; // which slot of the pair
    switch (op % 12) {
    case 0:
    case 1:
      add_bv (bv_[side]);
      break;
    case 2:
    case 3:
      add_array (arr_[side]);
      break;
    case 4:
    case 5:
      release_bv (bv_[side]);
      break;
    case 6:
    case 7:
      release_array (arr_[side]);
      break;
    case 8:
      clone_bv (bv_[side], bv_[1 - side]);
      break;
    case 9:
      clone_array (arr_[side], arr_[1 - side]);
      break;
    case 10:
      if (op & 0x40)
        delete_bv (bv_[side]);
      else
        delete_array (arr_[side]);
      break;
    default:
      membership();
      break;
    }
    check_all();
  }

  void
  finish()
  {
    for (int i = 0; i < 2; i++) {
      delete_bv (bv_[i]);
      delete_array (arr_[i]);
    }
    check_all();
    expect (mm_->allocated == 0, "bytes left after every list was deleted");
  }

private:
  template <typename Slot, typename NewList>
  void
  ensure (Slot &s, NewList make)
  {
    if (!s.list) s.list = make (mm_);
  }

  void
  add_bv (BvSlot &s)
  {
    ensure (s, vorl_new_bv_assignment_list);
    if (s.model.size() >= MAX_ELEMENTS) return release_bv (s);
    std::string t         = in_->text();
    VorlBvAssignment *ass = vorl_new_bv_assignment (s.list, t.c_str());
    s.model.push_back ({ t, vorl_get_bv_assignment_str (ass) });
  }

  void
  add_array (ArraySlot &s)
  {
    ensure (s, vorl_new_array_assignment_list);
    if (s.model.size() >= MAX_ELEMENTS) return release_array (s);
    int32_t n = in_->byte() % (MAX_PAIRS + 1);
    ArrayElem m;
    std::vector<const char *> idx, val;
    for (int32_t i = 0; i < n; i++) {
      m.indices.push_back (in_->text());
      m.values.push_back (in_->text());
    }
    for (int32_t i = 0; i < n; i++) {
      idx.push_back (m.indices[i].c_str());
      val.push_back (m.values[i].c_str());
    }
    VorlArrayAssignment *ass
        = vorl_new_array_assignment (s.list, idx.data(), val.data(), n);
    char **values;
    vorl_get_array_assignment_indices_values (ass, &m.handle, &values);
    s.model.push_back (m);
  }

  template <typename Elems>
  typename Elems::iterator
  pick (Elems &elems)
  {
    return std::next (elems.begin(), in_->byte() % elems.size());
  }

  void
  release_bv (BvSlot &s)
  {
    if (!s.list || s.model.empty()) return;
    auto it = pick (s.model);
    vorl_release_bv_assignment (s.list, it->handle);
    s.model.erase (it);
  }

  void
  release_array (ArraySlot &s)
  {
    if (!s.list || s.model.empty()) return;
    auto it = pick (s.model);
    auto n  = static_cast<int32_t> (it->indices.size());
    vorl_release_array_assignment (s.list, it->handle, it->handle + n, n);
    s.model.erase (it);
  }

  // The target slot's list goes first (with everything in it); the clone
  // takes its place.
  void
  clone_bv (BvSlot &from, BvSlot &to)
  {
    ensure (from, vorl_new_bv_assignment_list);
    delete_bv (to);
    to.list                   = vorl_clone_bv_assignment_list (mm_, from.list);
    const VorlBvAssignment *e = to.list->first;
    for (const BvElem &m : from.model) {
      expect (e != nullptr, "bv clone shorter than its source");
      char *text
          = vorl_get_bv_assignment_str (const_cast<VorlBvAssignment *> (e));
      expect (vorl_get_bv_assignment (m.handle)->clone_str == text,
              "bv clone_str");
      to.model.push_back ({ m.text, text });
      e = e->next;
    }
  }

  void
  clone_array (ArraySlot &from, ArraySlot &to)
  {
    ensure (from, vorl_new_array_assignment_list);
    delete_array (to);
    to.list = vorl_clone_array_assignment_list (mm_, from.list);
    const VorlArrayAssignment *e = to.list->first;
    for (const ArrayElem &m : from.model) {
      expect (e != nullptr, "array clone shorter than its source");
      char **idx, **val;
      vorl_get_array_assignment_indices_values (
          const_cast<VorlArrayAssignment *> (e), &idx, &val);
      const VorlArrayAssignment *src = vorl_get_array_assignment (m.handle);
      expect (src->clone_indices == idx && src->clone_values == val,
              "array clone fields");
      ArrayElem copy = m;
      copy.handle    = idx;
      to.model.push_back (copy);
      e = e->next;
    }
  }

  // An empty list may go without release_all; one with elements needs it.
  void
  delete_bv (BvSlot &s)
  {
    if (!s.list) return;
    vorl_delete_bv_assignment_list (s.list,
                                    !s.model.empty() || in_->byte() & 1);
    s.list = nullptr;
    s.model.clear();
  }

  void
  delete_array (ArraySlot &s)
  {
    if (!s.list) return;
    vorl_delete_array_assignment_list (s.list,
                                       !s.model.empty() || in_->byte() & 1);
    s.list = nullptr;
    s.model.clear();
  }

  // Every element is found in its own list and in no other.
  void
  membership()
  {
    for (int i = 0; i < 2; i++) {
      if (bv_[i].list)
        for (const BvElem &m : bv_[i].model) {
          VorlBvAssignment *e = vorl_get_bv_assignment (m.handle);
          expect (vorl_find_bv_assignment_dbg (bv_[i].list, e) == 1,
                  "bv element not found in its list");
          if (bv_[1 - i].list)
            expect (vorl_find_bv_assignment_dbg (bv_[1 - i].list, e) == 0,
                    "bv element found in the other list");
        }
      if (arr_[i].list)
        for (const ArrayElem &m : arr_[i].model) {
          VorlArrayAssignment *e = vorl_get_array_assignment (m.handle);
          expect (vorl_find_array_assignment_dbg (arr_[i].list, e) == 1,
                  "array element not found in its list");
          if (arr_[1 - i].list)
            expect (vorl_find_array_assignment_dbg (arr_[1 - i].list, e) == 0,
                    "array element found in the other list");
        }
    }
  }

  void
  check_all() const
  {
    uint64_t bytes = 0;
    for (int i = 0; i < 2; i++) {
      check (bv_[i]);
      check (arr_[i]);
      bytes += bytes_of (bv_[i]) + bytes_of (arr_[i]);
    }
    expect (mm_->allocated == bytes, "manager count differs from the model");
  }

  VorlMemMgr *mm_;
  Reader *in_;
  BvSlot bv_[2];
  ArraySlot arr_[2];
};

// Runs every step the bytes of `in` spell, then the final check; a
// mismatch throws.
inline void
run_all (VorlMemMgr *mm, Reader &in)
{
  Run run (mm, &in);
  while (in.more())
    run.step();
  run.finish();
}

} // namespace ass_model

#endif
