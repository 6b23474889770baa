// Node iterators over stand-in graphs of 10^3 to 10^6 nodes
// (bench/support/node_graph.hpp): whether a step costs the same per parent
// whatever the graph's size, and that no walk allocates.  Every run counts
// the allocations made inside its timed loop (counter `allocs`: malloc,
// calloc and realloc wrapped at link time, operator new replaced) and the
// memory manager's movement (`mm_delta`); BM_param_cache_tuple is the
// counters' control and must show two allocations per iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/alloc_count.hpp"
#include "bench/support/node_graph.hpp"
#include "core/containers/vorliter.h"
#include "core/expr/vorlparamcache.h"
#include "host/vorlhost_graph.h"

namespace {

using vorlane_bench::AllocWatch;
using vorlane_bench::Graph;
using vorlane_bench::graph;
using vorlane_bench::shuffled;

// Walks the iterator `it` to its end, every step's result kept; returns
// the steps taken.
template <typename It, typename HasNext, typename Next>
size_t
walk (It *it, HasNext has_next, Next next)
{
  size_t steps = 0;
  while (has_next (it)) {
    benchmark::DoNotOptimize (next (it));
    steps++;
  }
  return steps;
}

// Walks the parents of next_node() with a fresh iterator of type It every
// iteration and counts the steps as items; returns the steps.
template <typename It,
          typename Init,
          typename HasNext,
          typename Next,
          typename NextNode>
size_t
parents_loop (benchmark::State &state,
              Graph &g,
              NextNode next_node,
              Init init,
              HasNext has_next,
              Next next)
{
  size_t steps = 0;
  AllocWatch watch (g.vorl);
  for (auto _ : state) {
    It it;
    init (&it, next_node());
    steps += walk (&it, has_next, next);
  }
  watch.report (state);
  state.SetItemsProcessed (static_cast<int64_t> (steps));
  return steps;
}

// Parents of every node in random order: the whole graph, about two
// parents per node.
void
BM_full_parents_all_nodes (benchmark::State &state)
{
  Graph &g                      = graph (state.range (0));
  std::vector<VorlNode *> order = shuffled (g);
  size_t i                      = 0;
  auto next_node                = [&] {
    VorlNode *n = order[i];
    if (++i == order.size()) i = 0;
    return n;
  };
  parents_loop<VorlFullParentIterator> (
      state, g, next_node, init_full_parent_iterator,
      has_next_parent_full_parent_iterator, next_parent_full_parent_iterator);
}

// The hub's HUB_PARENTS parents (plus the ones the random part gave it).
void
BM_full_parents_hub (benchmark::State &state)
{
  Graph &g     = graph (state.range (0));
  size_t steps = parents_loop<VorlFullParentIterator> (
      state, g, [&] { return g.hub; }, init_full_parent_iterator,
      has_next_parent_full_parent_iterator, next_parent_full_parent_iterator);
  state.counters["parents"]
      = static_cast<double> (steps) / static_cast<double> (state.iterations());
}

void
BM_apply_parents_fun (benchmark::State &state)
{
  Graph &g = graph (state.range (0));
  parents_loop<VorlApplyParentIterator> (
      state, g, [&] { return g.fun; }, init_apply_parent_iterator,
      has_next_parent_apply_parent_iterator, next_parent_apply_parent_iterator);
}

void
BM_args_lambda_params (benchmark::State &state)
{
  Graph &g     = graph (state.range (0));
  size_t steps = 0;
  AllocWatch watch (g.vorl);
  for (auto _ : state) {
    VorlArgsIterator ai;
    init_args_iterator (&ai, g.args);
    steps += walk (&ai, has_next_args_iterator, next_args_iterator);
    VorlLambdaIterator li;
    init_lambda_iterator (&li, g.lambda);
    steps += walk (&li, has_next_lambda_iterator, next_lambda_iterator);
    VorlParameterizedIterator pi;
    init_parameterized_iterator (g.vorl, &pi, g.depends);
    steps += walk (&pi, has_next_parameterized_iterator,
                   next_parameterized_iterator);
  }
  watch.report (state);
  state.SetItemsProcessed (static_cast<int64_t> (steps));
}

#define SIZES ->Arg (1000)->Arg (10000)->Arg (100000)->Arg (1000000)

// Control for the counters: a tuple allocates its record and its array, so
// this loop must show two allocations per iteration.
void
BM_param_cache_tuple (benchmark::State &state)
{
  Graph &g = graph (state.range (0));
  for (VorlNode *p : g.nodes)
    if (vorl_node_kind (p) == VORL_PARAM_NODE)
      vorl_host_bind_param (g.vorl, p, g.hub);
  AllocWatch watch (g.vorl);
  for (auto _ : state) {
    VorlParamCacheTuple *t = vorl_new_param_cache_tuple (g.vorl, g.depends);
    benchmark::DoNotOptimize (vorl_hash_param_cache_tuple (t));
    vorl_delete_param_cache_tuple (g.vorl, t);
  }
  watch.report (state);
  state.counters["allocs_per_iter"]
      = static_cast<double> (vorlane_bench::malloc_calls() - watch.allocs)
        / static_cast<double> (state.iterations());
  state.SetItemsProcessed (state.iterations());
}

} // namespace

BENCHMARK (BM_full_parents_all_nodes) SIZES;
BENCHMARK (BM_full_parents_hub) SIZES;
BENCHMARK (BM_apply_parents_fun) SIZES;
BENCHMARK (BM_args_lambda_params) SIZES;
BENCHMARK (BM_param_cache_tuple)->Arg (1000)->Arg (1000000);

BENCHMARK_MAIN();
