// Tests of the VORL model reader: the grammar and its error positions, the
// position counters, the stream left right after the stopping byte, the
// lifecycle and ownership of results, the tag buffer's growth, hostile bytes
// and sizes, failing streams, and a randomized run against a plain model of
// the grammar on every walk variant.
#include "core/input/vorlfmt.h"
#include "tests/input/vorlfmt_model.hpp"
#include "tests/input/vorlfmt_tag_list.hpp"
#include "tests/input/vorlfmt_variants.hpp"
#include "tests/support/child.hpp"
#include "tests/support/process.hpp"
#include "tests/support/misuse.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

using vorlane_test::file_holding;

const std::vector<std::string> TAGS (std::begin (vorlane_test::VORL_TAGS),
                                     std::end (vorlane_test::VORL_TAGS));

struct Reader
{
  VorlFormatReader *r = new_vorl_format_reader();
  ~Reader() { delete_vorl_format_reader (r); }
};

// Reads `bytes` with `reader`: "" on success, else the error text.
std::string
check (VorlFormatReader *reader, const std::string &bytes)
{
  FILE *f                = file_holding (bytes);
  VorlFormatLine **lines = read_vorl_format_lines (reader, f);
  std::fclose (f);
  if (lines) {
    EXPECT_EQ (error_vorl_format_reader (reader), nullptr);
    return "";
  }
  const char *e = error_vorl_format_reader (reader);
  return e ? e : "(no error text)";
}

struct Case
{
  std::string input;
  std::string error; /* "" when accepted */
};

TEST (VorlfmtGrammar, AcceptsAndRejectsWithPosition)
{
  const std::string sp_start    = "unexpected space character at start of line";
  const std::vector<Case> cases = {
    { "", "" },
    { "\n", "" },
    { "; text\n; text\n", "" },
    { "; text", "line 1 column 1: unexpected end-of-file in comment" },
    { "\n\n  ", "line 3 column 1: " + sp_start },
    { "1 var\n", "line 1 column 3: expected tag" },
    { "1 var", "line 1 column 3: expected tag" },
    { "1 var \n", "" },
    { "1 var ", "" },
    { "1 var 2 zero \n", "" },
    { "3 var ; input\n", "" },
    { "3 var ; input", "line 1 column 7: unexpected end-of-file in comment" },
    { "1 var 32\n", "line 1 column 7: expected space after id" },
    { "1 var 32", "line 1 column 7: expected space after id" },
    { "123x var \n", "line 1 column 1: expected space after id" },
    { "2 add 1 1\n", "line 1 column 9: expected tag" },
    { "1 var  2 var \n", "line 1 column 7: " + sp_start },
    { " 1 var \n", "line 1 column 1: " + sp_start },
    { "\t1 var \n",
      "line 1 column 1: unexpected tab character at start of line" },
    { "1 var \t",
      "line 1 column 7: unexpected tab character at start of line" },
    { "01 var \n", "line 1 column 1: expected non-zero digit" },
    { "10 var \n", "" },
    { "x\n", "line 1 column 1: expected digit" },
    { "1 var \r\n", "line 1 column 7: expected digit" },
    { "1  var \n", "line 1 column 3: expected tag" },
    { "1 Var \n", "line 1 column 3: expected tag" },
    { "1 v_r \n", "line 1 column 3: expected tag" },
    { "1 var1 \n", "line 1 column 3: expected tag" },
    { "1 var\t", "line 1 column 3: expected tag" },
    { "1 ", "line 1 column 3: expected tag" },
    { "1", "line 1 column 1: expected space after id" },
    { "1\t", "line 1 column 1: expected space after id" },
    { "1 foo \n", "line 1 column 3: invalid tag" },
    { "1 cons \n", "line 1 column 3: invalid tag" },
    { "1 constx \n", "line 1 column 3: invalid tag" },
    { "1 a \n", "line 1 column 3: invalid tag" },
    { "1 impliesx \n", "line 1 column 3: invalid tag" },
    { "\n\n1 x", "line 3 column 3: expected tag" },
    { "; c\n\n; d\n4 one \n5 x", "line 5 column 3: expected tag" },
    { "1 var 2 var 3 foo \n", "line 1 column 15: invalid tag" },
    { std::string (40, '7') + " zero \n", "" },
    { "9 zero ;\n8 one ; x ; y\n", "" },
    // Hostile bytes: NUL, 0xFF (not the end of input), binary, CR.
    { "\0"s, "line 1 column 1: expected digit" },
    { "1 var \n\0 1"s, "line 2 column 1: expected digit" },
    { "1 v\0r \n"s, "line 1 column 3: expected tag" },
    { "; \0 and \xff in a comment\n"s, "" },
    { "\xff", "line 1 column 1: expected digit" },
    { "1 var \xff", "line 1 column 7: expected digit" },
    { "1\xff", "line 1 column 1: expected space after id" },
    { "\x7f\x45\x4c\x46\x02\x01", "line 1 column 1: expected digit" },
    { "\r", "line 1 column 1: expected digit" },
    { "; dos\r\n1 var \r\n", "line 2 column 7: expected digit" },
  };
  Reader rd; /* one reader for all: every read resets it */
  for (const Case &c : cases)
    EXPECT_EQ (check (rd.r, c.input), c.error) << "input: " << c.input;
}

