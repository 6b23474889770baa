// Model check of the pointer hash table: a byte stream is read as a sequence
// of operations (insert, find, remove, clone, clear, walks that write or
// remove) applied both to a table and to a model made of a
// std::unordered_map, a std::list of insertion order and the exact contents
// of every chain.  The model's chains follow the table's rules: a new key
// is last in its chain, and growth relinks old chains 0 upward, each from
// its head, onto the heads of the new chains.  The chain of a key is
// computed with the table's own hash function, so the check needs no copy
// of the default hash.
//
// After every operation the counters, list ends and bucket identity are
// compared with the model; every `full_check_every` operations the forward
// and reversed walks and every chain, key by key.  Shared by the randomized
// test and the fuzz target.
#ifndef VORLANE_TESTS_CONTAINERS_VORLHASH_MODEL_HPP
#define VORLANE_TESTS_CONTAINERS_VORLHASH_MODEL_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/vorlhash.h"
#include "core/containers/vorliter.h"

namespace vorlhash_model {

// Reads the operation stream; zeros once the bytes are used up.
class ByteSource
{
public:
  ByteSource (const uint8_t *data, size_t size) : data_ (data), size_ (size) {}
  bool
  done() const
  {
    return pos_ >= size_;
  }
  uint8_t
  byte()
  {
    return pos_ < size_ ? data_[pos_++] : 0;
  }
  uint32_t
  u16()
  {
    return byte() | (static_cast<uint32_t> (byte()) << 8);
  }
  uint64_t
  u64()
  {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++)
      v |= static_cast<uint64_t> (byte()) << (8 * i);
    return v;
  }

private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

// A deliberately weak hash (8 distinct values) so chains grow long and the
// path through the table's function pointers is taken.
inline uint32_t
weak_hash (const void *key)
{
  return static_cast<uint32_t> (reinterpret_cast<uintptr_t> (key) >> 4) & 7;
}

inline int32_t
addr_cmp (const void *a, const void *b)
{
  return a == b ? 0 : 1;
}

inline void *
same_key (VorlMemMgr *, void *, void *key)
{
  return key;
}

inline void
copy_data (VorlMemMgr *,
           void *,
           VorlHashTableData data,
           VorlHashTableData *cloned)
{
  *cloned = data;
}

// Distances between neighbouring keys that the first byte chooses from:
// dense, odd, a small record, a page.
const uintptr_t KEY_STRIDES[] = { 16, 48, 256, 4096 };

struct Entry
{
  uint64_t data;
  VorlPtrHashBucket *bucket; // must stay the same bucket for the key's life
};

class Model
{
public:
  // `num_keys` distinct keys `stride` bytes apart; `weak` chooses the weak
  // hash.
  Model (uint32_t num_keys, uintptr_t stride, bool weak, int full_check_every)
      : num_keys_ (num_keys), stride_ (stride), every_ (full_check_every)
  {
    mm_    = vorl_new_mem_mgr();
    table_ = weak ? vorl_new_ptr_hash_table (mm_, weak_hash, addr_cmp)
                  : vorl_new_ptr_hash_table (mm_, nullptr, nullptr);
    chains_.resize (1);
  }
  ~Model()
  {
    vorl_delete_ptr_hash_table (table_);
    vorl_delete_mem_mgr (mm_);
  }
  Model (const Model &)            = delete;
  Model &operator= (const Model &) = delete;

  // Runs the whole stream; returns an empty text or the first mismatch.
  std::string
  run (ByteSource &src)
  {
    for (int step = 0; !src.done() && error_.empty(); step++) {
      apply (src);
      if (error_.empty()) check_structure();
      if (error_.empty() && every_ > 0 && step % every_ == 0) check_order();
    }
    if (error_.empty()) check_order();
    if (error_.empty()) check_delete();
    return error_;
  }

private:
  // Key number k.  Odd keys differ from their even neighbour only above bit
  // 32, so the two always share a hash value.
  void *
  key_of (uint32_t k) const
  {
    uintptr_t base = 0x10000 + stride_ * static_cast<uintptr_t> (k >> 1);
    if constexpr (sizeof (uintptr_t) > 4)
      if (k & 1) base += static_cast<uintptr_t> (UINT64_C (1) << 32);
    return reinterpret_cast<void *> (base);
  }

  void
  fail (const std::string &what)
  {
    if (error_.empty()) error_ = what;
  }

  void
  apply (ByteSource &src)
  {
    uint8_t op = src.byte();
    uint32_t k = src.u16() % num_keys_;
    void *key  = key_of (k);
    switch (op % 16) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      insert (key, src.u64());
      break;
    case 5:
    case 6:
    case 7:
      find (key);
      break;
    case 8:
    case 9:
    case 10:
      remove (key, src.byte());
      break;
    case 11:
      set_data (key, src.u64());
      break;
    case 12:
      clone (src.byte());
      break;
    case 13:
      walk (src.byte());
      break;
    case 14:
      if (src.byte() < 16) clear();
      break;
    default:
      find (key_of ((k + 1) % num_keys_));
      break;
    }
  }

