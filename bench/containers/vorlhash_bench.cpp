// Pointer hash table against std::unordered_map<void *, uint64_t> (and
// absl::flat_hash_map when it was found at configure time), side by side.
//
// Keys are real heap pointers: 2n blocks of 24, 32 or 40 bytes allocated one
// after another, every other one a key and the blocks between them the
// misses.  Keys go in in allocation order.  Each benchmark is one operation
// at one size, named BM_Hash/<op>/<n>; it times every implementation in
// alternating rounds (bench/support/side_by_side.hpp: each round starts
// with another implementation), so that the drift of a shared machine hits
// all of them alike.  A round is enough passes of the operation for about
// 2 * 10^5 operations, and only each pass's timed part counts (filling a
// table before removals, deleting one after insertions are not timed).
// Reported per implementation: the median nanoseconds per operation of its
// rounds (counters `vorl_ns`, `std_ns`, `absl_ns`), and per peer the speed
// ratio `vorl_vs_std` (`vorl_vs_absl`), the median over the rounds of the
// peer's time over the table's in the same round (above 1: the table is
// faster), with quartiles.  The find benchmarks also report `vorl_probes`
// and `std_probes`: entries compared per lookup, counted outside the timed
// passes.  Every benchmark reports `vorl_faults`, `std_faults` (and
// `absl_faults`): the median of the minor page faults made in one timed
// pass.  The warm-up pass before the rounds takes each implementation's
// memory from the kernel; a later pass that faults pays the kernel for
// memory its peer may be reusing, and its round's ratio measures that
// (fix_allocator_policy keeps it from happening).
//
// Operations: insert (n keys into a new table, allocation order),
// hit_shuffled / hit_ordered (find every key, shuffled or in allocation
// order), miss_shuffled / miss_ordered (find every miss), mixed (80 % finds,
// half of them hits, 10 % inserts, 10 % removes, in random order over all 2n
// blocks; the set stays near n entries), remove (every key, shuffled) and
// iterate (a full walk that reads every value).
//
// VORLHASH_BENCH_ROUNDS sets the number of rounds (default 9).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef VORLANE_BENCH_ABSL
#include "absl/container/flat_hash_map.h"
#endif

#include "bench/support/side_by_side.hpp"
#include "core/containers/vorlhash.h"
#include "core/containers/vorliter.h"
#include "core/runtime/vorlmem.h"

namespace {

// One mixed-workload step: find, insert (key absent) or remove (present).
struct Step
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
  std::vector<void *> blocks;        // every allocated block (never freed)
  std::vector<void *> in_order;      // the keys, allocation order
  std::vector<void *> shuffled;      // the same keys, shuffled
  std::vector<void *> miss_in_order; // the blocks between keys
  std::vector<void *> miss_shuffled; // the same, shuffled
  std::vector<Step> mixed;           // takes the key set from A to B
  std::vector<Step> mixed_back;      // takes it from B back to A

  explicit Workload (size_t n)
  {
    std::mt19937_64 rng (n);
    for (size_t i = 0; i < 2 * n; i++) {
      void *p = std::malloc (24 + 8 * (i % 3)); // 32- and 48-byte chunks
      blocks.push_back (p);
      (i % 2 ? miss_in_order : in_order).push_back (p);
    }
    shuffled = in_order;
    std::shuffle (shuffled.begin(), shuffled.end(), rng);
    miss_shuffled = miss_in_order;
    std::shuffle (miss_shuffled.begin(), miss_shuffled.end(), rng);
    make_mixed (n, rng);
  }

