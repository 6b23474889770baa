// Pointer hash table against std::unordered_map<void *, uint64_t> (and
// absl::flat_hash_map when it was found at configure time), side by side in
// one run.  Keys are real heap pointers: blocks allocated one after another,
// inserted in allocation order and looked up in shuffled order; misses are
// blocks allocated alongside that were never inserted.
//
// Every benchmark reports items/s (one item = one table operation or one
// visited entry), so ratios are read off the same column.  The find
// benchmarks also report "probes": entries compared per lookup, counted
// outside the timed loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#ifdef VORLANE_BENCH_ABSL
#include "absl/container/flat_hash_map.h"
#endif

#include "core/containers/vorlhash.h"
#include "core/containers/vorliter.h"
#include "core/runtime/vorlmem.h"

namespace {

// One mixed-workload step: find, insert (key absent) or remove (present).
struct Op
{
  enum Kind : uint8_t
  {
    FIND,
    INSERT,
    REMOVE
  } kind;
  void *key;
};

// The keys of one size, built once and shared by every benchmark.
struct Workload
{
  std::vector<void *> blocks;   // every allocated block (freed never)
  std::vector<void *> in_order; // inserted keys, allocation order
  std::vector<void *> shuffled; // the same keys, shuffled
  std::vector<void *> misses;   // allocated, never inserted, shuffled
  std::vector<Op> mixed;        // takes the key set from A to B
  std::vector<Op> mixed_back;   // takes it from B back to A

  explicit Workload (size_t n)
  {
    std::mt19937_64 rng (n);
    // Interleave hits and misses in allocation so both are heap-typical.
    for (size_t i = 0; i < 2 * n; i++) {
      void *p = std::malloc (24 + 8 * (i % 3)); // 32..48-byte chunks
      blocks.push_back (p);
      (i % 2 ? misses : in_order).push_back (p);
    }
    shuffled = in_order;
    std::shuffle (shuffled.begin(), shuffled.end(), rng);
    std::shuffle (misses.begin(), misses.end(), rng);
    make_mixed (n, rng);
  }

