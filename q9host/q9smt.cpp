// Stand-in core, part three: contexts and the SMT-LIB parser.  A context
// (declared in q9host.h so tests can read it) owns a manager, a copy of its
// parameter record, its declared constants and asserted terms, and its
// statistics.  A parser works over a manager and holds a reference on the
// last term it built, so it must be destroyed while that manager lives (the
// sanitizers catch the wrong order).  Every call into a context or parser
// is written to the event log.
//
// The command language is a small subset: set-option, set-info,
// declare-const, declare-fun (no parameters), assert over true, false,
// declared constants, not, and, or and =, check-sat, echo, get-info :name
// and exit.  The creation flag is only recorded in the event log.  The first
// malformed or unknown command writes one error line and ends the run with
// false.  A run scripted by q9host::script_next_run reads the stream too,
// but only to echo it through its reply.
#include <cctype>
#include <deque>
#include <istream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend2/q9core.h"
#include "q9host/q9host.h"

namespace {

bool g_fail_parser_init = false;

using q9host::log_event;
using q9host::name_of;

std::vector<_Q9_context *> &
live_context_list()
{
  static std::vector<_Q9_context *> live;
  return live;
}

// `ctx`, after checking that it is a context not yet deleted: `call` on
// any other pointer would read freed memory.
_Q9_context *
live (_Q9_context const *ctx, char const *call)
{
  for (_Q9_context *c : live_context_list())
    if (c == ctx) return c;
  q9host::misuse (call, "context");
}

// Parsers whose destructor has not run.
std::unordered_set<smtlib::parser const *> &
live_parser_set()
{
  static std::unordered_set<smtlib::parser const *> live;
  return live;
}

// Scripted outcomes of the next command runs, oldest first.
struct scripted_run
{
  bool verdict;      // what parse_commands returns
  std::string reply; // what it writes, with the input at each INPUT_MARK
};

std::string
read_all (std::istream &in)
{
  return { std::istreambuf_iterator<char> (in),
           std::istreambuf_iterator<char>() };
}

// The reply of a scripted run that read `input`.
std::string
fill_reply (std::string reply, std::string const &input)
{
  std::string_view mark = q9host::INPUT_MARK;
  std::size_t at        = reply.find (mark);
  while (at != std::string::npos) {
    reply.replace (at, mark.size(), input);
    at = reply.find (mark, at + input.size()); // past the text put in
  }
  return reply;
}

std::deque<scripted_run> &
scripted_runs()
{
  static std::deque<scripted_run> runs;
  return runs;
}

template <typename T, typename... A>
T *
alloc (A &&...args)
{
  void *block = memory::allocate (sizeof (T));
  return new (block) T (static_cast<A &&> (args)...);
}

} // namespace

_Q9_context::_Q9_context (front_end_params const &p)
    : params (p), serial (q9host::next_serial())
{
  live_context_list().push_back (this);
}

_Q9_context::~_Q9_context()
{
  for (auto &d : constants)
    manager.dec_ref (d.second);
  for (expr *a : assertions)
    manager.dec_ref (a);
  std::erase (live_context_list(), this);
}

_Q9_context *
Q9_mk_context_from_params (front_end_params const &params)
{
  _Q9_context *c = alloc<_Q9_context> (params);
  log_event ("mk_context " + name_of (c) + " " + name_of (c->manager));
  return c;
}

ast_manager &
Q9_get_manager (_Q9_context *ctx)
{
  live (ctx, "Q9_get_manager");
  log_event ("get_manager " + name_of (ctx));
  return ctx->manager;
}

void
Q9_display_statistics (_Q9_context *ctx, std::ostream &out)
{
  live (ctx, "Q9_display_statistics");
  log_event ("display_statistics " + name_of (ctx));
  out << "(:commands " << ctx->commands << "\n :declarations "
      << ctx->constants.size() << "\n :assertions " << ctx->assertions.size()
      << "\n :checks " << ctx->checks << "\n :failures " << ctx->failures
      << ")\n";
}

void
Q9_del_context (_Q9_context *ctx)
{
  live (ctx, "Q9_del_context");
  log_event ("del_context " + name_of (ctx));
  dealloc (ctx);
}

namespace {

// One s-expression: an atom (text) or a list.
struct sexpr
{
  bool is_list   = false;
  bool is_string = false;   // an atom written in double quotes
  std::string text;         // the atom
  std::vector<sexpr> items; // the list
  unsigned line = 0;        // where it starts
};

struct parse_error
{
  unsigned line;
  std::string msg;
};

class reader
{
public:
  explicit reader (std::string text) : m_text (std::move (text)) {}

