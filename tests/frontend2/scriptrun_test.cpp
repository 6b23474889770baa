// The command solver over the stand-in core: runs and the sticky error
// code, statistics, the construction and destruction orders, and a
// throwing parser initialisation that leaves nothing behind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontend2/knobsync.h"
#include "frontend2/scriptrun.h"
#include "q9host/q9host.h"

namespace {

// Everything the stand-in counts, to compare before and after.
struct live_counts
{
  unsigned nodes                              = q9host::live_nodes();
  unsigned parsers                            = q9host::live_parsers();
  unsigned contexts                           = q9host::live_contexts();
  unsigned blocks                             = q9host::live_blocks();
  bool operator== (live_counts const &) const = default;
};

std::string
run (smtlib::cmd_solver &s, std::string const &commands, bool &ok)
{
  std::istringstream in (commands);
  std::ostringstream out;
  ok = s.solve_smt_commands (in, out);
  return out.str();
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
      EXPECT_EQ (run (s, r.commands, ok), r.out);
      EXPECT_EQ (ok, r.ok);
      EXPECT_EQ (s.error_code, r.error_code);
      EXPECT_EQ (s.get_error_code(), r.error_code);
    }
  }
  EXPECT_EQ (live_counts(), before);
}

TEST (CmdSolver, BothStatisticsPrintTheContextStatistics)
{
  front_end_params record;
  smtlib::cmd_solver s (record);
  bool ok = false;
  run (s, "(declare-const p Bool) (assert p) (check-sat)", ok);
  std::ostringstream plain, istats, direct;
  s.display_statistics (plain);
  s.display_istatistics (istats);
  Q9_display_statistics (s.context, direct);
  EXPECT_FALSE (plain.str().empty());
  EXPECT_EQ (plain.str(), istats.str());
  EXPECT_EQ (plain.str(), direct.str());
  EXPECT_NE (plain.str().find (":commands 3"), std::string::npos);
}

TEST (CmdSolver, ConstructionAndDestructionOrders)
{
  for (bool flag : { false, true }) {
    front_end_params record;
    record.parser_flag = flag;
    q9host::event_log().clear();
    {
      smtlib::cmd_solver s (record);
      ASSERT_TRUE (s.parser);
      EXPECT_EQ (&Q9_get_manager (s.context), &Q9_get_manager (s.context));
    }
    std::vector<std::string> const want = {
      "mk_context",
      "get_manager",
      std::string ("create_parser ") + (flag ? "1" : "0"),
      "init_parser",
      "get_manager", // the test's own two calls
      "get_manager",
      "destroy_parser",
      "del_context",
    };
    EXPECT_EQ (q9host::event_log(), want);
  }
}

TEST (CmdSolver, ContextMadeFromTheBridgedRecord)
{
  // The record filled by knobsync is the one the context is made from.
  params_ref p;
  p.set_bool (":produce-models", true);
  front_end_params record;
  knobsync (p, record);
  smtlib::cmd_solver s (record);
  EXPECT_TRUE (s.params.produce_models);
}

TEST (CmdSolver, ThrowingInitialisationLeavesNothingBehind)
{
  live_counts before;
  front_end_params record;
  q9host::event_log().clear();
  q9host::fail_next_parser_init (true);
  EXPECT_THROW ({ smtlib::cmd_solver s (record); }, q9_exception);
  EXPECT_EQ (live_counts(), before);
  std::vector<std::string> const want = {
    "mk_context",  "get_manager",    "create_parser 0",
    "init_parser", "destroy_parser", "del_context",
  };
  EXPECT_EQ (q9host::event_log(), want);
  // The failure was one-shot: the next solver works.
  smtlib::cmd_solver s (record);
  bool ok = false;
  EXPECT_EQ (run (s, "(check-sat)", ok), "sat\n");
  EXPECT_TRUE (ok);
}

} // namespace
