// Stand-in option store, public vorlane_ functions and scripted parser back
// ends.  The script and the records of the back ends live in one ParseState
// behind VorlCore::parse_state, created on first use and freed by the fini
// hook; it is host bookkeeping and not counted on the instance's manager, so
// the manager shows only what the driver and the back-end parsers hold.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/runtime/vorlmem.h"
#include "host/vorlhost_internal.hpp"
#include "host/vorlhost_parse.h"

// A back-end parser; everything it holds is on the instance's manager.
struct VorlParser
{
  Vorl *vorl;
  int32_t backend; // VORL_HOST_BACKEND_...
  int32_t ninputs; // inputs made by parse, owned
  VorlNode **inputs;
  int32_t noutputs; // outputs made by parse, owned
  VorlNode **outputs;
  char *error; // copy of the scripted text, or null
};

namespace {

struct ParseState
{
  // The script.
  std::vector<int32_t> output_widths;
  int32_t ninputs = 0;
  int32_t logic   = 0;
  int32_t status  = 0;
  int32_t result  = 0;
  bool fail       = false;
  std::string error;
  // Records.
  int32_t backend = VORL_HOST_BACKEND_NONE;
  int32_t inits   = 0;
  int32_t parses  = 0;
  int32_t resets  = 0;
  VorlParseOpt opt{};
  bool prefix_given = false;
  std::string prefix;
  std::string bytes;
  bool named = false;
  std::string file_name;
  std::vector<int32_t> output_ids;
};

ParseState &
state (Vorl *vorl)
{
  VorlCore *core = vorl_host_core (vorl);
  if (!core->parse_state) core->parse_state = new ParseState();
  return *static_cast<ParseState *> (core->parse_state);
}

template <int32_t Backend>
VorlParser *
init_parser (Vorl *vorl, VorlParseOpt *opt)
{
  ParseState &st = state (vorl);
  st.inits++;
  st.opt       = *opt;
  auto *parser = static_cast<VorlParser *> (
      vorl_calloc (vorl->mm, 1, sizeof (VorlParser)));
  parser->vorl    = vorl;
  parser->backend = Backend;
  return parser;
}

VorlNode **
new_vars (Vorl *vorl, const std::vector<int32_t> &widths)
{
  auto *nodes = static_cast<VorlNode **> (
      vorl_malloc (vorl->mm, widths.size() * sizeof (VorlNode *)));
  for (size_t i = 0; i < widths.size(); i++)
    nodes[i] = vorl_host_var (vorl, widths[i], nullptr);
  return nodes;
}

void
release_vars (Vorl *vorl, VorlNode **nodes, int32_t n)
{
  for (int32_t i = 0; i < n; i++)
    vorl_release_exp (vorl, nodes[i]);
  vorl_free (vorl->mm, nodes, static_cast<size_t> (n) * sizeof (VorlNode *));
}

// Reads the prefix, then the stream to its end, recording both.
void
read_input (ParseState &st, VorlCharStack *prefix, FILE *infile)
{
  st.prefix_given = prefix != nullptr;
  st.prefix.clear();
  if (prefix && prefix->start) st.prefix.assign (prefix->start, prefix->top);
  st.bytes = st.prefix;
  for (int ch; (ch = std::getc (infile)) != EOF;)
    st.bytes.push_back (static_cast<char> (ch));
}

char *
parse (VorlParser *parser,
       VorlCharStack *prefix,
       FILE *infile,
       const char *infile_name,
       VorlParseResult *res)
{
  Vorl *vorl     = parser->vorl;
  ParseState &st = state (vorl);
  st.parses++;
  st.backend   = parser->backend;
  st.named     = true;
  st.file_name = infile_name;
  read_input (st, prefix, infile);

  parser->ninputs  = st.ninputs;
  parser->inputs   = new_vars (vorl, std::vector<int32_t> (st.ninputs, 1));
  parser->noutputs = static_cast<int32_t> (st.output_widths.size());
  parser->outputs  = new_vars (vorl, st.output_widths);
  st.output_ids.clear();
  for (int32_t i = 0; i < parser->noutputs; i++)
    st.output_ids.push_back (parser->outputs[i]->id);

  res->logic    = st.logic;
  res->status   = st.status;
  res->result   = st.result;
  res->ninputs  = parser->ninputs;
  res->inputs   = parser->inputs;
  res->noutputs = parser->noutputs;
  res->outputs  = parser->outputs;
  if (!st.fail) return nullptr;
  parser->error = vorl_strdup (vorl->mm, st.error.c_str());
  return parser->error;
}

void
reset (VorlParser *parser)
{
  Vorl *vorl = parser->vorl;
  state (vorl).resets++;
  release_vars (vorl, parser->inputs, parser->ninputs);
  release_vars (vorl, parser->outputs, parser->noutputs);
  vorl_freestr (vorl->mm, parser->error);
  vorl_free (vorl->mm, parser, sizeof *parser);
}

const VorlParserAPI vorl_api
    = { init_parser<VORL_HOST_BACKEND_VORL>, reset, parse };
const VorlParserAPI smt1_api
    = { init_parser<VORL_HOST_BACKEND_SMT1>, reset, parse };
const VorlParserAPI smt2_api
    = { init_parser<VORL_HOST_BACKEND_SMT2>, reset, parse };

} // namespace

