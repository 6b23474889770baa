// is_debug_enabled against a std::unordered_set<std::string_view> holding the
// same tags, for 10, 100 and 1000 enabled tags, side by side in one run.
//
// BM_DebugTag/<query>/<n>: <query> is
//   hit_copy - enabled tags, asked through separate copies of their texts;
//   hit_same - enabled tags, asked through the very pointers enabled;
//   miss     - tags of the same shape that were never enabled.
// Sides: "vorl" (is_debug_enabled with a char const *), "set" (the set asked
// with ready-made string_views, its best case: the length is known) and
// "set_cstr" (the set asked with a string_view built from the same char
// const *, as a caller holding a C text must).  Counters as in
// bench/support/side_by_side.hpp: `<side>_ns` per lookup and
// `vorl_vs_<side>` (above 1: is_debug_enabled is faster).  `<side>_allocs`
// counts the allocations (global operator new and memory::allocate) made
// inside that side's timed chunks; it must be 0 for every side.
// BM_DebugTagLoop/<query>/<side>/<n> times each side alone in a plain loop.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/support/alloc_count.hpp"
#include "bench/support/side_by_side.hpp"
#include "frontend2/debug.h"
#include "q9host/q9host.h"

namespace {

constexpr unsigned LOOKUPS_PER_CHUNK = 4096;

// Tag texts shaped like channel names, 8 to 24 bytes.
std::vector<std::string>
make_tags (unsigned n, char const *prefix)
{
  static char const *const WORDS[]
      = { "arith",    "mk_bool_var", "qi",       "solver_state",
          "rewriter", "mbqi_model",  "simplify", "conflict" };
  std::vector<std::string> tags;
  for (unsigned i = 0; i < n; ++i)
    tags.push_back (std::string (WORDS[i % 8]) + "_" + prefix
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

char const *const QUERY_NAMES[] = { "hit_copy", "hit_same", "miss" };

// The enabled tags in both sets and the queries of one kind.
struct tag_sets
{
  std::vector<std::string> on;                   // enabled
  std::vector<std::string> copies;               // equal texts elsewhere
  std::vector<std::string> off;                  // never enabled
  std::unordered_set<std::string_view> baseline; // views of `on`
  std::vector<char const *> q;                   // the queries' texts
  std::vector<std::string_view> qv;              // the same, as views

  tag_sets (unsigned n, query_kind k)
      : on (make_tags (n, "e")), copies (make_tags (n, "e")),
        off (make_tags (n, "d")), baseline (on.begin(), on.end())
  {
    finalize_debug();
    for (std::string const &t : on)
      enable_debug (t.c_str());
    for (std::string const &t : k == HIT_COPY   ? copies
                                : k == HIT_SAME ? on
                                                : off) {
      q.push_back (t.c_str());
      qv.push_back (t);
    }
  }
  ~tag_sets() { finalize_debug(); }
};

void
vorl_chunk (tag_sets const &s)
{
  size_t i = 0;
  for (unsigned n = 0; n < LOOKUPS_PER_CHUNK; ++n) {
    benchmark::DoNotOptimize (is_debug_enabled (s.q[i]));
    if (++i == s.q.size()) i = 0;
  }
}

void
set_chunk (tag_sets const &s)
{
  size_t i = 0;
  for (unsigned n = 0; n < LOOKUPS_PER_CHUNK; ++n) {
    benchmark::DoNotOptimize (s.baseline.count (s.qv[i]));
    if (++i == s.qv.size()) i = 0;
  }
}

void
set_cstr_chunk (tag_sets const &s)
{
  size_t i = 0;
  for (unsigned n = 0; n < LOOKUPS_PER_CHUNK; ++n) {
    benchmark::DoNotOptimize (s.baseline.count (std::string_view (s.q[i])));
    if (++i == s.q.size()) i = 0;
  }
}

// Allocations of either kind (global operator new, memory::allocate) so
// far.
std::uint64_t
allocations()
{
  return vorlane_bench::new_calls() + q9host::allocation_count();
}

// A side's chunk that adds the allocations made inside it to `count`.
std::function<void()>
counted (void (*chunk) (tag_sets const &), tag_sets const &s, double &count)
{
  return [chunk, &s, &count] {
    std::uint64_t before = allocations();
    chunk (s);
    count += static_cast<double> (allocations() - before);
  };
}

// The three sides, the module first.
struct side_chunk
{
  char const *name;
  void (*chunk) (tag_sets const &);
};
side_chunk const SIDES[]   = { { "vorl", vorl_chunk },
                               { "set", set_chunk },
                               { "set_cstr", set_cstr_chunk } };
constexpr size_t NUM_SIDES = sizeof SIDES / sizeof *SIDES;

void
side_by_side (benchmark::State &state, query_kind k)
{
  tag_sets s (static_cast<unsigned> (state.range (0)), k);
  double allocs[NUM_SIDES] = {};
  std::vector<vorlane_bench::Side> sides;
  for (size_t i = 0; i < NUM_SIDES; ++i)
    sides.push_back ({ SIDES[i].name, counted (SIDES[i].chunk, s, allocs[i]) });
  vorlane_bench::side_by_side (state, sides, LOOKUPS_PER_CHUNK);
  for (size_t i = 0; i < NUM_SIDES; ++i)
    state.counters[std::string (SIDES[i].name) + "_allocs"] = allocs[i];
}

void
loop (benchmark::State &state, query_kind k, void (*chunk) (tag_sets const &))
{
  tag_sets s (static_cast<unsigned> (state.range (0)), k);
  std::uint64_t before = allocations();
  for (auto _ : state)
    chunk (s);
  state.SetItemsProcessed (state.iterations() * LOOKUPS_PER_CHUNK);
  state.counters["allocs"] = static_cast<double> (allocations() - before);
}

int
register_all()
{
  for (query_kind k : { HIT_COPY, HIT_SAME, MISS }) {
    std::string query = QUERY_NAMES[k];
    benchmark::RegisterBenchmark (("BM_DebugTag/" + query).c_str(),
                                  side_by_side, k)
        ->Arg (10)
        ->Arg (100)
        ->Arg (1000)
        ->Iterations (1);
    for (side_chunk const &sc : SIDES)
      benchmark::RegisterBenchmark (
          ("BM_DebugTagLoop/" + query + "/" + sc.name).c_str(), loop, k,
          sc.chunk)
          ->Arg (10)
          ->Arg (100)
          ->Arg (1000);
  }
  return 0;
}

int const REGISTERED = register_all();

} // namespace

BENCHMARK_MAIN();
