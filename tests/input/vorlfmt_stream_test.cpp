// The VORL model reader against the plain model of the grammar on long
// random inputs, read through streams of many buffer sizes: the reader takes
// well-formed items from the stream's buffer in blocks, so items that
// straddle a refill, long comments, long ids and tags, and errors at any
// distance from a buffer's end must give exactly what reading byte by byte
// gives: the result, the error text, every position field, the tag buffer,
// and the stream standing right after the stopping byte.  Every test runs
// on every walk variant.
#include "core/input/vorlfmt.h"
#include "tests/input/vorlfmt_model.hpp"
#include "tests/input/vorlfmt_variants.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using vorlane_test::GrammarModel;
using vorlane_test::random_model;
using vorlane_test::read_outcome;
using vorlane_test::ReadOutcome;

class VorlfmtStreams : public vorlane_test::EveryWalk
{
};

// A stream over a file holding `bytes`, with `buffer` (of its size) as the
// stream's buffer unless `mode` is -1.  The buffer must outlive the stream.
FILE *
stream_over (const std::string &bytes, int mode, std::vector<char> &buffer)
{
  FILE *f = vorlane_test::file_holding (bytes);
  if (f && mode != -1)
    setvbuf (f, mode == _IONBF ? nullptr : buffer.data(), mode, buffer.size());
  return f;
}

TEST_P (VorlfmtStreams, BlockReadsAgreeWithPlainGetcOnEveryBufferSize)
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
  GrammarModel model;
  int failed = 0, succeeded = 0;
  for (int round = 0; round < 60; round++) {
    std::string text = random_model (rng, 2000 + rng() % 12000, round % 3 != 0);
    /* cut anywhere, so that an item may meet the end of the input */
    if (round % 4 == 1) text.resize (rng() % text.size());
    for (const Buffering &b : bufferings) {
      std::vector<char> fbuf (b.size);
      FILE *f = stream_over (text, b.mode, fbuf);
      ASSERT_TRUE (f);
      ReadOutcome got = read_outcome (reader, f), want = model.read (text);
      std::fclose (f);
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
TEST_P (VorlfmtStreams, PipesAndMemoryStreams)
{
  std::mt19937 rng (7);
  VorlFormatReader *pipe_reader = new_vorl_format_reader();
  VorlFormatReader *mem_reader  = new_vorl_format_reader();
  GrammarModel pipe_model, mem_model;
  for (int round = 0; round < 20; round++) {
    std::string text = random_model (rng, 20000, round % 2 != 0);
    int fds[2];
    ASSERT_EQ (pipe (fds), 0);
    ASSERT_EQ (write (fds[1], text.data(), text.size()),
               static_cast<ssize_t> (text.size())); /* under 64 KiB */
    close (fds[1]);
    FILE *p = fdopen (fds[0], "r");
    FILE *m = vorlane_test::memory_stream (text);
    ASSERT_TRUE (p && m);
    EXPECT_EQ (read_outcome (pipe_reader, p), pipe_model.read (text))
        << "pipe, round " << round;
    EXPECT_EQ (read_outcome (mem_reader, m), mem_model.read (text))
        << "memory, round " << round;
    std::fclose (p);
    std::fclose (m);
  }
  delete_vorl_format_reader (pipe_reader);
  delete_vorl_format_reader (mem_reader);
}

// A fresh reader's buffer is small: a tag that only just fits its letters
// must still grow it for the zero byte, also when it comes in the middle of
// a long run of well-formed lines, and also when the read then stops.
TEST_P (VorlfmtStreams, GrowthOfAFreshBufferInTheMiddleOfABlock)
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
    GrammarModel plain;
    FILE *f = stream_over (model, -1, none);
    ASSERT_TRUE (f);
    EXPECT_EQ (read_outcome (reader, f), plain.read (model)) << order[0];
    std::fclose (f);
    delete_vorl_format_reader (reader);
  }
}

INSTANTIATE_TEST_SUITE_P (Walk, VorlfmtStreams,
                          testing::ValuesIn (vorlane_test::WALK_VARIANTS),
                          vorlane_test::walk_name);

} // namespace