void
vorl_host_parse_fini (Vorl *vorl)
{
  VorlCore *core = vorl_host_core (vorl);
  delete static_cast<ParseState *> (core->parse_state);
  core->parse_state = nullptr;
}

extern "C" {

/* --- option store --- */

int32_t
vorl_get_opt_val (Vorl *vorl, const char *name)
{
  VorlCore *core = vorl_host_core (vorl);
  if (std::string (name) == "verbosity") return core->verbosity;
  auto it = core->options.find (name);
  return it == core->options.end() ? 0 : it->second;
}

void
vorl_host_set_opt_val (Vorl *vorl, const char *name, int32_t value)
{
  VorlCore *core = vorl_host_core (vorl);
  if (std::string (name) == "verbosity")
    core->verbosity = value;
  else
    core->options[name] = value;
}

/* --- public solver functions --- */

int32_t
vorlane_get_width (Vorl *vorl, VorlNode *exp)
{
  (void)vorl;
  return vorl_host_width (exp);
}

VorlNode *
vorlane_redor (Vorl *vorl, VorlNode *exp)
{
  return vorl_host_node (vorl, VORL_PROXY_NODE, 1, 1, exp, nullptr, nullptr);
}

VorlNode *
vorlane_copy (Vorl *vorl, VorlNode *exp)
{
  return vorl_copy_exp (vorl, exp);
}

void
vorlane_assert (Vorl *vorl, VorlNode *exp)
{
  if (vorlane_get_width (vorl, exp) != 1) {
    std::fprintf (stderr, "vorlane_assert: node of width %d asserted\n",
                  vorlane_get_width (vorl, exp));
    std::abort();
  }
  vorl_host_core (vorl)->assertions.push_back (vorl_copy_exp (vorl, exp));
}

void
vorlane_release (Vorl *vorl, VorlNode *exp)
{
  vorl_release_exp (vorl, exp);
}

/* --- back ends --- */

const VorlParserAPI *
vorl_vorl_parser_api (void)
{
  return &vorl_api;
}

const VorlParserAPI *
vorl_smt_parser_api (void)
{
  return &smt1_api;
}

const VorlParserAPI *
vorl_smt2_parser_api (void)
{
  return &smt2_api;
}

/* --- the script --- */

void
vorl_host_parse_set_outputs (Vorl *vorl,
                             int32_t noutputs,
                             const int32_t *widths)
{
  state (vorl).output_widths.assign (widths, widths + noutputs);
}

void
vorl_host_parse_set_inputs (Vorl *vorl, int32_t ninputs)
{
  state (vorl).ninputs = ninputs;
}

void
vorl_host_parse_set_logic (Vorl *vorl, int32_t logic)
{
  state (vorl).logic = logic;
}

void
vorl_host_parse_set_status (Vorl *vorl, int32_t status)
{
  state (vorl).status = status;
}

void
vorl_host_parse_set_result (Vorl *vorl, int32_t result)
{
  state (vorl).result = result;
}

void
vorl_host_parse_set_error (Vorl *vorl, const char *text)
{
  ParseState &st = state (vorl);
  st.fail        = text != nullptr;
  st.error       = text ? text : "";
}

/* --- records --- */

int32_t
vorl_host_parse_backend (Vorl *vorl)
{
  return state (vorl).backend;
}

int32_t
vorl_host_parse_inits (Vorl *vorl)
{
  return state (vorl).inits;
}

int32_t
vorl_host_parse_parses (Vorl *vorl)
{
  return state (vorl).parses;
}

int32_t
vorl_host_parse_resets (Vorl *vorl)
{
  return state (vorl).resets;
}

VorlParseOpt
vorl_host_parse_opt (Vorl *vorl)
{
  return state (vorl).opt;
}

int32_t
vorl_host_parse_prefix_given (Vorl *vorl)
{
  return state (vorl).prefix_given ? 1 : 0;
}

const char *
vorl_host_parse_prefix (Vorl *vorl, size_t *len)
{
  const std::string &s = state (vorl).prefix;
  *len                 = s.size();
  return s.data();
}

const char *
vorl_host_parse_bytes (Vorl *vorl, size_t *len)
{
  const std::string &s = state (vorl).bytes;
  *len                 = s.size();
  return s.data();
}

const char *
vorl_host_parse_file_name (Vorl *vorl)
{
  ParseState &st = state (vorl);
  return st.named ? st.file_name.c_str() : nullptr;
}

int32_t
vorl_host_parse_output_id (Vorl *vorl, int32_t i)
{
  return state (vorl).output_ids.at (static_cast<size_t> (i));
}

int32_t
vorl_host_num_assertions (Vorl *vorl)
{
  return static_cast<int32_t> (vorl_host_core (vorl)->assertions.size());
}

VorlNode *
vorl_host_assertion (Vorl *vorl, int32_t i)
{
  return vorl_host_core (vorl)->assertions.at (static_cast<size_t> (i));
}

} // extern "C"
