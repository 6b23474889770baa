// is_debug_enabled against a std::unordered_set<std::string> holding the
// same tags, for 10, 100 and 1000 enabled tags, on hits (enabled tags, asked
// through copies of their texts or through the enabled pointers) and misses
// (tags of the same shape that are not enabled).  The baseline is
// queried with ready-made std::string keys, its best case; a second
// baseline builds the key from the char pointer, as a caller holding a
// char const * would.  Every run counts heap allocations (global operator
// new) and memory::allocate calls during the timed loop; both must stay 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "frontend2/debug.h"
#include "q9host/q9host.h"

// Counted by the operator new of heap_count.cpp.
extern std::size_t g_bench_heap_allocs;

namespace {

// Tag texts shaped like channel names, 8 to 24 bytes.
std::vector<std::string>
make_tags (unsigned n, char const *prefix)
{
  static char const *const words[]
      = { "arith",    "mk_bool_var", "qi",       "solver_state",
          "rewriter", "mbqi_model",  "simplify", "conflict" };
  std::vector<std::string> tags;
  for (unsigned i = 0; i < n; ++i)
    tags.push_back (std::string (words[i % 8]) + "_" + prefix
                    + std::to_string (i));
  return tags;
}

// Which texts a run asks for.
enum query_kind
{
  HIT_COPY, // enabled tags, asked through separate copies of their texts
  HIT_SAME, // enabled tags, asked through the very pointers enabled
  MISS      // tags of the same shape that were never enabled
};

struct tag_sets
{
  std::vector<std::string> on;              // enabled
  std::vector<std::string> copies;          // equal texts at other addresses
  std::vector<std::string> off;             // never enabled
  std::unordered_set<std::string> baseline; // the same tags as `on`

  explicit tag_sets (unsigned n)
      : on (make_tags (n, "e")), copies (make_tags (n, "e")),
        off (make_tags (n, "d")), baseline (on.begin(), on.end())
  {
    finalize_debug();
    for (std::string const &t : on)
      enable_debug (t.c_str());
  }
  ~tag_sets() { finalize_debug(); }
  std::vector<std::string> const &
  queries (query_kind k) const
  {
    return k == HIT_COPY ? copies : k == HIT_SAME ? on : off;
  }
};

void
report_allocations (benchmark::State &state,
                    std::size_t heap_before,
                    std::uint64_t blocks_before,
                    std::size_t lookups)
{
  state.counters["heap_allocs"]
      = static_cast<double> (g_bench_heap_allocs - heap_before);
  state.counters["q9_allocs"]
      = static_cast<double> (q9host::allocation_count() - blocks_before);
  state.SetItemsProcessed (static_cast<std::int64_t> (lookups));
}

template <query_kind K>
void
BM_is_debug_enabled (benchmark::State &state)
{
  tag_sets s (static_cast<unsigned> (state.range (0)));
  std::vector<char const *> q;
  for (std::string const &t : s.queries (K))
    q.push_back (t.c_str());
  std::size_t heap = g_bench_heap_allocs, i = 0, n = 0;
  std::uint64_t blocks = q9host::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize (is_debug_enabled (q[i]));
    if (++i == q.size()) i = 0;
    ++n;
  }
  report_allocations (state, heap, blocks, n);
}

// Asks the baseline set for the queries in turn; with `char const *` keys
// every lookup builds its std::string as such a caller must.
template <class Key>
void
time_set_lookups (benchmark::State &state,
                  tag_sets &s,
                  std::vector<Key> const &q)
{
  std::size_t heap = g_bench_heap_allocs, i = 0, n = 0;
  std::uint64_t blocks = q9host::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize (s.baseline.count (q[i]));
    if (++i == q.size()) i = 0;
    ++n;
  }
  report_allocations (state, heap, blocks, n);
}

template <query_kind K>
void
BM_unordered_set (benchmark::State &state)
{
  tag_sets s (static_cast<unsigned> (state.range (0)));
  time_set_lookups (state, s, s.queries (K));
}

template <query_kind K>
void
BM_unordered_set_from_cstr (benchmark::State &state)
{
  tag_sets s (static_cast<unsigned> (state.range (0)));
  std::vector<char const *> q;
  for (std::string const &t : s.queries (K))
    q.push_back (t.c_str());
  time_set_lookups (state, s, q);
}

// Both lookups interleaved in short timed rounds; the fastest round of each
// is kept, which filters out the noise of a shared machine.  Reports the
// nanoseconds per lookup of both and the speed-up against each baseline.
template <query_kind K>
void
BM_side_by_side (benchmark::State &state)
{
  tag_sets s (static_cast<unsigned> (state.range (0)));
  std::vector<std::string> const &keys = s.queries (K);
  std::vector<char const *> q;
  for (std::string const &t : keys)
    q.push_back (t.c_str());
  constexpr unsigned per_round = 4096;
  double best[3]               = { 1e30, 1e30, 1e30 };
  auto time_round              = [&] (int which) {
    auto t0       = std::chrono::steady_clock::now();
    std::size_t i = 0;
    for (unsigned n = 0; n < per_round; ++n) {
      if (which == 0)
        benchmark::DoNotOptimize (is_debug_enabled (q[i]));
      else if (which == 1)
        benchmark::DoNotOptimize (s.baseline.count (keys[i]));
      else
        benchmark::DoNotOptimize (s.baseline.count (q[i]));
      if (++i == q.size()) i = 0;
    }
    std::chrono::duration<double, std::nano> d
        = std::chrono::steady_clock::now() - t0;
    best[which] = std::min (best[which], d.count() / per_round);
  };
  std::uint64_t blocks = q9host::allocation_count();
  for (auto _ : state)
    for (int round = 0; round < 300; ++round)
      for (int which = 0; which < 3; ++which)
        time_round (which);
  state.counters["ours_ns"]         = best[0];
  state.counters["set_ns"]          = best[1];
  state.counters["set_cstr_ns"]     = best[2];
  state.counters["speedup_vs_set"]  = best[1] / best[0];
  state.counters["speedup_vs_cstr"] = best[2] / best[0];
  state.counters["q9_allocs"]
      = static_cast<double> (q9host::allocation_count() - blocks);
}

} // namespace

#define FE2_BENCH(fn) BENCHMARK (fn)->Arg (10)->Arg (100)->Arg (1000)
FE2_BENCH (BM_is_debug_enabled<HIT_COPY>);
FE2_BENCH (BM_is_debug_enabled<HIT_SAME>);
FE2_BENCH (BM_unordered_set<HIT_COPY>);
FE2_BENCH (BM_unordered_set_from_cstr<HIT_COPY>);
FE2_BENCH (BM_is_debug_enabled<MISS>);
FE2_BENCH (BM_unordered_set<MISS>);
FE2_BENCH (BM_unordered_set_from_cstr<MISS>);
FE2_BENCH (BM_side_by_side<HIT_COPY>)->Iterations (1);
FE2_BENCH (BM_side_by_side<HIT_SAME>)->Iterations (1);
FE2_BENCH (BM_side_by_side<MISS>)->Iterations (1);

BENCHMARK_MAIN();
