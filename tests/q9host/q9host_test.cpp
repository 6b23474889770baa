// The stand-in second core's own promises, which the front end's tests lean
// on: the scripted-run queue, the two parser counters, and the stop at a
// call on a context or parser that is gone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "frontend2/scriptrun.h"
#include "q9host/q9host.h"
#include "tests/support/command_run.hpp"
#include "tests/support/misuse.hpp"

namespace {

using vorlane_test::run_commands;

TEST (Q9StandIn, ScriptedRunsQueueInOrderAndCanBeDropped)
{
  front_end_params record;
  smtlib::cmd_solver s (record);
  ASSERT_EQ (q9host::scripted_runs_pending(), 0u);
  q9host::script_next_run (true, "first {input}\n");
  q9host::script_next_run (false, "second\n");
  q9host::script_next_run (true, "third\n");
  EXPECT_EQ (q9host::scripted_runs_pending(), 3u);
  bool ok = false;
  EXPECT_EQ (run_commands (s, "x", ok), "first x\n");
  EXPECT_TRUE (ok);
  EXPECT_EQ (q9host::scripted_runs_pending(), 2u);
  EXPECT_EQ (run_commands (s, "", ok), "second\n");
  EXPECT_FALSE (ok);
  EXPECT_EQ (q9host::scripted_runs_pending(), 1u);
  q9host::clear_scripted_runs();
  EXPECT_EQ (q9host::scripted_runs_pending(), 0u);
  // A mark in the text read is echoed as it stands, not filled in again.
  q9host::script_next_run (true, "{input}{input}");
  EXPECT_EQ (run_commands (s, "x{input}", ok), "x{input}x{input}");
  // With the queue empty the interpreter answers again.
  EXPECT_EQ (run_commands (s, "(echo \"{input}\")", ok), "{input}\n");
  EXPECT_TRUE (ok);
}

// The two parser counters part where a parser is destroyed but its block
// is not given back, which is what an owner that runs the destructor by
// hand and forgets the block leaves behind.
TEST (Q9StandIn, ParserCountersCountObjectsAndBlocksApart)
{
  unsigned blocks  = q9host::live_parsers();
  unsigned parsers = q9host::parsers_not_destroyed();
  front_end_params record;
  _Q9_context *ctx  = Q9_mk_context_from_params (record);
  smtlib::parser *p = smtlib::parser::create (Q9_get_manager (ctx), false);
  EXPECT_EQ (q9host::live_parsers(), blocks + 1);
  EXPECT_EQ (q9host::parsers_not_destroyed(), parsers + 1);
  p->~parser();
  EXPECT_EQ (q9host::live_parsers(), blocks + 1);
  EXPECT_EQ (q9host::parsers_not_destroyed(), parsers);
  memory::deallocate (p);
  EXPECT_EQ (q9host::live_parsers(), blocks);
  Q9_del_context (ctx);
}

// A call on a context or parser that is gone stops with the call's name
// instead of reading freed memory.
TEST (Q9StandIn, CallsOnWhatIsGoneStop)
{
  auto gone_context = [] {
    front_end_params record;
    _Q9_context *ctx = Q9_mk_context_from_params (record);
    Q9_del_context (ctx);
    return ctx;
  };
  std::ostringstream out;
  std::istringstream in;
  vorlane_test::MisuseCase const cases[] = {
    { "name of a deleted context", "q9host: name_of on a context that is gone",
      [&] { q9host::name_of (gone_context()); } },
    { "its manager", "q9host: Q9_get_manager on a context that is gone",
      [&] { Q9_get_manager (gone_context()); } },
    { "its statistics",
      "q9host: Q9_display_statistics on a context that is gone",
      [&] { Q9_display_statistics (gone_context(), out); } },
    { "deleted twice", "q9host: Q9_del_context on a context that is gone",
      [&] { Q9_del_context (gone_context()); } },
    { "a run against it", "q9host: parse_commands on a context that is gone",
      [&] {
        front_end_params record;
        smtlib::cmd_solver s (record);
        s.parser->parse_commands (gone_context(), in, out);
      } },
    { "name of a destroyed parser", "q9host: name_of on a parser that is gone",
      [&] {
        smtlib::parser const *p          = nullptr;
        {
          front_end_params record;
          smtlib::cmd_solver s (record);
          p = s.parser.get();
        }
        q9host::name_of (p);
      } },
  };
  vorlane_test::expect_stops (cases);
}

} // namespace
