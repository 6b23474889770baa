// Test support for the VORL reader: the outcome of a read as the reader's
// fields show it, and a plain model of the grammar that computes the same
// outcome from the input bytes alone, written from the format's rules and
// nothing else (one byte at a time, positions counted per byte, the tag
// buffer grown by doubling and kept across reads like the reader's).  Used
// by the reader's tests and fuzz targets; free of any test framework.
#ifndef VORLANE_TESTS_SUPPORT_VORL_MODEL_HPP
#define VORLANE_TESTS_SUPPORT_VORL_MODEL_HPP

#include "core/input/vorlfmt.h"
#include "tests/support/files.hpp"
#include "tests/support/vorl_tags.hpp"

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>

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

// A read-only in-memory stream over `text`, which must outlive it; an
// empty temporary file for no bytes, since fmemopen wants a non-empty
// buffer.  Null when neither can be opened.
inline FILE *
memory_stream (std::string &text)
{
  return text.empty() ? std::tmpfile()
                      : fmemopen (text.data(), text.size(), "r");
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
class GrammarModel
{
public:
  ReadOutcome
  read (const std::string &in)
  {
    static const std::set<std::string> tags (std::begin (VORL_TAGS),
                                             std::end (VORL_TAGS));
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
        msg = entry (tags);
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
  entry (const std::set<std::string> &tags)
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
    return tags.count (word) ? nullptr : "invalid tag";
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

} // namespace vorlane_test

#endif
