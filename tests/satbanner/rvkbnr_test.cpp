// SAT back-end banner: the wrapping rule of the compile options (hand
// cases at the budget's edges and a randomized run against a word-list
// model), the banner's line table with the real build data, and checks of
// those data against the build and the machine.
#include "satbanner/rvkbnr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "rvkbuild.h"
#include "tests/support/files.hpp"
#include "tests/support/memstream.hpp"
#include "tests/support/process.hpp"

extern char **environ;

namespace {

using Lines = std::vector<std::string>;

/* Everything `write` prints to a stream, split at newlines; the text must
 * end in a newline. */
template <typename F>
Lines
lines_of (F write)
{
  std::string text = vorlane_test::written_by (write);
  EXPECT_TRUE (!text.empty() && text.back() == '\n') << text;
  Lines lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find ('\n', start)) != std::string::npos;
       start = nl + 1)
    lines.push_back (text.substr (start, nl - start));
  return lines;
}

Lines
wrap (const std::string &options, const std::string &prefix)
{
  return lines_of (
      [&] (FILE *f) { rvkwrap (options.c_str(), prefix.c_str(), f); });
}

/* The rule stated over a list of words: a line takes its first word, then
 * each next word while the line's words with their blanks stay strictly
 * below 78 - prefix length. */
Lines
wrap_model (const std::string &options, const std::string &prefix)
{
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t b; (b = options.find (' ', start)) != std::string::npos;
       start = b + 1)
    words.push_back (options.substr (start, b - start));
  words.push_back (options.substr (start));
  long budget = 78 - (long)prefix.size();
  Lines lines;
  for (size_t i = 0; i < words.size();) {
    std::string line = words[i++];
    while (i < words.size()
           && (long)(line.size() + 1 + words[i].size()) < budget)
      line += " " + words[i++];
    lines.push_back (prefix + line);
  }
  return lines;
}

std::string
rep (char c, size_t n)
{
  return std::string (n, c);
}

struct WrapCase
{
  const char *what;
  std::string options, prefix;
  Lines expected;
};

TEST (RvkWrap, EdgesOfTheBudget)
{
  const std::string p78 = rep ('p', 78), p100 = rep ('p', 100);
  const std::string p77 = rep ('p', 77), p76 = rep ('p', 76);
  const std::string p74  = rep ('p', 74);
  const WrapCase cases[] = {
    { "empty options, prefix alone", "", "c ", { "c " } },
    { "empty options, empty prefix", "", "", { "" } },
    { "one word", "-O2", "c ", { "c -O2" } },
    { "empty prefix: 77 fit",
      rep ('a', 38) + " " + rep ('b', 38),
      "",
      { rep ('a', 38) + " " + rep ('b', 38) } },
    { "empty prefix: exactly 78 is one word less",
      rep ('a', 38) + " " + rep ('b', 39),
      "",
      { rep ('a', 38), rep ('b', 39) } },
    { "2-char prefix: 75 fit",
      rep ('a', 37) + " " + rep ('b', 37),
      "c ",
      { "c " + rep ('a', 37) + " " + rep ('b', 37) } },
    { "2-char prefix: exactly 76 is one word less",
      rep ('a', 37) + " " + rep ('b', 38),
      "c ",
      { "c " + rep ('a', 37), "c " + rep ('b', 38) } },
    { "three words, the third would reach 76",
      "-a " + rep ('b', 70) + " -c",
      "c ",
      { "c -a " + rep ('b', 70), "c -c" } },
    { "over-long first word stands alone",
      rep ('x', 100) + " -O2 -g",
      "c ",
      { "c " + rep ('x', 100), "c -O2 -g" } },
    { "over-long middle word stands alone",
      "-O2 " + rep ('x', 90) + " -g",
      "c ",
      { "c -O2", "c " + rep ('x', 90), "c -g" } },
    { "prefix of 78: a word a line",
      "-a -b -c",
      p78,
      { p78 + "-a", p78 + "-b", p78 + "-c" } },
    { "prefix of 100: a word a line",
      "-a -b",
      p100,
      { p100 + "-a", p100 + "-b" } },
    { "prefix of 77 (budget 1)", "a b", p77, { p77 + "a", p77 + "b" } },
    { "prefix of 76 (budget 2)", "a b", p76, { p76 + "a", p76 + "b" } },
    { "prefix of 74 (budget 4)", "a b", p74, { p74 + "a b" } },
    { "double blank is an empty word", "a  b", "", { "a  b" } },
    { "trailing blank", "a b ", "", { "a b " } },
    // Only blanks part words: a tab is part of its word.
    { "tab inside a word", "a\tb c", p78, { p78 + "a\tb", p78 + "c" } },
  };
  for (const WrapCase &c : cases) {
    EXPECT_EQ (wrap (c.options, c.prefix), c.expected) << c.what;
    EXPECT_EQ (wrap_model (c.options, c.prefix), c.expected)
        << "model: " << c.what;
  }
}

