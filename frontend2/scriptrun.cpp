// The command solver: construction and destruction orders are fixed
// (context, parser, initialisation; parser gone before context), and the
// error code only ever moves from 0 to 103.
#include "frontend2/scriptrun.h"

namespace smtlib {

cmd_solver::cmd_solver (front_end_params &record)
    : params (record), context (Q9_mk_context_from_params (record)),
      error_code (0)
{
  try {
    bool flag      = params.parser_flag;
    ast_manager &m = Q9_get_manager (context);
    parser         = smtlib::parser::create (m, flag);
    parser->initialize();
  } catch (...) {
    // No destructor runs for a half-made solver: give back what it owns,
    // the parser first since it works over the context's manager.
    parser = nullptr;
    Q9_del_context (context);
    throw;
  }
}

cmd_solver::~cmd_solver()
{
  parser = nullptr;
  Q9_del_context (context);
}

bool
cmd_solver::solve_smt_commands (std::istream &in, std::ostream &out)
{
  if (parser->parse_commands (context, in, out)) return true;
  error_code = CMD_SOLVER_ERROR;
  return false;
}

void
cmd_solver::display_statistics (std::ostream &out) const
{
  Q9_display_statistics (context, out);
}

void
cmd_solver::display_istatistics (std::ostream &out) const
{
  Q9_display_statistics (context, out);
}

} // namespace smtlib
