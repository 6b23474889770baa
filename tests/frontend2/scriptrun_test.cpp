// The command solver over the stand-in core: runs through the small
// interpreter and scripted verdicts with the sticky error code, statistics,
// every call into the core in its order (the context made before the parser
// over the context's own manager, the parser's block given back before the
// context goes), the whole command stream reaching the parser, and a
// throwing parser initialisation that leaves nothing behind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontend2/knobsync.h"
#include "frontend2/scriptrun.h"
#include "q9host/q9host.h"
#include "tests/support/command_run.hpp"

namespace {

using vorlane_test::run_commands;
using Events = std::vector<std::string>;

// Everything the stand-in counts, to compare before and after.
struct live_counts
{
  unsigned nodes                              = q9host::live_nodes();
  unsigned parser_blocks                      = q9host::live_parsers();
  unsigned parsers                            = q9host::parsers_not_destroyed();
  unsigned contexts                           = q9host::live_contexts();
  unsigned blocks                             = q9host::live_blocks();
  bool operator== (live_counts const &) const = default;
};

// The names the event log gives the solver's context, its manager and its
// parser.
struct names
{
  explicit names (smtlib::cmd_solver const &s)
      : c (q9host::name_of (s.context)),
        m (q9host::name_of (s.context->manager)),
        p (q9host::name_of (s.parser.get()))
  {}
  std::string c, m, p;
};

// Word `i` (from 0) of an event log line.
std::string
word_of (std::string const &line, unsigned i)
{
  std::istringstream in (line);
  std::string w;
  for (unsigned k = 0; k <= i; ++k)
    in >> w;
  return w;
}

TEST (CmdSolver, ErrorCodeStaysAfterTheFirstFailedRun)
{
  live_counts before;
  {
    front_end_params record;
    smtlib::cmd_solver s (record);
    EXPECT_EQ (s.error_code, 0);
    EXPECT_EQ (&s.params, &record);
    struct
    {
      char const *commands;
      bool ok;
      char const *out;
      int error_code;
    } const runs[] = {
      { "(declare-const p Bool)\n(assert p)\n(check-sat)\n(echo \"done\")",
        true, "sat\ndone\n", 0 },
      { "(check-sat)\n(assert q)\n(check-sat)", false,
        "sat\n(error \"line 2: unknown constant 'q'\")\n", 103 },
      // The context kept p from the first run.
      { "(assert (and p (not false)))\n(get-info :name)\n(check-sat)", true,
        "(:name \"q9host\")\nsat\n", 103 },
      { "(assert (", false, "(error \"line 1: unbalanced '('\")\n", 103 },
      { "(assert false) (check-sat) (exit) (bogus)", true, "unsat\n", 103 },
      { "", true, "", 103 },
    };
    for (auto const &r : runs) {
      SCOPED_TRACE (r.commands);
      bool ok = false;
      EXPECT_EQ (run_commands (s, r.commands, ok), r.out);
      EXPECT_EQ (ok, r.ok);
      EXPECT_EQ (s.error_code, r.error_code);
      EXPECT_EQ (s.get_error_code(), r.error_code);
    }
  }
  EXPECT_EQ (live_counts(), before);
}

// A command stream of `n` bytes, every byte value included, in lines.
std::string
long_stream (std::size_t n)
{
  std::string s (n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = i % 61 == 60 ? '\n' : static_cast<char> (i * 7);
  return s;
}

// The parser's verdict alone decides: the result is the verdict, the reply
// is the parser's output unchanged, and only a false verdict moves the
// error code, for good.  The parser sees the whole stream each time: its
// reply echoes what it read.
TEST (CmdSolver, ResultIsTheParsersVerdictOnEachRun)
{
  front_end_params record;
  smtlib::cmd_solver s (record);
  names n (s);
  std::string const big = long_stream (300000);
  struct
  {
    bool verdict;
    std::string reply; // template, INPUT_MARK for the text read
    std::string commands;
    std::string out;
    int error_code;
  } const runs[] = {
    { true, "ok\n", "(check-sat)", "ok\n", 0 },
    { true, "", "", "", 0 },
    { true, "[{input}]", "(assert p)\n(check-sat)\n",
      "[(assert p)\n(check-sat)\n]", 0 },
    { false, "(error) {input}", "(bogus", "(error) (bogus", 103 },
    { true, "{input}", big, big, 103 },
    { true, "{input}|{input}", "ab", "ab|ab", 103 },
    { true, "<{input}>", "", "<>", 103 },
    { false, "", "(not echoed)", "", 103 },
  };
  q9host::event_log().clear();
  for (auto const &r : runs) {
    SCOPED_TRACE (r.reply);
    q9host::script_next_run (r.verdict, r.reply);
    bool ok = !r.verdict;
    EXPECT_EQ (run_commands (s, r.commands, ok), r.out);
    EXPECT_EQ (ok, r.verdict);
    EXPECT_EQ (s.error_code, r.error_code);
    EXPECT_EQ (q9host::scripted_runs_pending(), 0u);
  }
  // Each run went to the solver's own parser with its own context.
  EXPECT_EQ (q9host::event_log(),
             Events (std::size (runs), "parse_commands " + n.p + " " + n.c));
}

TEST (CmdSolver, BothStatisticsPrintTheContextStatistics)
{
  front_end_params record;
  smtlib::cmd_solver s (record);
  names n (s);
  bool ok = false;
  run_commands (s, "(declare-const p Bool) (assert p) (check-sat)", ok);
  std::ostringstream plain, istats, direct;
  q9host::event_log().clear();
  s.display_statistics (plain);
  s.display_istatistics (istats);
  EXPECT_EQ (q9host::event_log(), Events (2, "display_statistics " + n.c));
  Q9_display_statistics (s.context, direct);
  EXPECT_FALSE (plain.str().empty());
  EXPECT_EQ (plain.str(), istats.str());
  EXPECT_EQ (plain.str(), direct.str());
  EXPECT_NE (plain.str().find (":commands 3"), std::string::npos);
}

// The context comes first and goes last; the parser is made over the
// context's manager and its block is given back before the context is
// deleted.
TEST (CmdSolver, ConstructionAndDestructionOrders)
{
  for (bool flag : { false, true }) {
    SCOPED_TRACE (flag);
    front_end_params record;
    record.parser_flag = flag;
    q9host::event_log().clear();
    Events want;
    {
      smtlib::cmd_solver s (record);
      ASSERT_TRUE (s.parser);
      names n (s);
      ASSERT_EQ (q9host::contexts().size(), 1u);
      EXPECT_EQ (q9host::contexts()[0], s.context);
      want = {
        "mk_context " + n.c + " " + n.m,
        "get_manager " + n.c,
        "create_parser " + n.p + " " + n.m + (flag ? " 1" : " 0"),
        "init_parser " + n.p,
      };
      EXPECT_EQ (q9host::event_log(), want);
      want.insert (want.end(), { "destroy_parser " + n.p, "free_parser " + n.p,
                                 "del_context " + n.c });
    }
    EXPECT_EQ (q9host::event_log(), want);
    EXPECT_TRUE (q9host::contexts().empty());
  }
}

TEST (CmdSolver, ContextMadeFromTheBridgedRecord)
{
  // The record filled by knobsync is the one the context is made from.
  params_ref p;
  p.set_bool (":produce-models", true);
  p.set_uint (":random-seed", 42);
  front_end_params record;
  knobsync (p, record);
  smtlib::cmd_solver s (record);
  EXPECT_TRUE (s.params.produce_models);
  ASSERT_EQ (q9host::contexts().size(), 1u);
  _Q9_context const *ctx = q9host::contexts()[0];
  EXPECT_EQ (ctx, s.context);
  EXPECT_TRUE (ctx->params.produce_models);
  EXPECT_EQ (ctx->params.random_seed, 42u);
}

TEST (CmdSolver, ThrowingInitialisationLeavesNothingBehind)
{
  live_counts before;
  front_end_params record;
  q9host::event_log().clear();
  q9host::fail_parser_init (true);
  EXPECT_THROW ({ smtlib::cmd_solver s (record); }, q9_exception);
  EXPECT_EQ (live_counts(), before);
  EXPECT_TRUE (q9host::contexts().empty());
  // The names come from the log itself: the solver is gone.
  Events const &log = q9host::event_log();
  ASSERT_EQ (log.size(), 7u);
  std::string c     = word_of (log[0], 1);
  std::string m     = word_of (log[0], 2);
  std::string p     = word_of (log[3], 1);
  Events const want = {
    "mk_context " + c + " " + m,
    "get_manager " + c,
    "create_parser " + p + " " + m + " 0",
    "init_parser " + p,
    "destroy_parser " + p,
    "free_parser " + p,
    "del_context " + c,
  };
  EXPECT_EQ (log, want);
  // The failure stays on until it is turned off.
  EXPECT_THROW ({ smtlib::cmd_solver s (record); }, q9_exception);
  EXPECT_EQ (live_counts(), before);
  q9host::fail_parser_init (false);
  smtlib::cmd_solver s (record);
  bool ok = false;
  EXPECT_EQ (run_commands (s, "(check-sat)", ok), "sat\n");
  EXPECT_TRUE (ok);
}

} // namespace
