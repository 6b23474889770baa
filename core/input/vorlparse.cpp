/* Parse driver.  Detection reads the stream one byte at a time and keeps
 * every byte it consumed in the prefix, in order and once, so the back end
 * that reads the prefix first and then the stream sees the input unchanged
 * (the end of input is kept as the byte 0xFF).  The back-end parser lives
 * from `init` to `reset` within vorl_parse_aux.  The only state left in the
 * instance is the assertions and, after a failure, its copy of the error
 * text.  Builds without NDEBUG also check the callers' and back ends'
 * promises (an instance, a stream and a name, a complete back end, an output
 * array that holds what it claims) and that the prefix manager ends empty. */
#include "core/input/vorlparse.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "core/runtime/vorlmem.h"
#include "core/runtime/vorlmsg.h"

namespace {

/* Source name of our messages: printed as "[vorlparse] ". */
constexpr const char *SOURCE_NAME = "vorlparse.cpp";

/* Does `name` end with `suffix`?  Exact and case-sensitive; compression
 * suffixes are neither recognised nor stripped. */
bool
has_compressed_suffix (const char *name, const char *suffix)
{
  size_t n = std::strlen (name), s = std::strlen (suffix);
  return n >= s && std::strcmp (name + n - s, suffix) == 0;
}

/* Appends one byte, doubling the storage when it is full (1 byte first). */
void
push_char (VorlMemMgr *mm, VorlCharStack *stack, char c)
{
  assert (stack->start <= stack->top && stack->top <= stack->end
          && "detection prefix pointers out of order");
  if (stack->top == stack->end) {
    size_t n        = static_cast<size_t> (stack->top - stack->start);
    size_t new_size = n ? 2 * n : 1;
    char *p
        = static_cast<char *> (vorl_realloc (mm, stack->start, n, new_size));
    stack->start = p;
    stack->top   = p + n;
    stack->end   = p + new_size;
  }
  *stack->top++ = c;
}

void
release_stack (VorlMemMgr *mm, VorlCharStack *stack)
{
  vorl_free (mm, stack->start, static_cast<size_t> (stack->end - stack->start));
  stack->start = stack->top = stack->end = nullptr;
}

/* The back end and announcement that detection chose. */
struct Choice
{
  const VorlParserAPI *api;
  const char *announcement;
};

Choice
vorl_choice()
{
  return { vorl_vorl_parser_api(), "assuming VORL input" };
}

bool
is_blank (int b)
{
  return b == ' ' || b == '\t' || b == '\n' || b == '\r';
}

/* Reads a comment up to and including its newline into the prefix.  False
 * when the input ends (or a 0xFF byte comes) first: that byte is dropped
 * and detection gives up on SMT-LIB. */
bool
skip_comment (VorlMemMgr *mm, VorlCharStack *prefix, FILE *infile)
{
  for (;;) {
    int ch = std::getc (infile);
    if ((ch & 0xFF) == 0xFF) return false;
    push_char (mm, prefix, static_cast<char> (ch));
    if (ch == '\n') return true;
  }
}

/* Reads until two significant bytes are known and picks the back end:
 * "(" "b" is SMT-LIB v1, "(" and anything else v2, the rest VORL.  A zero
 * byte or the end of input before that means VORL. */
Choice
detect (VorlMemMgr *mm, VorlCharStack *prefix, FILE *infile)
{
  int first = -1;
  for (;;) {
    int ch = std::getc (infile);
    push_char (mm, prefix, static_cast<char> (ch));
    int b = ch & 0xFF;
    if (b == 0x00 || b == 0xFF) return vorl_choice();
    if (is_blank (b)) continue;
    if (b == ';') {
      if (!skip_comment (mm, prefix, infile)) return vorl_choice();
      continue;
    }
    if (first < 0) {
      first = b;
      continue;
    }
    if (first != '(') return vorl_choice();
    if (b == 'b') return { vorl_smt_parser_api(), "assuming SMT-LIB v1 input" };
    return { vorl_smt2_parser_api(), "assuming SMT-LIB v2 input" };
  }
}

/* Options for the back end.  Of the three mode options only the first that
 * is non-zero counts: it adds its bit and gives the window. */
VorlParseOpt
gather_options (Vorl *vorl)
{
  static const struct
  {
    const char *name;
    int32_t bit;
  } MODES[] = {
    { "incremental_in_depth", VORL_PARSE_MODE_INCREMENTAL_IN_DEPTH },
    { "incremental_look_ahead", VORL_PARSE_MODE_INCREMENTAL_LOOK_AHEAD },
    { "incremental_interval", VORL_PARSE_MODE_INCREMENTAL_INTERVAL },
  };
  VorlParseOpt opt{};
  opt.verbosity   = vorl_get_opt_val (vorl, "verbosity");
  opt.incremental = vorl_get_opt_val (vorl, "incremental");
  for (const auto &mode : MODES) {
    int32_t value = vorl_get_opt_val (vorl, mode.name);
    if (value) {
      opt.incremental |= mode.bit;
      opt.window = value;
      break;
    }
  }
  opt.model_gen = vorl_get_opt_val (vorl, "model_gen");
  return opt;
}

/* Every output becomes an assertion: as it is when 1 bit wide, else its
 * reduction-or.  Our reference on the asserted node goes back at once. */
void
assert_outputs (Vorl *vorl, const VorlParseResult *res)
{
  for (int32_t i = 0; i < res->noutputs; i++) {
    VorlNode *out = res->outputs[i];
    assert (out && "a back end reported a null output");
    VorlNode *root = vorlane_get_width (vorl, out) > 1
                         ? vorlane_redor (vorl, out)
                         : vorlane_copy (vorl, out);
    vorlane_assert (vorl, root);
    vorlane_release (vorl, root);
  }
}

void
print_summary (Vorl *vorl, const VorlParseResult *res)
{
  vorl_msg (vorl->msg, SOURCE_NAME, 1, "parsed %d inputs and %d outputs",
            res->ninputs, res->noutputs);
  vorl_msg (vorl->msg, SOURCE_NAME, 1, "%s",
            res->logic == 0 ? "logic QF_BV" : "logic QF_AUFBV");
  const char *status = res->status == 10   ? "status sat"
                       : res->status == 20 ? "status unsat"
                                           : "status unknown";
  vorl_msg (vorl->msg, SOURCE_NAME, 1, "%s", status);
}

/* Keeps a copy of the back end's error text in the instance, releasing the
 * copy of an earlier failure (the copy is made first, in case the text
 * handed to us is that earlier copy). */
char *
store_error (Vorl *vorl, const char *text)
{
  char *copy = vorl_strdup (vorl->mm, text);
  vorl_freestr (vorl->mm, vorl->parse_error_msg);
  vorl->parse_error_msg = copy;
  return copy;
}

/* Each entry checks its caller's arguments once, before it uses any. */
void
check_call ([[maybe_unused]] const Vorl *vorl,
            [[maybe_unused]] const FILE *infile,
            [[maybe_unused]] const char *infile_name)
{
  assert (vorl && infile && infile_name
          && "parsing needs an instance, a stream and its name");
}

/* The common driver behind the four entry points. */
int32_t
vorl_parse_aux (Vorl *vorl,
                FILE *infile,
                VorlCharStack *prefix,
                const char *infile_name,
                const VorlParserAPI *api,
                char **error_msg,
                int32_t *status,
                const char *announcement)
{
  assert (api && api->init && api->reset && api->parse
          && "a parser back end without all three operations");
  if (error_msg) *error_msg = nullptr;
  VorlParseOpt opt = gather_options (vorl);
  vorl_msg (vorl->msg, SOURCE_NAME, 1, "%s", announcement);

  VorlParser *parser = api->init (vorl, &opt);
  assert (parser && "a back end's init returned no parser");
  VorlParseResult res = {};
  const char *err     = api->parse (parser, prefix, infile, infile_name, &res);
  int32_t result;
  if (err) {
    char *copy = store_error (vorl, err);
    if (error_msg) *error_msg = copy;
    result = 1;
  } else {
    result = res.result;
    assert (res.noutputs >= 0 && (res.noutputs == 0 || res.outputs)
            && "a back end reported outputs without an output array");
    if (!opt.incremental) assert_outputs (vorl, &res);
    print_summary (vorl, &res);
    vorl_msg (vorl->msg, SOURCE_NAME, 2, "added %d outputs (100%%)",
              res.noutputs);
  }
  if (status) *status = res.status;
  api->reset (parser);
  return result;
}

} // namespace

