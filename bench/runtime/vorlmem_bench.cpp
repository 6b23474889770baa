/* The counted allocation of the memory manager against the raw platform
 * calls, side by side in one run.
 *
 * BM_Alloc/<work>: the counted allocation macros (side "vorl") against the
 * raw platform calls with identical bookkeeping (side "raw": malloc, free
 * and realloc, a null test, and the same two counters updated by the same
 * maximum rule on a record of the same layout).  <work> is
 *   pair               - one allocation and its release, sizes cycling
 *                        through a mix of small records, tables and buffers;
 *   pair_fixed/<bytes> - the same at one block size (16 B to 64 KiB);
 *   batch              - 256 live blocks of the mix, then all released (the
 *                        allocator does real work, not only its cache);
 *   growth/<bytes>     - a block grown by half again each time from 16
 *                        bytes to <bytes> (4 KiB to 1 MiB), as tables and
 *                        stacks grow, then released.
 *
 * Counters (bench/support/side_by_side.hpp): `<side>_ns` is the median
 * nanoseconds per operation (per pair, per resize step), and `vorl_vs_raw`
 * the median over rounds of the raw calls' time over ours (above 1: ours is
 * faster), with quartiles.  BM_AllocLoop/<work>/<side> times each side
 * alone in a plain loop. */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/support/side_by_side.hpp"
#include "core/runtime/vorlmem.h"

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

/* The peer: platform calls with the same bookkeeping as the manager. */
struct Raw
{
  static void
  count_up (uint64_t &cur, uint64_t &max, uint64_t delta)
  {
    cur += delta;
    if (cur > max) max = cur;
  }
  static void *
  alloc (VorlMemMgr *mm, size_t n)
  {
    void *p = std::malloc (n);
    if (!p) std::abort();
    count_up (mm->allocated, mm->max_allocated, n);
    return p;
  }
  static void
  release (VorlMemMgr *mm, void *p, size_t n)
  {
    mm->allocated -= n;
    std::free (p);
  }
  static void *
  resize (VorlMemMgr *mm, void *p, size_t o, size_t n)
  {
    void *q = std::realloc (p, n);
    if (!q) std::abort();
    count_up (mm->allocated, mm->max_allocated, (uint64_t)n - (uint64_t)o);
    return q;
  }
};

/* The module: the header's macros. */
struct Vorl
{
  static void *
  alloc (VorlMemMgr *mm, size_t n)
  {
    return vorl_malloc (mm, n);
  }
  static void
  release (VorlMemMgr *mm, void *p, size_t n)
  {
    vorl_free (mm, p, n);
  }
  static void *
  resize (VorlMemMgr *mm, void *p, size_t o, size_t n)
  {
    return vorl_realloc (mm, p, o, n);
  }
};

constexpr size_t PAIRS_PER_CHUNK  = 4096;
constexpr size_t BATCH_BLOCKS     = 256;
constexpr size_t MIN_GROWTH_STEPS = 256; /* resize steps in one chunk */
constexpr int64_t FIXED_SIZES[]   = { 16, 256, 4096, 65536 };
constexpr int64_t GROWTH_LIMITS[] = { 4096, 65536, 1 << 20 };

/* The work of one chunk: `param` is the block size of the pair sweep (0: the
 * mix) or the growth's end size; the result is the chunk's operations. */
using Chunk = size_t (*) (VorlMemMgr *mm, size_t param);

template <class A>
size_t
pair_chunk (VorlMemMgr *mm, size_t fixed)
{
  const std::vector<size_t> &s = sizes();
  for (size_t i = 0; i < PAIRS_PER_CHUNK; i++) {
    size_t n = fixed ? fixed : s[i];
    void *p  = A::alloc (mm, n);
    benchmark::DoNotOptimize (p);
    A::release (mm, p, n);
  }
  return PAIRS_PER_CHUNK;
}

