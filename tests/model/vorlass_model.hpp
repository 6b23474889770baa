// Assignment lists against a std::list model, over one set of kind traits
// (BvKind, ArrayKind) that the typed test uses as well; the model is shared
// by the randomized test and the fuzz target, driven by a byte stream.  Two
// bit-vector lists and two array lists on one counting manager take
// appends, releases from any position, clones of one slot into the other,
// deletions with and without release_all, and membership queries.  After
// every operation each list must hold the model's values in the model's
// order, linked both ways with the right ends and count; every pointer a
// user holds must lead back to its element; the `clone_` fields must point
// into the latest clone; and the manager must count exactly the bytes the
// model says are live.  A difference throws Mismatch.
#ifndef VORLANE_TESTS_MODEL_VORLASS_MODEL_HPP
#define VORLANE_TESTS_MODEL_VORLASS_MODEL_HPP

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/vorlass.h"
#include "core/runtime/vorlmem.h"
#include "tests/support/fuzz_bytes.hpp"

namespace vorlass_model {

constexpr size_t MAX_TEXT     = 12; // longest text a run makes
constexpr int32_t MAX_PAIRS   = 4;  // largest array value
constexpr size_t MAX_ELEMENTS = 48; // per list; past it, operations release

// A difference between the lists and the model.
struct Mismatch : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

inline void
expect (bool ok, const char *kind, const char *what)
{
  if (!ok) throw Mismatch (std::string (kind) + " " + what);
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

// --- the kinds ---------------------------------------------------------------
//
// Each kind names its list and element types, the value a user states and
// the handle a user holds, and wraps the calls of its kind.

/* An array value as the test states it: parallel index and value texts. */
struct ArrayValue
{
  std::vector<std::string> idx, val;
  bool
  operator== (const ArrayValue &o) const
  {
    return idx == o.idx && val == o.val;
  }
};

/* Shown as {i0:v0 i1:v1 ...} in failure messages. */
inline void
PrintTo (const ArrayValue &v, std::ostream *os)
{
  *os << "{";
  for (size_t i = 0; i < v.idx.size(); i++)
    *os << (i ? " " : "") << v.idx[i] << ":" << v.val[i];
  *os << "}";
}

/* Bit-vector lists: a value is one text, the user holds the text. */
struct BvKind
{
  using List                        = VorlBvAssignmentList;
  using Elem                        = VorlBvAssignment;
  using Value                       = std::string;
  using Handle                      = char *; // the value's text
  static constexpr const char *NAME = "Bv";
  static constexpr unsigned SEED    = 7;

  static List *
  new_list (VorlMemMgr *mm)
  {
    return vorl_new_bv_assignment_list (mm);
  }
  static List *
  clone (VorlMemMgr *mm, List *l)
  {
    return vorl_clone_bv_assignment_list (mm, l);
  }
  static void
  del (List *l, int release_all)
  {
    vorl_delete_bv_assignment_list (l, release_all);
  }
  static Elem *
  add (List *l, const Value &v)
  {
    return vorl_new_bv_assignment (l, v.c_str());
  }
  static void
  release (List *l, Elem *e)
  {
    vorl_release_bv_assignment (l, vorl_get_bv_assignment_str (e));
  }
  static int
  find (List *l, Elem *e)
  {
    return vorl_find_bv_assignment_dbg (l, e);
  }
  static Value
  value (Elem *e)
  {
    return vorl_get_bv_assignment_str (e);
  }
  static Handle
  handle (Elem *e)
  {
    return vorl_get_bv_assignment_str (e);
  }
  static Elem *
  element (Handle h)
  {
    return vorl_get_bv_assignment (h);
  }
  /* Whether the element's own pointers agree with each other. */
  static bool
  consistent (Elem *e)
  {
    return element (handle (e)) == e;
  }
  static size_t
  bytes (const Value &v)
  {
    return sizeof (Elem) + v.size() + 1;
  }
  /* Whether `src`'s clone links point at `copy`'s data. */
  static bool
  links_to (const Elem *src, Elem *copy)
  {
    return src->clone_str == vorl_get_bv_assignment_str (copy);
  }
  static bool
  unlinked (const Elem *e)
  {
    return e->clone_str == nullptr;
  }
  /* Whether the two elements share any text storage. */
  static bool
  share_texts (Elem *a, Elem *b)
  {
    return vorl_get_bv_assignment_str (a) == vorl_get_bv_assignment_str (b);
  }
  static std::vector<Value>
  samples()
  {
    return { "1", "0110", "11111111" };
  }
  static Value
  random_value (std::mt19937 &rng)
  {
    std::string t (rng() % 12, '0');
    for (char &ch : t)
      ch = (char)('0' + rng() % 2);
    return t;
  }
  static Value
  read (Reader &in)
  {
    return in.text();
  }
};

/* Array lists: a value is `size` index/value pairs, the user holds the
 * index array. */
struct ArrayKind
{
  using List                        = VorlArrayAssignmentList;
  using Elem                        = VorlArrayAssignment;
  using Value                       = ArrayValue;
  using Handle                      = char **; // the value's index array
  static constexpr const char *NAME = "Array";
  static constexpr unsigned SEED    = 11;

  static List *
  new_list (VorlMemMgr *mm)
  {
    return vorl_new_array_assignment_list (mm);
  }
  static List *
  clone (VorlMemMgr *mm, List *l)
  {
    return vorl_clone_array_assignment_list (mm, l);
  }
  static void
  del (List *l, int release_all)
  {
    vorl_delete_array_assignment_list (l, release_all);
  }
  static Elem *
  add (List *l, const Value &v)
  {
    std::vector<const char *> idx, val;
    for (size_t i = 0; i < v.idx.size(); i++) {
      idx.push_back (v.idx[i].c_str());
      val.push_back (v.val[i].c_str());
    }
    return vorl_new_array_assignment (l, idx.data(), val.data(),
                                      (int32_t)v.idx.size());
  }
  static void
  release (List *l, Elem *e)
  {
    char **idx, **val;
    vorl_get_array_assignment_indices_values (e, &idx, &val);
    vorl_release_array_assignment (l, idx, val, e->size);
  }
  static int
  find (List *l, Elem *e)
  {
    return vorl_find_array_assignment_dbg (l, e);
  }
  static Value
  value (Elem *e)
  {
    char **idx, **val;
    vorl_get_array_assignment_indices_values (e, &idx, &val);
    Value v;
    for (int32_t i = 0; i < e->size; i++) {
      v.idx.push_back (idx[i]);
      v.val.push_back (val[i]);
    }
    return v;
  }
  static Handle
  handle (Elem *e)
  {
    char **idx, **val;
    vorl_get_array_assignment_indices_values (e, &idx, &val);
    return idx;
  }
  static Elem *
  element (Handle h)
  {
    return vorl_get_array_assignment (h);
  }
  /* Whether the element's own pointers agree with each other: the values
   * follow the indices at once. */
  static bool
  consistent (Elem *e)
  {
    char **idx, **val;
    vorl_get_array_assignment_indices_values (e, &idx, &val);
    return element (idx) == e && val == idx + e->size;
  }
  static size_t
  bytes (const Value &v)
  {
    size_t bytes = sizeof (Elem) + 2 * v.idx.size() * sizeof (char *);
    for (size_t i = 0; i < v.idx.size(); i++)
      bytes += v.idx[i].size() + 1 + v.val[i].size() + 1;
    return bytes;
  }
  static bool
  links_to (const Elem *src, Elem *copy)
  {
    char **idx, **val;
    vorl_get_array_assignment_indices_values (copy, &idx, &val);
    return src->clone_indices == idx && src->clone_values == val;
  }
  static bool
  unlinked (const Elem *e)
  {
    return e->clone_indices == nullptr && e->clone_values == nullptr;
  }
  static bool
  share_texts (Elem *a, Elem *b)
  {
    char **ai, **av, **bi, **bv;
    vorl_get_array_assignment_indices_values (a, &ai, &av);
    vorl_get_array_assignment_indices_values (b, &bi, &bv);
    for (int32_t i = 0; i < a->size; i++)
      for (int32_t k = 0; k < b->size; k++)
        if (ai[i] == bi[k] || av[i] == bv[k] || ai[i] == bv[k]
            || av[i] == bi[k])
          return true;
    return false;
  }
  static std::vector<Value>
  samples()
  {
    return { { { "0", "1" }, { "10", "01" } },
             { {}, {} },
             { { "111" }, { "000" } } };
  }
  static Value
  random_value (std::mt19937 &rng)
  {
    Value v;
    int n = (int)(rng() % 4);
    for (int k = 0; k < n; k++) {
      v.idx.push_back (std::to_string (rng() % 3));
      v.val.push_back (std::string (rng() % 5, '1'));
    }
    return v;
  }
  static Value
  read (Reader &in)
  {
    Value v;
    int32_t n = in.byte() % (MAX_PAIRS + 1);
    for (int32_t i = 0; i < n; i++) {
      v.idx.push_back (in.text());
      v.val.push_back (in.text());
    }
    return v;
  }
};

// --- one list of a kind and its model ----------------------------------------

template <typename K> struct Slot
{
  struct Held
  {
    typename K::Value value;
    typename K::Handle handle; // what the list handed out for it
  };
  typename K::List *list = nullptr;
  std::list<Held> model;
};

template <typename K>
uint64_t
bytes_of (const Slot<K> &s)
{
  uint64_t n = s.list ? sizeof (typename K::List) : 0;
  for (const auto &m : s.model)
    n += K::bytes (m.value);
  return n;
}

template <typename K>
void
check (const Slot<K> &s)
{
  if (!s.list) return;
  const typename K::List *l = s.list;
  expect (l->count == static_cast<int32_t> (s.model.size()), K::NAME, "count");
  typename K::Elem *prev = nullptr, *e = l->first;
  for (const auto &m : s.model) {
    expect (e != nullptr, K::NAME, "list shorter than the model");
    expect (e->prev == prev, K::NAME, "prev link");
    expect (K::element (m.handle) == e, K::NAME, "handle to element");
    expect (K::handle (e) == m.handle, K::NAME, "element to handle");
    expect (K::consistent (e), K::NAME, "element's own pointers");
    expect (K::value (e) == m.value, K::NAME, "value");
    prev = e;
    e    = e->next;
  }
  expect (e == nullptr, K::NAME, "list longer than the model");
  expect (l->last == prev, K::NAME, "last");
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
      add (bv_[side]);
      break;
    case 2:
    case 3:
      add (arr_[side]);
      break;
    case 4:
    case 5:
      release (bv_[side]);
      break;
    case 6:
    case 7:
      release (arr_[side]);
      break;
    case 8:
      clone (bv_[side], bv_[1 - side]);
      break;
    case 9:
      clone (arr_[side], arr_[1 - side]);
      break;
    case 10:
      if (op & 0x40)
        del (bv_[side]);
      else
        del (arr_[side]);
      break;
    default:
      membership (bv_);
      membership (arr_);
      break;
    }
    check_all();
  }

