// The VORL model reader against a plain getc model of the grammar on long
// random inputs, read through streams of many buffer sizes: the reader takes
// well-formed items from the stream's buffer in blocks, so items that
// straddle a refill, long comments, long ids and tags, and errors at any
// distance from a buffer's end must give exactly what reading byte by byte
// gives: the result, the error text, every position field, the tag buffer,
// and the stream standing right after the stopping byte.
#include "core/input/vorlfmt.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const char *const kTags[] = {
  "acond",  "add",    "and",   "anext",  "array", "concat",  "cond", "const",
  "constd", "consth", "dec",   "eq",     "iff",   "implies", "inc",  "mul",
  "nand",   "ne",     "neg",   "next",   "nor",   "not",     "one",  "ones",
  "or",     "proxy",  "read",  "redand", "redor", "redxor",  "rol",  "root",
  "ror",    "saddo",  "sdiv",  "sdivo",  "sext",  "sgt",     "sgte", "slice",
  "sll",    "slt",    "slte",  "smod",   "smulo", "sra",     "srem", "srl",
  "ssubo",  "sub",    "uaddo", "udiv",   "uext",  "ugt",     "ugte", "ult",
  "ulte",   "umulo",  "urem",  "usubo",  "var",   "write",   "xnor", "xor",
  "zero",
};

// What a read leaves behind, as the reader's fields show it.
struct Outcome
{
  bool ok = false;
  std::string error;
  int32_t line = 0, column = 0, mark_line = 0, mark_column = 0;
  int32_t num_buf = 0, size_buf = 0;
  std::string tag; /* the first num_buf bytes of the tag buffer */
  std::string rest;

  bool
  operator== (const Outcome &o) const
  {
    return ok == o.ok && error == o.error && line == o.line
           && column == o.column && mark_line == o.mark_line
           && mark_column == o.mark_column && num_buf == o.num_buf
           && size_buf == o.size_buf && tag == o.tag && rest == o.rest;
  }
};

std::ostream &
operator<< (std::ostream &os, const Outcome &o)
{
  return os << (o.ok ? "ok" : o.error) << " line " << o.line << " column "
            << o.column << " mark " << o.mark_line << ":" << o.mark_column
            << " num_buf " << o.num_buf << " size_buf " << o.size_buf
            << " rest " << o.rest.size() << " bytes";
}

std::string
rest_of (FILE *f)
{
  std::string rest;
  for (int c; (c = std::getc (f)) != EOF;)
    rest += static_cast<char> (c);
  return rest;
}

// The grammar read with getc one byte at a time, written from the rules
// and nothing else; its tag buffer persists across reads like the reader's.
class PlainReader
{
public:
  Outcome
  read (FILE *f)
  {
    static const std::set<std::string> tags (std::begin (kTags),
                                             std::end (kTags));
    line_ = column_ = 1;
    const char *msg = nullptr;
    for (;;) {
      mark();
      int c = get (f);
      if (c == '\n') continue;
      if (c == EOF) break;
      if (c == ' ') {
        msg = "unexpected space character at start of line";
        break;
      }
      if (c == '\t') {
        msg = "unexpected tab character at start of line";
        break;
      }
      if (c == ';') {
        while ((c = get (f)) != '\n' && c != EOF) {
        }
        if (c == EOF) {
          msg = "unexpected end-of-file in comment";
          break;
        }
        continue;
      }
      if (c == '0') {
        msg = "expected non-zero digit";
        break;
      }
      if (c < '1' || c > '9') {
        msg = "expected digit";
        break;
      }
      while ((c = get (f)) >= '0' && c <= '9') {
      }
      if (c != ' ') {
        msg = "expected space after id";
        break;
      }
      mark();
      buf_.clear();
      while ((c = get (f)) >= 'a' && c <= 'z')
        push (static_cast<char> (c));
      if (c != ' ' || buf_.empty()) {
        msg = "expected tag";
        break;
      }
      std::string word = buf_;
      push ('\0');
      if (!tags.count (word)) {
        msg = "invalid tag";
        break;
      }
    }
    Outcome o;
    o.ok = !msg;
    if (msg)
      o.error = "line " + std::to_string (mark_line_) + " column "
                + std::to_string (mark_column_) + ": " + msg;
    o.line        = line_;
    o.column      = column_;
    o.mark_line   = mark_line_;
    o.mark_column = mark_column_;
    o.num_buf     = static_cast<int32_t> (buf_.size());
    o.size_buf    = size_buf_;
    o.tag         = buf_;
    o.rest        = rest_of (f);
    return o;
  }

private:
  int
  get (FILE *f)
  {
    int c = std::getc (f);
    if (c == '\n')
      line_++, column_ = 1;
    else
      column_++;
    return c;
  }
  void
  mark()
  {
    mark_line_   = line_;
    mark_column_ = column_;
  }
  void
  push (char c)
  {
    if (static_cast<int32_t> (buf_.size()) == size_buf_)
      size_buf_ = size_buf_ ? 2 * size_buf_ : 1;
    buf_ += c;
  }

