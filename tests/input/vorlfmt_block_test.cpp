// The VORL reader's block walk at every offset from a 64-byte block's
// start, on every walk variant.  Each case puts one construct (a comment
// across a block's end, two comments in one block, a tag cut by the block's
// end, an error) behind a prefix of every length, followed by a tail of
// valid lines long enough for the walk.  The walk itself, on that text and
// on tag buffers of every small size, must take and report exactly what the
// walk model says.  The reader reads the text twice: from a fully buffered
// file, where the walk takes the bytes in blocks, and unbuffered, where the
// reader sees one byte at a time and its byte-by-byte machine decides
// everything.  Both reads must agree with the grammar model on every field
// and on where the stream stands afterwards, and each construct must end
// the read with its own error (or not at all), never with one of the tail.
#include "core/input/vorlfmt.h"
#include "core/input/vorlfmt_walk.hpp"
#include "tests/input/vorlfmt_model.hpp"
#include "tests/input/vorlfmt_variants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using vorlane_test::ReadOutcome;
using vorlane_test::WalkOutcome;

struct Construct
{
  const char *text;
  const char *message; /* the error it must end the read with; "" for none */
  int column;          /* the error's column on the construct's first line */
};

const Construct CONSTRUCTS[] = {
  { "; a comment that runs well past the end of one block, 12 var ; x\n", "",
    0 },
  { "; c1\n; c2\n; c3\n7 var ; trailing\n", "", 0 },
  /* bytes of no class, and ";" and digits, inside comments */
  { "; caf\xc3\xa9\t\r ;; 0 x\n3 one ;\xff\n", "", 0 },
  { "123 implies 4 or 56 concat 7 eq \n", "", 0 },
  { "12345678901234567890123 one \n", "", 0 },
  { "1 var\n", "expected tag", 3 },
  { "0 var \n", "expected non-zero digit", 1 },
  { "12  var \n", "expected tag", 4 },
  { "12 var  \n", "unexpected space character at start of line", 8 },
  { "12 xyz \n", "invalid tag", 4 },
  { "12 impliesx \n", "invalid tag", 4 },
  { "12 Var \n", "expected tag", 4 },
  { "12 va\tr \n", "expected tag", 4 },
  { "\t1 var \n", "unexpected tab character at start of line", 1 },
  { " 1 var \n", "unexpected space character at start of line", 1 },
  { "12 ;x\n", "expected tag", 4 },
  { "12 var ;x\n7 xx \n", "invalid tag", 0 },
  { "1 \xc3\xa9 \n", "expected tag", 3 },
  /* the bytes just past each end of the digit and letter ranges */
  { "12: var \n", "expected space after id", 1 },
  { "12/ var \n", "expected space after id", 1 },
  { ":1 var \n", "expected digit", 1 },
  { "/1 var \n", "expected digit", 1 },
  { "12 va{ \n", "expected tag", 4 },
  { "12 va` \n", "expected tag", 4 },
  { "12 {var \n", "expected tag", 4 },
  { "12 `var \n", "expected tag", 4 },
  { "; no newline at the end", "unexpected end-of-file in comment", 1 },
};

/* Tags that the reader's tag buffer holds before each read, so that its
 * capacity (2, 4 and 8 bytes) varies. */
const char *const WARM_TAGS[] = { "or", "var", "implies" };

constexpr int OFFSETS = 140; /* past two block edges */

// Valid lines, enough for the walk to go on after the construct.
const std::string &
tail()
{
  static const std::string t = [] {
    std::string s;
    for (int i = 0; i < 40; i++)
      s += std::to_string (1000 + i) + " add \n";
    return s;
  }();
  return t;
}

// `offset` bytes of valid items (entries, then empty lines), so that the
// construct begins there.
std::string
prefix_of (int offset)
{
  std::string prefix;
  while (prefix.size() + 6 <= static_cast<size_t> (offset))
    prefix += "9 or \n";
  return prefix + std::string (static_cast<size_t> (offset) - prefix.size(), '\n');
}

