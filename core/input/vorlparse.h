/* Input front end: picks the input language of a problem (VORL format,
 * SMT-LIB version 1 or 2) from the file name or the first significant bytes
 * of the stream, runs that parser back end over a solver instance, and turns
 * every output the back end reports into an assertion.  It parses nothing
 * itself.
 *
 * Ownership: the stream stays the caller's and is never closed here.  The
 * detection prefix lives only inside vorl_parse, on a memory manager of its
 * own.  The back end owns its parser, its outputs and its error text until
 * its `reset`; on a failed parse the instance keeps a copy of the error text
 * (`parse_error_msg`, on the instance's manager), which replaces and releases
 * any earlier copy.  The caller must not free the text it is handed. */
#ifndef VORLANE_CORE_INPUT_VORLPARSE_H
#define VORLANE_CORE_INPUT_VORLPARSE_H

#include <stdint.h>
#include <stdio.h>

#include "core/expr/vorlnode.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bytes detection took from the stream, which a back end reads before
 * it goes on with the stream.  All three are null while nothing is stored.
 * Detection keeps every byte it reads, the leading blanks, tabs, line ends,
 * carriage returns and comment lines included, until it has the first two
 * significant bytes or meets the end of the input: the prefix, and the
 * memory it takes, grow without bound with the blank and comment bytes at
 * the head of the stream, and running out of memory ends the process as
 * every allocation of the driver does.  A caller reading streams it does
 * not trust bounds them itself (or names a ".vorl" or ".smt2" file, which
 * reads nothing for detection). */
typedef struct VorlCharStack
{
  char *start; /* first byte of the storage, or null */
  char *top;   /* one past the last byte in use */
  char *end;   /* one past the end of the storage */
} VorlCharStack;

/* Mode bits that the driver adds to `incremental` (at most one of them). */
enum
{
  VORL_PARSE_MODE_INCREMENTAL_IN_DEPTH   = 8,
  VORL_PARSE_MODE_INCREMENTAL_LOOK_AHEAD = 16,
  VORL_PARSE_MODE_INCREMENTAL_INTERVAL   = 32
};

/* Options handed to a back end's `init`. */
typedef struct VorlParseOpt
{
  int32_t incremental; /* option "incremental", plus at most one mode bit */
  int32_t verbosity;   /* option "verbosity" */
  int32_t model_gen;   /* option "model_gen" */
  int32_t window;      /* value of the mode option whose bit was added;
                          0 when no mode bit was added */
} VorlParseOpt;

/* What a back end reports of a parse.  The driver clears it before `parse`. */
typedef struct VorlParseResult
{
  int32_t logic;      /* 0 QF_BV, anything else QF_AUFBV; only reported */
  int32_t status;     /* 10 sat, 20 unsat, else unknown; handed to caller */
  int32_t result;     /* result code of a successful parse */
  int32_t ninputs;    /* number of inputs; only reported */
  VorlNode **inputs;  /* the inputs; not read by the driver */
  int32_t noutputs;   /* number of outputs */
  VorlNode **outputs; /* `noutputs` nodes, the back end's until `reset` */
} VorlParseResult;

/* A back-end parser, opaque to the driver. */
typedef struct VorlParser VorlParser;

typedef VorlParser *(*VorlInitParser) (Vorl *vorl, VorlParseOpt *opt);
/* Releases the parser and all it owns, its error text and outputs too. */
typedef void (*VorlResetParser) (VorlParser *parser);
/* Reads the prefix (when not null) and then the rest of `infile`.  Returns
 * null on success, else an error text owned by the parser until `reset`. */
typedef char *(*VorlParse) (VorlParser *parser,
                            VorlCharStack *prefix,
                            FILE *infile,
                            const char *infile_name,
                            VorlParseResult *res);

/* One constant record per back end, slots in this order. */
typedef struct VorlParserAPI
{
  VorlInitParser init;
  VorlResetParser reset;
  VorlParse parse;
} VorlParserAPI;

/* Entry points.  All store null through `error_msg` first; on a parse error
 * they store the instance's copy of the error text there and return 1;
 * otherwise they return the back end's `result`.  `status` (may be null)
 * receives the back end's status in both cases.  `infile_name` is never
 * null.  vorl_parse chooses the back end by the name's suffix (".vorl",
 * ".smt2", exact and case-sensitive) or else by content; the other three
 * use their back end and hand it no prefix. */
int32_t vorl_parse (Vorl *vorl,
                    FILE *infile,
                    const char *infile_name,
                    char **error_msg,
                    int32_t *status);
int32_t vorl_parse_vorl (Vorl *vorl,
                         FILE *infile,
                         const char *infile_name,
                         char **error_msg,
                         int32_t *status);
int32_t vorl_parse_smt1 (Vorl *vorl,
                         FILE *infile,
                         const char *infile_name,
                         char **error_msg,
                         int32_t *status);
int32_t vorl_parse_smt2 (Vorl *vorl,
                         FILE *infile,
                         const char *infile_name,
                         char **error_msg,
                         int32_t *status);

/* Outside components the driver calls (the solver core provides them). */

/* The option's current value. */
int32_t vorl_get_opt_val (Vorl *vorl, const char *name);

/* The back ends: VORL format, SMT-LIB version 1, SMT-LIB version 2. */
const VorlParserAPI *vorl_vorl_parser_api (void);
const VorlParserAPI *vorl_smt_parser_api (void);
const VorlParserAPI *vorl_smt2_parser_api (void);

/* Bit width of a node. */
int32_t vorlane_get_width (Vorl *vorl, VorlNode *exp);
/* A new width-1 node, the OR of all bits of `exp`, owned by the caller. */
VorlNode *vorlane_redor (Vorl *vorl, VorlNode *exp);
/* `exp` with one more reference, owned by the caller. */
VorlNode *vorlane_copy (Vorl *vorl, VorlNode *exp);
/* Adds the width-1 node `exp` to the instance as an assertion. */
void vorlane_assert (Vorl *vorl, VorlNode *exp);
/* Gives the caller's reference to `exp` back. */
void vorlane_release (Vorl *vorl, VorlNode *exp);

#ifdef __cplusplus
}
#endif

#endif