/* With no prefix the budget is the full 78: the first line takes eleven
 * words, exactly 77 characters, and no line has anything before its first
 * word.  A null prefix is the same as an empty one. */
TEST (RvkWrap, EmptyPrefixGivesTheSameLinesWithoutLead)
{
  std::string opts;
  for (int i = 0; i < 40; i++)
    opts += (i ? " -fopt" : "-fopt") + std::to_string (i);
  const Lines want = {
    "-fopt0 -fopt1 -fopt2 -fopt3 -fopt4 -fopt5 -fopt6 -fopt7 -fopt8 -fopt9 "
    "-fopt10",
    "-fopt11 -fopt12 -fopt13 -fopt14 -fopt15 -fopt16 -fopt17 -fopt18 -fopt19",
    "-fopt20 -fopt21 -fopt22 -fopt23 -fopt24 -fopt25 -fopt26 -fopt27 -fopt28",
    "-fopt29 -fopt30 -fopt31 -fopt32 -fopt33 -fopt34 -fopt35 -fopt36 -fopt37",
    "-fopt38 -fopt39",
  };
  ASSERT_EQ (want[0].size(), 77u);
  EXPECT_EQ (wrap (opts, ""), want);
  EXPECT_EQ (lines_of ([&] (FILE *f) { rvkwrap (opts.c_str(), nullptr, f); }),
             want);
}

/* Random option texts and prefixes against the word-list model, plus the
 * promises a reader relies on: the lines give back the text, and a line of
 * several words is at most 77 characters with its prefix. */
TEST (RvkWrap, RandomTextsMatchTheWordModel)
{
  std::mt19937 rng (5);
  for (int round = 0; round < 3000; round++) {
    std::string prefix = rep ('>', rng() % 86);
    std::string opts;
    int words = (int)(rng() % 30);
    for (int w = 0; w < words; w++) {
      if (w) opts += ' ';
      size_t len = rng() % 8 == 0 ? rng() % 100 : rng() % 14;
      for (size_t k = 0; k < len; k++)
        opts += (char)('a' + rng() % 26);
    }
    Lines got = wrap (opts, prefix);
    ASSERT_EQ (got, wrap_model (opts, prefix))
        << "prefix " << prefix.size() << " options '" << opts << "'";
    std::string joined;
    for (size_t i = 0; i < got.size(); i++) {
      ASSERT_EQ (got[i].compare (0, prefix.size(), prefix), 0);
      std::string body = got[i].substr (prefix.size());
      if (body.find (' ') != std::string::npos) {
        ASSERT_LE (got[i].size(), 77u) << got[i];
      }
      joined += (i ? " " : "") + body;
    }
    ASSERT_EQ (joined, opts);
  }
}

/* ---- the banner with the real build data ---- */

Lines
expected_banner (const std::string &title, const std::string &p)
{
  Lines l = { p + title,
              p,
              p + "Version " + RVK_RELEASE + " " + RVK_REVISION,
              p,
              p + RVK_COPYRIGHT_1,
              p + RVK_COPYRIGHT_2,
              p,
              p + "released " + RVK_RELEASED,
              p + "compiled " + RVK_COMPILED,
              p,
              p + RVK_COMPILER };
  for (const std::string &o : wrap_model (RVK_CFLAGS, p))
    l.push_back (o);
  l.push_back (p + RVK_OS);
  l.push_back (p);
  return l;
}

TEST (RvkBanner, LinesFollowTheTableForEachPrefix)
{
  const struct
  {
    std::string title, prefix;
  } cases[] = {
    { "Vorlane SAT back end", "c " },
    { "t", "" },
    { "long prefix", rep ('#', 80) },
    { "", "[sat] " },
  };
  for (const auto &c : cases) {
    Lines got = lines_of (
        [&] (FILE *f) { rvkbnr (c.title.c_str(), c.prefix.c_str(), f); });
    EXPECT_EQ (got, expected_banner (c.title, c.prefix))
        << "prefix '" << c.prefix << "'";
  }
}

/* The stream is flushed: the bytes are in the file before anything else
 * flushes or closes it. */
TEST (RvkBanner, FlushesTheStream)
{
  FILE *f = vorlane_test::file_holding ("");
  ASSERT_NE (f, nullptr);
  static char big[1 << 16];
  setvbuf (f, big, _IOFBF, sizeof big);
  rvkbnr ("T", "c ", f);
  std::string onfile;
  char buf[4096];
  ssize_t n;
  for (off_t at = 0; (n = pread (fileno (f), buf, sizeof buf, at)) > 0; at += n)
    onfile.append (buf, (size_t)n);
  std::string expected;
  for (const std::string &l : expected_banner ("T", "c "))
    expected += l + "\n";
  EXPECT_EQ (onfile, expected);
  std::fclose (f);
}