template <class A>
size_t
batch_chunk (VorlMemMgr *mm, size_t)
{
  const std::vector<size_t> &s = sizes();
  void *live[BATCH_BLOCKS];
  for (size_t at = 0; at < PAIRS_PER_CHUNK; at += BATCH_BLOCKS) {
    for (size_t k = 0; k < BATCH_BLOCKS; k++)
      live[k] = A::alloc (mm, s[at + k]);
    benchmark::DoNotOptimize (live);
    for (size_t k = 0; k < BATCH_BLOCKS; k++)
      A::release (mm, live[k], s[at + k]);
  }
  return PAIRS_PER_CHUNK;
}

/* Growths from 16 bytes to `limit`, repeated until the chunk has made at
 * least MIN_GROWTH_STEPS resizes. */
template <class A>
size_t
growth_chunk (VorlMemMgr *mm, size_t limit)
{
  size_t steps = 0;
  while (steps < MIN_GROWTH_STEPS) {
    void *p     = nullptr;
    size_t size = 0;
    for (size_t next = 16; next <= limit; next += next / 2 + 1) {
      p                                 = A::resize (mm, p, size, next);
      static_cast<char *> (p)[next - 1] = 1; /* the new end is used */
      size                              = next;
      steps++;
    }
    A::release (mm, p, size);
  }
  return steps;
}

/* Each side has a manager of its own, so neither shares counter lines. */
void
alloc_side_by_side (benchmark::State &state,
                    Chunk vorl,
                    Chunk raw,
                    size_t param)
{
  VorlMemMgr *vorl_mm = vorl_new_mem_mgr(), *raw_mm = vorl_new_mem_mgr();
  VorlMemMgr *probe = vorl_new_mem_mgr();
  double ops        = static_cast<double> (raw (probe, param));
  vorlane_bench::side_by_side (state,
                               { { "vorl", [=] { vorl (vorl_mm, param); } },
                                 { "raw", [=] { raw (raw_mm, param); } } },
                               ops);
  vorl_delete_mem_mgr (probe);
  vorl_delete_mem_mgr (vorl_mm);
  vorl_delete_mem_mgr (raw_mm);
}

/* The same work, one side per plain benchmark loop. */
void
alloc_loop (benchmark::State &state, Chunk chunk, size_t param)
{
  VorlMemMgr *mm = vorl_new_mem_mgr();
  size_t ops     = 0;
  for (auto _ : state)
    ops += chunk (mm, param);
  state.SetItemsProcessed (static_cast<int64_t> (ops));
  vorl_delete_mem_mgr (mm);
}

/* One allocation benchmark, side by side and as two plain loops. */
void
register_alloc (const std::string &name, Chunk vorl, Chunk raw, size_t param)
{
  benchmark::RegisterBenchmark (("BM_Alloc/" + name).c_str(),
                                alloc_side_by_side, vorl, raw, param)
      ->Iterations (1);
  benchmark::RegisterBenchmark (("BM_AllocLoop/" + name + "/vorl").c_str(),
                                alloc_loop, vorl, param);
  benchmark::RegisterBenchmark (("BM_AllocLoop/" + name + "/raw").c_str(),
                                alloc_loop, raw, param);
}

int
register_all()
{
  register_alloc ("pair", pair_chunk<Vorl>, pair_chunk<Raw>, 0);
  for (int64_t n : FIXED_SIZES)
    register_alloc ("pair_fixed/" + std::to_string (n), pair_chunk<Vorl>,
                    pair_chunk<Raw>, static_cast<size_t> (n));
  register_alloc ("batch", batch_chunk<Vorl>, batch_chunk<Raw>, 0);
  for (int64_t n : GROWTH_LIMITS)
    register_alloc ("growth/" + std::to_string (n), growth_chunk<Vorl>,
                    growth_chunk<Raw>, static_cast<size_t> (n));
  return 0;
}

const int REGISTERED = register_all();

} // namespace

BENCHMARK_MAIN();
