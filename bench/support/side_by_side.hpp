// Benchmark support: times a module and its peers side by side in one run.
// Each side is a chunk of work (many operations); every round times each
// chunk once, starting with a different side each round (vorl, peer, vorl,
// ... then peer, vorl, ...), so the drift of a shared machine hits all
// sides alike.  Reported per side: `<side>_ns`, the median over the rounds
// of nanoseconds per operation; per peer: `vorl_vs_<peer>`, the median over
// the rounds of the peer's time over the module's in the same round (above
// 1: the module is faster), with its quartiles `vorl_vs_<peer>_q1` / `_q3`.
// The first side is the module and is named "vorl".  A side whose chunk
// has untimed setup (a table to fill before removals, say) times itself: a
// TimedSide's chunk returns the nanoseconds of its timed part.
#ifndef VORLANE_BENCH_SUPPORT_SIDE_BY_SIDE_HPP
#define VORLANE_BENCH_SUPPORT_SIDE_BY_SIDE_HPP

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vorlane_bench {

// One side of a comparison: its counter name and one chunk of its work.
struct Side
{
  std::string name;            // "vorl" for the module, else the peer's name
  std::function<void()> chunk; // runs `ops` operations
};

// A side that times its own chunk.
struct TimedSide
{
  std::string name;              // as for Side
  std::function<double()> chunk; // runs `ops` operations, returns their ns
};

// The value at quantile q (0..1) of v, by nearest rank.
inline double
quantile (std::vector<double> v, double q)
{
  std::sort (v.begin(), v.end());
  size_t i = static_cast<size_t> (q * static_cast<double> (v.size() - 1) + 0.5);
  return v[i];
}

inline double
chunk_ns (const std::function<void()> &chunk)
{
  auto t0 = std::chrono::steady_clock::now();
  chunk();
  return std::chrono::duration<double, std::nano> (
             std::chrono::steady_clock::now() - t0)
      .count();
}

// Runs `rounds` rounds over the sides (sides[0] is the module) and sets the
// counters described above; `ops` is the number of operations in a chunk.
inline void
side_by_side (benchmark::State &state,
              const std::vector<TimedSide> &sides,
              double ops,
              int rounds = 201)
{
  std::vector<std::vector<double>> ns (sides.size());
  for (auto _ : state) {
    for (const TimedSide &s : sides) /* warm caches and the allocator */
      s.chunk();
    for (int r = 0; r < rounds; r++)
      for (size_t k = 0; k < sides.size(); k++) {
        size_t i = (k + static_cast<size_t> (r)) % sides.size();
        ns[i].push_back (sides[i].chunk());
      }
  }
  for (size_t i = 0; i < sides.size(); i++)
    state.counters[sides[i].name + "_ns"] = quantile (ns[i], 0.5) / ops;
  for (size_t i = 1; i < sides.size(); i++) {
    std::vector<double> ratio;
    for (size_t r = 0; r < ns[0].size(); r++)
      ratio.push_back (ns[i][r] / ns[0][r]);
    std::string name             = "vorl_vs_" + sides[i].name;
    state.counters[name]         = quantile (ratio, 0.5);
    state.counters[name + "_q1"] = quantile (ratio, 0.25);
    state.counters[name + "_q3"] = quantile (ratio, 0.75);
  }
}

// The same for sides timed here, chunk by chunk.
inline void
side_by_side (benchmark::State &state,
              const std::vector<Side> &sides,
              double ops,
              int rounds = 201)
{
  std::vector<TimedSide> timed;
  for (const Side &s : sides)
    timed.push_back ({ s.name, [&s] { return chunk_ns (s.chunk); } });
  side_by_side (state, timed, ops, rounds);
}

} // namespace vorlane_bench

#endif
