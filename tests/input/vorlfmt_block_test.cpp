// The VORL reader's block walk at every offset from a 64-byte block's
// start.  Each case puts one construct (a comment across a block's end, two
// comments in one block, a tag cut by the block's end, an error) behind a
// prefix of every length, followed by a tail of valid lines long enough for
// the walk, and reads it twice: from a fully buffered file, where the walk
// takes the bytes in blocks, and unbuffered, where the reader sees one byte
// at a time and its byte-by-byte machine decides everything.  Both reads
// must agree with the grammar model on every field and on where the stream
// stands afterwards, and each construct must end the read with its own
// error (or not at all), never with one of the tail.
#include "core/input/vorlfmt.h"
#include "tests/support/vorl_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using vorlane_test::ReadOutcome;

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
  FILE *w = fmemopen (const_cast<char *> (warm.data()), warm.size(), "r");
  read_vorl_format_lines (reader, w);
  std::fclose (w);
  ReadOutcome o = vorlane_test::read_outcome (reader, f);
  delete_vorl_format_reader (reader);
  std::fclose (f);
  return o;
}

struct Construct
{
  const char *text;
  const char *message; /* the error it must end the read with; "" for none */
  int column;          /* the error's column on the construct's first line */
};

TEST (VorlfmtBlocks, EveryConstructAtEveryOffsetAgreesWithByteByByte)
{
  const Construct constructs[] = {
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
    { "; no newline at the end", "unexpected end-of-file in comment", 1 },
  };
  const char *const tags[] = { "or", "var", "implies" };
  std::string tail;
  for (int i = 0; i < 40; i++)
    tail += std::to_string (1000 + i) + " add \n";
  ASSERT_EQ (vorlane_test::GrammarModel().check (tail), "") << "the tail is valid";
  for (const Construct &c : constructs)
    for (const char *tag : tags)
      for (int offset = 0; offset < 140; offset++) {
        std::string prefix;
        while (prefix.size() + 6 <= static_cast<size_t> (offset))
          prefix += "9 or \n";
        prefix
            += std::string (static_cast<size_t> (offset) - prefix.size(), '\n');
        /* the construct's first line, counted from 1 */
        int line = 1
                   + static_cast<int> (
                       std::count (prefix.begin(), prefix.end(), '\n'));
        bool at_end      = std::string (c.text).back() != '\n';
        std::string text = prefix + c.text + (at_end ? "" : tail);
        vorlane_test::GrammarModel model;
        model.read (std::string ("1 ") + tag
                    + " \n"); /* warm like the reader */
        ReadOutcome want   = model.read (text);
        ReadOutcome blocks = read_text (text, true, tag);
        ReadOutcome bytes  = read_text (text, false, tag);
        std::string where  = "offset " + std::to_string (offset) + " tag " + tag
                            + ": " + c.text;
        ASSERT_EQ (blocks, want) << where;
        ASSERT_EQ (bytes, want) << where;
        if (!*c.message)
          ASSERT_TRUE (want.ok) << where << want;
        else if (c.column)
          ASSERT_EQ (want.error, "line " + std::to_string (line) + " column "
                                     + std::to_string (c.column) + ": "
                                     + c.message)
              << where;
        else /* on the construct's second line */
          ASSERT_EQ (want.error.substr (want.error.find (':')),
                     std::string (": ") + c.message)
              << where;
      }
}

} // namespace
