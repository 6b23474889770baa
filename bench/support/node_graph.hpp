// Benchmark support: stand-in expression graphs of a given size for the
// benchmarks of the node modules, each built once per size and kept, and a
// watch over the allocations a timed loop makes.
//
// A graph of n nodes: 1000 variables, a hub variable with HUB_PARENTS
// and-parents, an uninterpreted function with HUB_PARENTS apply parents,
// chains of 16 arguments, 16 lambdas and an expression with 16 parameters,
// and for the rest and/ult/concat nodes over random earlier nodes (some
// inverted), so that a node has two parents on average.  The hub and the
// function keep their parents whatever n is.
#ifndef VORLANE_BENCH_SUPPORT_NODE_GRAPH_HPP
#define VORLANE_BENCH_SUPPORT_NODE_GRAPH_HPP

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/alloc_count.hpp"
#include "core/expr/vorlnode.h"
#include "core/runtime/vorlmem.h"
#include "host/vorlhost.h"
#include "host/vorlhost_graph.h"

namespace vorlane_bench {

// Hubs have a fixed number of parents in every graph, so their walks do
// the same work whatever the graph's size.
inline constexpr int HUB_PARENTS = 64;
inline constexpr int VARS        = 1000;

struct Graph
{
  Vorl *vorl = nullptr;
  std::vector<VorlNode *> nodes; // every node, creation order
  VorlNode *hub     = nullptr;   // var with HUB_PARENTS and-parents
  VorlNode *fun     = nullptr;   // uf with HUB_PARENTS apply parents
  VorlNode *args    = nullptr;   // args chain of 16 arguments
  VorlNode *lambda  = nullptr;   // chain of 16 lambdas
  VorlNode *depends = nullptr;   // expression with 16 params in the map

  explicit Graph (int64_t n)
  {
    vorl = vorl_host_new();
    std::mt19937 rng (1);
    for (int i = 0; i < VARS; i++)
      add (vorl_host_var (vorl, 8, nullptr));
    hub = add (vorl_host_var (vorl, 8, nullptr));
    fun = add (vorl_host_uf (vorl, 8, nullptr));
    std::vector<VorlNode *> params;
    for (int i = 0; i < 16; i++)
      params.push_back (add (vorl_host_param (vorl, 8, nullptr)));
    args = add (vorl_host_args (vorl, 16, params.data()));
    add (vorl_host_node (vorl, VORL_FUN_EQ_NODE, 1, 2, fun, fun, 0));
    for (int i = 0; i < HUB_PARENTS; i++) {
      add (vorl_host_node (vorl, VORL_AND_NODE, 8, 2, hub, pick (rng), 0));
      add (vorl_host_apply (vorl, fun, args));
    }
    VorlNode *body = params[0];
    for (int i = 0; i < 16; i++)
      body = add (vorl_host_lambda (vorl, params[i], body));
    lambda  = body;
    depends = add (
        vorl_host_node (vorl, VORL_ADD_NODE, 8, 2, params[0], params[1], 0));
    vorl_host_add_params (vorl, depends, 16, params.data());
    // The rest: and/ult/concat nodes over random earlier nodes, some
    // inverted, so that a node has two parents on average.
    const int32_t kinds[] = { VORL_AND_NODE, VORL_ULT_NODE, VORL_CONCAT_NODE };
    while (static_cast<int64_t> (nodes.size()) < n) {
      VorlNode *a = pick (rng), *b = pick (rng);
      if (rng() & 1) a = vorl_invert_node (a);
      add (vorl_host_node (vorl, kinds[rng() % 3], 8, 2, a, b, 0));
    }
  }
  ~Graph() { vorl_host_delete (vorl); }
  VorlNode *
  add (VorlNode *n)
  {
    nodes.push_back (n);
    return n;
  }
  // Any node but the hub and the function, whose parents stay fixed.
  VorlNode *
  pick (std::mt19937 &rng)
  {
    for (;;) {
      VorlNode *n = nodes[rng() % nodes.size()];
      if (n != hub && n != fun) return n;
    }
  }
};

// Each size is built once and kept for all benchmarks.
inline Graph &
graph (int64_t n)
{
  static std::map<int64_t, std::unique_ptr<Graph>> graphs;
  std::unique_ptr<Graph> &g = graphs[n];
  if (!g) g = std::make_unique<Graph> (n);
  return *g;
}

// Counts allocations (malloc_calls) and the manager's movement over a
// timed loop.
struct AllocWatch
{
  explicit AllocWatch (Vorl *v)
      : vorl (v), allocs (malloc_calls()), allocated (v->mm->allocated),
        max_allocated (v->mm->max_allocated)
  {}
  void
  report (benchmark::State &state) const
  {
    state.counters["allocs"] = static_cast<double> (malloc_calls() - allocs);
    state.counters["mm_delta"]
        = static_cast<double> (vorl->mm->allocated - allocated)
          + static_cast<double> (vorl->mm->max_allocated - max_allocated);
  }
  Vorl *vorl;
  uint64_t allocs, allocated, max_allocated;
};

// Visiting order of the nodes: a fixed random permutation, so that large
// graphs really leave the caches.
inline std::vector<VorlNode *>
shuffled (const Graph &g)
{
  std::vector<VorlNode *> order = g.nodes;
  std::mt19937 rng (2);
  std::shuffle (order.begin(), order.end(), rng);
  return order;
}

} // namespace vorlane_bench

#endif
