// The VORL model reader against the floors it is judged by, side by side in
// alternating rounds over the same valid model of about 100 MB (every tag,
// comments, empty lines, several entries on some lines), written to a
// temporary file at start.  Every contender opens the file afresh and reads
// it to the end, and every anchor loads and uses each byte (it counts the
// newlines):
//   reader/128k     the reader on a stream with a 128 KB buffer, as vorl2horn
//   reader/default  the reader on a stream with the C library's buffer
//   fread64k        fread of 64 KB blocks and a count of their newlines
//   getc_unlocked   a getc_unlocked loop counting newlines
//   getc            a getc loop counting newlines
//   walk/<variant>  reader/128k on each other block-walk variant that this
//                   processor runs (the same code, another instruction set)
// Each round runs all of them, in an order that rotates from round to round,
// so a drift in the machine's load reaches all alike.  The counters give the
// median time of each, the median of the per-round ratios and the model's
// size in bytes.  A second benchmark shows the reader's buffers and peak
// resident size for a tenth of the model and for the whole: memory does not
// grow with the input.  With `--write-model PATH` the program only writes
// the model there.
#include "core/input/vorlfmt.h"
#include "tests/input/vorlfmt_walk_testing.hpp"
#include "bench/support/side_by_side.hpp"
#include "tests/input/vorlfmt_tag_list.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::string model_path; /* the whole model */
std::string small_path; /* its first tenth */
long long model_bytes = 0;

/* Writes about `bytes` of valid model to `path`: mostly lines of one to
 * four entries, some with a trailing comment, comment lines and empty
 * lines, in a fixed pseudo-random mix. */
void
write_model (const std::string &path, long long bytes)
{
  FILE *f = std::fopen (path.c_str(), "w");
  if (!f) std::abort();
  std::mt19937 rng (7);
  long long id = 1, written = 0;
  while (written < bytes) {
    unsigned kind = rng() % 16;
    int n         = 0;
    if (kind == 0)
      n = std::fprintf (
          f, "; comment: the next entries compute part of the state\n");
    else if (kind == 1)
      n = std::fprintf (f, "\n");
    else {
      int entries = kind < 10 ? 1 : static_cast<int> (rng() % 4) + 1;
      for (int e = 0; e < entries; e++)
        n += std::fprintf (f, "%lld %s ", id++,
                           vorlane_test::VORL_TAGS[rng() % 65]);
      n += std::fprintf (f, kind == 15 ? "; trailing note\n" : "\n");
    }
    written += n;
  }
  std::fclose (f);
}

FILE *
open_model (const std::string &path)
{
  FILE *f = std::fopen (path.c_str(), "r");
  if (!f) std::abort();
  return f;
}

char big_buffer[128 * 1024];

/* Each contender reads the whole model and returns a number that depends on
 * every byte (lines read, or newlines counted). */
long long
reader_with (char *buffer, size_t size)
{
  FILE *f = open_model (model_path);
  if (buffer) std::setvbuf (f, buffer, _IOFBF, size);
  VorlFormatReader *reader = new_vorl_format_reader();
  if (!read_vorl_format_lines (reader, f))
    std::abort(); /* the model is valid */
  long long lines = reader->line;
  delete_vorl_format_reader (reader);
  std::fclose (f);
  return lines;
}

long long
reader_128k()
{
  return reader_with (big_buffer, sizeof big_buffer);
}

long long
reader_default()
{
  return reader_with (nullptr, 0);
}

long long
fread_64k()
{
  static char block[64 * 1024];
  FILE *f      = open_model (model_path);
  long long nl = 0;
  for (size_t n; (n = std::fread (block, 1, sizeof block, f)) > 0;)
    for (size_t i = 0; i < n; i++)
      nl += block[i] == '\n';
  std::fclose (f);
  return nl;
}

long long
getc_unlocked_loop()
{
  FILE *f      = open_model (model_path);
  long long nl = 0;
  for (int c; (c = getc_unlocked (f)) != EOF;)
    nl += c == '\n';
  std::fclose (f);
  return nl;
}

long long
getc_loop()
{
  FILE *f      = open_model (model_path);
  long long nl = 0;
  for (int c; (c = std::getc (f)) != EOF;)
    nl += c == '\n';
  std::fclose (f);
  return nl;
}

struct Contender
{
  std::string name;
  long long (*run)();
  const char *walk; /* the walk variant it runs on; null for the default */
};

