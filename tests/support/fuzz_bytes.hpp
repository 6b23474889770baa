// The fuzz targets' view of their input: bytes taken one at a time from the
// front, and zero for every byte past the end, so a target can decode a
// whole operation without testing the length at each step.  Randomized
// tests feed a fuzz target's model with `random_bytes`.
#ifndef VORLANE_TESTS_SUPPORT_FUZZ_BYTES_HPP
#define VORLANE_TESTS_SUPPORT_FUZZ_BYTES_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlane_test {

struct FuzzBytes
{
  const uint8_t *data; /* the fuzzer's input, not owned */
  size_t size;         /* its length */
  size_t at = 0;       /* bytes taken so far */
  bool
  more() const
  {
    return at < size;
  }
  uint8_t
  byte()
  {
    return at < size ? data[at++] : 0;
  }
};

// `n` bytes drawn from `rng`, one per call.
template <typename Rng>
std::vector<uint8_t>
random_bytes (Rng &rng, size_t n)
{
  std::vector<uint8_t> bytes (n);
  for (uint8_t &b : bytes)
    b = static_cast<uint8_t> (rng());
  return bytes;
}

}  // namespace vorlane_test

#endif
