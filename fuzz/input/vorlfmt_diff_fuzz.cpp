// Differential target for the reader's block walk.  The fuzz bytes drive a
// small generator that writes long, mostly well-formed models (entries with
// any of the 65 tags, comments, empty lines) with the occasional wrong byte,
// so the walk's 64-byte blocks are reached on nearly every input; the first
// byte picks the stream's buffer size, so items meet the buffer's end at
// every distance.  The text is read through that buffered stream on every
// walk variant this processor runs, through an unbuffered one (every byte
// goes through the byte-by-byte machine), and by the grammar model: all the
// outcomes must agree on every field.  Each variant's walk over the text
// must also take exactly what the walk model takes.
#include "core/input/vorlfmt.h"
#include "core/input/vorlfmt_walk.hpp"
#include "tests/input/vorlfmt_walk_testing.hpp"
#include "tests/input/vorlfmt_model.hpp"
#include "tests/input/vorlfmt_tag_list.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char WRONG_BYTES[]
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
      text += "; comment " + std::string (b >> 3, 'c') + "\n";
      break;
    case 2:
      text += WRONG_BYTES[(b >> 3) % sizeof WRONG_BYTES];
      break;
    default:
      text += std::to_string (id++ * (1u + (b >> 3)));
      text += ' ';
      text += vorlane_test::VORL_TAGS[(i * 7 + b) % vorlane_test::VORL_TAG_COUNT];
      text += (b & 0x80) ? " \n" : " ";
      break;
    }
  }
  return text;
}

/* Reads `text` through an in-memory stream with a buffer of `buffer_size`
 * bytes, or unbuffered when that is 0. */
vorlane_test::ReadOutcome
read_text (std::string text, size_t buffer_size)
{
  FILE *f = vorlane_test::memory_stream (text);
  if (!f) std::abort();
  std::vector<char> buffer (buffer_size ? buffer_size : 1);
  std::setvbuf (f, buffer_size ? buffer.data() : nullptr,
                buffer_size ? _IOFBF : _IONBF, buffer_size);
  VorlFormatReader *r     = new_vorl_format_reader();
  vorlane_test::ReadOutcome o = vorlane_test::read_outcome (r, f);
  delete_vorl_format_reader (r);
  std::fclose (f);
  return o;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size == 0) return 0;
  size_t buffer_size = 72 + static_cast<size_t> (data[0]) * 5; /* 72 .. 1347 */
  std::string text   = generate (data + 1, size - 1);
  vorlane_test::ReadOutcome bytes = read_text (text, 0);
  vorlane_test::ReadOutcome want  = vorlane_test::GrammarModel().read (text);
  vorlane_test::WalkOutcome took  = vorlane_test::model_walk (text, 1 << 20);
  for (const char *variant : { "avx512", "avx2", "sse2", "neon", "portable" }) {
    if (vorlane_testing::force_walk (variant)) continue; /* not here */
    vorlane_test::ReadOutcome blocks = read_text (text, buffer_size);
    VorlFormatWalk w = vorl_format_walk (text.data(), text.size(), 1 << 20);
    vorlane_test::WalkOutcome walked{ w.taken, w.lines, w.line_start,
                                      w.tag_offset };
    vorlane_testing::force_walk (nullptr);
    if (!(blocks == want) || !(bytes == want) || !(walked == took)) {
      std::cerr << "reads differ (" << variant << " walk, buffer "
                << buffer_size << "):\n  buffered:   " << blocks
                << "\n  unbuffered: " << bytes << "\n  model:      " << want
                << "\n  walk:       " << walked << "\n  walk model: " << took
                << "\n";
      std::abort();
    }
  }
  return 0;
}
