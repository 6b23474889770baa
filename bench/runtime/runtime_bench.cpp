/* Runtime support against its baselines, side by side in one run: counted
 * allocation pairs and resize sequences against the raw platform calls
 * (the counters should cost next to nothing beside the allocator), and the
 * rate of suppressed verbosity messages (a load and a comparison). */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/runtime/vorlmem.h"
#include "core/runtime/vorlmsg.h"

namespace {

/* Mixed block sizes as the solver core asks for them: mostly small records,
 * some tables, a few large buffers. */
const std::vector<size_t> &
sizes()
{
  static const std::vector<size_t> s = [] {
    std::mt19937 rng (7);
    std::vector<size_t> v;
    for (int i = 0; i < 4096; i++) {
      int kind  = std::uniform_int_distribution<int> (0, 99) (rng);
      size_t hi = kind < 80 ? 128 : kind < 97 ? 4096 : 65536;
      v.push_back (std::uniform_int_distribution<size_t> (1, hi) (rng));
    }
    return v;
  }();
  return s;
}

/* Platform calls with no counting, shaped like the manager's calls. */
struct Raw
{
  static void *
  malloc (VorlMemMgr *, size_t n)
  {
    return std::malloc (n);
  }
  static void
  free (VorlMemMgr *, void *p, size_t)
  {
    std::free (p);
  }
  static void *
  realloc (VorlMemMgr *, void *p, size_t, size_t n)
  {
    return std::realloc (p, n);
  }
};

struct Counted
{
  static void *
  malloc (VorlMemMgr *mm, size_t n)
  {
    return vorl_malloc (mm, n);
  }
  static void
  free (VorlMemMgr *mm, void *p, size_t n)
  {
    vorl_free (mm, p, n);
  }
  static void *
  realloc (VorlMemMgr *mm, void *p, size_t o, size_t n)
  {
    return vorl_realloc (mm, p, o, n);
  }
};

/* One allocation and its release, sizes cycling through the mix. */
template <class A>
void
BM_MallocFreePair (benchmark::State &state)
{
  VorlMemMgr *mm               = vorl_new_mem_mgr();
  const std::vector<size_t> &s = sizes();
  size_t i                     = 0;
  for (auto _ : state) {
    size_t n = s[i++ & 4095];
    void *p  = A::malloc (mm, n);
    benchmark::DoNotOptimize (p);
    A::free (mm, p, n);
  }
  state.SetItemsProcessed (state.iterations());
  vorl_delete_mem_mgr (mm);
}

/* 256 live blocks of mixed sizes, then all released: the allocator does
 * real work, not only its per-thread cache. */
template <class A>
void
BM_MallocFreeBatch (benchmark::State &state)
{
  VorlMemMgr *mm               = vorl_new_mem_mgr();
  const std::vector<size_t> &s = sizes();
  void *live[256];
  size_t at = 0;
  for (auto _ : state) {
    for (int k = 0; k < 256; k++)
      live[k] = A::malloc (mm, s[(at + (size_t)k) & 4095]);
    benchmark::DoNotOptimize (live);
    for (int k = 0; k < 256; k++)
      A::free (mm, live[k], s[(at + (size_t)k) & 4095]);
    at += 256;
  }
  state.SetItemsProcessed (state.iterations() * 256);
  vorl_delete_mem_mgr (mm);
}

/* A block grown the way tables and stacks grow: by half again each time,
 * from 16 bytes to 1 MiB, then released. */
template <class A>
void
BM_ReallocGrowth (benchmark::State &state)
{
  VorlMemMgr *mm = vorl_new_mem_mgr();
  int64_t steps  = 0;
  for (auto _ : state) {
    void *p     = nullptr;
    size_t size = 0;
    for (size_t next = 16; next <= (1u << 20); next += next / 2 + 1) {
      p                                 = A::realloc (mm, p, size, next);
      static_cast<char *> (p)[next - 1] = 1;
      size                              = next;
      steps++;
    }
    A::free (mm, p, size);
  }
  state.SetItemsProcessed (steps);
  vorl_delete_mem_mgr (mm);
}

BENCHMARK_TEMPLATE (BM_MallocFreePair, Raw);
BENCHMARK_TEMPLATE (BM_MallocFreePair, Counted);
BENCHMARK_TEMPLATE (BM_MallocFreeBatch, Raw);
BENCHMARK_TEMPLATE (BM_MallocFreeBatch, Counted);
BENCHMARK_TEMPLATE (BM_ReallocGrowth, Raw);
BENCHMARK_TEMPLATE (BM_ReallocGrowth, Counted);

/* Messages above the verbosity: the common case in a quiet solver. */
void
BM_SuppressedMsg (benchmark::State &state)
{
  VorlMemMgr *mm    = vorl_new_mem_mgr();
  int32_t verbosity = 0;
  VorlMsg *msg      = vorl_new_vorl_msg (mm, &verbosity);
  int32_t i         = 0;
  for (auto _ : state)
    vorl_msg (msg, __FILE__, 2, "step %d", i++);
  state.SetItemsProcessed (state.iterations());
  vorl_delete_vorl_msg (msg);
  vorl_delete_mem_mgr (mm);
}
BENCHMARK (BM_SuppressedMsg);

/* The floor for the above on this machine: a call that is not inlined and
 * does nothing but the one load and comparison, without variable
 * arguments. */
[[gnu::noinline]] void
level_test_only (VorlMsg *msg, const char *, int32_t level, const char *, int)
{
  if (level > *msg->verbosity) return;
  benchmark::ClobberMemory();
}

void
BM_CallFloor (benchmark::State &state)
{
  int32_t verbosity = 0;
  VorlMsg msg{ nullptr, nullptr, &verbosity };
  int32_t i = 0;
  for (auto _ : state)
    level_test_only (&msg, __FILE__, 2, "step %d", i++);
  state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_CallFloor);

/* Paired rounds: on a shared, busy machine the separate benchmarks above
 * drift by more than the difference sought.  Each round times a chunk of
 * the baseline and the same chunk of the counted calls back to back (in
 * alternating order) and keeps their ratio; the median ratio is reported
 * as "ratio" (counted time / baseline time), with its quartiles. */
template <class Chunk>
double
chunk_seconds (Chunk &&chunk)
{
  auto t0 = std::chrono::steady_clock::now();
  chunk();
  return std::chrono::duration<double> (std::chrono::steady_clock::now() - t0)
      .count();
}

template <class Base, class Counted>
void
paired (benchmark::State &state, Base &&base, Counted &&counted)
{
  std::vector<double> ratios;
  for (auto _ : state) {
    ratios.clear();
    for (int round = 0; round < 301; round++) {
      double b, c;
      if (round & 1) {
        b = chunk_seconds (base);
        c = chunk_seconds (counted);
      } else {
        c = chunk_seconds (counted);
        b = chunk_seconds (base);
      }
      ratios.push_back (c / b);
    }
  }
  std::sort (ratios.begin(), ratios.end());
  state.counters["ratio"]    = ratios[ratios.size() / 2];
  state.counters["ratio_q1"] = ratios[ratios.size() / 4];
  state.counters["ratio_q3"] = ratios[3 * ratios.size() / 4];
}

template <class A>
void
pair_chunk (VorlMemMgr *mm)
{
  const std::vector<size_t> &s = sizes();
  for (size_t i = 0; i < 4096; i++) {
    void *p = A::malloc (mm, s[i]);
    benchmark::DoNotOptimize (p);
    A::free (mm, p, s[i]);
  }
}

template <class A>
void
batch_chunk (VorlMemMgr *mm)
{
  const std::vector<size_t> &s = sizes();
  void *live[256];
  for (size_t at = 0; at < 4096; at += 256) {
    for (size_t k = 0; k < 256; k++)
      live[k] = A::malloc (mm, s[at + k]);
    benchmark::DoNotOptimize (live);
    for (size_t k = 0; k < 256; k++)
      A::free (mm, live[k], s[at + k]);
  }
}

template <class A>
void
growth_chunk (VorlMemMgr *mm)
{
  for (int rep = 0; rep < 8; rep++) {
    void *p     = nullptr;
    size_t size = 0;
    for (size_t next = 16; next <= (1u << 20); next += next / 2 + 1) {
      p                                 = A::realloc (mm, p, size, next);
      static_cast<char *> (p)[next - 1] = 1;
      size                              = next;
    }
    A::free (mm, p, size);
  }
}

void
BM_Paired_MallocFreePair (benchmark::State &state)
{
  VorlMemMgr *mm = vorl_new_mem_mgr();
  paired (
      state, [=] { pair_chunk<Raw> (mm); }, [=] { pair_chunk<Counted> (mm); });
  vorl_delete_mem_mgr (mm);
}

void
BM_Paired_MallocFreeBatch (benchmark::State &state)
{
  VorlMemMgr *mm = vorl_new_mem_mgr();
  paired (
      state, [=] { batch_chunk<Raw> (mm); },
      [=] { batch_chunk<Counted> (mm); });
  vorl_delete_mem_mgr (mm);
}

void
BM_Paired_ReallocGrowth (benchmark::State &state)
{
  VorlMemMgr *mm = vorl_new_mem_mgr();
  paired (
      state, [=] { growth_chunk<Raw> (mm); },
      [=] { growth_chunk<Counted> (mm); });
  vorl_delete_mem_mgr (mm);
}

/* Suppressed messages against the call floor: the ratio is what the
 * variable argument list costs beyond one load and one comparison. */
void
BM_Paired_SuppressedMsg (benchmark::State &state)
{
  VorlMemMgr *mm    = vorl_new_mem_mgr();
  int32_t verbosity = 0;
  VorlMsg *msg      = vorl_new_vorl_msg (mm, &verbosity);
  paired (
      state,
      [=] {
        for (int i = 0; i < 100000; i++)
          level_test_only (msg, __FILE__, 2, "step %d", i);
      },
      [=] {
        for (int i = 0; i < 100000; i++)
          vorl_msg (msg, __FILE__, 2, "step %d", i);
      });
  vorl_delete_vorl_msg (msg);
  vorl_delete_mem_mgr (mm);
}

BENCHMARK (BM_Paired_MallocFreePair)->Iterations (1);
BENCHMARK (BM_Paired_MallocFreeBatch)->Iterations (1);
BENCHMARK (BM_Paired_ReallocGrowth)->Iterations (1);
BENCHMARK (BM_Paired_SuppressedMsg)->Iterations (1);

} // namespace

BENCHMARK_MAIN();