  int32_t line_ = 0, column_ = 0, mark_line_ = 0, mark_column_ = 0;
  int32_t size_buf_ = 0;
  std::string buf_;
};

Outcome
read_with (VorlFormatReader *r, FILE *f)
{
  Outcome o;
  o.ok = read_vorl_format_lines (r, f) != nullptr;
  if (!o.ok) o.error = error_vorl_format_reader (r);
  o.line        = r->line;
  o.column      = r->column;
  o.mark_line   = r->mark_line;
  o.mark_column = r->mark_column;
  o.num_buf     = r->num_buf;
  o.size_buf    = r->size_buf;
  o.tag  = std::string (r->buf ? r->buf : "", static_cast<size_t> (r->num_buf));
  o.rest = rest_of (f);
  return o;
}

// A long model from meaningful pieces: mostly valid lines of one to four
// entries with ids and tags of every length, comments short and long, empty
// lines, and now and then a piece that ends the read somewhere.
std::string
random_model (std::mt19937 &rng, size_t bytes, bool with_faults)
{
  auto pick   = [&] (size_t n) { return static_cast<size_t> (rng() % n); };
  auto digits = [&] (size_t n) {
    std::string s (1, static_cast<char> ('1' + pick (9)));
    while (s.size() < n)
      s += static_cast<char> ('0' + pick (10));
    return s;
  };
  std::string out;
  while (out.size() < bytes) {
    size_t kind = pick (20);
    if (kind == 0)
      out += "\n";
    else if (kind == 1)
      out += "; " + std::string (pick (150), 'c') + " ; x\n";
    else {
      size_t entries = 1 + pick (4);
      for (size_t e = 0; e < entries; e++) {
        size_t id_len = pick (8) == 0 ? 1 + pick (40) : 1 + pick (9);
        out += digits (id_len) + " " + kTags[pick (65)] + " ";
      }
      out += pick (8) == 0 ? "; trailing\n" : "\n";
    }
    if (with_faults && pick (400) == 0) {
      static const std::vector<std::string> faults = { "1 constx ",
                                                       "01 var ",
                                                       "1  var ",
                                                       "1 var\n",
                                                       "x",
                                                       "\r",
                                                       " ",
                                                       "\t",
                                                       "1 Var ",
                                                       "12",
                                                       "1 abcdefghijklmnop ",
                                                       "1 ",
                                                       "1 var\0 "s };
      out += faults[pick (faults.size())];
    }
  }
  return out;
}

// A fresh read-only stream over a file holding `bytes`, with `buffer` (of
// its size) as the stream's buffer unless `mode` is -1.  The buffer must
// outlive the stream.
FILE *
stream_over (const std::string &bytes, int mode, std::vector<char> &buffer)
{
  FILE *tmp = std::tmpfile();
  if (!tmp) return nullptr;
  std::fwrite (bytes.data(), 1, bytes.size(), tmp);
  std::fflush (tmp);
  int fd = dup (fileno (tmp));
  std::fclose (tmp);
  if (fd < 0 || lseek (fd, 0, SEEK_SET) != 0) return nullptr;
  FILE *f = fdopen (fd, "r");
  if (f && mode != -1)
    setvbuf (f, mode == _IONBF ? nullptr : buffer.data(), mode, buffer.size());
  return f;
}