  void
  finish()
  {
    for (int i = 0; i < 2; i++) {
      del (bv_[i]);
      del (arr_[i]);
    }
    check_all();
    if (mm_->allocated != 0)
      throw Mismatch ("bytes left after every list was deleted");
  }

private:
  template <typename K>
  void
  ensure (Slot<K> &s)
  {
    if (!s.list) s.list = K::new_list (mm_);
  }

  template <typename K>
  void
  add (Slot<K> &s)
  {
    ensure (s);
    if (s.model.size() >= MAX_ELEMENTS) return release (s);
    typename K::Value v = K::read (*in_);
    typename K::Elem *e = K::add (s.list, v);
    s.model.push_back ({ v, K::handle (e) });
  }

  template <typename K>
  void
  release (Slot<K> &s)
  {
    if (!s.list || s.model.empty()) return;
    auto it = std::next (s.model.begin(), in_->byte() % s.model.size());
    K::release (s.list, K::element (it->handle));
    s.model.erase (it);
  }

  // The target slot's list goes first (with everything in it); the clone
  // takes its place.
  template <typename K>
  void
  clone (Slot<K> &from, Slot<K> &to)
  {
    ensure (from);
    del (to);
    to.list             = K::clone (mm_, from.list);
    typename K::Elem *e = to.list->first;
    for (const auto &m : from.model) {
      expect (e != nullptr, K::NAME, "clone shorter than its source");
      expect (K::links_to (K::element (m.handle), e), K::NAME,
              "clone fields of the source");
      to.model.push_back ({ m.value, K::handle (e) });
      e = e->next;
    }
  }

  // An empty list may go without release_all; one with elements needs it.
  template <typename K>
  void
  del (Slot<K> &s)
  {
    if (!s.list) return;
    K::del (s.list, !s.model.empty() || in_->byte() & 1);
    s.list = nullptr;
    s.model.clear();
  }

  // Every element is found in its own list and in no other.
  template <typename K>
  void
  membership (const Slot<K> (&pair)[2])
  {
    for (int i = 0; i < 2; i++) {
      if (!pair[i].list) continue;
      for (const auto &m : pair[i].model) {
        typename K::Elem *e = K::element (m.handle);
        expect (K::find (pair[i].list, e) == 1, K::NAME,
                "element not found in its list");
        if (pair[1 - i].list)
          expect (K::find (pair[1 - i].list, e) == 0, K::NAME,
                  "element found in the other list");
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
    if (mm_->allocated != bytes)
      throw Mismatch ("manager count differs from the model");
  }

  VorlMemMgr *mm_;
  Reader *in_;
  Slot<BvKind> bv_[2];
  Slot<ArrayKind> arr_[2];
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

} // namespace vorlass_model

#endif