/* Small matchers for the captured texts (std::regex trips a false warning
 * of g++ 12 under the sanitizers). */
bool
is_revision_id (const std::string &s)
{
  return s.size() == 40
         && s.find_first_not_of ("0123456789abcdef") == std::string::npos;
}

/* Whether `pattern` occurs at `at`, a '9' in it standing for any digit. */
bool
matches_at (const std::string &s, size_t at, const std::string &pattern)
{
  if (at + pattern.size() > s.size()) return false;
  for (size_t i = 0; i < pattern.size(); i++) {
    bool digit = s[at + i] >= '0' && s[at + i] <= '9';
    if (pattern[i] == '9' ? !digit : s[at + i] != pattern[i]) return false;
  }
  return true;
}

bool
contains_pattern (const std::string &s, const std::string &pattern)
{
  for (size_t at = 0; at < s.size(); at++)
    if (matches_at (s, at, pattern)) return true;
  return false;
}

TEST (RvkBanner, VersionIsReleaseAndRevisionAndAlwaysTheSameText)
{
  const char *v = rvkversion();
  EXPECT_EQ (rvkversion(), v);
  EXPECT_EQ (std::string (v),
             std::string (RVK_TEST_RELEASE) + " " + RVK_REVISION);
  EXPECT_EQ (std::string (RVK_RELEASE), RVK_TEST_RELEASE);
  EXPECT_TRUE (is_revision_id (RVK_REVISION)) << RVK_REVISION;
}

/* Output of a program run without a shell, ending line removed; false when
 * it cannot run or does not exit with 0. */
bool
run (const std::vector<std::string> &args, std::string &out)
{
  vorlane_test::ChildResult r = vorlane_test::run_program (args);
  out                         = r.out;
  bool ok                     = r.exited_with (0);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
    out.pop_back();
  return ok;
}

TEST (RvkBuildData, RevisionIsACommitOfTheSourceTree)
{
  const std::string src = vorlane_test::source_dir().string();
  std::string top;
  if (src.empty()
      || !run ({ "git", "-C", src, "rev-parse", "--show-toplevel" }, top))
    GTEST_SKIP() << "source tree is not a git checkout here";
  /* A copy inside another project's checkout has no revision of its own. */
  std::error_code ec;
  if (!std::filesystem::equivalent (top, src, ec))
    GTEST_SKIP() << "source tree lies inside the checkout " << top
                 << ", not its own";
  std::string out;
  EXPECT_TRUE (run ({ "git", "-C", src, "cat-file", "-e",
                      std::string (RVK_REVISION) + "^{commit}" },
                    out))
      << RVK_REVISION << " is no commit of " << src;
}

TEST (RvkBuildData, FormsOfTheCapturedTexts)
{
  for (const std::string date : { RVK_RELEASED, RVK_COMPILED }) {
    EXPECT_TRUE (contains_pattern (date, "99:99:99")) << date;
    EXPECT_TRUE (contains_pattern (date, "9999")) << date;
    EXPECT_EQ (date.find ('\n'), std::string::npos);
  }
  EXPECT_NE (std::string (RVK_COMPILER).find (RVK_TEST_COMPILER_VERSION),
             std::string::npos)
      << RVK_COMPILER;
  EXPECT_EQ (std::strchr (RVK_COMPILER, '\n'), nullptr);

  /* Options: single blanks between words, and the project's own flags. */
  const std::string opts = RVK_CFLAGS;
  EXPECT_FALSE (opts.empty());
  EXPECT_EQ (opts.find ("  "), std::string::npos) << opts;
  EXPECT_EQ (opts.find_first_of ("\t\r\n"), std::string::npos) << opts;
  EXPECT_NE (opts.front(), ' ');
  EXPECT_NE (opts.back(), ' ');
  const std::string padded = " " + opts + " ";
  for (const char *w : { " -Wall ", " -Wextra ", " -Wpedantic " })
    EXPECT_NE (padded.find (w), std::string::npos) << w << " in " << opts;
  EXPECT_EQ (padded.find (" -Werror ") != std::string::npos,
             RVK_TEST_WERROR != 0);
  EXPECT_EQ (opts.find ("-fsanitize=address") != std::string::npos,
             RVK_TEST_SANITIZE != 0);

  std::string uname;
  if (run ({ "uname", "-s", "-n", "-r", "-p" }, uname)) {
    EXPECT_EQ (std::string (RVK_OS), uname);
  }
}

} // namespace
