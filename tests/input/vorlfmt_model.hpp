// Models of the VORL reader for its tests and fuzz targets, free of any test
// framework: the outcome of a read as the reader's fields show it, and a
// plain model of the grammar that computes the same outcome from the input
// bytes alone, written from the format's rules and nothing else (one byte
// at a time, positions counted per byte, the tag buffer grown by doubling
// and kept across reads like the reader's); what the block walk takes of a
// buffer, by its rule; and a generator of long, mostly well-formed models.
#ifndef VORLANE_TESTS_INPUT_VORLFMT_MODEL_HPP
#define VORLANE_TESTS_INPUT_VORLFMT_MODEL_HPP

#include "core/input/vorlfmt.h"
#include "tests/input/vorlfmt_tag_list.hpp"
#include "tests/support/files.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane_test {

// What a read leaves behind.
struct ReadOutcome
{
  bool ok = false;
  std::string error; // the error text, "" after success
  int32_t line = 0, column = 0, mark_line = 0, mark_column = 0;
  int32_t num_buf = 0, size_buf = 0;
  std::string tag;  // the first num_buf bytes of the tag buffer
  std::string rest; // what the stream still holds after the read

  bool operator== (const ReadOutcome &) const = default;
};

inline std::ostream &
operator<< (std::ostream &os, const ReadOutcome &o)
{
  return os << (o.ok ? "ok" : o.error) << " line " << o.line << " column "
            << o.column << " mark " << o.mark_line << ":" << o.mark_column
            << " buf " << o.num_buf << "/" << o.size_buf << " ["
            << o.tag.substr (0, 16) << "] rest " << o.rest.size() << " bytes";
}

inline std::string
rest_of (FILE *f)
{
  std::string rest;
  for (int c; (c = std::getc (f)) != EOF;)
    rest += static_cast<char> (c);
  return rest;
}

