// Node texts (node2string) of random nodes of stand-in graphs of 10^3 to
// 10^6 nodes (bench/support/node_graph.hpp).  The run counts the
// allocations made inside its timed loop (counter `allocs`: malloc, calloc
// and realloc wrapped at link time, operator new replaced) and the memory
// manager's movement (`mm_delta`); both must stay 0.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "bench/support/node_graph.hpp"
#include "core/expr/vorlmisc.h"

namespace {

using vorlane_bench::AllocWatch;
using vorlane_bench::Graph;
using vorlane_bench::graph;
using vorlane_bench::shuffled;

void
BM_node2string (benchmark::State &state)
{
  Graph &g                      = graph (state.range (0));
  std::vector<VorlNode *> order = shuffled (g);
  size_t i                      = 0;
  AllocWatch watch (g.vorl);
  for (auto _ : state) {
    benchmark::DoNotOptimize (node2string (order[i]));
    if (++i == order.size()) i = 0;
  }
  watch.report (state);
  state.SetItemsProcessed (state.iterations());
}

} // namespace

BENCHMARK (BM_node2string)
    ->Arg (1000)
    ->Arg (10000)
    ->Arg (100000)
    ->Arg (1000000);

BENCHMARK_MAIN();