TEST (VorlfmtStreams, BlockReadsAgreeWithPlainGetcOnEveryBufferSize)
{
  struct Buffering
  {
    int mode;
    size_t size;
  };
  const Buffering bufferings[] = {
    { -1, 0 },      { _IONBF, 0 },   { _IOFBF, 7 },   { _IOFBF, 33 },
    { _IOFBF, 97 }, { _IOFBF, 100 }, { _IOFBF, 129 }, { _IOFBF, 1000 },
  };
  std::mt19937 rng (20240612);
  VorlFormatReader *reader = new_vorl_format_reader();
  PlainReader plain;
  int failed = 0, succeeded = 0;
  for (int round = 0; round < 60; round++) {
    std::string model
        = random_model (rng, 2000 + rng() % 12000, round % 3 != 0);
    /* cut anywhere, so that an item may meet the end of the input */
    if (round % 4 == 1) model.resize (rng() % model.size());
    for (const Buffering &b : bufferings) {
      std::vector<char> fbuf (b.size), gbuf (b.size);
      FILE *f = stream_over (model, b.mode, fbuf);
      FILE *g = stream_over (model, b.mode, gbuf);
      ASSERT_TRUE (f && g);
      Outcome got = read_with (reader, f), want = plain.read (g);
      std::fclose (f);
      std::fclose (g);
      ASSERT_EQ (got, want) << "round " << round << " buffer " << b.size;
      (got.ok ? succeeded : failed)++;
    }
  }
  delete_vorl_format_reader (reader);
  EXPECT_GT (succeeded, 100); /* both outcomes are well represented */
  EXPECT_GT (failed, 100);
}

// A pipe hands its bytes over in pieces of its own choosing, and an
// in-memory stream has no file at all.
TEST (VorlfmtStreams, PipesAndMemoryStreams)
{
  std::mt19937 rng (7);
  VorlFormatReader *pipe_reader = new_vorl_format_reader();
  VorlFormatReader *mem_reader  = new_vorl_format_reader();
  PlainReader pipe_plain, mem_plain;
  std::vector<char> none;
  for (int round = 0; round < 20; round++) {
    std::string model = random_model (rng, 20000, round % 2 != 0);
    int fds[2];
    ASSERT_EQ (pipe (fds), 0);
    ASSERT_EQ (write (fds[1], model.data(), model.size()),
               static_cast<ssize_t> (model.size())); /* under 64 KiB */
    close (fds[1]);
    FILE *p  = fdopen (fds[0], "r");
    FILE *m  = fmemopen (model.data(), model.size(), "r");
    FILE *g1 = stream_over (model, -1, none);
    FILE *g2 = stream_over (model, -1, none);
    ASSERT_TRUE (p && m && g1 && g2);
    EXPECT_EQ (read_with (pipe_reader, p), pipe_plain.read (g1))
        << "pipe, round " << round;
    EXPECT_EQ (read_with (mem_reader, m), mem_plain.read (g2))
        << "memory, round " << round;
    std::fclose (p);
    std::fclose (m);
    std::fclose (g1);
    std::fclose (g2);
  }
  delete_vorl_format_reader (pipe_reader);
  delete_vorl_format_reader (mem_reader);
}

// A fresh reader's buffer is small: a tag that only just fits its letters
// must still grow it for the zero byte, also when it comes in the middle of
// a long run of well-formed lines, and also when the read then stops.
TEST (VorlfmtStreams, GrowthOfAFreshBufferInTheMiddleOfABlock)
{
  const std::vector<std::vector<std::string>> orders = {
    { "eq", "add", "cond", "acond", "concat", "implies" },
    { "ne", "or", "one", "ones", "sdivo" },
    { "add", "cond", "ones", "zero" },
  };
  std::vector<char> none;
  for (size_t k = 0; k < 2 * orders.size(); k++) {
    const std::vector<std::string> &order = orders[k / 2];
    std::string model;
    int id = 1;
    for (const std::string &tag : order)
      for (int i = 0; i < 40; i++)
        model += std::to_string (id++) + " " + tag + " \n";
    /* an error far from the end stops the read right after the last tag */
    if (k % 2) model += "x" + std::string (300, '\n');
    VorlFormatReader *reader = new_vorl_format_reader();
    PlainReader plain;
    FILE *f = stream_over (model, -1, none), *g = stream_over (model, -1, none);
    ASSERT_TRUE (f && g);
    EXPECT_EQ (read_with (reader, f), plain.read (g)) << order[0];
    std::fclose (f);
    std::fclose (g);
    delete_vorl_format_reader (reader);
  }
}

} // namespace