/* The floors first, in the order the ratios below index them. */
std::vector<Contender>
contenders()
{
  std::vector<Contender> all = {
    { "reader/128k", reader_128k, nullptr },
    { "reader/default", reader_default, nullptr },
    { "fread64k", fread_64k, nullptr },
    { "getc_unlocked", getc_unlocked_loop, nullptr },
    { "getc", getc_loop, nullptr },
  };
  const std::string chosen = vorlane_testing::walk_variant();
  for (const char *v : { "avx512", "avx2", "sse2", "neon", "portable" })
    if (v != chosen && !vorlane_testing::force_walk (v))
      all.push_back ({ std::string ("walk/") + v, reader_128k, v });
  vorlane_testing::force_walk (nullptr);
  return all;
}

long long
run_contender (const Contender &c)
{
  if (c.walk) vorlane_testing::force_walk (c.walk);
  long long r = c.run();
  vorlane_testing::force_walk (nullptr);
  return r;
}

double
median (const std::vector<double> &v)
{
  return vorlane_bench::quantile (v, 0.5);
}

/* One iteration is one round of every contender. */
void
BM_Rounds (benchmark::State &state)
{
  const std::vector<Contender> all = contenders();
  const size_t count                = all.size();
  std::vector<std::vector<double>> ms (count);
  size_t round = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < count; k++) {
      size_t i    = (k + round) % count;
      auto t0     = std::chrono::steady_clock::now();
      long long r = run_contender (all[i]);
      auto t1     = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize (r);
      ms[i].push_back (
          std::chrono::duration<double, std::milli> (t1 - t0).count());
    }
    round++;
  }
  for (size_t i = 0; i < count; i++)
    state.counters[all[i].name + "_ms"] = median (ms[i]);
  /* Ratios of one round's times, then their median: above 1, the reader is
   * slower. */
  auto ratio = [&] (size_t a, size_t b) {
    std::vector<double> r;
    for (size_t k = 0; k < ms[a].size(); k++)
      r.push_back (ms[a][k] / ms[b][k]);
    return median (r);
  };
  state.counters["reader128k/fread64k"]          = ratio (0, 2);
  state.counters["reader128k/getc_unlocked"]     = ratio (0, 3);
  state.counters["getc/reader128k"]              = ratio (4, 0);
  state.counters["reader_default/getc_unlocked"] = ratio (1, 3);
  state.SetBytesProcessed (state.iterations() * model_bytes);
  /* The size read by each contender, so the times convert to throughput. */
  state.counters["model_bytes"] = static_cast<double> (model_bytes);
  state.SetLabel (std::string ("walk: ") + vorlane_testing::walk_variant());
}

long
max_rss_kb()
{
  struct rusage u;
  getrusage (RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

/* One read of the tenth and then of the whole model on one reader: the
 * buffers end the same and the peak resident size does not move. */
void
BM_ReaderMemory (benchmark::State &state)
{
  const std::string &path  = state.range (0) ? model_path : small_path;
  VorlFormatReader *reader = new_vorl_format_reader();
  long rss_before          = max_rss_kb();
  for (auto _ : state) {
    FILE *f = open_model (path);
    if (!read_vorl_format_lines (reader, f))
      state.SkipWithError (error_vorl_format_reader (reader));
    std::fclose (f);
  }
  state.counters["size_buf"]   = reader->size_buf;
  state.counters["size_lines"] = reader->size_lines;
  state.counters["lines_read"] = reader->line;
  state.counters["rss_growth_kB"]
      = static_cast<double> (max_rss_kb() - rss_before);
  delete_vorl_format_reader (reader);
}

BENCHMARK (BM_Rounds)->Unit (benchmark::kMillisecond)->Iterations (9);
BENCHMARK (BM_ReaderMemory)
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);

std::string
temp_file()
{
  const char *dir = std::getenv ("TMPDIR");
  std::string tmpl
      = std::string (dir && *dir ? dir : "/tmp") + "/vorlfmt_bench.XXXXXX";
  int fd = mkstemp (tmpl.data());
  if (fd < 0) std::abort();
  close (fd);
  return tmpl;
}

} // namespace

int
main (int argc, char **argv)
{
  long long mb = 100;
  if (const char *env = std::getenv ("VORLFMT_BENCH_MB")) mb = std::atoll (env);
  /* `vorlfmt_bench --write-model PATH` only writes the model (for the
   * whole-process comparison with wc -l in vorl2horn_vs_wc.sh). */
  if (argc == 3 && std::string (argv[1]) == "--write-model") {
    write_model (argv[2], mb << 20);
    return 0;
  }
  model_path = temp_file();
  small_path = temp_file();
  write_model (model_path, mb << 20);
  write_model (small_path, (mb << 20) / 10);
  if (FILE *f = std::fopen (model_path.c_str(), "r")) {
    std::fseek (f, 0, SEEK_END);
    model_bytes = std::ftell (f);
    std::fclose (f);
  }
  benchmark::Initialize (&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove (model_path.c_str());
  std::remove (small_path.c_str());
  return 0;
}
