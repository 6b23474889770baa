/* Stateless numeric and file helpers of the solver core: power-of-two tests
 * and powers, base-2 logarithms, decimal digit counts, a CPU time stamp and
 * a file existence test.  Integer arguments and results are 32-bit two's
 * complement values that wrap on overflow; every result below is exact for
 * every input, including the negative and the overflowing ones. */
#ifndef VORLANE_CORE_RUNTIME_VORLUTIL_H
#define VORLANE_CORE_RUNTIME_VORLUTIL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when (x - 1) AND x is 0: so also for 0 and for INT32_MIN. */
int32_t vorl_is_power_of_2_util (int32_t x);
/* How often x can be halved while it is greater than 1; 0 for x <= 1. */
int32_t vorl_log_2_util (int32_t x);
/* 1 for x <= 0; else 1 doubled x times modulo 2^32: 31 gives INT32_MIN and
 * every x >= 32 gives 0. */
int32_t vorl_pow_2_util (int32_t x);
/* Smallest power of two >= x for 1 <= x <= 2^30.  Outside: 0 gives 0, values
 * above 2^30 give INT32_MIN, negatives give 0 except INT32_MIN itself. */
int32_t vorl_next_power_of_2_util (int32_t x);
/* Decimal digits of x for x >= 0; 1 for every x <= 0. */
int32_t vorl_num_digits_util (int32_t x);

/* User plus system CPU time of the process in seconds; 0.0 if the platform
 * cannot tell. */
double vorl_time_stamp (void);
/* 1 when stat succeeds on the path (links followed), else 0. */
int32_t vorl_file_exists (const char *path);

#ifdef __cplusplus
}
#endif

#endif
