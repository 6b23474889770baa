// The sort unique table against a structural model, driven by a byte
// stream; shared by the randomized test and the fuzz target.  The model
// keeps a std::map from a sort's structure (its kind and its width or its
// components, each component named by the model's own serial number, a
// function's arity left out) to the sort the table handed out, with the id
// it must have and the references the run and the live composite sorts
// hold on it.  After every operation the table must agree: the same pointer
// for the same structure, a fresh pointer with the next id for a new one,
// every count, the live set, the id table, the chains and the bucket count.
// A difference throws Mismatch.  At the end every reference goes back and
// the table must be empty, holding only its buckets and id table
// (own_bytes).
#ifndef VORLANE_TESTS_SORTS_VORLSORT_MODEL_HPP
#define VORLANE_TESTS_SORTS_VORLSORT_MODEL_HPP

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/sorts/vorlsort.h"
#include "tests/support/fuzz_bytes.hpp"

namespace vorlsort_model {

// References the run may hold at once; past it, operations release.
constexpr size_t MAX_HELD = 64;
// Most components a tuple or a function domain takes.
constexpr int32_t MAX_ARGS = 5;

// Structure: kind, then the width (bit-vector) or the element count
// (tuple), then the components' serials.
using Key = std::vector<int64_t>;

struct ModelSort
{
  Key key;
  int64_t serial;
  VorlSort *ptr;
  int32_t id;
  int32_t arity; // function sorts: the arity at creation
  int32_t refs;  // references held by the run and by live composites
  std::vector<int64_t> components; // serials, one per component position
};

// A difference between the table and the model.
struct Mismatch : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void
fail (const char *what, long got, long want)
{
  throw Mismatch (std::string (what) + ": got " + std::to_string (got)
                  + ", want " + std::to_string (want));
}

inline void
expect_eq (long got, long want, const char *what)
{
  if (got != want) fail (what, got, want);
}

class Model
{
public:
  explicit Model (VorlSortUniqueTable *t) : table_ (t) {}

  // Records a constructor result for `key` (the run now holds one more
  // reference on it) and checks that the table found or made the right
  // sort.  Returns the sort's serial.
  int64_t
  record (const Key &key,
          VorlSort *s,
          std::vector<int64_t> comps,
          int32_t arity)
  {
    auto it = by_key_.find (key);
    if (it != by_key_.end()) {
      ModelSort &m = sorts_.at (it->second);
      expect_eq (s == m.ptr, 1, "same structure, another sort");
      m.refs++;
      found++;
      return m.serial;
    }
    expect_eq (by_ptr_.count (s), 0, "a new structure got a live sort");
    expect_eq (s->id, next_id_, "id of a new sort");
    int64_t serial = next_serial_++;
    created++;
    sorts_[serial] = { key, serial, s, next_id_++, arity, 1, comps };
    by_key_[key]   = serial;
    by_ptr_[s]     = serial;
    for (int64_t c : comps)
      sorts_.at (c).refs++;
    return serial;
  }

  // The run gives one reference back; what nobody holds goes, and its
  // components lose the references it held.
  void
  release (int64_t serial)
  {
    std::vector<int64_t> todo = { serial };
    while (!todo.empty()) {
      ModelSort &m = sorts_.at (todo.back());
      todo.pop_back();
      if (--m.refs > 0) continue;
      for (int64_t c : m.components)
        todo.push_back (c);
      released_ids_.push_back (m.id);
      by_key_.erase (m.key);
      by_ptr_.erase (m.ptr);
      sorts_.erase (m.serial);
    }
  }

  void
  copy (int64_t serial)
  {
    sorts_.at (serial).refs++;
  }

  const ModelSort &
  at (int64_t serial) const
  {
    return sorts_.at (serial);
  }

  // Everything the table shows against the model.
  void
  check() const
  {
    const auto &ids = table_->id_table;
    expect_eq (table_->num_elements, static_cast<long> (sorts_.size()),
               "live sorts");
    expect_eq (ids.top - ids.start, next_id_, "ids handed out");
    expect_eq (table_->size >= 1 && !(table_->size & (table_->size - 1)), 1,
               "bucket count a power of two");
    expect_eq (table_->num_elements <= table_->size, 1, "load factor");
    for (int32_t id : released_ids_)
      expect_eq (ids.start[id] == nullptr, 1, "id entry of a released sort");
    for (const auto &[serial, m] : sorts_) {
      expect_eq (ids.start[m.id] == m.ptr, 1, "id entry of a live sort");
      expect_eq (m.ptr->refs, m.refs, "reference count");
      expect_eq (m.ptr->table == table_, 1, "owning table");
      expect_eq (m.ptr->kind, m.key[0], "kind");
      if (m.ptr->kind == VORL_SORT_FUN)
        expect_eq (m.ptr->fun.arity, m.arity, "function arity");
    }
    long chained = 0;
    for (int32_t i = 0; i < table_->size; i++)
      for (VorlSort *s = table_->chains[i]; s; s = s->next) {
        expect_eq (by_ptr_.count (s), 1, "a chain holds a sort not alive");
        chained++;
      }
    expect_eq (chained, table_->num_elements, "sorts in the chains");
  }

  int32_t found   = 0; // requests the table answered with a live sort
  int32_t created = 0; // requests that made a new sort

private:
  VorlSortUniqueTable *table_;
  std::map<int64_t, ModelSort> sorts_;
  std::map<Key, int64_t> by_key_;
  std::map<const VorlSort *, int64_t> by_ptr_;
  std::vector<int32_t> released_ids_;
  int32_t next_id_     = 0;
  int64_t next_serial_ = 0;
};

using Reader = vorlane_test::FuzzBytes;

// One run: operations from the bytes, with the references the run holds
// in `held` (by serial, one entry per reference).
class Run
{
public:
  Run (VorlSortUniqueTable *t, Reader *in) : table_ (t), in_ (in), model_ (t) {}

