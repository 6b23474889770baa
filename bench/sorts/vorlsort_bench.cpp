// Sort unique table against a plain std::unordered_map hash-consing table
// over the same descriptions, side by side in alternating rounds.  A cycle
// creates N distinct sorts (half bit-vectors, half arrays, lists, 3-tuples
// and 2-argument functions over them) in a fresh table, asks for every one
// again (a lookup of an existing sort), then releases every reference.
// Counters give nanoseconds per sort for each phase and the per-round
// ratios, so one row compares the two tables and the rows of growing N show
// whether the cost per sort stays flat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/side_by_side.hpp"
#include "core/runtime/vorlmem.h"
#include "core/sorts/vorlsort.h"
#include "host/vorlhost_sort.h"

namespace {

// --- descriptions ------------------------------------------------------------

enum class Op : uint8_t
{
  BITVEC,
  ARRAY,
  LST,
  TUPLE3,
  FUN2
};

// One requested sort: a width, or up to three earlier sorts by position.
struct Desc
{
  Op op;
  int32_t width;
  std::array<int32_t, 3> arg;
};

// A fixed pseudo-random position among the bit-vectors.
int32_t
scatter (uint64_t j, int32_t bvs)
{
  uint64_t z = (j + 1) * 0x9e3779b97f4a7c15ull;
  z          = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z          = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return static_cast<int32_t> ((z ^ (z >> 31)) % static_cast<uint64_t> (bvs));
}

// N/2 bit-vectors of widths 1 .. N/2, then N/2 composites cycling through
// the four kinds.  The first component of the m-th composite of a kind is
// bit-vector m, which keeps all descriptions distinct; the others are
// scattered, as in a real problem.  (Regular pairs such as (m, m + 1) use
// the fixed hash poorly: x * 444555667 + y is then m * 444555668 + 1, whose
// low bits take only a quarter of their values.)
std::vector<Desc>
make_descriptions (int32_t n)
{
  int32_t bvs = n / 2;
  std::vector<Desc> d;
  d.reserve (static_cast<size_t> (n));
  for (int32_t i = 0; i < bvs; i++)
    d.push_back ({ Op::BITVEC, i + 1, {} });
  for (int32_t j = 0; j < n - bvs; j++) {
    uint64_t u = static_cast<uint64_t> (j);
    Op op      = static_cast<Op> (1 + j % 4);
    d.push_back (
        { op, 0, { j / 4, scatter (2 * u, bvs), scatter (2 * u + 1, bvs) } });
  }
  return d;
}

// --- the baseline: one unordered_map from a structural key to a record ---

struct Key
{
  int32_t kind, width, n;
  std::array<uint32_t, 3> ids;
  bool
  operator== (const Key &o) const
  {
    return kind == o.kind && width == o.width && n == o.n && ids == o.ids;
  }
};

struct KeyHash
{
  size_t
  operator() (const Key &k) const
  {
    uint64_t h = static_cast<uint32_t> (k.kind) * 0x9e3779b97f4a7c15ull;
    auto mix   = [&] (uint64_t v) {
      h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    };
    mix (static_cast<uint32_t> (k.width));
    for (int i = 0; i < k.n; i++)
      mix (k.ids[static_cast<size_t> (i)]);
    return h;
  }
};

struct BaseSort
{
  Key key;
  uint32_t id;
  int32_t refs;
  std::array<BaseSort *, 3> comps;
};

class BaselineTable
{
public:
  BaseSort *
  bitvec (int32_t w)
  {
    return get ({ VORL_SORT_BITVEC, w, 0, {} }, {});
  }
  BaseSort *
  pair (int32_t kind, BaseSort *a, BaseSort *b)
  {
    return get ({ kind, 0, 2, { a->id, b->id, 0 } }, { a, b, nullptr });
  }
  BaseSort *
  tuple (BaseSort *a, BaseSort *b, BaseSort *c, int32_t n)
  {
    return get ({ VORL_SORT_TUPLE, 0, n, { a->id, b->id, c ? c->id : 0 } },
                { a, b, c });
  }
  BaseSort *
  fun2 (BaseSort *a, BaseSort *b, BaseSort *cod)
  {
    BaseSort *dom = tuple (a, b, nullptr, 2);
    BaseSort *f   = pair (VORL_SORT_FUN, dom, cod);
    release (dom);
    return f;
  }
  void
  release (BaseSort *s)
  {
    if (--s->refs > 0) return;
    std::array<BaseSort *, 3> comps = s->comps;
    Key key                         = s->key; // erase frees `s`
    map_.erase (key);
    for (BaseSort *c : comps)
      if (c) release (c);
  }
  size_t
  size() const
  {
    return map_.size();
  }
  double
  probes() const
  {
    double sum = 0;
    for (size_t i = 0; i < map_.bucket_count(); i++) {
      double len = static_cast<double> (map_.bucket_size (i));
      sum += len * (len + 1) / 2;
    }
    return sum / static_cast<double> (map_.size());
  }

private:
  BaseSort *
  get (const Key &k, std::array<BaseSort *, 3> comps)
  {
    auto [it, fresh] = map_.try_emplace (k);
    BaseSort &s      = it->second;
    if (fresh) {
      s = { k, next_id_++, 0, comps };
      for (BaseSort *c : comps)
        if (c) c->refs++;
    }
    s.refs++;
    return &s;
  }
  std::unordered_map<Key, BaseSort, KeyHash> map_;
  uint32_t next_id_ = 0;
};

// --- running the same descriptions through both tables --------------------

template <class S, class Make>
void
request_all (const std::vector<Desc> &d, std::vector<S *> &out, Make make)
{
  for (size_t i = 0; i < d.size(); i++)
    out[i] = make (d[i]);
}

struct VorlRunner
{
  using S                    = VorlSort;
  VorlMemMgr *mm             = vorl_new_mem_mgr();
  VorlSortUniqueTable *table = vorl_new_sort_unique_table (mm);
  ~VorlRunner()
  {
    vorl_delete_sort_unique_table (table);
    vorl_delete_mem_mgr (mm);
  }
  VorlSort *
  make (const Desc &d, const std::vector<VorlSort *> &s)
  {
    auto a = [&] (int k) { return s[static_cast<size_t> (d.arg[k])]; };
    switch (d.op) {
    case Op::BITVEC:
      return vorl_bitvec_sort (table, d.width);
    case Op::ARRAY:
      return vorl_array_sort (table, a (0), a (1));
    case Op::LST:
      return vorl_lst_sort (table, a (1), a (0));
    case Op::TUPLE3: {
      VorlSort *e[] = { a (0), a (1), a (2) };
      return vorl_tuple_sort (table, e, 3);
    }
    default: {
      VorlSort *e[] = { a (0), a (2) };
      return vorl_fun_sort (table, e, 2, a (1));
    }
    }
  }
  void
  release (VorlSort *s)
  {
    vorl_release_sort (table, s);
  }
  size_t
  live() const
  {
    return static_cast<size_t> (table->num_elements);
  }
  // Mean number of sorts a lookup of a live sort compares.
  double
  probes() const
  {
    double sum = 0;
    for (int32_t i = 0; i < table->size; i++) {
      double len = 0;
      for (VorlSort *s = table->chains[i]; s; s = s->next)
        len++;
      sum += len * (len + 1) / 2;
    }
    return sum / table->num_elements;
  }
};

struct BaseRunner
{
  using S = BaseSort;
  BaselineTable table;
  BaseSort *
  make (const Desc &d, const std::vector<BaseSort *> &s)
  {
    auto a = [&] (int k) { return s[static_cast<size_t> (d.arg[k])]; };
    switch (d.op) {
    case Op::BITVEC:
      return table.bitvec (d.width);
    case Op::ARRAY:
      return table.pair (VORL_SORT_ARRAY, a (0), a (1));
    case Op::LST:
      return table.pair (VORL_SORT_LST, a (1), a (0));
    case Op::TUPLE3:
      return table.tuple (a (0), a (1), a (2), 3);
    default:
      return table.fun2 (a (0), a (2), a (1));
    }
  }
  void
  release (BaseSort *s)
  {
    table.release (s);
  }
  size_t
  live() const
  {
    return table.size();
  }
  double
  probes() const
  {
    return table.probes();
  }
};

double
ns_since (std::chrono::steady_clock::time_point t0)
{
  return std::chrono::duration<double, std::nano> (
             std::chrono::steady_clock::now() - t0)
      .count();
}

enum Phase
{
  CREATE,
  LOOKUP,
  RELEASE,
  PHASES
};
const char *const PHASE_NAMES[PHASES] = { "create", "lookup", "release" };

// One table's chunks of work over the descriptions of one size: each chunk
// is `passes` cycles of creating every sort, looking every one up again and
// releasing every reference, each in a fresh table.  The nanoseconds of
// each phase are kept chunk by chunk, so the phases of the same round can
// be compared.
template <class Runner> struct Cycles
{
  const std::vector<Desc> &d;
  size_t passes;
  std::vector<std::array<double, PHASES>> chunks; // ns of each phase
  double probes     = 0;       // sorts compared per lookup, after the creation
  const char *error = nullptr; // what went wrong in a cycle, if anything

  // One chunk; returns the nanoseconds of its three phases.
  double
  chunk()
  {
    std::array<double, PHASES> ns{};
    for (size_t p = 0; p < passes; p++)
      cycle (ns);
    chunks.push_back (ns);
    return ns[CREATE] + ns[LOOKUP] + ns[RELEASE];
  }

  void
  cycle (std::array<double, PHASES> &ns)
  {
    Runner r;
    using S = typename Runner::S;
    std::vector<S *> first (d.size()), again (d.size());
    auto mk = [&] (const Desc &x) { return r.make (x, first); };
    auto t0 = std::chrono::steady_clock::now();
    request_all (d, first, mk);
    ns[CREATE] += ns_since (t0);
    probes = r.probes();
    t0     = std::chrono::steady_clock::now();
    request_all (d, again, mk);
    ns[LOOKUP] += ns_since (t0);
    if (again != first) error = "lookup found another sort";
    t0 = std::chrono::steady_clock::now();
    for (S *s : again)
      r.release (s);
    for (S *s : first)
      r.release (s);
    ns[RELEASE] += ns_since (t0);
    if (r.live() != 0) error = "sorts left after release";
  }
};

// The median of f(k) over the rounds k (the chunks after the warm-up one).
template <class F>
double
median_over_rounds (size_t chunks, F f)
{
  std::vector<double> v;
  for (size_t k = 1; k < chunks; k++)
    v.push_back (f (k));
  return vorlane_bench::quantile (v, 0.5);
}

// BM_Sorts/<n>: both tables side by side in alternating rounds
// (bench/support/side_by_side.hpp), each round about 2 * 10^5 sorts.
// Counters: `vorl_ns` and `map_ns`, the median nanoseconds per sort of all
// three phases, and `vorl_vs_map` the median over rounds of the map's time
// over the table's (above 1: the table is faster), with quartiles; per
// phase the same as `vorl_<phase>_ns`, `map_<phase>_ns` and
// `vorl_vs_map_<phase>`; `vorl_probes` and `map_probes`, the sorts
// compared per lookup of a live sort.
void
BM_Sorts (benchmark::State &state)
{
  int32_t n           = static_cast<int32_t> (state.range (0));
  std::vector<Desc> d = make_descriptions (n);
  size_t passes       = std::max<size_t> (1, 200000 / static_cast<size_t> (n));
  Cycles<VorlRunner> vorl{ d, passes, {} };
  Cycles<BaseRunner> map{ d, passes, {} };
  double ops = static_cast<double> (passes) * n;
  std::vector<vorlane_bench::TimedSide> sides{
    { "vorl", [&] { return vorl.chunk(); } },
    { "map", [&] { return map.chunk(); } }
  };
  vorlane_bench::side_by_side (state, sides, ops, 9);
  if (vorl.error || map.error)
    state.SkipWithError (vorl.error ? vorl.error : map.error);
  size_t chunks = std::min (vorl.chunks.size(), map.chunks.size());
  for (int p = 0; p < PHASES; p++) {
    std::string phase                       = PHASE_NAMES[p];
    state.counters["vorl_" + phase + "_ns"] = median_over_rounds (
        chunks, [&] (size_t k) { return vorl.chunks[k][p] / ops; });
    state.counters["map_" + phase + "_ns"] = median_over_rounds (
        chunks, [&] (size_t k) { return map.chunks[k][p] / ops; });
    state.counters["vorl_vs_map_" + phase]
        = median_over_rounds (chunks, [&] (size_t k) {
            return map.chunks[k][p] / vorl.chunks[k][p];
          });
  }
  state.counters["vorl_probes"] = vorl.probes;
  state.counters["map_probes"]  = map.probes;
}

const bool REGISTERED = [] {
  benchmark::RegisterBenchmark ("BM_Sorts", BM_Sorts)
      ->Arg (1000)
      ->Arg (10000)
      ->Arg (100000)
      ->Arg (1000000)
      ->Iterations (1)
      ->Unit (benchmark::kMillisecond);
  return true;
}();

} // namespace

BENCHMARK_MAIN();
