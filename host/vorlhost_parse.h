/* Stand-in option store, public vorlane_ functions and scripted parser
 * back ends, with the records of what they were given.  No module includes
 * this header.
 *
 * Options: "verbosity" is the instance's verbosity setting itself (the one
 * its message context reads); every other name lives in the option store
 * and reads 0 until set.
 *
 * Back ends: the three back ends are scripted: a test sets what a parse
 * produces, and they behave alike, differing only in the kind they record.
 * Each parse reads the prefix it is given (the bytes between `start` and
 * `top`) and then the stream to its end, records both, creates the scripted
 * inputs (width-1 variables) and outputs (variables of the scripted widths),
 * which it owns until its `reset`, fills the result record with the
 * scripted logic, status and result, and fails with a copy of the scripted
 * error text when one is set (the outputs are reported even then).  A
 * script stays in force for every later parse until changed.  Parser,
 * arrays and error text are counted on the instance's manager.
 *
 * Nodes: vorlane_redor makes a new width-1 proxy node (kind
 * VORL_PROXY_NODE, arity 1) whose child is its argument: the stand-in has
 * no reduction kind of its own.  vorlane_assert takes a reference of its
 * own for the assertion list (the caller keeps and releases its reference);
 * vorl_host_delete releases the list. */
#ifndef VORLANE_HOST_VORLHOST_PARSE_H
#define VORLANE_HOST_VORLHOST_PARSE_H

#include <stddef.h>
#include <stdint.h>

#include "core/input/vorlparse.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Which back end ran. */
enum
{
  VORL_HOST_BACKEND_NONE = 0,
  VORL_HOST_BACKEND_VORL = 1,
  VORL_HOST_BACKEND_SMT1 = 2,
  VORL_HOST_BACKEND_SMT2 = 3
};

/* Sets an option; "verbosity" sets the instance's verbosity setting. */
void vorl_host_set_opt_val (Vorl *vorl, const char *name, int32_t value);

/* The back ends' script (defaults: no inputs, no outputs, logic 0,
 * status 0, result 0, no error).  The widths and the text are copied; a
 * null text means success. */
void vorl_host_parse_set_outputs (Vorl *vorl,
                                  int32_t noutputs,
                                  const int32_t *widths);
void vorl_host_parse_set_inputs (Vorl *vorl, int32_t ninputs);
void vorl_host_parse_set_logic (Vorl *vorl, int32_t logic);
void vorl_host_parse_set_status (Vorl *vorl, int32_t status);
void vorl_host_parse_set_result (Vorl *vorl, int32_t result);
void vorl_host_parse_set_error (Vorl *vorl, const char *text);

/* Records of the last parse (counters count every call so far). */
int32_t vorl_host_parse_backend (Vorl *vorl); /* VORL_HOST_BACKEND_... */
int32_t vorl_host_parse_inits (Vorl *vorl);
int32_t vorl_host_parse_parses (Vorl *vorl);
int32_t vorl_host_parse_resets (Vorl *vorl);
/* The options `init` was given. */
VorlParseOpt vorl_host_parse_opt (Vorl *vorl);
/* 1 when `parse` was given a prefix record, 0 when it was given null. */
int32_t vorl_host_parse_prefix_given (Vorl *vorl);
/* The prefix bytes read, and all bytes read (prefix, then the stream);
 * `len` receives the count.  Valid until the next parse. */
const char *vorl_host_parse_prefix (Vorl *vorl, size_t *len);
const char *vorl_host_parse_bytes (Vorl *vorl, size_t *len);
/* The file name `parse` was given (a copy), or null before any parse. */
const char *vorl_host_parse_file_name (Vorl *vorl);
/* Id of output `i` of the last parse (the node may be gone since). */
int32_t vorl_host_parse_output_id (Vorl *vorl, int32_t i);

/* The instance's assertions, in order. */
int32_t vorl_host_num_assertions (Vorl *vorl);
VorlNode *vorl_host_assertion (Vorl *vorl, int32_t i);

#ifdef __cplusplus
}
#endif

#endif
