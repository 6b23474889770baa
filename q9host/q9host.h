// Stand-in for the second solver's core: the parts of frontend2/q9core.h
// made real enough for tests and benchmarks, plus the hooks they use to
// look inside (live objects, an event log, scripted parser runs, forced
// failures).  Front-end modules never include this header.
//
// Terms are q9host::node records in memory::allocate blocks.  Each manager
// shares structurally equal applications (same family, kind and argument
// nodes give the same node) and keeps them until their count falls to
// zero; every node records the manager that made it and a serial number
// that is never reused, so a test can ask after a node that may be gone.
// Constants and numerals are not shared: each call makes a fresh node, as
// for constants of distinct sorts.  Every live node, parser, context and
// block is counted.  A call on a context or parser that is gone is a
// misuse: the stand-in names the call on standard error and aborts, instead
// of reading freed memory.  All state is process-wide and unguarded.
#ifndef VORLANE_Q9HOST_Q9HOST_H
#define VORLANE_Q9HOST_Q9HOST_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frontend2/q9core.h"

namespace q9host {

// Family of the datalog domain (the basic family is 0).
constexpr int DL_FAMILY_ID = 1;
// Family of uninterpreted constants.
constexpr int USER_FAMILY_ID = 2;

// What a node is.
enum node_kind
{
  NODE_APP,      // an application: family, kind and arguments
  NODE_CONSTANT, // an uninterpreted constant with a name
  NODE_NUMERAL   // a constant of the datalog domain with a value
};

struct node : expr
{
  node_kind what      = NODE_APP; // which of the fields below are meaningful
  int family_id       = 0;        // family of the application or constant
  int kind            = 0;        // kind within the family
  bool boolean        = false;    // whether the term is Boolean
  std::uint64_t value = 0;        // NODE_NUMERAL: the constant's value
  std::string name;               // NODE_CONSTANT: the name
  unsigned num_args    = 0;       // NODE_APP: 0 to 2 arguments, each held
  expr *args[2]        = {};      // NODE_APP: the arguments
  ast_manager *manager = nullptr; // the manager that made the node
  std::uint64_t serial = 0;       // unique for the whole run, from 1
};

inline node *
to_node (expr *e)
{
  return static_cast<node *> (e);
}

// Makes an uninterpreted constant (count 0).
expr *mk_constant (ast_manager &m, char const *name, bool boolean);
// Makes a constant of the datalog domain (count 0); `boolean` marks it
// Boolean, which the domain itself never does (tests use it to reach the
// equivalence rule).
expr *mk_numeral (ast_manager &m, std::uint64_t value, bool boolean = false);

// ---------------------------------------------------------------- liveness

unsigned live_nodes();    // terms not yet disposed of, shared ones included
unsigned live_contexts(); // contexts made and not yet deleted
unsigned live_blocks();   // memory::allocate blocks not given back
std::uint64_t allocation_count(); // memory::allocate calls so far
// Parser blocks made by smtlib::parser::create and not yet given back to
// memory::deallocate.
unsigned live_parsers();
// Parsers made and not yet destroyed (their destructor has not run).
unsigned parsers_not_destroyed();

// The serial number of a live node; keep it to ask about the node later.
std::uint64_t serial_of (expr const *e);
// Whether the node with that serial number has not been disposed of.
bool is_alive (std::uint64_t serial);
// Nodes that `m`'s delete_node has disposed of since `m` was made,
// whichever manager made them.
unsigned disposed_count (ast_manager const &m);

// ---------------------------------------------------------------- contexts

} // namespace q9host

// A context: its manager, a copy of the record it was made from, its
// declared constants and asserted terms, and its statistics.
struct _Q9_context
{
  explicit _Q9_context (front_end_params const &p);
  _Q9_context (_Q9_context const &)            = delete;
  _Q9_context &operator= (_Q9_context const &) = delete;
  ~_Q9_context();

  front_end_params params; // copy of the record it was made from
  ast_manager manager;     // all terms of the context
  std::map<std::string, expr *> constants; // declared names, each held
  std::vector<expr *> assertions;          // asserted terms, each held
  unsigned commands = 0;                   // commands run
  unsigned checks   = 0;                   // check-sat commands run
  unsigned failures = 0;                   // failed command runs
  std::uint64_t serial;                    // unique for the whole run
};

namespace q9host {

// The live contexts, oldest first.
std::vector<_Q9_context *> const &contexts();

// "<letter><serial>", the name an object has in the event log.  Built by
// appending, because g++ 12 at -O3 reports a false -Wrestrict for a
// literal + std::to_string.
inline std::string
serial_name (char letter, std::uint64_t serial)
{
  std::string s (1, letter);
  s += std::to_string (serial);
  return s;
}
// Names the event log uses: "m<serial>" for a manager, "c<serial>" for a
// context, "p<serial>" for a parser.  A manager that is gone is "m?"; a
// context or parser that is gone is a misuse.
std::string name_of (ast_manager const &m);
std::string name_of (_Q9_context const *ctx);
std::string name_of (smtlib::parser const *p);

// Every call the front end makes into the contexts and parsers, in order:
//   "mk_context c1 m1"        a context made, with its manager
//   "get_manager c1"
//   "create_parser p1 m1 0"   a parser made over a manager, with its flag
//   "init_parser p1"
//   "parse_commands p1 c1"    a command run of a parser against a context
//   "display_statistics c1"
//   "destroy_parser p1"       its destructor ran
//   "free_parser p1"          its block went back to memory::deallocate
//   "del_context c1"
std::vector<std::string> &event_log();

// ---------------------------------------------------------------- steering

// Where a scripted reply takes the text its run read.
inline constexpr char INPUT_MARK[] = "{input}";
// Makes the next command run of any parser read its command stream to the
// end, write `reply` to its response stream with every INPUT_MARK replaced
// by the text read, and return `verdict`, without running the small
// interpreter.  Calls queue up; each run takes the oldest.
void script_next_run (bool verdict, std::string reply);
// Scripted runs not yet taken.
std::size_t scripted_runs_pending();
// Drops every scripted run not yet taken.
void clear_scripted_runs();
// Makes string_hash return `value` for every text while `on` (to force
// collisions); off by default.
void set_constant_hash (bool on, unsigned value = 0);
// While `on`, every parser initialisation throws a q9_exception; off by
// default.
void fail_parser_init (bool on);

// Every parameter getter call, as "<getter> <key> <default>", in order.
std::vector<std::string> &params_read_log();
// Every expression try_get_constant was asked about, in order.
std::vector<expr *> &constant_queries();

// ---------------------------------------------------------------- internal

// Between the stand-in's own files: a block whose release the event log
// records as "free_<label>" (the parser's), the labelled blocks not yet
// given back, the serial counter, and the stop at a misuse.
void label_block (void *block, std::string label);
unsigned labelled_blocks_held();
[[noreturn]] void misuse (char const *call, char const *object);
std::uint64_t next_serial();
void log_event (std::string e);

} // namespace q9host

#endif
