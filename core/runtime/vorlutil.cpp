/* Numeric and file helpers.  The wrapping results are part of the contract
 * (callers size tables with them), so every step that may overflow runs in
 * uint32_t, where wrapping is defined, and is converted back to int32_t,
 * which C++20 defines as modulo 2^32.  Right shifts of negative values are
 * arithmetic in C++20 as well. */
#include "core/runtime/vorlutil.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>

namespace {

/* Seconds of a platform time value as a double. */
double
seconds (const struct timeval &tv)
{
  return (double)tv.tv_sec + (double)tv.tv_usec * 0.000001;
}

} // namespace

extern "C" {

int32_t
vorl_is_power_of_2_util (int32_t x)
{
  /* x - 1 wraps for INT32_MIN: done unsigned. */
  uint32_t u = (uint32_t)x;
  return ((u - 1u) & u) == 0;
}

int32_t
vorl_log_2_util (int32_t x)
{
  int32_t count = 0;
  while (x > 1) {
    x >>= 1;
    count++;
  }
  return count;
}

int32_t
vorl_pow_2_util (int32_t x)
{
  if (x <= 0) return 1;
  /* Doubling x times modulo 2^32 leaves 2^x for x < 32 and 0 from then on;
   * the shift gives the same without a loop of up to 2^31 steps. */
  if (x >= 32) return 0;
  return (int32_t)(UINT32_C (1) << x);
}

int32_t
vorl_next_power_of_2_util (int32_t x)
{
  /* The decrement and the increment wrap (INT32_MIN - 1 and INT32_MAX + 1);
   * the shifts must propagate the sign, so they stay on int32_t. */
  int32_t y = (int32_t)((uint32_t)x - 1u);
  y |= y >> 1;
  y |= y >> 2;
  y |= y >> 4;
  y |= y >> 8;
  y |= y >> 16;
  return (int32_t)((uint32_t)y + 1u);
}

int32_t
vorl_num_digits_util (int32_t x)
{
  int32_t count = 0;
  do {
    x /= 10;
    count++;
  } while (x > 0);
  return count;
}

double
vorl_time_stamp (void)
{
  struct rusage u;
  if (getrusage (RUSAGE_SELF, &u)) return 0.0;
  return seconds (u.ru_utime) + seconds (u.ru_stime);
}

int32_t
vorl_file_exists (const char *path)
{
  struct stat st;
  return stat (path, &st) == 0;
}

} // extern "C"