  // 80% finds (half of them hits), 10% inserts, 10% removes, over the pool
  // of all 2n keys; the set stays near n entries.
  void
  make_mixed (size_t n, std::mt19937_64 &rng)
  {
    std::vector<void *> present = in_order, absent = misses;
    std::unordered_map<void *, size_t> where;
    size_t steps = std::max<size_t> (n, 100000);
    for (size_t i = 0; i < steps; i++) {
      uint64_t r = rng() % 10;
      if (r < 8) {
        const auto &from = (r & 1) ? absent : present;
        mixed.push_back ({ Op::FIND, from[rng() % from.size()] });
      } else if (r == 8) {
        size_t j = rng() % absent.size();
        mixed.push_back ({ Op::INSERT, absent[j] });
        present.push_back (absent[j]);
        absent[j] = absent.back();
        absent.pop_back();
      } else {
        size_t j = rng() % present.size();
        mixed.push_back ({ Op::REMOVE, present[j] });
        absent.push_back (present[j]);
        present[j] = present.back();
        present.pop_back();
      }
    }
    for (auto it = mixed.rbegin(); it != mixed.rend(); ++it) {
      Op op = *it;
      if (op.kind == Op::INSERT)
        op.kind = Op::REMOVE;
      else if (op.kind == Op::REMOVE)
        op.kind = Op::INSERT;
      mixed_back.push_back (op);
    }
  }
};

const Workload &
workload (size_t n)
{
  static std::map<size_t, std::unique_ptr<Workload>> cache;
  auto &w = cache[n];
  if (!w) w = std::make_unique<Workload> (n);
  return *w;
}

uint64_t
value_of (void *p)
{
  return reinterpret_cast<uintptr_t> (p) ^ 0x5bd1e995;
}

// --- The three tables behind one small interface. ---------------------

class VorlTable
{
public:
  VorlTable() : mm_ (vorl_new_mem_mgr())
  {
    t_ = vorl_new_ptr_hash_table (mm_, nullptr, nullptr);
  }
  ~VorlTable()
  {
    vorl_delete_ptr_hash_table (t_);
    vorl_delete_mem_mgr (mm_);
  }
  void
  insert (void *k, uint64_t v)
  {
    vorl_insert_in_ptr_hash_table (t_, k)->data.as_ptr
        = reinterpret_cast<void *> (v);
  }
  uint64_t
  find (void *k)
  {
    VorlPtrHashBucket *b = vorl_find_in_ptr_hash_table (t_, k);
    return b ? reinterpret_cast<uintptr_t> (b->data.as_ptr) : 0;
  }
  void
  remove (void *k)
  {
    vorl_remove_from_ptr_hash_table (t_, k, 0, 0);
  }
  // Buckets compared per lookup of `keys`, averaged: each is a dependent
  // memory access once the table outgrows the caches.
  double
  probes (const std::vector<void *> &keys) const
  {
    uint64_t n = 0;
    for (void *k : keys)
      for (VorlPtrHashBucket *b = t_->buckets[t_->hash (k) & (t_->size - 1)]; b;
           b                    = b->chain) {
        n++;
        if (b->key == k) break;
      }
    return static_cast<double> (n) / static_cast<double> (keys.size());
  }
  uint64_t
  sum()
  {
    uint64_t s = 0;
    VorlHashTableIterator it;
    init_hash_table_iterator (&it, t_);
    while (has_next_hash_table_iterator (&it))
      s += reinterpret_cast<uintptr_t> (
          next_data_hash_table_iterator (&it)->as_ptr);
    return s;
  }

private:
  VorlMemMgr *mm_;
  VorlPtrHashTable *t_;
};

template <typename Map> class StdLike
{
public:
  void
  insert (void *k, uint64_t v)
  {
    m_.emplace (k, v);
  }
  uint64_t
  find (void *k)
  {
    auto it = m_.find (k);
    return it == m_.end() ? 0 : it->second;
  }
  void
  remove (void *k)
  {
    m_.erase (k);
  }
  // Nodes compared per lookup where the map shows its buckets (std), else
  // 0: a hit compares its position in the bucket, a miss the whole bucket.
  double
  probes (const std::vector<void *> &keys) const
  {
    if constexpr (requires (const Map &m) { m.bucket_size (0); }) {
      uint64_t n = 0;
      for (void *k : keys) {
        size_t i = m_.bucket (k), pos = 0;
        for (auto it = m_.begin (i); it != m_.end (i); ++it) {
          pos++;
          if (it->first == k) break;
        }
        n += pos;
      }
      return static_cast<double> (n) / static_cast<double> (keys.size());
    } else {
      return 0;
    }
  }
  uint64_t
  sum()
  {
    uint64_t s = 0;
    for (const auto &kv : m_)
      s += kv.second;
    return s;
  }

private:
  Map m_;
};

using StdTable = StdLike<std::unordered_map<void *, uint64_t>>;
#ifdef VORLANE_BENCH_ABSL
using AbslTable = StdLike<absl::flat_hash_map<void *, uint64_t>>;
#endif

template <typename T>
std::unique_ptr<T>
filled (const Workload &w)
{
  auto t = std::make_unique<T>();
  for (void *k : w.in_order)
    t->insert (k, value_of (k));
  return t;
}

// --- Benchmarks. --------------------------------------------------------

template <typename T>
void
BM_Insert (benchmark::State &state)
{
  const Workload &w = workload (static_cast<size_t> (state.range (0)));
  for (auto _ : state) {
    auto t = std::make_unique<T>();
    for (void *k : w.in_order)
      t->insert (k, value_of (k));
    benchmark::DoNotOptimize (t.get());
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed (state.iterations() * w.in_order.size());
}

template <typename T>
void
BM_FindHit (benchmark::State &state)
{
  const Workload &w = workload (static_cast<size_t> (state.range (0)));
  auto t            = filled<T> (w);
  for (auto _ : state) {
    uint64_t s = 0;
    for (void *k : w.shuffled)
      s += t->find (k);
    benchmark::DoNotOptimize (s);
  }
  state.SetItemsProcessed (state.iterations() * w.shuffled.size());
  state.counters["probes"] = t->probes (w.shuffled);
}

template <typename T>
void
BM_FindMiss (benchmark::State &state)
{
  const Workload &w = workload (static_cast<size_t> (state.range (0)));
  auto t            = filled<T> (w);
  for (auto _ : state) {
    uint64_t s = 0;
    for (void *k : w.misses)
      s += t->find (k);
    benchmark::DoNotOptimize (s);
  }
  state.SetItemsProcessed (state.iterations() * w.misses.size());
  state.counters["probes"] = t->probes (w.misses);
}

template <typename T>
void
BM_Remove (benchmark::State &state)
{
  const Workload &w = workload (static_cast<size_t> (state.range (0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto t = filled<T> (w);
    state.ResumeTiming();
    for (void *k : w.shuffled)
      t->remove (k);
    benchmark::DoNotOptimize (t.get());
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed (state.iterations() * w.shuffled.size());
}

template <typename T>
uint64_t
run_ops (T &t, const std::vector<Op> &ops)
{
  uint64_t s = 0;
  for (const Op &op : ops)
    switch (op.kind) {
    case Op::FIND:
      s += t.find (op.key);
      break;
    case Op::INSERT:
      t.insert (op.key, value_of (op.key));
      break;
    case Op::REMOVE:
      t.remove (op.key);
      break;
    }
  return s;
}

template <typename T>
void
BM_Mixed (benchmark::State &state)
{
  const Workload &w = workload (static_cast<size_t> (state.range (0)));
  auto t            = filled<T> (w);
  bool back         = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize (run_ops (*t, back ? w.mixed_back : w.mixed));
    back = !back;
  }
  if (back) run_ops (*t, w.mixed_back);
  state.SetItemsProcessed (state.iterations() * w.mixed.size());
}

template <typename T>
void
BM_Iterate (benchmark::State &state)
{
  const Workload &w = workload (static_cast<size_t> (state.range (0)));
  auto t            = filled<T> (w);
  for (auto _ : state)
    benchmark::DoNotOptimize (t->sum());
  state.SetItemsProcessed (state.iterations() * w.in_order.size());
}

#define VORL_BENCH_ALL(T)                                                      \
  BENCHMARK_TEMPLATE (BM_Insert, T)->Arg (1000)->Arg (100000)->Arg (1000000);  \
  BENCHMARK_TEMPLATE (BM_FindHit, T)->Arg (1000)->Arg (100000)->Arg (1000000); \
  BENCHMARK_TEMPLATE (BM_FindMiss, T)                                          \
      ->Arg (1000)                                                             \
      ->Arg (100000)                                                           \
      ->Arg (1000000);                                                         \
  BENCHMARK_TEMPLATE (BM_Remove, T)->Arg (1000)->Arg (100000)->Arg (1000000);  \
  BENCHMARK_TEMPLATE (BM_Mixed, T)->Arg (1000)->Arg (100000)->Arg (1000000);   \
  BENCHMARK_TEMPLATE (BM_Iterate, T)->Arg (1000)->Arg (100000)->Arg (1000000)

VORL_BENCH_ALL (VorlTable);
VORL_BENCH_ALL (StdTable);
#ifdef VORLANE_BENCH_ABSL
VORL_BENCH_ALL (AbslTable);
#endif

} // namespace

BENCHMARK_MAIN();