  uint32_t
  chain_of (const void *key) const
  {
    return table_->hash (key) & (table_->size - 1);
  }

  void
  insert (void *key, uint64_t data)
  {
    if (entries_.count (key)) return find (key);
    grow_expected();
    VorlPtrHashBucket *b = vorl_insert_in_ptr_hash_table (table_, key);
    if (!b || b->key != key) return fail ("insert: wrong bucket");
    if (b->data.as_ptr != nullptr) return fail ("insert: data not zero");
    if (b->chain != nullptr) return fail ("insert: new bucket not chain end");
    if (table_->last != b) return fail ("insert: not newest");
    std::memcpy (&b->data, &data, sizeof data);
    order_.push_back (key);
    entries_[key] = Entry{ data, b };
    chains_[chain_of (key)].push_back (key);
  }

  void
  find (void *key)
  {
    VorlPtrHashBucket *b = vorl_find_in_ptr_hash_table (table_, key);
    if (b != (vorl_find_in_ptr_hash_table)(table_, key))
      return fail ("find: inline and exported lookups disagree");
    auto it = entries_.find (key);
    if (it == entries_.end()) {
      if (b) fail ("find: found an absent key");
      return;
    }
    if (b != it->second.bucket) return fail ("find: bucket moved or missing");
    uint64_t data;
    std::memcpy (&data, &b->data, sizeof data);
    if (data != it->second.data) fail ("find: data changed");
  }

  void
  set_data (void *key, uint64_t data)
  {
    auto it = entries_.find (key);
    if (it == entries_.end()) return;
    std::memcpy (&it->second.bucket->data, &data, sizeof data);
    it->second.data = data;
  }

  void
  remove (void *key, uint8_t places)
  {
    auto it = entries_.find (key);
    if (it == entries_.end()) return;
    grow_expected();
    void *got_key = nullptr;
    VorlHashTableData got_data;
    std::memset (&got_data, 0, sizeof got_data);
    vorl_remove_from_ptr_hash_table (table_, key,
                                     (places & 1) ? &got_key : nullptr,
                                     (places & 2) ? &got_data : nullptr);
    if ((places & 1) && got_key != key) return fail ("remove: wrong key out");
    uint64_t data;
    std::memcpy (&data, &got_data, sizeof data);
    if ((places & 2) && data != it->second.data)
      return fail ("remove: wrong data out");
    forget (key);
    if (vorl_find_in_ptr_hash_table (table_, key))
      fail ("remove: key still found");
  }

  // Drops a removed key from the model.
  void
  forget (void *key)
  {
    order_.remove (key);
    entries_.erase (key);
    auto &chain = chains_[chain_of (key)];
    chain.erase (std::find (chain.begin(), chain.end(), key));
  }

  // Replaces the table by a clone (with or without a data clone function),
  // or makes a clone, compares it and drops it.  A clone is built by
  // insertion in the source's order, so its chains follow that order.
  void
  clone (uint8_t how)
  {
    uint64_t before     = mm_->allocated;
    VorlPtrHashTable *c = vorl_clone_ptr_hash_table (
        mm_, table_, same_key, (how & 1) ? copy_data : nullptr, nullptr,
        nullptr);
    if (c->size != table_->size) return fail ("clone: chain head count");
    if (c->count != table_->count) return fail ("clone: count");
    if (c->hash != table_->hash || c->cmp != table_->cmp)
      return fail ("clone: functions");
    VorlPtrHashBucket *s = table_->first, *d = c->first;
    for (; s && d; s = s->next, d = d->next) {
      if (s->key != d->key) return fail ("clone: order");
      uint64_t sd, dd;
      std::memcpy (&sd, &s->data, sizeof sd);
      std::memcpy (&dd, &d->data, sizeof dd);
      if (dd != ((how & 1) ? sd : 0)) return fail ("clone: data");
    }
    if (s || d) return fail ("clone: length");
    if (how & 2) {
      vorl_delete_ptr_hash_table (table_);
      table_ = c;
      for (auto &[key, e] : entries_) {
        e.bucket = vorl_find_in_ptr_hash_table (table_, key);
        if (!(how & 1)) e.data = 0;
      }
      chains_.assign (expected_size_, {});
      for (void *key : order_)
        chains_[chain_of (key)].push_back (key);
    } else {
      vorl_delete_ptr_hash_table (c);
      if (mm_->allocated != before) fail ("clone: delete not balanced");
    }
  }

