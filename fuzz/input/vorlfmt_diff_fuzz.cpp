// Differential target for the reader's block paths.  The fuzz bytes drive a
// small generator that writes long, mostly well-formed models (entries with
// listed tags, comments, empty lines) with the occasional wrong byte, so the
// reader's 64-byte block checks are reached on nearly every input.  The same
// text is read twice: through a buffered stream, where the block paths run,
// and through an unbuffered one, where every byte goes through the
// byte-by-byte machine.  Result, error text, every position and tag-buffer
// field, and the stream position afterwards must agree.
#include "core/input/vorlfmt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *const kTags[]
    = { "acond", "add",   "and",     "anext", "array", "concat", "cond",
        "const", "eq",    "implies", "not",   "one",   "ones",   "or",
        "read",  "redor", "root",    "sext",  "slice", "sll",    "sra",
        "uaddo", "var",   "write",   "xor",   "zero" };
const char kWrongBytes[]
    = { ' ', '\t', '0', 'A', '\r', '\0', '\xff', ';', 'x', '\n', '9', '_' };

/* Writes a model from the fuzz bytes: each byte picks one piece. */
std::string
generate (const uint8_t *data, size_t size)
{
  std::string text;
  uint32_t id = 1;
  for (size_t i = 0; i < size; i++) {
    uint8_t b = data[i];
    switch (b & 7) {
    case 0:
      text += "\n";
      break;
    case 1:
      text += "; comment " + std::to_string (b) + "\n";
      break;
    case 2:
      text += kWrongBytes[(b >> 3) % sizeof kWrongBytes];
      break;
    default:
      text += std::to_string (id++ * (1u + (b >> 3)));
      text += ' ';
      text += kTags[(b >> 3) % (sizeof kTags / sizeof *kTags)];
      text += (b & 0x80) ? " \n" : " ";
      break;
    }
  }
  return text;
}

struct Outcome
{
  bool ok;
  std::string error;
  int32_t line, column, mark_line, mark_column, num_buf, size_buf;
  long position;
};

Outcome
read_text (const std::string &text, bool buffered)
{
  std::string copy = text; /* fmemopen wants a writable buffer */
  std::FILE *f     = copy.empty() ? std::tmpfile()
                                  : fmemopen (copy.data(), copy.size(), "r");
  if (!f) std::abort();
  if (!buffered) std::setvbuf (f, nullptr, _IONBF, 0);
  VorlFormatReader *r = new_vorl_format_reader();
  bool ok             = read_vorl_format_lines (r, f) != nullptr;
  Outcome o           = { ok,
                r->error ? r->error : "",
                          r->line,
                          r->column,
                          r->mark_line,
                          r->mark_column,
                          r->num_buf,
                          r->size_buf,
                          std::ftell (f) };
  delete_vorl_format_reader (r);
  std::fclose (f);
  return o;
}

bool
same (const Outcome &a, const Outcome &b)
{
  return a.ok == b.ok && a.error == b.error && a.line == b.line
         && a.column == b.column && a.mark_line == b.mark_line
         && a.mark_column == b.mark_column && a.num_buf == b.num_buf
         && a.size_buf == b.size_buf && a.position == b.position;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  std::string text = generate (data, size);
  Outcome fast     = read_text (text, true);
  Outcome slow     = read_text (text, false);
  if (!same (fast, slow)) {
    std::fprintf (stderr,
                  "buffered and unbuffered reads differ:\n"
                  "  buffered:   %s line %d column %d at %ld\n"
                  "  unbuffered: %s line %d column %d at %ld\n",
                  fast.ok ? "ok" : fast.error.c_str(), fast.line, fast.column,
                  fast.position, slow.ok ? "ok" : slow.error.c_str(), slow.line,
                  slow.column, slow.position);
    std::abort();
  }
  return 0;
}
