// The VORL reader's block walk on its own: on every variant, what it takes
// and reports of random models against the walk model, from many starting
// points, with buffer ends at every distance and tag buffers of every small
// size; and that the walk runs the best variant the processor has, by the
// processor's own list of features.
#include "core/input/vorlfmt_walk.hpp"
#include "tests/input/vorlfmt_model.hpp"
#include "tests/input/vorlfmt_variants.hpp"
#include "tests/input/vorlfmt_walk_testing.hpp"

#include <gtest/gtest.h>

#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#endif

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

// A feature by the name the walk reports it under, and by the processor's
// own list (/proc/cpuinfo's flags on x86-64, the hardware capabilities on
// ARM64).
struct Feature
{
  const char *name, *listed;
};

// A variant and what it needs of the processor, best first: the AVX-512
// walk's table lookups are VBMI, its tag offsets VBMI2, its masks BW; every
// x86-64 variant above SSE2 also counts and scans bits with POPCNT, BMI and
// BMI2; SSE2 is part of x86-64 and ASIMD (NEON) of ARM64 Linux.
struct Needs
{
  const char *variant;
  std::vector<Feature> features;
};

const std::vector<Needs> &
family_needs()
{
  static const std::vector<Needs> family = {
#if defined(__x86_64__)
    { "avx512",
      { { "avx512f", "avx512f" }, { "avx512bw", "avx512bw" },
        { "avx512vbmi", "avx512vbmi" }, { "avx512vbmi2", "avx512_vbmi2" },
        { "bmi", "bmi1" }, { "bmi2", "bmi2" }, { "popcnt", "popcnt" } } },
    { "avx2",
      { { "avx2", "avx2" }, { "bmi", "bmi1" }, { "bmi2", "bmi2" },
        { "popcnt", "popcnt" } } },
    { "sse2", { { "sse2", "sse2" } } },
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    { "neon", { { "neon", "asimd" } } },
#endif
    { "portable", {} },
  };
  return family;
}

// The features this processor lists, by the listed names; empty when the
// list cannot be read.
std::set<std::string>
processor_features()
{
  std::set<std::string> features;
#if defined(__aarch64__) && defined(__linux__)
  if (getauxval (AT_HWCAP) & HWCAP_ASIMD) features.insert ("asimd");
#else
  std::ifstream in ("/proc/cpuinfo");
  for (std::string line; features.empty() && std::getline (in, line);)
    if (line.rfind ("flags", 0) == 0) {
      std::istringstream words (line.substr (line.find (':') + 1));
      for (std::string w; words >> w;)
        features.insert (w);
    }
#endif
  return features;
}

// The walk runs the best variant whose features the processor lists; each
// variant it lacks a feature for is refused with one of those features,
// and a variant of another family, or a name the walk does not know, is
// not built and changes nothing.
TEST (VorlfmtWalkChoice, RunsTheBestVariantTheProcessorHas)
{
  const std::set<std::string> features = processor_features();
  if (features.empty() && family_needs().size() > 1)
    GTEST_SKIP() << "the processor's list of features cannot be read";
  std::string best;
  for (const Needs &needs : family_needs()) {
    std::vector<std::string> missing;
    for (const Feature &f : needs.features)
      if (!features.count (f.listed)) missing.push_back (f.name);
    const char *why = vorlane_testing::force_walk (needs.variant);
    if (missing.empty()) {
      EXPECT_EQ (why, nullptr) << needs.variant;
      EXPECT_STREQ (vorlane_testing::walk_variant(), needs.variant);
      if (best.empty()) best = needs.variant;
    } else {
      ASSERT_NE (why, nullptr)
          << needs.variant << " runs without " << missing[0];
      EXPECT_NE (std::count (missing.begin(), missing.end(), why), 0)
          << needs.variant << " blames " << why;
    }
    vorlane_testing::force_walk (nullptr);
  }
  EXPECT_EQ (vorlane_testing::walk_variant(), best);
  RecordProperty ("walk", vorlane_testing::walk_variant());

  ASSERT_EQ (vorlane_testing::force_walk ("portable"), nullptr);
  for (std::string name : vorlane_test::WALK_VARIANTS) {
    auto in_family = [&] (const Needs &n) { return n.variant == name; };
    const std::vector<Needs> &family = family_needs();
    if (std::none_of (family.begin(), family.end(), in_family)) {
      EXPECT_STREQ (vorlane_testing::force_walk (name.c_str()), "not built");
    }
  }
  EXPECT_STREQ (vorlane_testing::force_walk ("mmx"), "not built");
  EXPECT_STREQ (vorlane_testing::walk_variant(), "portable");
  vorlane_testing::force_walk (nullptr);
}

} // namespace
