// Parse driver against the stand-in back ends: detection (back end, message,
// prefix bytes), options, assertions and reference counts, errors.  Streams
// are real files; standard output is captured through its file descriptor.
// Misuse of the driver stops a debug build (death tests).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "tests/support/capture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/host_fixture.hpp"
#include "tests/support/misuse.hpp"
#include "tests/support/temp_dir.hpp"

#include "core/input/vorlparse.h"
#include "host/vorlhost.h"
#include "host/vorlhost_parse.h"

namespace {

using std::string;
using vorlane_test::Capture;
using vorlane_test::file_holding;

// The length comes back beside the pointer, and the copy is made from both, so that a zero byte in
// the prefix does not cut it short. The call stands in its own statement because `len` has no
// value before it.
string
prefix_of (Vorl *vorl)
{
  size_t len;
  const char *p = vorl_host_parse_prefix (vorl, &len);
  return string (p, len);
}

// What the back end saw of the input as a whole: the prefix, if one was handed over, followed by
// what was still unread in the stream. Copied by length for the same reason as the prefix.
string
bytes_of (Vorl *vorl)
{
  size_t len;
  const char *p = vorl_host_parse_bytes (vorl, &len);
  return string (p, len);
}

// The standard output expected for a run of messages, each with the driver's tag and a line feed.
// An empty text still gives a line, "[vorlparse] " with nothing after it, which is how a run that
// announces no back end begins.
string
lines (std::initializer_list<const char *> texts)
{
  string out;
  for (const char *t : texts)
    out += string ("[vorlparse] ") + t + "\n";
  return out;
}

// The instance `vorl` comes from the host fixture and lives for a whole test, so counters, outputs
// and assertions add up over several parses in one test. `err` and `status` keep what the last
// parse stored.
class VorlParseTest : public vorlane_test::HostFixture
{
protected:

  // Runs vorl_parse over `content` named `name`; returns its result.
  int32_t
  parse (const string &name, const string &content)
  {
    // Each parse gets its own stream, closed before the result is looked at; later checks can rely
    // only on what the back end and the instance recorded.
    FILE *f        = file_holding (content);
    int32_t result = vorl_parse (vorl, f, name.c_str(), &err, &status);
    std::fclose (f);
    return result;
  }