TEST (VorlfmtGrammar, EveryTagAndNoNeighbour)
{
  const std::set<std::string> listed (TAGS.begin(), TAGS.end());
  ASSERT_EQ (listed.size(), 65u);
  Reader rd;
  std::string all;
  for (const std::string &t : TAGS) {
    EXPECT_EQ (check (rd.r, "1 " + t + " \n"), "") << t;
    all += "7 " + t + " ";
  }
  EXPECT_EQ (check (rd.r, all + "\n"), ""); /* all on one line */

  // One letter more or less, anywhere, and never a listed word.
  for (const std::string &t : TAGS) {
    std::vector<std::string> near;
    for (size_t i = 0; i < t.size(); i++)
      near.push_back (t.substr (0, i) + t.substr (i + 1));
    for (size_t i = 0; i <= t.size(); i++)
      for (char l : { 'a', 'e', 'o', 's', 'x', 'z' })
        near.push_back (t.substr (0, i) + l + t.substr (i));
    for (const std::string &n : near) {
      if (n.empty() || listed.count (n)) continue;
      EXPECT_EQ (check (rd.r, "1 " + n + " \n"), "line 1 column 3: invalid tag")
          << n;
    }
  }
}

TEST (VorlfmtPosition, CountersAndMarkAfterRead)
{
  struct P
  {
    std::string input;
    int32_t line, column, mark_line, mark_column;
  };
  const std::vector<P> cases = {
    { "", 1, 2, 1, 1 },            /* end of input moves the column */
    { "1 var \n", 2, 2, 2, 1 },    /* mark at the final item start */
    { "1 var 32\n", 2, 1, 1, 7 },  /* stopped on the newline */
    { "1 x", 1, 5, 1, 3 },         /* mark at the tag */
    { "\n\n; ab", 3, 6, 3, 1 },    /* comment's ";" */
    { "1 foo 2 bar ", 1, 7, 1, 3 } /* stopped right after "foo " */
  };
  for (const P &c : cases) {
    Reader rd;
    FILE *f = file_holding (c.input);
    read_vorl_format_lines (rd.r, f);
    EXPECT_EQ (rd.r->line, c.line) << c.input;
    EXPECT_EQ (rd.r->column, c.column) << c.input;
    EXPECT_EQ (rd.r->mark_line, c.mark_line) << c.input;
    EXPECT_EQ (rd.r->mark_column, c.mark_column) << c.input;
    EXPECT_EQ (rd.r->file, f);
    std::fclose (f);
  }
}

// The reader never reads past the byte where it stops: what is left in the
// stream is exactly what follows that byte.
TEST (VorlfmtPosition, StreamStandsRightAfterStoppingByte)
{
  struct S
  {
    std::string input, rest;
  };
  const std::vector<S> cases = {
    { "x123", "123" },
    { "1 var 32\nREST", "REST" },
    { "1 foo 2 var ", "2 var " },
    { "1 Var ", "ar " },
    { "1  var ", "var " },
    { "01 var ", "1 var " },
    { " ;", ";" },
    { "1 var \r\n", "\n" },
    { "1 var \n", "" },
  };
  for (const S &c : cases) {
    Reader rd;
    FILE *f = file_holding (c.input);
    read_vorl_format_lines (rd.r, f);
    std::string rest;
    for (int ch; (ch = std::getc (f)) != EOF;)
      rest += static_cast<char> (ch);
    EXPECT_EQ (rest, c.rest) << c.input;
    std::fclose (f);
  }
}

