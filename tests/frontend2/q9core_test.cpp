// The core's exception as the front end's caller meets it: a parser
// initialisation that fails in the core reaches the caller of the command
// solver as a q9_exception that says what failed, in a copy of its own that
// outlives the text it was made from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend2/knobsync.h"
#include "frontend2/q9core.h"
#include "frontend2/scriptrun.h"
#include "q9host/q9host.h"

namespace {

TEST (CoreException, ReachesTheCallerWithTheCoresMessage)
{
  front_end_params record;
  q9host::fail_parser_init (true);
  std::string what;
  try {
    smtlib::cmd_solver s (record);
  } catch (q9_exception const &e) {
    what = e.what();
  }
  q9host::fail_parser_init (false);
  EXPECT_EQ (what, "parser initialisation failed");
}

TEST (CoreException, KeepsItsOwnCopyOfTheMessage)
{
  char text[] = "first";
  q9_exception const e (text);
  std::strcpy (text, "other");
  EXPECT_STREQ (e.what(), "first");
  std::exception const &base = e;
  EXPECT_STREQ (base.what(), "first");
}

} // namespace