  void
  make_mixed (size_t n, std::mt19937_64 &rng)
  {
    std::vector<void *> present = in_order, absent = miss_in_order;
    size_t steps = std::max<size_t> (n, 100000);
    for (size_t i = 0; i < steps; i++) {
      uint64_t r = rng() % 10;
      if (r < 8) {
        const auto &from = (r & 1) ? absent : present;
        mixed.push_back ({ Step::FIND, from[rng() % from.size()] });
      } else {
        auto &from = r == 8 ? absent : present;
        auto &to   = r == 8 ? present : absent;
        size_t j   = rng() % from.size();
        mixed.push_back ({ r == 8 ? Step::INSERT : Step::REMOVE, from[j] });
        to.push_back (from[j]);
        from[j] = from.back();
        from.pop_back();
      }
    }
    for (auto it = mixed.rbegin(); it != mixed.rend(); ++it) {
      Step s = *it;
      if (s.kind != Step::FIND)
        s.kind = s.kind == Step::INSERT ? Step::REMOVE : Step::INSERT;
      mixed_back.push_back (s);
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

// --- The tables behind one small interface. ---------------------------

class VorlTable
{
public:
  static constexpr const char *NAME = "vorl";
  VorlTable() : mm_ (vorl_new_mem_mgr())
  {
    t_ = vorl_new_ptr_hash_table (mm_, nullptr, nullptr);
  }
  ~VorlTable()
  {
    vorl_delete_ptr_hash_table (t_);
    vorl_delete_mem_mgr (mm_);
  }
  VorlTable (const VorlTable &)            = delete;
  VorlTable &operator= (const VorlTable &) = delete;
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
    vorl_remove_from_ptr_hash_table (t_, k, nullptr, nullptr);
  }
  // Buckets compared per lookup of `keys`: each one a dependent load.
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

struct StdTable : StdLike<std::unordered_map<void *, uint64_t>>
{
  static constexpr const char *NAME = "std";
};
#ifdef VORLANE_BENCH_ABSL
struct AbslTable : StdLike<absl::flat_hash_map<void *, uint64_t>>
{
  static constexpr const char *NAME = "absl";
};
#endif

// --- Timed passes. ------------------------------------------------------

enum class Op
{
  INSERT,
  HIT_SHUFFLED,
  HIT_ORDERED,
  MISS_SHUFFLED,
  MISS_ORDERED,
  MIXED,
  REMOVE,
  ITERATE
};

const char *
op_name (Op op)
{
  switch (op) {
  case Op::INSERT:
    return "insert";
  case Op::HIT_SHUFFLED:
    return "hit_shuffled";
  case Op::HIT_ORDERED:
    return "hit_ordered";
  case Op::MISS_SHUFFLED:
    return "miss_shuffled";
  case Op::MISS_ORDERED:
    return "miss_ordered";
  case Op::MIXED:
    return "mixed";
  case Op::REMOVE:
    return "remove";
  case Op::ITERATE:
    return "iterate";
  }
  return "?";
}

using Clock = std::chrono::steady_clock;

// Minor page faults of the process so far: a timed part that makes some
// pays the kernel for fresh memory, which its peer may not have paid.
long
minor_faults()
{
  rusage u;
  getrusage (RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The start of a timed part: its clock reading and the faults before it.
struct Start
{
  Clock::time_point t0 = Clock::now();
  long faults          = minor_faults();
};

template <typename T>
std::unique_ptr<T>
filled (const Workload &w)
{
  auto t = std::make_unique<T>();
  for (void *k : w.in_order)
    t->insert (k, value_of (k));
  return t;
}

template <typename T>
uint64_t
find_all (T &t, const std::vector<void *> &keys)
{
  uint64_t s = 0;
  for (void *k : keys)
    s += t.find (k);
  return s;
}

template <typename T>
uint64_t
run_steps (T &t, const std::vector<Step> &steps)
{
  uint64_t s = 0;
  for (const Step &st : steps)
    switch (st.kind) {
    case Step::FIND:
      s += t.find (st.key);
      break;
    case Step::INSERT:
      t.insert (st.key, value_of (st.key));
      break;
    case Step::REMOVE:
      t.remove (st.key);
      break;
    }
  return s;
}

// The table of `T` filled with the keys of size `n`, shared by the lookup,
// mixed and iterate benchmarks of that size.  main builds every one up
// front, in a fixed order, so that the heap layout under them does not
// depend on which benchmarks run before.
template <typename T>
T &
shared_table (size_t n)
{
  static std::map<size_t, std::unique_ptr<T>> cache;
  auto &t = cache[n];
  if (!t) t = filled<T> (workload (n));
  return *t;
}

// One implementation's state across the rounds of one benchmark.
template <typename T> class Runner
{
public:
  Runner (Op op, const Workload &w, T &shared)
      : op_ (op), w_ (w), table_ (shared)
  {}
  // A mixed benchmark leaves the shared table with the keys it found.
  ~Runner()
  {
    if (back_) run_steps (table_, w_.mixed_back);
  }
  Runner (const Runner &)            = delete;
  Runner &operator= (const Runner &) = delete;

  const char *
  name() const
  {
    return T::NAME;
  }

  // Operations one pass performs.
  size_t
  items() const
  {
    switch (op_) {
    case Op::MISS_SHUFFLED:
    case Op::MISS_ORDERED:
      return w_.miss_in_order.size();
    case Op::MIXED:
      return w_.mixed.size();
    default:
      return w_.in_order.size();
    }
  }

  // One pass; returns the nanoseconds of its timed part only.
  double
  pass()
  {
    switch (op_) {
    case Op::INSERT:
      return timed_insert();
    case Op::REMOVE:
      return timed_remove();
    case Op::HIT_SHUFFLED:
      return timed_find (w_.shuffled);
    case Op::HIT_ORDERED:
      return timed_find (w_.in_order);
    case Op::MISS_SHUFFLED:
      return timed_find (w_.miss_shuffled);
    case Op::MISS_ORDERED:
      return timed_find (w_.miss_in_order);
    case Op::MIXED:
      return timed_mixed();
    case Op::ITERATE:
      return timed_iterate();
    }
    return 0;
  }

  // The median of the minor page faults of every timed part so far.
  double
  faults() const
  {
    std::vector<long> f = faults_;
    if (f.empty()) return 0;
    std::nth_element (f.begin(), f.begin() + f.size() / 2, f.end());
    return static_cast<double> (f[f.size() / 2]);
  }

  double
  probes() const
  {
    switch (op_) {
    case Op::HIT_SHUFFLED:
    case Op::HIT_ORDERED:
      return table_.probes (w_.in_order);
    case Op::MISS_SHUFFLED:
    case Op::MISS_ORDERED:
      return table_.probes (w_.miss_in_order);
    default:
      return 0;
    }
  }

private:
  // The nanoseconds of a timed part begun at `t0`; its faults are kept.
  double
  stop (const Start &t0)
  {
    auto t1 = Clock::now();
    faults_.push_back (minor_faults() - t0.faults);
    return std::chrono::duration<double, std::nano> (t1 - t0.t0).count();
  }

  double
  timed_insert()
  {
    Start t0;
    auto t = std::make_unique<T>();
    for (void *k : w_.in_order)
      t->insert (k, value_of (k));
    benchmark::DoNotOptimize (t.get());
    benchmark::ClobberMemory();
    double ns = stop (t0);
    t.reset(); // deletion is not timed
    return ns;
  }
  double
  timed_remove()
  {
    auto t = filled<T> (w_);
    Start t0;
    for (void *k : w_.shuffled)
      t->remove (k);
    benchmark::ClobberMemory();
    return stop (t0);
  }
  double
  timed_find (const std::vector<void *> &keys)
  {
    Start t0;
    benchmark::DoNotOptimize (find_all (table_, keys));
    return stop (t0);
  }
  double
  timed_mixed()
  {
    Start t0;
    benchmark::DoNotOptimize (
        run_steps (table_, back_ ? w_.mixed_back : w_.mixed));
    double ns = stop (t0);
    back_     = !back_;
    return ns;
  }
  double
  timed_iterate()
  {
    Start t0;
    benchmark::DoNotOptimize (table_.sum());
    return stop (t0);
  }

  Op op_;
  const Workload &w_;
  T &table_;
  bool back_ = false;
  std::vector<long> faults_; // minor page faults of each timed part
};

// The implementations share the process's allocator, whose default policy
// moves with the frees: glibc sets its mmap threshold to the size of the
// last mapped block freed, and so one table's freed bucket array decides
// whether the other's next one is reused heap or fresh mapped memory that
// the kernel must fault in (the two arrays of 10^6 keys are about 8 MiB
// each, a little apart).  Fixed thresholds keep every block below 32 MiB on
// the heap and the freed heap with the process, so after the warm-up pass
// each implementation pays for its own work only.  main fixes them after
// the keys and the shared tables are built, which thus lie in memory as
// the default policy places them in any program.
void
fix_allocator_policy()
{
#ifdef __GLIBC__
  mallopt (M_MMAP_THRESHOLD, 32 << 20);
  mallopt (M_TRIM_THRESHOLD, 1 << 30);
#endif
}

int
rounds()
{
  const char *env = std::getenv ("VORLHASH_BENCH_ROUNDS");
  int r           = env ? std::atoi (env) : 0;
  return r > 0 ? r : 9;
}

// The implementations of one benchmark, timed in alternating rounds.
template <typename... Ts> struct SideBySide
{
  static void
  run (benchmark::State &state, Op op)
  {
    size_t n          = static_cast<size_t> (state.range (0));
    const Workload &w = workload (n);
    // One runner per implementation, in the order of the list.
    std::tuple<std::unique_ptr<Runner<Ts>>...> runners{
      std::make_unique<Runner<Ts>> (op, w, shared_table<Ts> (n))...
    };
    // Enough passes per round that a round is about 2 * 10^5 operations.
    size_t items  = std::get<0> (runners)->items();
    size_t passes = std::max<size_t> (1, 200000 / items);
    std::vector<vorlane_bench::TimedSide> sides;
    std::apply (
        [&] (auto &...rs) {
          (sides.push_back ({ rs->name(),
                              [&r = *rs, passes] {
                                double ns = 0;
                                for (size_t p = 0; p < passes; p++)
                                  ns += r.pass();
                                return ns;
                              } }),
           ...);
        },
        runners);
    vorlane_bench::side_by_side (
        state, sides, static_cast<double> (passes * items), rounds());
    std::apply (
        [&] (auto &...rs) {
          ((state.counters[std::string (rs->name()) + "_faults"]
            = rs->faults()),
           ...);
        },
        runners);
    if (op == Op::HIT_SHUFFLED || op == Op::HIT_ORDERED
        || op == Op::MISS_SHUFFLED || op == Op::MISS_ORDERED)
      std::apply (
          [&] (auto &...rs) {
            ((state.counters[std::string (rs->name()) + "_probes"]
              = rs->probes()),
             ...);
          },
          runners);
  }
};

#ifdef VORLANE_BENCH_ABSL
using Compared = SideBySide<VorlTable, StdTable, AbslTable>;
#else
using Compared = SideBySide<VorlTable, StdTable>;
#endif

const Op ALL_OPS[]
    = { Op::INSERT,       Op::HIT_SHUFFLED, Op::HIT_ORDERED, Op::MISS_SHUFFLED,
        Op::MISS_ORDERED, Op::MIXED,        Op::REMOVE,      Op::ITERATE };
const int64_t SIZES[] = { 1000, 10000, 100000, 1000000 };

int
register_all()
{
  for (Op op : ALL_OPS) {
    auto *b = benchmark::RegisterBenchmark (
        (std::string ("BM_Hash/") + op_name (op)).c_str(),
        [op] (benchmark::State &s) { Compared::run (s, op); });
    for (int64_t n : SIZES)
      b->Arg (n);
    b->Iterations (1)->Unit (benchmark::kMillisecond);
  }
  return 0;
}

} // namespace

int
main (int argc, char **argv)
{
  for (int64_t n : SIZES) {
    size_t size = static_cast<size_t> (n);
    workload (size);
    shared_table<VorlTable> (size);
    shared_table<StdTable> (size);
#ifdef VORLANE_BENCH_ABSL
    shared_table<AbslTable> (size);
#endif
  }
  fix_allocator_policy();
  register_all();
  benchmark::Initialize (&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