// The construct behind a prefix of `offset` bytes and before the tail,
// unless it needs the end of the input.
std::string
text_at (const Construct &c, int offset)
{
  bool at_end = std::string (c.text).back() != '\n';
  return prefix_of (offset) + c.text + (at_end ? "" : tail());
}

// Reads `text` from a temporary file with the given buffering on a fresh
// reader whose tag buffer first holds `tag` (so its capacity varies).
ReadOutcome
read_text (const std::string &text, bool buffered, const char *tag)
{
  FILE *f = vorlane_test::file_holding (text);
  EXPECT_NE (f, nullptr);
  if (!f) return {};
  if (!buffered) std::setvbuf (f, nullptr, _IONBF, 0);
  VorlFormatReader *reader = new_vorl_format_reader();
  std::string warm         = std::string ("1 ") + tag + " \n";
  FILE *w                  = vorlane_test::memory_stream (warm);
  read_vorl_format_lines (reader, w);
  std::fclose (w);
  ReadOutcome o = vorlane_test::read_outcome (reader, f);
  delete_vorl_format_reader (reader);
  std::fclose (f);
  return o;
}

// The error a construct must end the read with, given the line it begins on.
void
expect_own_error (const Construct &c, int line, const ReadOutcome &want,
                  const std::string &where)
{
  if (!*c.message)
    EXPECT_TRUE (want.ok) << where << want;
  else if (c.column)
    EXPECT_EQ (want.error, "line " + std::to_string (line) + " column "
                               + std::to_string (c.column) + ": " + c.message)
        << where;
  else /* on the construct's second line */
    EXPECT_EQ (want.error.substr (want.error.find (':')),
               std::string (": ") + c.message)
        << where;
}

class VorlfmtBlocks : public vorlane_test::EveryWalk
{
};

TEST_P (VorlfmtBlocks, ReaderAgreesWithByteByByteAtEveryOffset)
{
  ASSERT_EQ (vorlane_test::GrammarModel().check (tail()), "")
      << "the tail is valid";
  for (const Construct &c : CONSTRUCTS)
    for (const char *tag : WARM_TAGS)
      for (int offset = 0; offset < OFFSETS; offset++) {
        std::string prefix = prefix_of (offset), text = text_at (c, offset);
        int line = 1 + static_cast<int> (std::count (prefix.begin(),
                                                     prefix.end(), '\n'));
        vorlane_test::GrammarModel model;
        model.read (std::string ("1 ") + tag + " \n"); /* warm like the reader */
        ReadOutcome want   = model.read (text);
        std::string where  = "offset " + std::to_string (offset) + " tag " + tag
                            + ": " + c.text;
        ASSERT_EQ (read_text (text, true, tag), want) << where;
        ASSERT_EQ (read_text (text, false, tag), want) << where;
        expect_own_error (c, line, want, where);
        if (HasFailure()) return;
      }
}

// The walk alone: what it takes, the newlines among that, where the last
// line starts and where the last tag is, with the construct on either side
// of a block's end and tag buffers too small for some tags.
TEST_P (VorlfmtBlocks, WalkTakesWhatTheModelTakesAtEveryOffset)
{
  const int32_t caps[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1 << 20 };
  for (const Construct &c : CONSTRUCTS)
    for (int offset = 0; offset < OFFSETS; offset++) {
      std::string text = text_at (c, offset);
      for (int32_t cap : caps) {
        VorlFormatWalk w = vorl_format_walk (text.data(), text.size(), cap);
        WalkOutcome got{ w.taken, w.lines, w.line_start, w.tag_offset };
        ASSERT_EQ (got, vorlane_test::model_walk (text, cap))
            << "offset " << offset << " cap " << cap << ": " << c.text;
      }
    }
}

INSTANTIATE_TEST_SUITE_P (Walk, VorlfmtBlocks,
                          testing::ValuesIn (vorlane_test::WALK_VARIANTS),
                          vorlane_test::walk_name);

} // namespace
