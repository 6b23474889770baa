// Node texts and node iterators over stand-in graphs of 10^3 to 10^6 nodes.
// Every run counts the allocations made inside its timed loop: the modules'
// malloc/calloc/realloc calls are wrapped at link time and operator new is
// replaced, and the memory manager's counters are compared before and after.
// The parent walks show whether a step costs the same per parent whatever
// the graph's size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "core/containers/vorliter.h"
#include "core/expr/vorlmisc.h"
#include "core/expr/vorlparamcache.h"
#include "host/vorlhost.h"
#include "host/vorlhost_graph.h"

// --- allocation counting ---------------------------------------------------

namespace {
uint64_t g_allocs = 0;
}

extern "C" {
void *__real_malloc (size_t);
void *__real_calloc (size_t, size_t);
void *__real_realloc (void *, size_t);
void *
__wrap_malloc (size_t n)
{
  g_allocs++;
  return __real_malloc (n);
}
void *
__wrap_calloc (size_t n, size_t s)
{
  g_allocs++;
  return __real_calloc (n, s);
}
void *
__wrap_realloc (void *p, size_t n)
{
  g_allocs++;
  return __real_realloc (p, n);
}
}

void *
operator new (size_t n)
{
  g_allocs++;
  if (void *p = __real_malloc (n ? n : 1)) return p;
  throw std::bad_alloc();
}
// GCC sees new and delete inlined into static initialisers and cannot tell
// that this pair matches: both sides use the platform allocator.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void
operator delete (void *p) noexcept
{
  std::free (p);
}
void
operator delete (void *p, size_t) noexcept
{
  std::free (p);
}

namespace {

// --- graphs ----------------------------------------------------------------

// Hubs have a fixed number of parents in every graph, so their walks do
// the same work whatever the graph's size.
constexpr int HUB_PARENTS = 64;
constexpr int VARS       = 1000;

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
Graph &
graph (int64_t n)
{
  static std::map<int64_t, std::unique_ptr<Graph>> graphs;
  std::unique_ptr<Graph> &g = graphs[n];
  if (!g) g = std::make_unique<Graph> (n);
  return *g;
}

// Counts allocations and manager movement over the timed loop.
struct AllocWatch
{
  explicit AllocWatch (Vorl *v)
      : vorl (v), allocs (g_allocs), allocated (v->mm->allocated),
        max_allocated (v->mm->max_allocated)
  {}
  void
  report (benchmark::State &state) const
  {
    state.counters["allocs"] = static_cast<double> (g_allocs - allocs);
    state.counters["mm_delta"]
        = static_cast<double> (vorl->mm->allocated - allocated)
          + static_cast<double> (vorl->mm->max_allocated - max_allocated);
  }
  Vorl *vorl;
  uint64_t allocs, allocated, max_allocated;
};

// Visiting order of the nodes: a fixed random permutation, so that large
// graphs really leave the caches.
std::vector<VorlNode *>
shuffled (const Graph &g)
{
  std::vector<VorlNode *> order = g.nodes;
  std::mt19937 rng (2);
  std::shuffle (order.begin(), order.end(), rng);
  return order;
}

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

// --- benchmarks --------------------------------------------------------------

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

// Parents of every node in random order: the whole graph, about two
// parents per node.
void
BM_full_parents_all_nodes (benchmark::State &state)
{
  Graph &g                      = graph (state.range (0));
  std::vector<VorlNode *> order = shuffled (g);
  size_t i = 0, steps = 0;
  AllocWatch watch (g.vorl);
  for (auto _ : state) {
    VorlFullParentIterator it;
    init_full_parent_iterator (&it, order[i]);
    steps += walk (&it, has_next_parent_full_parent_iterator,
                   next_parent_full_parent_iterator);
    if (++i == order.size()) i = 0;
  }
  watch.report (state);
  state.SetItemsProcessed (static_cast<int64_t> (steps));
}

// The hub's HUB_PARENTS parents (plus the ones the random part gave it).
void
BM_full_parents_hub (benchmark::State &state)
{
  Graph &g     = graph (state.range (0));
  size_t steps = 0;
  AllocWatch watch (g.vorl);
  for (auto _ : state) {
    VorlFullParentIterator it;
    init_full_parent_iterator (&it, g.hub);
    steps += walk (&it, has_next_parent_full_parent_iterator,
                   next_parent_full_parent_iterator);
  }
  watch.report (state);
  state.counters["parents"]
      = static_cast<double> (steps) / static_cast<double> (state.iterations());
  state.SetItemsProcessed (static_cast<int64_t> (steps));
}

void
BM_apply_parents_fun (benchmark::State &state)
{
  Graph &g     = graph (state.range (0));
  size_t steps = 0;
  AllocWatch watch (g.vorl);
  for (auto _ : state) {
    VorlApplyParentIterator it;
    init_apply_parent_iterator (&it, g.fun);
    steps += walk (&it, has_next_parent_apply_parent_iterator,
                   next_parent_apply_parent_iterator);
  }
  watch.report (state);
  state.SetItemsProcessed (static_cast<int64_t> (steps));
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
      = static_cast<double> (g_allocs - watch.allocs)
        / static_cast<double> (state.iterations());
  state.SetItemsProcessed (state.iterations());
}

} // namespace

BENCHMARK (BM_node2string) SIZES;
BENCHMARK (BM_full_parents_all_nodes) SIZES;
BENCHMARK (BM_full_parents_hub) SIZES;
BENCHMARK (BM_apply_parents_fun) SIZES;
BENCHMARK (BM_args_lambda_params) SIZES;
BENCHMARK (BM_param_cache_tuple)->Arg (1000)->Arg (1000000);

BENCHMARK_MAIN();