TEST (VorlfmtLifecycle, FreshSucceededFailed)
{
  Reader rd;
  VorlFormatReader *r = rd.r;
  ASSERT_NE (r, nullptr);
  EXPECT_EQ (r->error, nullptr);
  EXPECT_EQ (r->lines, nullptr);
  EXPECT_EQ (r->buf, nullptr);
  EXPECT_EQ (r->file, nullptr);
  EXPECT_EQ (r->size_lines | r->num_lines | r->size_buf | r->num_buf, 0);
  EXPECT_EQ (r->line | r->column | r->mark_line | r->mark_column, 0);
  EXPECT_EQ (error_vorl_format_reader (r), nullptr);

  FILE *f                = file_holding ("");
  VorlFormatLine **lines = read_vorl_format_lines (r, f);
  ASSERT_NE (lines, nullptr);
  EXPECT_EQ (lines, r->lines);
  EXPECT_EQ (lines[0], nullptr);
  EXPECT_EQ (r->size_lines, 1);
  EXPECT_EQ (r->num_lines, 1);
  EXPECT_EQ (error_vorl_format_reader (r), nullptr);
  std::fclose (f);

  f = file_holding ("x");
  EXPECT_EQ (read_vorl_format_lines (r, f), nullptr);
  EXPECT_STREQ (error_vorl_format_reader (r),
                "line 1 column 1: expected digit");
  EXPECT_EQ (r->error, error_vorl_format_reader (r));
  EXPECT_EQ (r->lines, nullptr); /* released by the reset, not rebuilt */
  EXPECT_EQ (r->size_lines, 0);
  EXPECT_EQ (r->num_lines, 0);
  std::fclose (f);

  // A failed read then a good read on another stream: no error any more.
  EXPECT_EQ (check (r, "1 var \n"), "");
  EXPECT_EQ (r->error, nullptr);
  EXPECT_EQ (r->num_lines, 1);

  // Two failures in a row: only the second text remains.
  EXPECT_EQ (check (r, "0"), "line 1 column 1: expected non-zero digit");
  EXPECT_EQ (check (r, "\n1 x"), "line 2 column 3: expected tag");
}

// Two successful reads: each result is a fresh array, the first released by
// the second read (the sanitizer build sees any leak or stale use).
TEST (VorlfmtLifecycle, EachReadReleasesThePreviousResult)
{
  Reader rd;
  FILE *f                = file_holding ("1 var \n");
  VorlFormatLine **first = read_vorl_format_lines (rd.r, f);
  ASSERT_NE (first, nullptr);
  std::fclose (f);

  // Line records in the result are the reader's: put some there (with and
  // without their owned block, and null gaps) and let the next read free
  // them, as it frees everything in `lines`.
  auto make_line = [] (const char *text) {
    auto *l
        = static_cast<VorlFormatLine *> (std::malloc (sizeof (VorlFormatLine)));
    l->id     = 1;
    l->line   = 1;
    l->column = 1;
    l->text   = text ? strdup (text) : nullptr;
    return l;
  };
  rd.r->lines = static_cast<VorlFormatLine **> (
      std::realloc (rd.r->lines, 4 * sizeof (VorlFormatLine *)));
  rd.r->lines[0]   = make_line ("1 var");
  rd.r->lines[1]   = nullptr;
  rd.r->lines[2]   = make_line (nullptr);
  rd.r->lines[3]   = nullptr;
  rd.r->size_lines = 4;
  rd.r->num_lines  = 4;

  f                       = file_holding ("2 zero \n");
  VorlFormatLine **second = read_vorl_format_lines (rd.r, f);
  ASSERT_NE (second, nullptr);
  EXPECT_EQ (second[0], nullptr);
  EXPECT_EQ (rd.r->size_lines, 1);
  EXPECT_EQ (rd.r->num_lines, 1);
  std::fclose (f);

  // The deletion frees stored records too.
  rd.r->lines[0] = make_line ("kept until the deletion");
  rd.r->lines    = static_cast<VorlFormatLine **> (
      std::realloc (rd.r->lines, 2 * sizeof (VorlFormatLine *)));
  rd.r->lines[1]   = nullptr;
  rd.r->size_lines = 2;
  rd.r->num_lines  = 2;
}

TEST (VorlfmtLifecycle, NeverClosesTheStream)
{
  Reader rd;
  FILE *f = file_holding ("1 var \n");
  ASSERT_NE (read_vorl_format_lines (rd.r, f), nullptr);
  EXPECT_TRUE (std::feof (f));
  EXPECT_FALSE (std::ferror (f));
  EXPECT_EQ (std::fseek (f, 0, SEEK_SET), 0); /* still open and usable */
  EXPECT_EQ (std::getc (f), '1');
  std::fclose (f);
}

