// Feeds arbitrary bytes to the VORL model reader through an in-memory
// stream.  Every read must either succeed (an array whose last entry is
// null) or fail with exactly "line %d column %d: %s": positive numbers that
// fit the input, one of the reader's messages, nothing else.  Each input is
// read twice on one reader, so the reset between reads is exercised too,
// and the stream must stand right after the byte where the read stopped.
#include "core/input/vorlfmt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *const kMessages[] = {
  "unexpected space character at start of line",
  "unexpected tab character at start of line",
  "unexpected end-of-file in comment",
  "expected non-zero digit",
  "expected digit",
  "expected space after id",
  "expected tag",
  "invalid tag",
};

[[noreturn]] void
fail (const char *what, const char *text)
{
  std::fprintf (stderr, "vorlfmt_fuzz: %s: [%s]\n", what, text ? text : "");
  std::abort();
}

/* Checks the error text's form and that its position lies in the input. */
void
check_error (const char *text, size_t size)
{
  if (!text) fail ("failed read without an error text", nullptr);
  long line = 0, column = 0;
  int used = 0;
  if (std::sscanf (text, "line %ld column %ld: %n", &line, &column, &used) != 2
      || used == 0)
    fail ("error text of the wrong form", text);
  if (line < 1 || column < 1 || static_cast<size_t> (line) > size + 1
      || static_cast<size_t> (column) > size + 1)
    fail ("position outside the input", text);
  std::string again = "line " + std::to_string (line) + " column "
                      + std::to_string (column) + ": " + (text + used);
  if (again != text) fail ("numbers not in plain decimal", text);
  for (const char *m : kMessages)
    if (std::strcmp (text + used, m) == 0) return;
  fail ("unknown message", text);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static VorlFormatReader *reader = new_vorl_format_reader();
  for (int round = 0; round < 2; round++) {
    /* fmemopen needs a non-empty buffer; an empty input is a tmpfile */
    FILE *f = size ? fmemopen (const_cast<uint8_t *> (data), size, "r")
                   : std::tmpfile();
    if (!f) return 0;
    VorlFormatLine **lines = read_vorl_format_lines (reader, f);
    long stop              = std::ftell (f);
    if (lines) {
      if (error_vorl_format_reader (reader))
        fail ("error text after success", reader->error);
      if (reader->num_lines < 1 || lines[reader->num_lines - 1])
        fail ("result without its null entry", nullptr);
      if (static_cast<size_t> (stop) != size)
        fail ("success before the end of the input", nullptr);
    } else {
      check_error (error_vorl_format_reader (reader), size);
      if (reader->lines) fail ("array kept after failure", nullptr);
      /* stopped on a byte, or at the end of the input */
      if (stop < 0 || static_cast<size_t> (stop) > size)
        fail ("stream beyond the input", nullptr);
    }
    std::fclose (f);
  }
  return 0;
}