  // False at the end of the input.
  bool
  next (sexpr &out)
  {
    skip();
    if (m_pos == m_text.size()) return false;
    out = read();
    return true;
  }

private:
  void
  skip()
  {
    while (m_pos < m_text.size()) {
      char c = m_text[m_pos];
      if (c == ';') {
        while (m_pos < m_text.size() && m_text[m_pos] != '\n')
          ++m_pos;
      } else if (std::isspace (static_cast<unsigned char> (c))) {
        if (c == '\n') ++m_line;
        ++m_pos;
      } else {
        return;
      }
    }
  }

  sexpr
  read()
  {
    sexpr s;
    s.line = m_line;
    char c = m_text[m_pos];
    if (c == ')') throw parse_error{ m_line, "unexpected ')'" };
    if (c == '(') {
      ++m_pos;
      s.is_list = true;
      for (;;) {
        skip();
        if (m_pos == m_text.size())
          throw parse_error{ s.line, "unbalanced '('" };
        if (m_text[m_pos] == ')') {
          ++m_pos;
          return s;
        }
        s.items.push_back (read());
      }
    }
    if (c == '"') {
      s.is_string = true;
      for (++m_pos; m_pos < m_text.size() && m_text[m_pos] != '"'; ++m_pos)
        s.text += m_text[m_pos];
      if (m_pos == m_text.size())
        throw parse_error{ s.line, "unterminated string" };
      ++m_pos;
      return s;
    }
    while (m_pos < m_text.size()) {
      c = m_text[m_pos];
      if (std::isspace (static_cast<unsigned char> (c)) || c == '(' || c == ')'
          || c == ';' || c == '"')
        break;
      s.text += c;
      ++m_pos;
    }
    return s;
  }

  std::string m_text;    // the whole command stream
  std::size_t m_pos = 0; // next byte to read
  unsigned m_line   = 1; // line of m_pos
};

bool
is_symbol (sexpr const &s)
{
  return !s.is_list && !s.is_string && !s.text.empty() && s.text[0] != ':';
}

class stand_in_parser : public smtlib::parser
{
public:
  explicit stand_in_parser (ast_manager &m)
      : m_manager (m), m_last (m), m_serial (q9host::next_serial())
  {
    live_parser_set().insert (this);
  }
  ~stand_in_parser() override
  {
    log_event ("destroy_parser " + name());
    live_parser_set().erase (this);
  }

  std::string
  name() const
  {
    return q9host::serial_name ('p', m_serial);
  }

  void
  initialize() override
  {
    log_event ("init_parser " + name());
    if (g_fail_parser_init) {
      throw q9_exception ("parser initialisation failed");
    }
    m_ready = true;
  }

  void
  set_error_echo (bool on) override
  {
    m_echo = on;
  }

  bool
  parse_commands (_Q9_context *ctx,
                  std::istream &in,
                  std::ostream &out) override
  {
    live (ctx, "parse_commands");
    log_event ("parse_commands " + name() + " " + name_of (ctx));
    if (!scripted_runs().empty()) {
      scripted_run run = std::move (scripted_runs().front());
      scripted_runs().pop_front();
      out << fill_reply (std::move (run.reply), read_all (in));
      return run.verdict;
    }
    reader r (read_all (in));
    try {
      if (!m_ready) throw parse_error{ 1, "parser not initialised" };
      if (&ctx->manager != &m_manager)
        throw parse_error{ 1, "context of another manager" };
      sexpr cmd;
      while (r.next (cmd)) {
        ++ctx->commands;
        if (!run (ctx, cmd, out)) break;
      }
    } catch (parse_error const &e) {
      ++ctx->failures;
      if (m_echo) out << "(error \"line " << e.line << ": " << e.msg << "\")\n";
      return false;
    }
    return true;
  }

private:
  // False after (exit).
  bool
  run (_Q9_context *ctx, sexpr const &cmd, std::ostream &out)
  {
    if (!cmd.is_list || cmd.items.empty() || !is_symbol (cmd.items[0]))
      throw parse_error{ cmd.line, "command expected" };
    std::string const &name = cmd.items[0].text;
    std::size_t n           = cmd.items.size();
    if ((name == "set-option" || name == "set-info") && n == 3) return true;
    if (name == "declare-const" && n == 3 && is_symbol (cmd.items[1])) {
      declare (ctx, cmd.items[1], cmd.items[2]);
      return true;
    }
    if (name == "declare-fun" && n == 4 && is_symbol (cmd.items[1])
        && cmd.items[2].is_list && cmd.items[2].items.empty()) {
      declare (ctx, cmd.items[1], cmd.items[3]);
      return true;
    }
    if (name == "assert" && n == 2) {
      expr *t = term (ctx, cmd.items[1]);
      m_manager.inc_ref (t);
      ctx->assertions.push_back (t);
      m_last = t;
      return true;
    }
    if (name == "check-sat" && n == 1) {
      ++ctx->checks;
      bool unsat = false;
      for (expr *a : ctx->assertions)
        unsat = unsat || a == m_manager.mk_false();
      out << (unsat ? "unsat" : "sat") << "\n";
      return true;
    }
    if (name == "echo" && n == 2 && cmd.items[1].is_string) {
      out << cmd.items[1].text << "\n";
      return true;
    }
    if (name == "get-info" && n == 2 && cmd.items[1].text == ":name") {
      out << "(:name \"q9host\")\n";
      return true;
    }
    if (name == "exit" && n == 1) return false;
    throw parse_error{ cmd.line, "unsupported command '" + name + "'" };
  }

