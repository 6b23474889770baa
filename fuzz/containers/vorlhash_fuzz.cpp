// Operation sequences from arbitrary bytes, applied to a pointer hash table
// and to a std:: model (see tests/containers/hash_model.hpp); any mismatch,
// including an unbalanced byte count after deletion, aborts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/containers/hash_model.hpp"

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  std::string err = hash_model::run_bytes (data, size, 16);
  if (!err.empty()) {
    std::fprintf (stderr, "pointer hash table mismatch: %s\n", err.c_str());
    std::abort();
  }
  return 0;
}