  void
  step()
  {
    uint8_t op = in_->byte();
    if (held_.size() >= MAX_HELD || (op % 9 == 8 && !held_.empty())) {
      release_one();
    } else if (op % 9 == 7 && !held_.empty()) {
      int64_t s   = pick();
      VorlSort *p = model_.at (s).ptr;
      expect_eq (vorl_copy_sort (p) == p, 1, "copy returns its sort");
      model_.copy (s);
      held_.push_back (s);
    } else if (op % 9 == 0 || held_.empty()) {
      if (op & 0x10)
        hold (
            model_.record ({ VORL_SORT_BOOL }, vorl_bool_sort (table_), {}, 0));
      else
        bitvec();
    } else if (op % 9 == 1) {
      bitvec();
    } else if (op % 9 <= 3) {
      int32_t kind = op % 9 == 2 ? VORL_SORT_ARRAY : VORL_SORT_LST;
      int64_t a = pick(), b = pick();
      VorlSort *pa = model_.at (a).ptr, *pb = model_.at (b).ptr;
      VorlSort *s = kind == VORL_SORT_ARRAY ? vorl_array_sort (table_, pa, pb)
                                            : vorl_lst_sort (table_, pa, pb);
      hold (model_.record ({ kind, a, b }, s, { a, b }, 0));
    } else if (op % 9 <= 5) {
      int32_t n = static_cast<int32_t> (in_->byte() % (MAX_ARGS + 1));
      std::vector<int64_t> serials = picks (n);
      std::vector<VorlSort *> ptrs = pointers (serials);
      VorlSort *s                  = vorl_tuple_sort (table_, ptrs.data(), n);
      hold (model_.record (tuple_key (serials), s, serials, 0));
    } else {
      fun();
    }
    model_.check();
  }

  void
  finish()
  {
    while (!held_.empty())
      release_one();
    model_.check();
  }

  const Model &
  model() const
  {
    return model_;
  }

private:
  int64_t
  pick()
  {
    return held_[in_->byte() % held_.size()];
  }

  std::vector<int64_t>
  picks (int32_t n)
  {
    std::vector<int64_t> out;
    for (int32_t i = 0; i < n; i++)
      out.push_back (pick());
    return out;
  }

  std::vector<VorlSort *>
  pointers (const std::vector<int64_t> &serials) const
  {
    std::vector<VorlSort *> out;
    for (int64_t s : serials)
      out.push_back (model_.at (s).ptr);
    return out;
  }

  static Key
  tuple_key (const std::vector<int64_t> &serials)
  {
    Key key = { VORL_SORT_TUPLE, static_cast<int64_t> (serials.size()) };
    key.insert (key.end(), serials.begin(), serials.end());
    return key;
  }

  void
  hold (int64_t serial)
  {
    held_.push_back (serial);
  }

  void
  release_one()
  {
    size_t i  = in_->byte() % held_.size();
    int64_t s = held_[i];
    held_[i]  = held_.back();
    held_.pop_back();
    vorl_release_sort (table_, model_.at (s).ptr);
    model_.release (s);
  }

  // Widths from a small signed range, so that equal requests are common,
  // or now and then from the whole range.
  void
  bitvec()
  {
    uint8_t b     = in_->byte();
    int32_t width = static_cast<int32_t> (b) - 16;
    if (b == 0xFF) {
      uint32_t w = 0;
      for (int i = 0; i < 4; i++)
        w = (w << 8) | in_->byte();
      width = static_cast<int32_t> (w);
    }
    hold (model_.record ({ VORL_SORT_BITVEC, width },
                         vorl_bitvec_sort (table_, width), {}, 0));
  }

  // A function of 1 .. MAX_ARGS arguments: one argument is the domain
  // itself; more go through their tuple, which the model names as a tuple.
  void
  fun()
  {
    int32_t n = 1 + static_cast<int32_t> (in_->byte() % MAX_ARGS);
    std::vector<int64_t> args    = picks (n);
    int64_t cod                  = pick();
    std::vector<VorlSort *> ptrs = pointers (args);
    VorlSort *f = vorl_fun_sort (table_, ptrs.data(), n, model_.at (cod).ptr);
    int64_t dom = args[0];
    if (n >= 2) {
      // The table made or found the tuple; the model names it, and the
      // function sort (not the run) holds it.
      dom        = model_.record (tuple_key (args), f->fun.domain, args, 0);
      Key fkey   = { VORL_SORT_FUN, dom, cod };
      int64_t fs = model_.record (fkey, f, { dom, cod }, n);
      model_.release (dom);
      hold (fs);
      return;
    }
    hold (model_.record ({ VORL_SORT_FUN, dom, cod }, f, { dom, cod }, n));
  }

  VorlSortUniqueTable *table_;
  Reader *in_;
  Model model_;
  std::vector<int64_t> held_;
};

// What an empty table still holds: its record, buckets and id table.
inline uint64_t
own_bytes (const VorlSortUniqueTable *table)
{
  const auto &ids = table->id_table;
  return sizeof (VorlSortUniqueTable)
         + static_cast<uint64_t> (table->size + (ids.end - ids.start))
               * sizeof (VorlSort *);
}

} // namespace vorlsort_model

#endif
