// Stand-in for the second solver's core: the parts of frontend2/q9core.h
// made real enough for tests and benchmarks, plus the hooks they use to
// look inside (live counts, call logs, forced failures).  Front-end modules
// never include this header.
//
// Terms are q9host::node records in memory::allocate blocks.  Every live
// node, parser, context and block is counted, so a test can tell that what
// it made has been given back.  All state is process-wide and unguarded.
#ifndef VORLANE_Q9HOST_Q9HOST_H
#define VORLANE_Q9HOST_Q9HOST_H

#include <cstdint>
#include <string>
#include <vector>

#include "frontend2/q9core.h"

namespace q9host {

// Family of the datalog domain (the basic family is 0).
constexpr int dl_family_id = 1;
// Family of uninterpreted constants.
constexpr int user_family_id = 2;

// What a node is.
enum node_kind
{
  NODE_APP,      // an application: family, kind and arguments
  NODE_CONSTANT, // an uninterpreted constant with a name
  NODE_NUMERAL   // a constant of the datalog domain with a value
};

struct node : expr
{
  node()
      : what (NODE_APP), family_id (0), kind (0), boolean (false), value (0),
        num_args (0), args{ nullptr, nullptr }
  {}

  node_kind what;      // which of the fields below are meaningful
  int family_id;       // family of the application or constant
  int kind;            // kind within the family
  bool boolean;        // whether the term is Boolean
  std::uint64_t value; // NODE_NUMERAL: the constant's value
  std::string name;    // NODE_CONSTANT: the name
  unsigned num_args;   // NODE_APP: 1 or 2 arguments, each held
  expr *args[2];       // NODE_APP: the arguments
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

// Live objects of the stand-in.
unsigned live_nodes();    // terms not yet disposed of, shared ones included
unsigned live_parsers();  // parsers made and not yet destroyed
unsigned live_contexts(); // contexts made and not yet deleted
unsigned live_blocks();   // memory::allocate blocks not given back
std::uint64_t allocation_count(); // memory::allocate calls so far

// Makes string_hash return `value` for every text while `on` (to force
// collisions); off by default.
void set_constant_hash (bool on, unsigned value = 0);
// Makes the initialisation of the next parser throw a q9_exception.
void fail_next_parser_init (bool on);

// Every parameter getter call, as "<getter> <key> <default>", in order.
std::vector<std::string> &params_read_log();
// Every expression try_get_constant was asked about, in order.
std::vector<expr *> &constant_queries();
// Context and parser events in order: "mk_context", "get_manager",
// "create_parser <flag>", "init_parser", "destroy_parser", "del_context".
std::vector<std::string> &event_log();

} // namespace q9host

#endif
