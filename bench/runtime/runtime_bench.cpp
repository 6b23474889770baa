/* Runtime support against plain peers, side by side in one run.
 *
 * BM_Alloc/<work>: the counted allocation macros (side "vorl") against the
 * raw platform calls with identical bookkeeping (side "raw": malloc, free
 * and realloc, a null test, and the same two counters updated by the same
 * maximum rule on a record of the same layout).  <work> is
 *   pair   - one allocation and its release, sizes cycling through a mix;
 *   batch  - 256 live blocks of mixed sizes, then all released (the
 *            allocator does real work, not only its per-thread cache);
 *   growth - a block grown by half again each time from 16 bytes to 1 MiB,
 *            as tables and stacks grow, then released.
 * BM_Msg/suppressed: messages above the verbosity through the vorl_msg macro
 * ("vorl"), through the function itself, `(vorl_msg) (...)` ("function"),
 * and through a plain out-of-line variadic C function making the same level
 * test ("plain", plain_msg.c).  Each call is followed by a compiler barrier,
 * so the verbosity is read again for every message as it would be between
 * real work.
 *
 * Counters (tests/support/side_by_side.hpp): `<side>_ns` is the median
 * nanoseconds per operation (per pair, per resize step, per message), and
 * `vorl_vs_<peer>` the median over rounds of the peer's time over ours
 * (above 1: ours is faster).  BM_AllocLoop/... and BM_MsgLoop/... time each
 * side alone in a plain benchmark loop, for a second look. */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/runtime/plain_msg.h"
#include "core/runtime/vorlmem.h"
#include "core/runtime/vorlmsg.h"
#include "tests/support/side_by_side.hpp"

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

constexpr size_t PAIRS_PER_CHUNK = 4096;
constexpr size_t BATCH_BLOCKS    = 256;
constexpr size_t GROWTH_LIMIT    = size_t{ 1 } << 20;
constexpr int GROWTH_REPEATS     = 8;
constexpr int MSGS_PER_CHUNK     = 100000;

template <class A>
void
pair_chunk (VorlMemMgr *mm)
{
  const std::vector<size_t> &s = sizes();
  for (size_t i = 0; i < PAIRS_PER_CHUNK; i++) {
    void *p = A::alloc (mm, s[i]);
    benchmark::DoNotOptimize (p);
    A::release (mm, p, s[i]);
  }
}

template <class A>
void
batch_chunk (VorlMemMgr *mm)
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
}

/* Resize steps of one growth from 16 bytes to GROWTH_LIMIT. */
size_t
growth_steps()
{
  size_t steps = 0;
  for (size_t next = 16; next <= GROWTH_LIMIT; next += next / 2 + 1)
    steps++;
  return steps;
}

template <class A>
void
growth_chunk (VorlMemMgr *mm)
{
  for (int rep = 0; rep < GROWTH_REPEATS; rep++) {
    void *p     = nullptr;
    size_t size = 0;
    for (size_t next = 16; next <= GROWTH_LIMIT; next += next / 2 + 1) {
      p                                 = A::resize (mm, p, size, next);
      static_cast<char *> (p)[next - 1] = 1; /* the new end is used */
      size                              = next;
    }
    A::release (mm, p, size);
  }
}

/* Each side has a manager of its own, so neither shares counter lines. */
template <void (*VORL) (VorlMemMgr *), void (*RAW) (VorlMemMgr *)>
void
alloc_side_by_side (benchmark::State &state, double ops)
{
  VorlMemMgr *vorl_mm = vorl_new_mem_mgr(), *raw_mm = vorl_new_mem_mgr();
  vorlane_test::side_by_side (
      state,
      { { "vorl", [=] { VORL (vorl_mm); } }, { "raw", [=] { RAW (raw_mm); } } },
      ops);
  vorl_delete_mem_mgr (vorl_mm);
  vorl_delete_mem_mgr (raw_mm);
}

void
BM_Alloc_pair (benchmark::State &state)
{
  alloc_side_by_side<pair_chunk<Vorl>, pair_chunk<Raw>> (state,
                                                         PAIRS_PER_CHUNK);
}

void
BM_Alloc_batch (benchmark::State &state)
{
  alloc_side_by_side<batch_chunk<Vorl>, batch_chunk<Raw>> (state,
                                                           PAIRS_PER_CHUNK);
}

void
BM_Alloc_growth (benchmark::State &state)
{
  alloc_side_by_side<growth_chunk<Vorl>, growth_chunk<Raw>> (
      state, static_cast<double> (growth_steps() * GROWTH_REPEATS));
}

