// The VORL reader's block walk at every offset from a 64-byte block's
// start.  Each case puts one construct (a comment across a block's end, two
// comments in one block, a tag cut by the block's end, an error) behind a
// prefix of every length, in a model long enough for the walk, and reads it
// twice: from a fully buffered file, where the walk takes the bytes in
// blocks, and unbuffered, where the reader sees one byte at a time and its
// byte-by-byte machine decides everything.  Both reads must agree on every
// field and on where the stream stands afterwards.
#include "core/input/vorlfmt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Outcome
{
  bool ok;
  std::string error;
  int32_t line, column, mark_line, mark_column, num_buf, size_buf;
  std::string buf;
  long position;
};

bool
operator== (const Outcome &a, const Outcome &b)
{
  return a.ok == b.ok && a.error == b.error && a.line == b.line
         && a.column == b.column && a.mark_line == b.mark_line
         && a.mark_column == b.mark_column && a.num_buf == b.num_buf
         && a.size_buf == b.size_buf && a.buf == b.buf
         && a.position == b.position;
}

std::ostream &
operator<< (std::ostream &os, const Outcome &o)
{
  return os << (o.ok ? "ok" : o.error) << " line " << o.line << " column "
            << o.column << " mark " << o.mark_line << ":" << o.mark_column
            << " buf " << o.num_buf << "/" << o.size_buf << " [" << o.buf
            << "] at " << o.position;
}

// Reads `text` from a temporary file with the given buffering on a fresh
// reader whose tag buffer first holds `tag` (so its capacity varies).
Outcome
read_text (const std::string &text, bool buffered, const char *tag)
{
  FILE *f = std::tmpfile();
  EXPECT_NE (f, nullptr);
  if (!f) return {};
  std::fwrite (text.data(), 1, text.size(), f);
  std::rewind (f);
  if (!buffered) std::setvbuf (f, nullptr, _IONBF, 0);
  VorlFormatReader *reader = new_vorl_format_reader();
  std::string warm         = std::string ("1 ") + tag + " \n";
  FILE *w = fmemopen (const_cast<char *> (warm.data()), warm.size(), "r");
  read_vorl_format_lines (reader, w);
  std::fclose (w);
  bool ok = read_vorl_format_lines (reader, f) != nullptr;
  Outcome o{ ok,
             reader->error ? reader->error : "",
             reader->line,
             reader->column,
             reader->mark_line,
             reader->mark_column,
             reader->num_buf,
             reader->size_buf,
             std::string (reader->buf ? reader->buf : "",
                          static_cast<size_t> (reader->num_buf)),
             std::ftell (f) };
  delete_vorl_format_reader (reader);
  std::fclose (f);
  return o;
}

TEST (VorlfmtBlocks, EveryConstructAtEveryOffsetAgreesWithByteByByte)
{
  const char *const constructs[] = {
    "; a comment that runs well past the end of one block, 12 var ; x\n",
    "; c1\n; c2\n; c3\n7 var ; trailing\n",
    "123 implies 4 or 56 concat 7 eq \n",
    "1 var\n",    // no space after the tag
    "0 var \n",   // zero id
    "12  var \n", // two spaces
    "12 var  \n", // space after the entry
    "12 xyz \n",  // unlisted tag
    "12 impliesx \n",
    "12 Var \n",
    "12 va\tr \n",
    "\t1 var \n",
    " 1 var \n",
    "12 ;x\n",
    "12345678901234567890123 one \n",
    "1 \xc3\xa9 \n",
    "; no newline at the end",
  };
  const char *const tags[] = { "or", "var", "implies" };
  std::string tail;
  for (int i = 0; i < 40; i++)
    tail += std::to_string (1000 + i) + " add\n";
  for (const char *construct : constructs)
    for (const char *tag : tags)
      for (int offset = 0; offset < 140; offset++) {
        std::string prefix;
        while (prefix.size() + 6 <= static_cast<size_t> (offset))
          prefix += "9 or \n";
        prefix
            += std::string (static_cast<size_t> (offset) - prefix.size(), '\n');
        std::string text = prefix + construct + tail;
        Outcome blocks   = read_text (text, true, tag);
        Outcome bytes    = read_text (text, false, tag);
        ASSERT_EQ (blocks, bytes)
            << "offset " << offset << " tag " << tag << ": " << construct;
      }
}

} // namespace
