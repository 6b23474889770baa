/* Numeric and file utilities: each function over a table of inputs that
 * includes the wrapping and negative cases, the CPU time stamp against
 * sleeping and spinning, and the file test on real files, a directory and
 * symbolic links in a directory of the test's own. */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/runtime/vorlutil.h"
#include "tests/support/leftovers.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// One input and the result it must give, both 32-bit signed like the parameter and return type of
// the functions under test.
struct Row
{
  int32_t x, expect;
};

// Runs one function over its rows. EXPECT_EQ lets the later rows run after a mismatch, and the
// message carries the name and input because every row fails at the same source line.
void
check_table (int32_t (*fn) (int32_t),
             const char *name,
             std::initializer_list<Row> rows)
{
  for (const Row &r : rows)
    EXPECT_EQ (fn (r.x), r.expect) << name << "(" << r.x << ")";
}

// The answer is 1 when at most one bit is set: 0 has none and INT32_MIN only the top one, so both
// give 1, while -8 has many and gives 0.
TEST (RuntimeUtil, IsPowerOf2)
{
  check_table (vorl_is_power_of_2_util, "is_power_of_2",
               { { 1, 1 },
                 { 2, 1 },
                 { 1024, 1 },
                 { 1 << 30, 1 },
                 { 3, 0 },
                 { 6, 0 },
                 { 1023, 0 },
                 { INT32_MAX, 0 },
                 { 0, 1 },
                 { INT32_MIN, 1 },
                 { -1, 0 },
                 { -2, 0 },
                 { -8, 0 },
                 { INT32_MIN + 1, 0 } });
}

// The logarithm rounds down, so 1023 gives 9 and 1024 gives 10; zero and negative inputs give 0.
TEST (RuntimeUtil, Log2)
{
  check_table (vorl_log_2_util, "log_2",
               { { 1, 0 },
                 { 2, 1 },
                 { 3, 1 },
                 { 4, 2 },
                 { 1023, 9 },
                 { 1024, 10 },
                 { 1 << 30, 30 },
                 { INT32_MAX, 30 },
                 { 0, 0 },
                 { -8, 0 },
                 { INT32_MIN, 0 } });
}

// Exponent 31 lands on the sign bit and reads as INT32_MIN, larger ones give 0, and negative ones
// give 1 as exponent 0 does.
TEST (RuntimeUtil, Pow2)
{
  check_table (vorl_pow_2_util, "pow_2",
               { { 0, 1 },
                 { 1, 2 },
                 { 10, 1024 },
                 { 30, 1 << 30 },
                 { 31, INT32_MIN },
                 { 32, 0 },
                 { 33, 0 },
                 { 100, 0 },
                 { INT32_MAX, 0 },
                 { -3, 1 },
                 { -1, 1 },
                 { INT32_MIN, 1 } });
}

// Rounds up and keeps exact powers. Above 2^30 the result is 2^31, which reads as INT32_MIN; -5
// taken as unsigned would round up to 2^32, which wraps to 0.
TEST (RuntimeUtil, NextPowerOf2)
{
  check_table (vorl_next_power_of_2_util, "next_power_of_2",
               { { 0, 0 },
                 { 1, 1 },
                 { 2, 2 },
                 { 3, 4 },
                 { 5, 8 },
                 { 1000, 1024 },
                 { 1024, 1024 },
                 { 1025, 2048 },
                 { (1 << 30) - 1, 1 << 30 },
                 { 1 << 30, 1 << 30 },
                 { (1 << 30) + 1, INT32_MIN },
                 { INT32_MAX, INT32_MIN },
                 { -1, 0 },
                 { -5, 0 },
                 { INT32_MIN + 1, 0 },
                 { INT32_MIN, INT32_MIN } });
}

// A negative input gives 1 whatever its magnitude: -123 yields 1, not 3 or 4.
TEST (RuntimeUtil, NumDigits)
{
  check_table (vorl_num_digits_util, "num_digits",
               { { 0, 1 },
                 { 9, 1 },
                 { 10, 2 },
                 { 99, 2 },
                 { 100, 3 },
                 { 999999999, 9 },
                 { 1000000000, 10 },
                 { INT32_MAX, 10 },
                 { -7, 1 },
                 { -123, 1 },
                 { INT32_MIN, 1 } });
}

TEST (RuntimeUtil, TimeStampIsProcessCpuTime)
{
  double t0 = vorl_time_stamp();
  EXPECT_GE (t0, 0.0);
  /* Sleeping costs no CPU time: a wall-clock stamp would move by 0.2 s. */
  std::this_thread::sleep_for (std::chrono::milliseconds (200));
  double t1 = vorl_time_stamp();
  EXPECT_GE (t1, t0);
  EXPECT_LT (t1 - t0, 0.1);
  /* Spinning does; stamps never go back on the way, and each one is the
   * process's CPU time as the platform's own clock reads it (both count
   * the same user and system time; 10 ms covers their rounding). */
  auto cpu_clock = [] {
    timespec ts;
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
  };
  double last = t1;
  auto until  = std::chrono::steady_clock::now() + std::chrono::seconds (5);
  while (last < t1 + 0.02 && std::chrono::steady_clock::now() < until) {
    double before = cpu_clock();
    double t      = vorl_time_stamp();
    double after  = cpu_clock();
    ASSERT_GE (t, last);
    ASSERT_GE (t, before - 0.01);
    ASSERT_LE (t, after + 0.01);
    last = t;
  }
  EXPECT_GE (last, t1 + 0.02);
}

class RuntimeFileExists : public ::testing::Test
{
protected:
  std::string
  at (const char *n) const
  {
    return (dir / n).string();
  }
  vorlane_test::TempDir dir{ "vorlutil" };
};

TEST_F (RuntimeFileExists, FollowsStat)
{
  std::FILE *f = std::fopen (at ("file").c_str(), "w");
  ASSERT_NE (f, nullptr);
  std::fclose (f);
  ASSERT_EQ (mkdir (at ("sub").c_str(), 0700), 0);
  ASSERT_EQ (symlink (at ("file").c_str(), at ("to_file").c_str()), 0);
  ASSERT_EQ (symlink (at ("gone").c_str(), at ("dangling").c_str()), 0);
  struct Case
  {
    std::string path;
    int32_t expect;
  };
  const Case cases[] = {
    { at ("file"), 1 },
    { at ("sub"), 1 },
    { at ("to_file"), 1 },
    { at ("dangling"), 0 },
    { at ("gone"), 0 },
    { at ("file/x"), 0 },
    { "", 0 },
  };
  vorlane_test::Leftovers before;
  for (const Case &c : cases)
    EXPECT_EQ (vorl_file_exists (c.path.c_str()), c.expect) << c.path;
  EXPECT_EQ (before.problems(), "");
  // With a standard descriptor closed the answers are the same and the
  // closed slot stays free.
  for (int fd : { 0, 1, 2 }) {
    vorlane_test::ChildResult r = vorlane_test::run_child ([&] {
      close (fd);
      vorlane_test::Leftovers closed;
      std::string bad;
      for (const Case &c : cases)
        if (vorl_file_exists (c.path.c_str()) != c.expect) bad += c.path + "\n";
      bad += closed.problems();
      dprintf (fd == 1 ? 2 : 1, "%s", bad.c_str());
    });
    EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED)) << r.describe();
    EXPECT_EQ (r.out + r.err, "") << "descriptor " << fd << " closed";
  }
}

} // namespace
