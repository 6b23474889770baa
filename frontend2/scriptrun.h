// A small owner that runs SMT-LIB command streams against a fresh context
// of the second solver.  It owns the context and the parser made over the
// context's manager; the parameter record is the caller's and must outlive
// the solver.  The parser is always destroyed before its context.
#ifndef VORLANE_FRONTEND2_SCRIPTRUN_H
#define VORLANE_FRONTEND2_SCRIPTRUN_H

#include <iosfwd>

#include "frontend2/q9core.h"

namespace smtlib {

// Error code after a run whose commands failed.
constexpr int CMD_SOLVER_ERROR = 103;

class cmd_solver
{
public:
  // Makes the context from `record`, then the parser over its manager with
  // the record's parser_flag, then initialises the parser.  Exceptions of
  // the core pass on; whatever was made before one is destroyed first (the
  // parser, then the context).
  explicit cmd_solver (front_end_params &record);
  cmd_solver (cmd_solver const &)            = delete;
  cmd_solver &operator= (cmd_solver const &) = delete;
  ~cmd_solver();

  // The parser's verdict on the commands of `in`; a failure sets
  // error_code to 103 for good.  Responses go to `out`.
  bool solve_smt_commands (std::istream &in, std::ostream &out);
  // Both print the context's statistics; they behave identically.
  void display_statistics (std::ostream &out) const;
  void display_istatistics (std::ostream &out) const;

  int
  get_error_code() const
  {
    return error_code;
  }

  // The fields are public for the owner to read; only the solver changes
  // them.
  front_end_params &params;          // the record given at construction
  _Q9_context *context;              // made from `params`; owned
  scoped_ptr<smtlib::parser> parser; // over the context's manager; owned
  int error_code;                    // 0, or 103 once a run has failed
};

} // namespace smtlib

#endif