  // Its own address serves merely as a value that is not null: a test that finds null afterwards
  // knows that the driver stored it. It is no message and must not be read as text before a parse
  // has failed.
  char *err      = reinterpret_cast<char *> (&err); // not null before
  // No test sets -1 as the parser's status, so a match with the expected status shows that the
  // driver wrote it.
  int32_t status = -1;
};

/* --- detection --- */

struct DetectCase
{
  const char *name;
  string content;
  int32_t backend;
  // Text of the first line printed at verbosity 1; empty where the suffix decides.
  const char *announcement;
  string prefix;   // bytes handed over as the prefix
  // Not always the length of `prefix`: an empty stream gives one prefix byte with 0 taken, while
  // ";a\xFF" has 3 bytes taken and 2 kept.
  size_t consumed; // stream bytes detection took
};

// What the prefix ends with when detection meets the end of the stream outside a comment: the end
// is kept as one byte of this value, though nothing was taken for it. This and the long head must
// stay above the table, whose initialisation copies them.
const string FF_BYTE ("\xFF");

// Half a megabyte of blank and comment lines: detection keeps all of it.
const string LONG_HEAD = [] {
  // Each round adds 18 bytes, 450000 in all, and ends outside its comment, because the second line
  // feed closes it. What follows the head is therefore seen as content.
  string s;
  for (int i = 0; i < 25000; i++)
    s += "\n ;comment line\n\t\r";
  return s;
}();

// Detection by content takes bytes up to the second one that is neither blank nor in a comment: "1
// var 8" gives "1 v", 3 bytes. A first "(" then means SMT-LIB, version 1 if "b" follows and
// version 2 for other bytes. A zero byte, a 0xFF byte or the end stops it early, and the input
// counts as VORL. Contents with a zero byte need the explicit length, or the literal would end
// there.
const std::vector<DetectCase> DETECT_CASES = {
  // The suffix decides; nothing is read.
  { "p.vorl", "(benchmark x", VORL_HOST_BACKEND_VORL, "", "", 0 },
  { ".vorl", "(benchmark x", VORL_HOST_BACKEND_VORL, "", "", 0 },
  { "dir/p.smt2", "1 var 8", VORL_HOST_BACKEND_SMT2, "", "", 0 },
  // Suffixes that are not exact: detection by content.
  { "p.VORL", "(benchmark x", VORL_HOST_BACKEND_SMT1,
    "assuming SMT-LIB v1 input", "(b", 2 },
  { "p.vorl.gz", "(set-logic QF_BV)", VORL_HOST_BACKEND_SMT2,
    "assuming SMT-LIB v2 input", "(s", 2 },
  { "p.smt", "(benchmark x", VORL_HOST_BACKEND_SMT1,
    "assuming SMT-LIB v1 input", "(b", 2 },
  { "p.smt2.gz", "1 var 8", VORL_HOST_BACKEND_VORL, "assuming VORL input",
    "1 v", 3 },
  { "vorl", "(x", VORL_HOST_BACKEND_SMT2, "assuming SMT-LIB v2 input", "(x",
    2 },
  { "", "(b", VORL_HOST_BACKEND_SMT1, "assuming SMT-LIB v1 input", "(b", 2 },
  // Content.
  { "p", "(set-logic QF_BV)", VORL_HOST_BACKEND_SMT2,
    "assuming SMT-LIB v2 input", "(s", 2 },
  { "p", "(benchmark x", VORL_HOST_BACKEND_SMT1, "assuming SMT-LIB v1 input",
    "(b", 2 },
  { "p", "1 var 8", VORL_HOST_BACKEND_VORL, "assuming VORL input", "1 v", 3 },
  { "p", "x(b", VORL_HOST_BACKEND_VORL, "assuming VORL input", "x(", 2 },
  // Blanks are space, tab, line feed and carriage return only.
  { "p", "\f(b", VORL_HOST_BACKEND_VORL, "assuming VORL input", "\f(", 2 },
  { "p", "\v(b", VORL_HOST_BACKEND_VORL, "assuming VORL input", "\v(", 2 },
  // Only a lower-case "b" is version 1.
  { "p", "(Benchmark", VORL_HOST_BACKEND_SMT2, "assuming SMT-LIB v2 input",
    "(B", 2 },
  { "p", " (b", VORL_HOST_BACKEND_SMT1, "assuming SMT-LIB v1 input", " (b", 3 },
  { "p", "( benchmark", VORL_HOST_BACKEND_SMT1, "assuming SMT-LIB v1 input",
    "( b", 3 },
  { "p", "(; note\nbenchmark", VORL_HOST_BACKEND_SMT1,
    "assuming SMT-LIB v1 input", "(; note\nb", 9 },
  { "p", "\n\t\r ; one\n;two\n(\r\n\tset-logic", VORL_HOST_BACKEND_SMT2,
    "assuming SMT-LIB v2 input", "\n\t\r ; one\n;two\n(\r\n\ts", 20 },
  { "p", string (1000, ' ') + "(b", VORL_HOST_BACKEND_SMT1,
    "assuming SMT-LIB v1 input", string (1000, ' ') + "(b", 1002 },
  { "p", LONG_HEAD + "(benchmark", VORL_HOST_BACKEND_SMT1,
    "assuming SMT-LIB v1 input", LONG_HEAD + "(b", LONG_HEAD.size() + 2 },
  // A zero byte inside a comment is an ordinary comment byte.
  { "p", string ("(;x\0y\n(", 7), VORL_HOST_BACKEND_SMT2,
    "assuming SMT-LIB v2 input", string ("(;x\0y\n(", 7), 7 },
  // Everything else is VORL.
  { "p", "", VORL_HOST_BACKEND_VORL, "assuming VORL input", FF_BYTE, 0 },
  { "p", " \n\t", VORL_HOST_BACKEND_VORL, "assuming VORL input",
    " \n\t" + FF_BYTE, 3 },
  { "p", "(", VORL_HOST_BACKEND_VORL, "assuming VORL input", "(" + FF_BYTE, 1 },
  { "p", "( ;c\n", VORL_HOST_BACKEND_VORL, "assuming VORL input",
    "( ;c\n" + FF_BYTE, 5 },
  { "p", string ("\0(benchmark", 11), VORL_HOST_BACKEND_VORL,
    "assuming VORL input", string ("\0", 1), 1 },
  { "p", string ("(\0b", 3), VORL_HOST_BACKEND_VORL, "assuming VORL input",
    string ("(\0", 2), 2 },
  { "p", "\xFF(b", VORL_HOST_BACKEND_VORL, "assuming VORL input", FF_BYTE, 1 },
  // A comment that runs into the end: the end is not kept.
  { "p", "; only a comment", VORL_HOST_BACKEND_VORL, "assuming VORL input",
    "; only a comment", 16 },
  { "p", "(;x", VORL_HOST_BACKEND_VORL, "assuming VORL input", "(;x", 3 },
  // A 0xFF byte inside a comment ends detection and is not kept.
  { "p", ";a\xFF\n(b", VORL_HOST_BACKEND_VORL, "assuming VORL input", ";a", 3 },
};

TEST_F (VorlParseTest, DetectionChoosesBackEndAnnouncesAndHandsOverPrefix)
{
  // At 1 the driver prints the announcement and the summary, but not yet the line on added
  // outputs.
  vorl_host_set_opt_val (vorl, "verbosity", 1);
  for (const DetectCase &c : DETECT_CASES) {
    // The content is cut to 40 characters, since one case is nearly half a megabyte; its full size
    // is given instead.
    SCOPED_TRACE (string ("name '") + c.name + "' content '"
                  + c.content.substr (0, 40) + "' of "
                  + std::to_string (c.content.size()) + " bytes");
    Capture out;
    // The counter runs on over all cases, so only its growth shows that this case reached a back
    // end exactly once.
    int32_t parses = vorl_host_parse_parses (vorl);
    EXPECT_EQ (parse (c.name, c.content), 0);
    string text = out.out();
    EXPECT_EQ (vorl_host_parse_parses (vorl), parses + 1);
    EXPECT_EQ (vorl_host_parse_backend (vorl), c.backend);
    // Holds for a choice by suffix too: a prefix is handed over there as well, just an empty one.
    EXPECT_EQ (vorl_host_parse_prefix_given (vorl), 1);
    EXPECT_EQ (prefix_of (vorl), c.prefix);
    // The prefix replaces the bytes that detection took, so the two joined must give the input
    // without loss or repetition. For ";a\xFF\n(b" the back end sees ";a\n(b": the byte that ended
    // detection is gone.
    EXPECT_EQ (bytes_of (vorl), c.prefix + c.content.substr (c.consumed));
    EXPECT_STREQ (vorl_host_parse_file_name (vorl), c.name);
    EXPECT_EQ (text, lines ({ c.announcement, "parsed 0 inputs and 0 outputs",
                              "logic QF_BV", "status unknown" }));
  }
}

TEST_F (VorlParseTest, DetectionIsSilentBelowVerbosityOne)
{
  Capture out;
  EXPECT_EQ (parse ("p", "(benchmark"), 0);
  EXPECT_EQ (out.out(), "");
  // Shows that detection did run and choose, and merely printed nothing.
  EXPECT_EQ (vorl_host_parse_backend (vorl), VORL_HOST_BACKEND_SMT1);
}

// The back end must see the file exactly once, whether the suffix or the
// content chose it.
TEST_F (VorlParseTest, BackEndSeesEveryByteOfARealFileOnce)
{
  vorlane_test::TempDir dir{ "vorlparse" };
  const string content = "; a model\n1 var 8 x\n2 var 8 y\n3 add 8 1 2\n";
  for (const char *base : { "x.vorl", "x" }) {
    SCOPED_TRACE (base);
    string path = (dir / base).string();
    FILE *w     = std::fopen (path.c_str(), "wb");
    ASSERT_NE (w, nullptr);
    std::fwrite (content.data(), 1, content.size(), w);
    std::fclose (w);
    FILE *f = std::fopen (path.c_str(), "rb");
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (vorl_parse (vorl, f, path.c_str(), &err, &status), 0);
    // The back end has read the stream to its end, so nothing is left for the caller.
    EXPECT_EQ (std::getc (f), EOF);
    std::fclose (f);
    unlink (path.c_str());
    EXPECT_EQ (vorl_host_parse_backend (vorl), VORL_HOST_BACKEND_VORL);
    EXPECT_EQ (bytes_of (vorl), content);
  }
  // The prefix is that of the last round, the name without a suffix, so "x" must stay last in the
  // list. Its comment line is part of the prefix.
  EXPECT_EQ (prefix_of (vorl), "; a model\n1 v");
}

struct EntryCase
{
  // The three fixed entry points share this signature, so one loop can drive them all.
  int32_t (*entry) (Vorl *, FILE *, const char *, char **, int32_t *);
  int32_t backend;
};

TEST_F (VorlParseTest, FixedEntryPointsHandNoPrefixAndAnnounceNothing)
{
  const EntryCase cases[] = {
    { vorl_parse_vorl, VORL_HOST_BACKEND_VORL },
    { vorl_parse_smt1, VORL_HOST_BACKEND_SMT1 },
    { vorl_parse_smt2, VORL_HOST_BACKEND_SMT2 },
  };
  vorl_host_set_opt_val (vorl, "verbosity", 1);
  const int32_t widths[] = { 1 };
  // Outputs and result stay set for all three parses: each asserts one 1-bit output and must
  // return the 10 unchanged.
  vorl_host_parse_set_outputs (vorl, 1, widths);
  vorl_host_parse_set_result (vorl, 10);
  for (const EntryCase &c : cases) {
    SCOPED_TRACE (c.backend);
    // Name and content contradict each other, one saying version 2 and the other version 1, so a
    // driver that looked at either would pick the wrong back end for at least two of the entry
    // points.
    const string content = "(benchmark x";
    FILE *f              = file_holding (content);
    Capture out;
    EXPECT_EQ (c.entry (vorl, f, "p.smt2", &err, &status), 10);
    string text = out.out();
    std::fclose (f);
    EXPECT_EQ (err, nullptr);
    EXPECT_EQ (vorl_host_parse_backend (vorl), c.backend);
    EXPECT_EQ (vorl_host_parse_prefix_given (vorl), 0);
    EXPECT_EQ (bytes_of (vorl), content);
    EXPECT_EQ (text, lines ({ "", "parsed 0 inputs and 1 outputs",
                              "logic QF_BV", "status unknown" }));
  }
  // One assertion per entry point, as assertions of earlier parses stay. Each parser that was set
  // up was also reset.
  EXPECT_EQ (vorl_host_num_assertions (vorl), 3);
  EXPECT_EQ (vorl_host_parse_inits (vorl), 3);
  EXPECT_EQ (vorl_host_parse_resets (vorl), 3);
}

/* --- assertions and reference counts --- */

TEST_F (VorlParseTest, OutputsBecomeAssertionsWithNoExtraReference)
{
  const int32_t widths[] = { 1, 8, 2 };
  vorl_host_parse_set_outputs (vorl, 3, widths);
  vorl_host_parse_set_inputs (vorl, 3);
  // Taken after the outputs and inputs are configured, so that the difference at the end is the
  // parse's own.
  uint64_t before = vorl->mm->allocated;
  EXPECT_EQ (parse ("p.vorl", ""), 0);
  EXPECT_EQ (vorl_host_parse_resets (vorl), 1);
  ASSERT_EQ (vorl_host_num_assertions (vorl), 3);

  // The 1-bit output is asserted as it is; only the assertion holds it.
  VorlNode *a0 = vorl_host_assertion (vorl, 0);
  EXPECT_EQ (vorl_get_id_node (a0), vorl_host_parse_output_id (vorl, 0));
  EXPECT_EQ (vorl_host_refs (a0), 1);

  // The 8-bit output is asserted as its reduction-or, which alone holds it.
  VorlNode *a1 = vorl_host_assertion (vorl, 1);
  EXPECT_EQ (vorl_node_kind (a1), VORL_PROXY_NODE);
  EXPECT_EQ (vorlane_get_width (vorl, a1), 1);
  EXPECT_EQ (vorl_host_refs (a1), 1);
  // The single child is checked first, since the next line reads it.
  ASSERT_EQ (a1->arity, 1);
  VorlNode *out1 = a1->e[0];
  EXPECT_EQ (vorl_get_id_node (out1), vorl_host_parse_output_id (vorl, 1));
  EXPECT_EQ (vorlane_get_width (vorl, out1), 8);
  EXPECT_EQ (vorl_host_refs (out1), 1);

  // So is a 2-bit output, the narrowest that is not one bit.
  VorlNode *a2 = vorl_host_assertion (vorl, 2);
  EXPECT_EQ (vorl_node_kind (a2), VORL_PROXY_NODE);
  ASSERT_EQ (a2->arity, 1);
  EXPECT_EQ (vorl_get_id_node (a2->e[0]), vorl_host_parse_output_id (vorl, 2));

  // Inputs and parser are gone; the prefix was never on this manager.
  EXPECT_EQ (vorl_host_num_nodes (vorl), 5);
  EXPECT_EQ (vorl->mm->allocated - before, 5 * vorl_host_node_bytes());
}

struct SummaryCase
{
  int32_t logic, status;
  const char *logic_line, *status_line;
};

TEST_F (VorlParseTest, SummaryReportsCountsLogicAndStatus)
{
  // Logic 0 is QF_BV, and the other values tried, even a negative one, are QF_AUFBV. Only 10 and
  // 20 have a status name; 11 is reported as unknown.
  const SummaryCase cases[] = {
    { 0, 10, "logic QF_BV", "status sat" },
    { 1, 20, "logic QF_AUFBV", "status unsat" },
    { -3, 0, "logic QF_AUFBV", "status unknown" },
    { 0, 11, "logic QF_BV", "status unknown" },
  };
  const int32_t widths[] = { 4, 1, 1 };
  vorl_host_parse_set_outputs (vorl, 3, widths);
  vorl_host_parse_set_inputs (vorl, 2);
  vorl_host_parse_set_result (vorl, 7);
  vorl_host_set_opt_val (vorl, "verbosity", 2);
  for (const SummaryCase &c : cases) {
    SCOPED_TRACE (c.status);
    vorl_host_parse_set_logic (vorl, c.logic);
    vorl_host_parse_set_status (vorl, c.status);
    Capture out;
    // The result is the parser's own and independent of the status, which reaches the caller
    // through the pointer as it is, even the 11 that the summary calls unknown.
    EXPECT_EQ (parse ("p.smt2", ""), 7);
    EXPECT_EQ (status, c.status);
    EXPECT_EQ (out.out(),
               lines ({ "", "parsed 2 inputs and 3 outputs", c.logic_line,
                        c.status_line, "added 3 outputs (100%)" }));
  }
  // Four parses with three outputs each; the reported status does not keep outputs from being
  // asserted.
  EXPECT_EQ (vorl_host_num_assertions (vorl), 12);
}

/* --- options --- */

struct OptCase
{
  std::vector<std::pair<const char *, int32_t>> set;
  // Expected in the options handed to the parser: the mode bits, and the value of the one windowed
  // mode that was chosen.
  int32_t incremental, window;
};

TEST_F (VorlParseTest,
        OptionsCarryAtMostTheFirstModeAndIncrementalAssertsNothing)
{
  // Plain incremental is bit 1, and the windowed modes are 8, 16 and 32. Of these only the first
  // set one counts, in the order in depth, look ahead, interval; the window is its value. A
  // negative value counts as set, so -2 wins over 7 and 9. Plain incremental combines with a mode:
  // 1 + 16 = 17.
  const std::vector<OptCase> cases = {
    { {}, 0, 0 },
    { { { "incremental", 1 } }, 1, 0 },
    { { { "incremental_in_depth", 5 } }, 8, 5 },
    { { { "incremental_look_ahead", 7 } }, 16, 7 },
    { { { "incremental_interval", 9 } }, 32, 9 },
    { { { "incremental_in_depth", 5 }, { "incremental_interval", 9 } }, 8, 5 },
    { { { "incremental_look_ahead", 7 }, { "incremental_interval", 9 } },
      16,
      7 },
    { { { "incremental_in_depth", -2 },
        { "incremental_look_ahead", 7 },
        { "incremental_interval", 9 } },
      8,
      -2 },
    { { { "incremental", 1 }, { "incremental_look_ahead", 3 } }, 17, 3 },
  };
  const int32_t widths[] = { 1, 8 };
  for (const OptCase &c : cases) {
    SCOPED_TRACE (c.incremental);
    // A fresh instance per case, as options set for one would otherwise still hold in the next. It
    // is not the fixture's, so the loop deletes it itself.
    Vorl *v = vorl_host_new();
    for (const auto &[name, value] : c.set)
      vorl_host_set_opt_val (v, name, value);
    vorl_host_set_opt_val (v, "verbosity", 2);
    vorl_host_set_opt_val (v, "model_gen", 3);
    vorl_host_parse_set_outputs (v, 2, widths);
    FILE *f = file_holding ("");
    Capture out;
    EXPECT_EQ (vorl_parse (v, f, "p.vorl", &err, &status), 0);
    string text = out.out();
    std::fclose (f);
    VorlParseOpt opt = vorl_host_parse_opt (v);
    EXPECT_EQ (opt.incremental, c.incremental);
    EXPECT_EQ (opt.window, c.window);
    EXPECT_EQ (opt.verbosity, 2);
    EXPECT_EQ (opt.model_gen, 3);
    EXPECT_EQ (vorl_host_num_assertions (v), c.incremental ? 0 : 2);
    // Without a mode three nodes stay: the 1-bit output, the 8-bit output and its reduction. In an
    // incremental run the outputs are released without being asserted.
    EXPECT_EQ (vorl_host_num_nodes (v), c.incremental ? 0 : 3);
    // The message counts the outputs gone through, so it appears in incremental runs too, where
    // none is asserted.
    EXPECT_NE (text.find ("[vorlparse] added 2 outputs (100%)\n"),
               string::npos);
    EXPECT_EQ (vorl_host_delete (v), 0u);
  }
}

TEST_F (VorlParseTest, VerbosityOptionIsTheMessageSetting)
{
  vorl_host_set_opt_val (vorl, "verbosity", 1);
  // The pointer leads to the option's own storage: a value set by name shows through it, and one
  // written through it is read back by name.
  EXPECT_EQ (*vorl_host_verbosity (vorl), 1);
  EXPECT_EQ (vorl_get_opt_val (vorl, "verbosity"), 1);
  *vorl_host_verbosity (vorl) = 2;
  EXPECT_EQ (vorl_get_opt_val (vorl, "verbosity"), 2);
  EXPECT_EQ (vorl_get_opt_val (vorl, "no_such_option"), 0);
}

/* --- errors --- */

TEST_F (VorlParseTest, ErrorIsCopiedIntoTheInstanceAndReplacesTheLastOne)
{
  const int32_t widths[] = { 1, 8 };
  vorl_host_parse_set_outputs (vorl, 2, widths);
  vorl_host_parse_set_status (vorl, 20);
  vorl_host_set_opt_val (vorl, "verbosity", 2);
  // Taken before the first error, so that each round measures all the message memory held, not
  // just its own.
  const uint64_t base = vorl->mm->allocated;
  const char *texts[] = { "p:1:2: unexpected token", "second", "p:9:9: third" };
  // With an error text the driver returns 1 whatever the parser's result, even for 0.
  const int32_t results[] = { 0, 1, 5 };
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE (texts[i]);
    vorl_host_parse_set_result (vorl, results[i]);
    vorl_host_parse_set_error (vorl, texts[i]);
    Capture out;
    EXPECT_EQ (parse ("p", "(benchmark x"), 1);
    // The announcement comes before the parse; after an error no summary follows, even at
    // verbosity 2.
    EXPECT_EQ (out.out(), lines ({ "assuming SMT-LIB v1 input" }));
    ASSERT_NE (err, nullptr);
    // The caller gets the instance's own copy, not one to keep: the next error replaces it.
    EXPECT_EQ (err, vorl->parse_error_msg);
    EXPECT_STREQ (err, texts[i]);
    EXPECT_EQ (status, 20);
    EXPECT_EQ (vorl_host_num_assertions (vorl), 0);
    EXPECT_EQ (vorl_host_num_nodes (vorl), 0);
    EXPECT_EQ (vorl_host_parse_resets (vorl), i + 1);
    // One stored copy, whatever failed before.
    EXPECT_EQ (vorl->mm->allocated - base, std::strlen (texts[i]) + 1);
  }