TEST (VorlfmtTagBuffer, GrowsByDoublingAndIsKept)
{
  struct G
  {
    std::string input;
    int32_t size_buf, num_buf;
  };
  // The buffer holds the letters and then a zero byte; a tag cut short by a
  // newline has its letters but no zero byte.
  const std::vector<G> cases = {
    { "1 a\n", 1, 1 },        { "1 a ", 2, 2 },    { "1 ab ", 4, 3 },
    { "1 abc ", 4, 4 },       { "1 abcd ", 8, 5 }, { "1 abcdefg ", 8, 8 },
    { "1 abcdefgh ", 16, 9 }, { "1 ", 0, 0 },
  };
  for (const G &c : cases) {
    Reader rd;
    check (rd.r, c.input);
    EXPECT_EQ (rd.r->size_buf, c.size_buf) << c.input;
    EXPECT_EQ (rd.r->num_buf, c.num_buf) << c.input;
  }

  Reader rd;
  EXPECT_EQ (check (rd.r, "1 foo "), "line 1 column 3: invalid tag");
  EXPECT_STREQ (rd.r->buf, "foo");
  check (rd.r, "1 xyzzyplugh ");
  EXPECT_EQ (rd.r->size_buf, 16);
  // Later reads, good or bad, short tags or none, keep the capacity.
  EXPECT_EQ (check (rd.r, ""), "");
  EXPECT_EQ (rd.r->size_buf, 16);
  EXPECT_EQ (check (rd.r, "1 var 2 zero "), "");
  EXPECT_EQ (rd.r->size_buf, 16);
  EXPECT_STREQ (rd.r->buf, "zero");
}

TEST (VorlfmtHugeInput, MillionDigitsAndLettersAndFarPositions)
{
  Reader rd;
  std::string id = "1" + std::string (999999, '0');
  EXPECT_EQ (check (rd.r, id + " var \n" + id + " zero \n"), "");

  std::string tag (1000000, 'a');
  EXPECT_EQ (check (rd.r, "1 " + tag + " \n"), "line 1 column 3: invalid tag");
  EXPECT_EQ (rd.r->size_buf, 1 << 20);
  EXPECT_EQ (rd.r->num_buf, 1000001);
  EXPECT_EQ (check (rd.r, "1 " + tag + "\n"), "line 1 column 3: expected tag");
  EXPECT_EQ (check (rd.r, "1 var 2" + tag),
             "line 1 column 7: expected space after id");

  // Line 123456, column 98765: six- and five-digit numbers in full.
  std::string far (123455, '\n');
  for (int i = 0; i < 16456; i++)
    far += "1 var ";
  for (int i = 0; i < 4; i++)
    far += "10 var ";
  EXPECT_EQ (check (rd.r, far + "x"),
             "line 123456 column 98765: expected digit");

  std::string comment = "; " + std::string (3000000, 'c');
  EXPECT_EQ (check (rd.r, "1 var " + comment),
             "line 1 column 7: unexpected end-of-file in comment");
}

// Streams whose reads fail: getc's end-of-file result with the error
// indicator set is a failed read, reported at the mark of the state it hit.
struct FailingSource
{
  std::string bytes; /* handed out first */
  size_t pos = 0;
};

ssize_t
failing_read (void *cookie, char *buf, size_t size)
{
  auto *s = static_cast<FailingSource *> (cookie);
  if (s->pos == s->bytes.size()) {
    errno = EIO;
    return -1;
  }
  size_t n = std::min (size, s->bytes.size() - s->pos);
  std::memcpy (buf, s->bytes.data() + s->pos, n);
  s->pos += n;
  return static_cast<ssize_t> (n);
}

TEST (VorlfmtReadError, FailingStreamIsNeverTheEndOfInput)
{
  const std::vector<Case> cases = {
    { "", "line 1 column 1: read error" },
    { "1 var \n\n", "line 3 column 1: read error" },
    { "; comment", "line 1 column 1: read error" },
    { "1 var 12", "line 1 column 7: read error" },
    { "1 var 2 ", "line 1 column 9: read error" },
    { "1 var 2 ze", "line 1 column 9: read error" },
    { "x", "line 1 column 1: expected digit" }, /* syntax first */
  };
  for (const Case &c : cases) {
    FailingSource src{ c.input };
    cookie_io_functions_t io{ failing_read, nullptr, nullptr, nullptr };
    FILE *f = fopencookie (&src, "r", io);
    ASSERT_NE (f, nullptr);
    Reader rd;
    EXPECT_EQ (read_vorl_format_lines (rd.r, f), nullptr) << c.input;
    EXPECT_STREQ (error_vorl_format_reader (rd.r), c.error.c_str()) << c.input;
    std::fclose (f);
  }
}