/* A quiet solver's context: verbosity 0, messages at level 2. */
struct QuietContext
{
  int32_t verbosity = 0;
  VorlMemMgr *mm    = vorl_new_mem_mgr();
  VorlMsg *msg      = vorl_new_vorl_msg (mm, &verbosity);
  ~QuietContext()
  {
    vorl_delete_vorl_msg (msg);
    vorl_delete_mem_mgr (mm);
  }
};

void
msg_chunk_macro (VorlMsg *msg)
{
  for (int i = 0; i < MSGS_PER_CHUNK; i++) {
    vorl_msg (msg, __FILE__, 2, "step %d", i);
    benchmark::ClobberMemory();
  }
}

void
msg_chunk_function (VorlMsg *msg)
{
  for (int i = 0; i < MSGS_PER_CHUNK; i++) {
    (vorl_msg) (msg, __FILE__, 2, "step %d", i);
    benchmark::ClobberMemory();
  }
}

void
msg_chunk_plain (VorlMsg *msg)
{
  for (int i = 0; i < MSGS_PER_CHUNK; i++) {
    plain_msg (msg, __FILE__, 2, "step %d", i);
    benchmark::ClobberMemory();
  }
}

void
BM_Msg_suppressed (benchmark::State &state)
{
  QuietContext q;
  VorlMsg *msg = q.msg;
  vorlane_test::side_by_side (
      state,
      { { "vorl", [=] { msg_chunk_macro (msg); } },
        { "function", [=] { msg_chunk_function (msg); } },
        { "plain", [=] { msg_chunk_plain (msg); } } },
      MSGS_PER_CHUNK);
}

/* The same work, one side per plain benchmark loop; `ops` is the number of
 * operations in a chunk. */
void
alloc_loop (benchmark::State &state, void (*chunk) (VorlMemMgr *), double ops)
{
  VorlMemMgr *mm = vorl_new_mem_mgr();
  for (auto _ : state)
    chunk (mm);
  state.SetItemsProcessed (
      static_cast<int64_t> (static_cast<double> (state.iterations()) * ops));
  vorl_delete_mem_mgr (mm);
}

void
msg_loop (benchmark::State &state, void (*chunk) (VorlMsg *))
{
  QuietContext q;
  for (auto _ : state)
    chunk (q.msg);
  state.SetItemsProcessed (state.iterations() * MSGS_PER_CHUNK);
}

int
register_loops()
{
  struct AllocWork
  {
    const char *name;
    void (*vorl) (VorlMemMgr *), (*raw) (VorlMemMgr *);
    double ops;
  };
  const AllocWork work[] = {
    { "pair", pair_chunk<Vorl>, pair_chunk<Raw>, PAIRS_PER_CHUNK },
    { "batch", batch_chunk<Vorl>, batch_chunk<Raw>, PAIRS_PER_CHUNK },
    { "growth", growth_chunk<Vorl>, growth_chunk<Raw>,
      static_cast<double> (growth_steps() * GROWTH_REPEATS) },
  };
  for (const AllocWork &w : work) {
    std::string base = std::string ("BM_AllocLoop/") + w.name;
    benchmark::RegisterBenchmark ((base + "/vorl").c_str(), alloc_loop, w.vorl,
                                  w.ops);
    benchmark::RegisterBenchmark ((base + "/raw").c_str(), alloc_loop, w.raw,
                                  w.ops);
  }
  benchmark::RegisterBenchmark ("BM_MsgLoop/suppressed/vorl", msg_loop,
                                msg_chunk_macro);
  benchmark::RegisterBenchmark ("BM_MsgLoop/suppressed/function", msg_loop,
                                msg_chunk_function);
  benchmark::RegisterBenchmark ("BM_MsgLoop/suppressed/plain", msg_loop,
                                msg_chunk_plain);
  return 0;
}

const int LOOPS_REGISTERED = register_loops();

} // namespace

BENCHMARK (BM_Alloc_pair)->Name ("BM_Alloc/pair")->Iterations (1);
BENCHMARK (BM_Alloc_batch)->Name ("BM_Alloc/batch")->Iterations (1);
BENCHMARK (BM_Alloc_growth)->Name ("BM_Alloc/growth")->Iterations (1);
BENCHMARK (BM_Msg_suppressed)->Name ("BM_Msg/suppressed")->Iterations (1);

BENCHMARK_MAIN();
