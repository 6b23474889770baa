/* Suppressed messages against a plain peer, side by side in one run.
 *
 * BM_Msg/suppressed: messages above the verbosity through the vorl_msg macro
 * ("vorl"), through the function itself, `(vorl_msg) (...)` ("function"),
 * and through a plain out-of-line variadic C function making the same level
 * test ("plain", plain_msg.c).  Each call is followed by a compiler barrier,
 * so the verbosity is read again for every message as it would be between
 * real work.
 *
 * Counters (bench/support/side_by_side.hpp): `<side>_ns` is the median
 * nanoseconds per message, and `vorl_vs_<peer>` the median over rounds of
 * the peer's time over the macro's (above 1: the macro is faster), with
 * quartiles.  BM_MsgLoop/suppressed/<side> times each side alone in a plain
 * loop. */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/runtime/plain_msg.h"
#include "bench/support/side_by_side.hpp"
#include "core/runtime/vorlmem.h"
#include "core/runtime/vorlmsg.h"

namespace {

constexpr int MSGS_PER_CHUNK = 100000;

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
  vorlane_bench::side_by_side (
      state,
      { { "vorl", [=] { msg_chunk_macro (msg); } },
        { "function", [=] { msg_chunk_function (msg); } },
        { "plain", [=] { msg_chunk_plain (msg); } } },
      MSGS_PER_CHUNK);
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
register_all()
{
  benchmark::RegisterBenchmark ("BM_Msg/suppressed", BM_Msg_suppressed)
      ->Iterations (1);
  benchmark::RegisterBenchmark ("BM_MsgLoop/suppressed/vorl", msg_loop,
                                msg_chunk_macro);
  benchmark::RegisterBenchmark ("BM_MsgLoop/suppressed/function", msg_loop,
                                msg_chunk_function);
  benchmark::RegisterBenchmark ("BM_MsgLoop/suppressed/plain", msg_loop,
                                msg_chunk_plain);
  return 0;
}

const int REGISTERED = register_all();

} // namespace

BENCHMARK_MAIN();
