// The VORL reader's block walk on its own: on every variant, what it takes
// and reports of random models against the walk model, from many starting
// points, with buffer ends at every distance and tag buffers of every small
// size; and which variants the build holds and the processor runs, checked
// against the processor's own list of features.
#include "core/input/vorlfmt_walk.hpp"
#include "tests/input/vorlfmt_model.hpp"
#include "tests/input/vorlfmt_variants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlane_test::WalkOutcome;

class VorlfmtWalk : public vorlane_test::EveryWalk
{
};

// Walks a copy of `bytes` in a block of exactly its size, so that the
// sanitizer build sees any read past the buffer.
WalkOutcome
walk_exactly (std::string_view bytes, int32_t cap)
{
  std::vector<char> exact (bytes.begin(), bytes.end());
  VorlFormatWalk w = vorl_format_walk (exact.data(), exact.size(), cap);
  return { w.taken, w.lines, w.line_start, w.tag_offset };
}

TEST_P (VorlfmtWalk, TakesWhatTheModelTakesOnRandomModels)
{
  const int32_t caps[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1 << 20 };
  std::mt19937 rng (20270103);
  size_t taken = 0, looked_at = 0;
  for (int round = 0; round < 60; round++) {
    std::string text = vorlane_test::random_model (rng, 3000 + rng() % 6000,
                                                   round % 3 != 0);
    std::vector<size_t> line_starts = { 0 };
    for (size_t k = 0; k < text.size(); k++)
      if (text[k] == '\n') line_starts.push_back (k + 1);
    for (int k = 0; k < 40; k++) {
      /* mostly where a line starts; now and then anywhere */
      size_t start = k % 4 ? line_starts[rng() % line_starts.size()]
                           : rng() % text.size();
      size_t size  = std::min<size_t> (text.size() - start, rng() % 3000);
      int32_t cap  = caps[rng() % std::size (caps)];
      std::string_view buf (text.data() + start, size);
      WalkOutcome want = vorlane_test::model_walk (buf, cap);
      ASSERT_EQ (walk_exactly (buf, cap), want)
          << "round " << round << " start " << start << " size " << size
          << " cap " << cap;
      taken += want.taken;
      looked_at += size;
    }
  }
  EXPECT_GT (taken, looked_at / 4); /* the cases do let the walk take a lot */
}

// The walk checks tags in batches of a few hundred: a bad or overlong tag
// must stop it wherever it lies after hundreds of good ones, including in
// an entry that a block's end cuts when a batch ends there.
TEST_P (VorlfmtWalk, StopsAtABadTagAfterHundredsOfGoodOnes)
{
  const char *const entries[] = { "1 or ", "12 or ", "1 add ", "123 not \n" };
  const char *const bad[]     = { "orx", "x", "concat" /* over 4 bytes */ };
  std::string tail;
  for (int i = 0; i < 40; i++)
    tail += "5 var \n";
  for (const char *entry : entries)
    for (const char *tag : bad)
      for (int good = 200; good < 330; good++) {
        std::string text;
        for (int i = 0; i < good; i++)
          text += entry;
        text += std::string ("7 ") + tag + " \n" + tail;
        for (int32_t cap : { 4, 1 << 20 })
          ASSERT_EQ (walk_exactly (text, cap), vorlane_test::model_walk (text, cap))
              << good << " times " << entry << " then " << tag << ", cap " << cap;
      }
}

INSTANTIATE_TEST_SUITE_P (Walk, VorlfmtWalk,
                          testing::ValuesIn (vorlane_test::WALK_VARIANTS),
                          vorlane_test::walk_name);

// The features of this processor as /proc/cpuinfo lists them, empty when
// it cannot be read.
std::set<std::string>
cpu_flags()
{
  std::ifstream in ("/proc/cpuinfo");
  for (std::string line; std::getline (in, line);)
    if (line.rfind ("flags", 0) == 0) {
      std::istringstream words (line.substr (line.find (':') + 1));
      std::set<std::string> flags;
      for (std::string w; words >> w;)
        flags.insert (w);
      return flags;
    }
  return {};
}

// A feature by the name the walk reports it under, and by /proc/cpuinfo's.
struct Feature
{
  const char *name, *cpuinfo;
};

// What each x86-64 variant needs: the AVX-512 walk's table lookups are
// VBMI, its tag offsets VBMI2, its masks BW; every variant above SSE2 also
// counts and scans bits with POPCNT, BMI and BMI2.
const std::vector<Feature> &
needs (const std::string &variant)
{
  static const std::vector<Feature> none, avx2 = {
    { "avx2", "avx2" }, { "bmi", "bmi1" }, { "bmi2", "bmi2" },
    { "popcnt", "popcnt" },
  };
  static const std::vector<Feature> avx512 = {
    { "avx512f", "avx512f" },         { "avx512bw", "avx512bw" },
    { "avx512vbmi", "avx512vbmi" },   { "avx512vbmi2", "avx512_vbmi2" },
    { "bmi", "bmi1" },                { "bmi2", "bmi2" },
    { "popcnt", "popcnt" },
  };
  return variant == "avx512" ? avx512 : variant == "avx2" ? avx2 : none;
}

// VORLANE_READER_ISA "auto" (and "getc") builds every variant of the
// target's family and runs the best the processor runs; a named variant is
// built alone beside the portable one and runs wherever it can.
TEST (VorlfmtWalkBuild, EveryVariantBuiltRunsWhereTheProcessorHasItsFeatures)
{
  const std::string option = VORLANE_READER_ISA;
  std::vector<std::string> family;
  const std::set<std::string> flags = cpu_flags();
#if defined(__x86_64__)
  family = { "avx512", "avx2", "sse2" };
  if (flags.empty()) GTEST_SKIP() << "no feature list in /proc/cpuinfo";
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  family = { "neon" };
#endif
  std::string best;
  for (std::string variant : vorlane_test::WALK_VARIANTS) {
    bool in_family = std::count (family.begin(), family.end(), variant) != 0;
    bool built     = variant == "portable"
                 || (in_family
                     && (option == "auto" || option == "getc" || option == variant));
    std::vector<std::string> missing;
    for (const Feature &f : needs (variant))
      if (!flags.count (f.cpuinfo)) missing.push_back (f.name);
    const char *why = vorl_format_walk_use (variant.c_str());
    if (!built)
      EXPECT_STREQ (why, "not built") << variant;
    else if (missing.empty()) {
      EXPECT_EQ (why, nullptr) << variant;
      EXPECT_EQ (vorl_format_walk_isa(), variant);
      if (best.empty()) best = variant;
    } else {
      ASSERT_NE (why, nullptr) << variant << " runs without " << missing[0];
      EXPECT_NE (std::count (missing.begin(), missing.end(), why), 0)
          << variant << " blames " << why;
    }
    vorl_format_walk_use (nullptr);
  }
  EXPECT_EQ (vorl_format_walk_isa(), best) << "VORLANE_READER_ISA=" << option;
  RecordProperty ("walk", vorl_format_walk_isa());

  // A name the walk does not know changes nothing.
  ASSERT_EQ (vorl_format_walk_use ("portable"), nullptr);
  EXPECT_STREQ (vorl_format_walk_use ("mmx"), "not built");
  EXPECT_STREQ (vorl_format_walk_isa(), "portable");
  vorl_format_walk_use (nullptr);
}

} // namespace