TEST (VorlfmtReadError, DirectoryOpenedAsFile)
{
  vorlane_test::TempDir dir{ "vorlfmt" };
  FILE *f = std::fopen (dir.path.c_str(), "r");
  if (!f) GTEST_SKIP() << "this platform does not open directories as streams";
  Reader rd;
  EXPECT_EQ (read_vorl_format_lines (rd.r, f), nullptr);
  EXPECT_STREQ (error_vorl_format_reader (rd.r), "line 1 column 1: read error");
  EXPECT_TRUE (std::ferror (f));
  std::fclose (f);
}

// An endless tag: the buffer doubles until memory runs out, and the read
// then fails with a text instead of crashing.  The address-space limit is
// set in a child process; sanitizers reserve too much address space for it.

// "1 " and then the letter q without end.
ssize_t
endless_tag (void *cookie, char *buf, size_t size)
{
  auto *sent = static_cast<size_t *> (cookie);
  size_t at  = 0;
  for (; *sent < 2 && at < size; ++*sent)
    buf[at++] = "1 "[*sent];
  std::memset (buf + at, 'q', size - at);
  return static_cast<ssize_t> (size);
}

// "1 ", then the letter q 2^25 times, then a blank: a tag word that fills its
// buffer exactly, so that only its closing zero byte needs the next growth.
constexpr size_t FILLING_TAG = size_t{ 1 } << 25;
ssize_t
filling_tag (void *cookie, char *buf, size_t size)
{
  auto *sent  = static_cast<size_t *> (cookie);
  size_t at   = 0;
  size_t last = 2 + FILLING_TAG; /* the blank after the letters */
  for (; *sent <= last && at < size; ++*sent, ++at)
    buf[at] = *sent < 2 ? "1 "[*sent] : *sent < last ? 'q' : ' ';
  return static_cast<ssize_t> (at);
}

/* Reads `tag` under a limit that leaves 48 MiB beyond what the process
 * holds now, and ends with 0 when the read failed with the old buffer kept
 * full, its error text and buffer size on standard error. */
void
read_tag_with_little_memory (cookie_read_function_t *tag)
{
  long pages = 0;
  if (FILE *statm = std::fopen ("/proc/self/statm", "r")) {
    if (std::fscanf (statm, "%ld", &pages) != 1) pages = 0;
    std::fclose (statm);
  }
  size_t sent              = 0;
  cookie_io_functions_t io = { tag, nullptr, nullptr, nullptr };
  FILE *in                 = fopencookie (&sent, "r", io);
  VorlFormatReader *r      = new_vorl_format_reader();
  if (pages <= 0 || !in || !r) vorlane_test::end_child (2);
  struct rlimit lim;
  lim.rlim_cur = lim.rlim_max
      = static_cast<rlim_t> (pages) * sysconf (_SC_PAGESIZE) + (48u << 20);
  vorlane_test::set_aside_for_counts();
  if (setrlimit (RLIMIT_AS, &lim) != 0) vorlane_test::end_child (3);
  if (read_vorl_format_lines (r, in) != nullptr) vorlane_test::end_child (4);
  std::fprintf (stderr, "[%s] size_buf %d\n", error_vorl_format_reader (r),
                r->size_buf);
  /* the old buffer survives the failed growth, full */
  bool kept_full = r->size_buf >= (1 << 20) && r->num_buf == r->size_buf;
  vorlane_test::end_child (kept_full ? 0 : 5);
}

TEST (VorlfmtTagBuffer, GrowthFailureIsAReadError)
{
  if (const char *why = vorlane_test::no_address_space_limit())
    GTEST_SKIP() << why;
  vorlane_test::threadsafe_death_tests();
  EXPECT_EXIT (read_tag_with_little_memory (endless_tag),
               testing::ExitedWithCode (0),
               "^\\[line 1 column 3: out of memory\\] size_buf [0-9]+\n");
  // The letters fit, and the zero byte that closes them does not: 32 MiB
  // are held, the next growth would need 64.
  EXPECT_EXIT (read_tag_with_little_memory (filling_tag),
               testing::ExitedWithCode (0),
               "^\\[line 1 column 3: out of memory\\] size_buf 33554432\n");
}

