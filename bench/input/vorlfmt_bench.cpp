// The VORL model reader against the two floors it is judged by: a bare loop
// that reads the same file with getc, and one with getc_unlocked.  A valid
// model of about 100 MB (every tag, comments, empty lines, several entries on
// some lines) is written to a temporary file at start; every benchmark opens
// it afresh and reads it to the end.  After the runs the ratios of the best
// times are printed, and the reader's buffers and the peak resident size are
// shown for a tenth of the model and for the whole, to show that memory does
// not grow with the input.
#include "core/input/vorlfmt.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

namespace {

const char *const kTags[] = {
  "acond",  "add",    "and",   "anext",  "array", "concat",  "cond", "const",
  "constd", "consth", "dec",   "eq",     "iff",   "implies", "inc",  "mul",
  "nand",   "ne",     "neg",   "next",   "nor",   "not",     "one",  "ones",
  "or",     "proxy",  "read",  "redand", "redor", "redxor",  "rol",  "root",
  "ror",    "saddo",  "sdiv",  "sdivo",  "sext",  "sgt",     "sgte", "slice",
  "sll",    "slt",    "slte",  "smod",   "smulo", "sra",     "srem", "srl",
  "ssubo",  "sub",    "uaddo", "udiv",   "uext",  "ugt",     "ugte", "ult",
  "ulte",   "umulo",  "urem",  "usubo",  "var",   "write",   "xnor", "xor",
  "zero",
};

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
        n += std::fprintf (f, "%lld %s ", id++, kTags[rng() % 65]);
      n += std::fprintf (f, kind == 15 ? "; trailing note\n" : "\n");
    }
    written += n;
  }
  std::fclose (f);
}

FILE *
open_model (benchmark::State &state, const std::string &path)
{
  FILE *f = std::fopen (path.c_str(), "r");
  if (!f) state.SkipWithError ("cannot open the model");
  return f;
}

void
BM_Reader (benchmark::State &state)
{
  VorlFormatReader *reader = new_vorl_format_reader();
  for (auto _ : state) {
    FILE *f = open_model (state, model_path);
    if (!f) break;
    if (!read_vorl_format_lines (reader, f))
      state.SkipWithError (error_vorl_format_reader (reader));
    std::fclose (f);
  }
  state.SetBytesProcessed (state.iterations() * model_bytes);
  delete_vorl_format_reader (reader);
}

void
BM_GetcLoop (benchmark::State &state)
{
  for (auto _ : state) {
    FILE *f = open_model (state, model_path);
    if (!f) break;
    long long n = 0;
    while (std::getc (f) != EOF)
      n++;
    benchmark::DoNotOptimize (n);
    std::fclose (f);
  }
  state.SetBytesProcessed (state.iterations() * model_bytes);
}

void
BM_GetcUnlockedLoop (benchmark::State &state)
{
  for (auto _ : state) {
    FILE *f = open_model (state, model_path);
    if (!f) break;
    long long n = 0;
    while (getc_unlocked (f) != EOF)
      n++;
    benchmark::DoNotOptimize (n);
    std::fclose (f);
  }
  state.SetBytesProcessed (state.iterations() * model_bytes);
}

/* The same two loops, but each byte is looked at (newlines are counted, as
 * a line counter would): the loops above never load the byte, since only
 * its comparison with EOF is used, so they measure pointer steps alone. */
void
BM_GetcCountLoop (benchmark::State &state)
{
  for (auto _ : state) {
    FILE *f = open_model (state, model_path);
    if (!f) break;
    long long n = 0;
    for (int c; (c = std::getc (f)) != EOF;)
      n += c == '\n';
    benchmark::DoNotOptimize (n);
    std::fclose (f);
  }
  state.SetBytesProcessed (state.iterations() * model_bytes);
}

void
BM_GetcUnlockedCountLoop (benchmark::State &state)
{
  for (auto _ : state) {
    FILE *f = open_model (state, model_path);
    if (!f) break;
    long long n = 0;
    for (int c; (c = getc_unlocked (f)) != EOF;)
      n += c == '\n';
    benchmark::DoNotOptimize (n);
    std::fclose (f);
  }
  state.SetBytesProcessed (state.iterations() * model_bytes);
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
    FILE *f = open_model (state, path);
    if (!f) break;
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

BENCHMARK (BM_GetcLoop)->Unit (benchmark::kMillisecond)->Repetitions (5);
BENCHMARK (BM_GetcUnlockedLoop)
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5);
BENCHMARK (BM_GetcCountLoop)->Unit (benchmark::kMillisecond)->Repetitions (5);
BENCHMARK (BM_GetcUnlockedCountLoop)
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5);
BENCHMARK (BM_Reader)->Unit (benchmark::kMillisecond)->Repetitions (5);
BENCHMARK (BM_ReaderMemory)
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);

/* Keeps the best time per iteration of each benchmark for the ratios. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
  void
  ReportRuns (const std::vector<Run> &runs) override
  {
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      double t         = r.GetAdjustedRealTime();
      std::string name = r.run_name.function_name;
      auto it          = best_.find (name);
      if (it == best_.end() || t < it->second) best_[name] = t;
    }
    ConsoleReporter::ReportRuns (runs);
  }
  void
  print_ratios() const
  {
    auto get = [&] (const char *n) {
      auto it = best_.find (n);
      return it == best_.end() ? 0.0 : it->second;
    };
    double reader = get ("BM_Reader"), plain = get ("BM_GetcLoop"),
           unlocked       = get ("BM_GetcUnlockedLoop"),
           plain_count    = get ("BM_GetcCountLoop"),
           unlocked_count = get ("BM_GetcUnlockedCountLoop");
    if (reader <= 0 || plain <= 0 || unlocked <= 0) return;
    std::printf ("\nmodel: %lld bytes; best time of each\n", model_bytes);
    std::printf ("reader / getc_unlocked loop        : %.3f  (goal <= 1.15)\n",
                 reader / unlocked);
    std::printf ("getc loop / reader                 : %.3f  (goal >= 1.80)\n",
                 plain / reader);
    if (plain_count > 0 && unlocked_count > 0) {
      std::printf ("reader / getc_unlocked counting loop : %.3f\n",
                   reader / unlocked_count);
      std::printf ("getc counting loop / reader          : %.3f\n",
                   plain_count / reader);
    }
  }

private:
  std::map<std::string, double> best_;
};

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
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks (&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  std::remove (model_path.c_str());
  std::remove (small_path.c_str());
  return 0;
}