  // A later success clears the caller's pointer; the copy stays stored.
  vorl_host_parse_set_error (vorl, nullptr);
  vorl_host_parse_set_result (vorl, 0);
  vorl_host_set_opt_val (vorl, "verbosity", 0);
  char *stored = vorl->parse_error_msg;
  EXPECT_EQ (parse ("p", "(benchmark x"), 0);
  EXPECT_EQ (err, nullptr);
  EXPECT_EQ (vorl->parse_error_msg, stored);
  // Both are from the successful parse; the three failed ones asserted nothing.
  EXPECT_EQ (vorl_host_num_assertions (vorl), 2);
}

TEST_F (VorlParseTest, NullStatusPointerStoresNothing)
{
  const int32_t widths[] = { 8 };
  vorl_host_parse_set_outputs (vorl, 1, widths);
  vorl_host_parse_set_status (vorl, 10);
  vorl_host_parse_set_result (vorl, 4);
  // Success comes first and asserts its output; the error after it must add none, which leaves the
  // single assertion counted at the end.
  for (const char *error : { static_cast<const char *> (nullptr), "bad" }) {
    SCOPED_TRACE (error ? error : "success");
    vorl_host_parse_set_error (vorl, error);
    FILE *f = file_holding ("1 var 8");
    EXPECT_EQ (vorl_parse (vorl, f, "p", &err, nullptr), error ? 1 : 4);
    std::fclose (f);
    EXPECT_EQ (err, error ? vorl->parse_error_msg : nullptr);
    // The parser is reset after success and after an error alike.
    EXPECT_EQ (vorl_host_parse_resets (vorl), vorl_host_parse_inits (vorl));
  }
  EXPECT_EQ (vorl_host_num_assertions (vorl), 1);
}

