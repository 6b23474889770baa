// A benchmark that calls Google Benchmark's std::string interface, so that
// a Google Benchmark built for another standard library does not link.
#include <benchmark/benchmark.h>

#include <string>

static void
probe (benchmark::State &state)
{
  benchmark::AddCustomContext (std::string ("probe"), std::string ("links"));
  for (auto _ : state) {
  }
}
BENCHMARK (probe);
