// Feeds arbitrary bytes to the VORL model reader and checks every field of
// the outcome against the grammar model: result, error text and position,
// the position counters and the mark, the tag buffer, and the bytes the
// stream still holds.  The input is read through an in-memory stream, whose
// buffer the block walk sees once it holds enough bytes, and twice on one
// reader, so the reset between reads is exercised too.
#include "core/input/vorlfmt.h"
#include "tests/input/vorlfmt_model.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  std::string text (reinterpret_cast<const char *> (data), size);
  VorlFormatReader *reader = new_vorl_format_reader();
  vorlane_test::GrammarModel model;
  for (int round = 0; round < 2; round++) {
    FILE *f = vorlane_test::memory_stream (text);
    if (!f) std::abort();
    vorlane_test::ReadOutcome got  = vorlane_test::read_outcome (reader, f);
    vorlane_test::ReadOutcome want = model.read (text);
    std::fclose (f);
    if (!(got == want)) {
      std::cerr << "reader and grammar model differ (read " << round + 1
                << "):\n  reader: " << got << "\n  model:  " << want << "\n";
      std::abort();
    }
    if (got.ok && (reader->num_lines != 1 || reader->lines[0])) {
      std::cerr << "a successful read returned more than its null entry\n";
      std::abort();
    }
  }
  delete_vorl_format_reader (reader);
  return 0;
}