/* --- misuse stops a debug build --- */

using vorlane_test::MisuseCase;

// Skips its tests in a build without assertions, where the checks that should stop the driver are
// not there.
class ParseMisuse : public vorlane_test::SkipWithoutAsserts<VorlParseTest>
{
};

TEST_F (ParseMisuse, DriverStopsWithoutAnInstanceAStreamOrAName)
{
  FILE *f                  = file_holding ("(benchmark x");
  // Each call leaves out one argument and keeps the others valid, so the stop can only come from
  // that one. The calls hold `f` by reference, so the stream must stay open until all have run.
  const MisuseCase cases[] = {
    { "no name", "parsing needs an instance, a stream and its name",
      [&] { vorl_parse (vorl, f, nullptr, &err, &status); } },
    { "no stream", "parsing needs an instance, a stream and its name",
      [&] { vorl_parse (vorl, nullptr, "p", &err, &status); } },
    { "no instance", "parsing needs an instance, a stream and its name",
      [&] { vorl_parse (nullptr, f, "p", &err, &status); } },
    { "no name, fixed back end",
      "parsing needs an instance, a stream and its name",
      [&] { vorl_parse_smt2 (vorl, f, nullptr, &err, &status); } },
    { "no stream, fixed back end",
      "parsing needs an instance, a stream and its name",
      [&] { vorl_parse_vorl (vorl, nullptr, "p.vorl", &err, &status); } },
  };
  vorlane_test::expect_stops (cases);
  std::fclose (f);
}

} // namespace