  // A forward or reversed walk with next_data that writes a new value into
  // every cell, or (bit 1) a forward walk that removes every entry with an
  // odd key number after the step that returned it.
  void
  walk (uint8_t how)
  {
    VorlHashTableIterator it;
    if (how & 2) {
      init_hash_table_iterator (&it, table_);
      std::vector<void *> keys (order_.begin(), order_.end());
      for (void *key : keys) {
        if (!has_next_hash_table_iterator (&it)
            || next_hash_table_iterator (&it) != key)
          return fail ("walk: removing walk lost its place");
        if ((reinterpret_cast<uintptr_t> (key) / stride_) & 1) remove (key, 0);
      }
      if (has_next_hash_table_iterator (&it))
        fail ("walk: removing walk too long");
      return;
    }
    if (how & 1)
      init_reversed_hash_table_iterator (&it, table_);
    else
      init_hash_table_iterator (&it, table_);
    uint64_t n = how;
    while (has_next_hash_table_iterator (&it)) {
      VorlPtrHashBucket *b    = it.bucket;
      VorlHashTableData *cell = next_data_hash_table_iterator (&it);
      if (cell != &b->data) return fail ("walk: next_data gave another cell");
      uint64_t v = ++n * 0x9E3779B97F4A7C15u;
      std::memcpy (cell, &v, sizeof v);
      entries_[b->key].data = v;
    }
  }

  void
  clear()
  {
    while (!order_.empty())
      remove (order_.front(), 3);
  }

  // The table doubles before an insertion or removal at count == size,
  // relinking old chains 0 upward, each from its head, onto new heads.
  void
  grow_expected()
  {
    if (entries_.size() != expected_size_) return;
    expected_size_ *= 2;
    std::vector<std::vector<void *>> grown (expected_size_);
    for (const auto &chain : chains_)
      for (void *key : chain) {
        auto &to = grown[table_->hash (key) & (expected_size_ - 1)];
        to.insert (to.begin(), key);
      }
    chains_.swap (grown);
  }

  void
  check_structure()
  {
    if (table_->count != entries_.size()) return fail ("count");
    if (table_->size != expected_size_) return fail ("size");
    if (table_->count > table_->size) return fail ("load above one");
    if (entries_.empty() != (table_->first == nullptr)
        || entries_.empty() != (table_->last == nullptr))
      return fail ("first/last of an empty table");
    if (!order_.empty()
        && (table_->first->key != order_.front()
            || table_->last->key != order_.back()))
      return fail ("first/last");
  }

  // Forward and reversed walks against the model's order, and every chain
  // against the model's chains.
  void
  check_order()
  {
    VorlHashTableIterator it;
    init_hash_table_iterator (&it, table_);
    for (void *key : order_)
      if (!has_next_hash_table_iterator (&it)
          || next_hash_table_iterator (&it) != key)
        return fail ("forward iteration");
    if (has_next_hash_table_iterator (&it)) return fail ("forward: too long");
    init_reversed_hash_table_iterator (&it, table_);
    for (auto r = order_.rbegin(); r != order_.rend(); ++r)
      if (!has_next_hash_table_iterator (&it)
          || next_hash_table_iterator (&it) != *r)
        return fail ("reversed iteration");
    if (has_next_hash_table_iterator (&it)) return fail ("reversed: too long");
    for (uint32_t i = 0; i < table_->size; i++) {
      VorlPtrHashBucket *b = table_->buckets[i];
      for (void *key : chains_[i]) {
        if (!b || b->key != key) return fail ("chain order");
        b = b->chain;
      }
      if (b) return fail ("chain holds more than the model");
    }
  }

  // Deleting the table gives back every byte it took.
  void
  check_delete()
  {
    vorl_delete_ptr_hash_table (table_);
    table_ = nullptr;
    if (mm_->allocated != 0) fail ("delete: bytes left");
  }

  uint32_t num_keys_;
  uintptr_t stride_;
  int every_;
  VorlMemMgr *mm_          = nullptr;
  VorlPtrHashTable *table_ = nullptr;
  uint32_t expected_size_  = 1;
  std::unordered_map<void *, Entry> entries_;
  std::list<void *> order_;
  std::vector<std::vector<void *>> chains_; // keys of chain i, head first
  std::string error_;
};

// One run: the first byte picks the hash (bit 0: default or weak) and the
// distance between keys (bits 1-2); the rest are operations.
inline std::string
run_bytes (const uint8_t *data, size_t size, int full_check_every)
{
  ByteSource src (data, size);
  uint8_t first = src.byte();
  bool weak     = first & 1;
  Model model (weak ? 64 : 600, KEY_STRIDES[(first >> 1) & 3], weak,
               full_check_every);
  return model.run (src);
}

} // namespace vorlhash_model

#endif
