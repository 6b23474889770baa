// Test support: one run of a command stream through the command solver of
// the second front end, giving back what it wrote and its verdict.
#ifndef VORLANE_TESTS_SUPPORT_COMMAND_RUN_HPP
#define VORLANE_TESTS_SUPPORT_COMMAND_RUN_HPP

#include <sstream>
#include <string>

#include "frontend2/scriptrun.h"

namespace vorlane_test {

// What `s` writes for `commands`; `ok` is set to the run's verdict.
inline std::string
run_commands (smtlib::cmd_solver &s, std::string const &commands, bool &ok)
{
  std::istringstream in (commands);
  std::ostringstream out;
  ok = s.solve_smt_commands (in, out);
  return out.str();
}

}  // namespace vorlane_test

#endif