extern "C" {

int32_t
vorl_parse (Vorl *vorl,
            FILE *infile,
            const char *infile_name,
            char **error_msg,
            int32_t *status)
{
  check_call (vorl, infile, infile_name);
  VorlMemMgr *mm       = vorl_new_mem_mgr();
  VorlCharStack prefix = { nullptr, nullptr, nullptr };
  Choice choice;
  if (has_compressed_suffix (infile_name, ".vorl"))
    choice = { vorl_vorl_parser_api(), "" };
  else if (has_compressed_suffix (infile_name, ".smt2"))
    choice = { vorl_smt2_parser_api(), "" };
  else {
    choice = detect (mm, &prefix, infile);
    assert (prefix.top > prefix.start && "detection kept no byte it read");
  }
  int32_t result
      = vorl_parse_aux (vorl, infile, &prefix, infile_name, choice.api,
                        error_msg, status, choice.announcement);
  release_stack (mm, &prefix);
  assert (mm->allocated == 0 && "the detection prefix was not given back");
  vorl_delete_mem_mgr (mm);
  return result;
}

int32_t
vorl_parse_vorl (Vorl *vorl,
                 FILE *infile,
                 const char *infile_name,
                 char **error_msg,
                 int32_t *status)
{
  check_call (vorl, infile, infile_name);
  return vorl_parse_aux (vorl, infile, nullptr, infile_name,
                         vorl_vorl_parser_api(), error_msg, status, "");
}

int32_t
vorl_parse_smt1 (Vorl *vorl,
                 FILE *infile,
                 const char *infile_name,
                 char **error_msg,
                 int32_t *status)
{
  check_call (vorl, infile, infile_name);
  return vorl_parse_aux (vorl, infile, nullptr, infile_name,
                         vorl_smt_parser_api(), error_msg, status, "");
}

int32_t
vorl_parse_smt2 (Vorl *vorl,
                 FILE *infile,
                 const char *infile_name,
                 char **error_msg,
                 int32_t *status)
{
  check_call (vorl, infile, infile_name);
  return vorl_parse_aux (vorl, infile, nullptr, infile_name,
                         vorl_smt2_parser_api(), error_msg, status, "");
}

} // extern "C"