// A read that finds nothing wrong still needs room for the array's closing
// null: without it the read fails with a text and hands out no array.
TEST (VorlfmtLifecycle, NoRoomForTheClosingNullIsAReadError)
{
  if (const char *why = vorlane_test::no_address_space_limit())
    GTEST_SKIP() << why;
  vorlane_test::ChildResult res = vorlane_test::run_child ([] {
    VorlFormatReader *r = new_vorl_format_reader();
    FILE *f             = file_holding ("; a comment and nothing else\n");
    if (!r || !f) _exit (2);
    vorlane_test::exhaust_heap();
    VorlFormatLine **lines = read_vorl_format_lines (r, f);
    std::printf ("[%s] [%s]\n", lines ? "lines" : "null",
                 error_vorl_format_reader (r) ? error_vorl_format_reader (r)
                                              : "no error");
    std::fflush (stdout);
  });
  EXPECT_TRUE (res.exited_with (vorlane_test::RETURNED)) << res.describe();
  EXPECT_EQ (res.out, "[null] [out of memory]\n");
}

// Without memory for an error text, a failed read still has one, and each
// reader's text is its own: another reader's failure never rewrites it, and
// the deletion frees nothing that was not allocated.
TEST (VorlfmtLifecycle, ErrorTextWithoutMemoryIsEachReadersOwn)
{
  if (const char *why = vorlane_test::no_address_space_limit())
    GTEST_SKIP() << why;
  vorlane_test::ChildResult res = vorlane_test::run_child ([] {
    VorlFormatReader *a = new_vorl_format_reader();
    VorlFormatReader *b = new_vorl_format_reader();
    FILE *fa = file_holding ("x"), *fb = file_holding ("\n0");
    if (!a || !b || !fa || !fb) _exit (2);
    vorlane_test::exhaust_heap();
    static char first[128]; /* no allocation from here on */
    if (read_vorl_format_lines (a, fa)) _exit (3);
    std::snprintf (first, sizeof first, "%s", error_vorl_format_reader (a));
    if (read_vorl_format_lines (b, fb)) _exit (4);
    std::printf ("[%s] [%s] %s\n", first, error_vorl_format_reader (b),
                 std::strcmp (first, error_vorl_format_reader (a)) == 0
                     ? "kept"
                     : "changed");
    std::fflush (stdout);
    delete_vorl_format_reader (a);
    delete_vorl_format_reader (b);
  });
  EXPECT_TRUE (res.exited_with (vorlane_test::RETURNED)) << res.describe();
  /* The second reader may find a block freed since; the first keeps its
   * text either way. */
  EXPECT_EQ (res.out.rfind ("[out of memory] [", 0), 0u) << res.out;
  EXPECT_NE (res.out.find ("] kept\n"), std::string::npos) << res.out;
}

// The differential model test, on every walk variant.
class VorlfmtRandom : public vorlane_test::EveryWalk
{
};

TEST_P (VorlfmtRandom, AgreesWithPlainModel)
{
  const std::vector<std::string> pieces = {
    "1 ",    "23 ",      "7",     "0",         "var ",
    "zero ", "implies ", "sgte ", "foo ",      "Var ",
    "va",    " ",        "\t",    "\n",        "\n",
    "\n",    ";",        "; c\n", "\r",        "\0"s,
    "\xff",  "x",        "9 ne ", "5 concat ", "4 ones 6 sext ",
  };
  std::mt19937 rng (20240611);
  Reader rd;
  vorlane_test::GrammarModel model; /* one of each: the tag buffer persists */
  int accepted = 0;
  for (int iter = 0; iter < 20000; iter++) {
    std::string in;
    int n = static_cast<int> (rng() % 14);
    for (int k = 0; k < n; k++)
      in += pieces[rng() % pieces.size()];
    vorlane_test::ReadOutcome want = model.read (in);
    accepted += want.ok;
    FILE *f = vorlane_test::memory_stream (in);
    ASSERT_NE (f, nullptr);
    vorlane_test::ReadOutcome got = vorlane_test::read_outcome (rd.r, f);
    std::fclose (f);
    ASSERT_EQ (got, want) << "input: " << in;
  }
  EXPECT_GT (accepted, 500); /* the pieces make enough valid inputs */
}

INSTANTIATE_TEST_SUITE_P (Walk, VorlfmtRandom,
                          testing::ValuesIn (vorlane_test::WALK_VARIANTS),
                          vorlane_test::walk_name);

} // namespace