// Reads `f` with `r` and gathers the outcome (reading the rest of `f`).
inline ReadOutcome
read_outcome (VorlFormatReader *r, FILE *f)
{
  ReadOutcome o;
  o.ok = read_vorl_format_lines (r, f) != nullptr;
  if (!o.ok) o.error = error_vorl_format_reader (r) ? r->error : "(none)";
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

// The grammar over a whole input held in memory.  Like a reader, one model
// serves several reads and keeps its tag buffer between them.
inline bool
listed_tag (const std::string &word)
{
  static const std::set<std::string> tags (std::begin (VORL_TAGS),
                                           std::end (VORL_TAGS));
  return tags.count (word) != 0;
}

class GrammarModel
{
public:
  ReadOutcome
  read (const std::string &in)
  {
    in_   = &in;
    at_   = 0;
    line_ = column_ = 1;
    const char *msg = nullptr;
    for (;;) {
      mark();
      int c = get();
      if (c == '\n') continue;
      if (c == EOF) break;
      if (c == ';') {
        while ((c = get()) != '\n' && c != EOF) {
        }
        if (c == '\n') continue;
        msg = "unexpected end-of-file in comment";
      } else if (c == ' ')
        msg = "unexpected space character at start of line";
      else if (c == '\t')
        msg = "unexpected tab character at start of line";
      else if (c == '0')
        msg = "expected non-zero digit";
      else if (c < '1' || c > '9')
        msg = "expected digit";
      else
        msg = entry();
      if (msg) break;
    }
    ReadOutcome o;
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
    o.rest        = in.substr (at_);
    return o;
  }

  // The error text alone, "" on success.
  std::string
  check (const std::string &in)
  {
    return read (in).error;
  }

private:
  // An entry after its first digit; null when it is well formed.
  const char *
  entry()
  {
    int c;
    while ((c = get()) >= '0' && c <= '9') {
    }
    if (c != ' ') return "expected space after id";
    mark();
    buf_.clear();
    while ((c = get()) >= 'a' && c <= 'z')
      push (static_cast<char> (c));
    if (c != ' ' || buf_.empty()) return "expected tag";
    std::string word = buf_;
    push ('\0');
    return listed_tag (word) ? nullptr : "invalid tag";
  }

  int
  get()
  {
    int c
        = at_ < in_->size() ? static_cast<unsigned char> ((*in_)[at_++]) : EOF;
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

  const std::string *in_ = nullptr;
  size_t at_             = 0;
  int32_t line_ = 0, column_ = 0, mark_line_ = 0, mark_column_ = 0;
  int32_t size_buf_ = 0;
  std::string buf_;
};

// What a block walk takes and reports; offsets count from the buffer's start.
struct WalkOutcome
{
  size_t taken = 0;
  uint64_t lines = 0;
  size_t line_start = 0;
  size_t tag_offset = SIZE_MAX; // SIZE_MAX: no entry taken

  bool operator== (const WalkOutcome &) const = default;
};

inline std::ostream &
operator<< (std::ostream &os, const WalkOutcome &w)
{
  return os << "taken " << w.taken << " lines " << w.lines << " line start "
            << w.line_start << " tag at "
            << (w.tag_offset == SIZE_MAX ? std::string ("none")
                                         : std::to_string (w.tag_offset));
}

// The walk's rule, over a buffer that begins at an item start: it takes the
// whole items that end within the blocks it looks at (block k, bytes 64k to
// 64k + 63, while the buffer holds 64k + 72 bytes), up to the first item
// that reading byte by byte would reject, and up to the first entry whose
// tag needs more than `cap` bytes with its zero byte.  The buffer's end is
// no end of input: an item it cuts is not taken.
inline WalkOutcome
model_walk (std::string_view bytes, int32_t cap)
{
  const size_t size = bytes.size() < (size_t{ 1 } << 30) ? bytes.size()
                                                          : size_t{ 1 } << 30;
  const size_t limit = size < 72 ? 0 : 64 * ((size - 72) / 64 + 1);
  auto at = [&] (size_t k) {
    return k < size ? static_cast<unsigned char> (bytes[k]) : -1;
  };
  auto is_digit = [] (int c) { return c >= '0' && c <= '9'; };
  auto is_letter = [] (int c) { return c >= 'a' && c <= 'z'; };
  WalkOutcome took;
  for (size_t i = 0;;) {
    int c = at (i++);
    size_t tag = SIZE_MAX;
    if (c == ';') {
      while ((c = at (i)) != '\n' && c != -1)
        i++;
      if (c == -1) return took;
      i++;
    } else if (c >= '1' && c <= '9') {
      while (is_digit (at (i)))
        i++;
      if (at (i++) != ' ') return took;
      tag = i;
      while (is_letter (at (i)))
        i++;
      size_t len = i - tag;
      if (len == 0 || at (i++) != ' '
          || !listed_tag (std::string (bytes.substr (tag, len)))
          || static_cast<int64_t> (len) + 1 > cap)
        return took;
    } else if (c != '\n')
      return took;
    if (i > limit) return took;
    took.taken = i;
    if (tag == SIZE_MAX)
      took.lines++, took.line_start = i; /* an empty line or a comment */
    else
      took.tag_offset = tag;
  }
}

// A long model from meaningful pieces: mostly valid lines of one to four
// entries with ids and tags of every length, comments short and long, empty
// lines, and with `with_faults` now and then a piece that ends a read.
inline std::string
random_model (std::mt19937 &rng, size_t bytes, bool with_faults)
{
  using namespace std::string_literals;
  auto pick   = [&] (size_t n) { return static_cast<size_t> (rng() % n); };
  auto digits = [&] (size_t n) {
    std::string s (1, static_cast<char> ('1' + pick (9)));
    while (s.size() < n)
      s += static_cast<char> ('0' + pick (10));
    return s;
  };
  static const std::vector<std::string> faults
      = { "1 constx ", "01 var ", "1  var ", "1 var\n", "x",
          "\r",        " ",       "\t",      "1 Var ",  "12",
          "1 abcdefghijklmnop ",   "1 ",      "1 var\0 "s };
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
        out += digits (id_len) + " " + VORL_TAGS[pick (VORL_TAG_COUNT)] + " ";
      }
      out += pick (8) == 0 ? "; trailing\n" : "\n";
    }
    if (with_faults && pick (400) == 0) out += faults[pick (faults.size())];
  }
  return out;
}

} // namespace vorlane_test

#endif