  void
  declare (_Q9_context *ctx, sexpr const &sym, sexpr const &sort)
  {
    if (sort.is_list || sort.is_string)
      throw parse_error{ sort.line, "sort expected" };
    if (ctx->constants.count (sym.text) != 0)
      throw parse_error{ sym.line, "'" + sym.text + "' already declared" };
    expr *c = q9host::mk_constant (m_manager, sym.text.c_str(),
                                   sort.text == "Bool");
    m_manager.inc_ref (c);
    ctx->constants.emplace (sym.text, c);
  }

  // A term with count 0 unless it is shared or declared.
  expr *
  term (_Q9_context *ctx, sexpr const &s)
  {
    if (is_symbol (s)) {
      if (s.text == "true") return m_manager.mk_true();
      if (s.text == "false") return m_manager.mk_false();
      auto it = ctx->constants.find (s.text);
      if (it == ctx->constants.end())
        throw parse_error{ s.line, "unknown constant '" + s.text + "'" };
      return it->second;
    }
    if (!s.is_list || s.items.empty() || !is_symbol (s.items[0]))
      throw parse_error{ s.line, "term expected" };
    std::string const &op = s.items[0].text;
    int basic             = m_manager.get_basic_family_id();
    if (op == "not" && s.items.size() == 2)
      return m_manager.mk_app (basic, BASIC_NOT, term (ctx, s.items[1]));
    int kind = op == "and"  ? BASIC_AND
               : op == "or" ? BASIC_OR
               : op == "="  ? BASIC_EQ
                            : -1;
    if (kind < 0 || s.items.size() != 3)
      throw parse_error{ s.line, "unsupported term" };
    // Both operands are held while the application is made.
    expr_ref a (term (ctx, s.items[1]), m_manager);
    expr_ref b (term (ctx, s.items[2]), m_manager);
    if (kind == BASIC_EQ && m_manager.is_bool (a)) kind = BASIC_IFF;
    return m_manager.mk_app (basic, kind, a, b);
  }

  ast_manager &m_manager; // where every term is made
  bool m_ready = false;   // initialised
  bool m_echo  = true;    // write errors to the response stream
  expr_ref m_last;        // the last asserted term
  std::uint64_t m_serial; // names the parser in the event log
};

} // namespace

smtlib::parser::~parser() = default;

smtlib::parser *
smtlib::parser::create (ast_manager &m, bool flag)
{
  stand_in_parser *p = alloc<stand_in_parser> (m);
  q9host::label_block (static_cast<smtlib::parser *> (p),
                       "parser " + p->name());
  log_event ("create_parser " + p->name() + " " + name_of (m) + " "
             + (flag ? "1" : "0"));
  return p;
}

namespace q9host {

unsigned
live_parsers()
{
  return labelled_blocks_held();
}

unsigned
parsers_not_destroyed()
{
  return static_cast<unsigned> (live_parser_set().size());
}

unsigned
live_contexts()
{
  return static_cast<unsigned> (live_context_list().size());
}

std::vector<_Q9_context *> const &
contexts()
{
  return live_context_list();
}

std::string
name_of (_Q9_context const *ctx)
{
  return serial_name ('c', live (ctx, "name_of")->serial);
}

std::string
name_of (smtlib::parser const *p)
{
  if (live_parser_set().count (p) == 0) misuse ("name_of", "parser");
  return static_cast<stand_in_parser const *> (p)->name();
}

void
script_next_run (bool verdict, std::string reply)
{
  scripted_runs().push_back (scripted_run{ verdict, std::move (reply) });
}

std::size_t
scripted_runs_pending()
{
  return scripted_runs().size();
}

void
clear_scripted_runs()
{
  scripted_runs().clear();
}

void
fail_parser_init (bool on)
{
  g_fail_parser_init = on;
}

} // namespace q9host
